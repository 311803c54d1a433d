// The scripts' own requests against the loopback server: the argument bag,
// the handle text, the answers by handle, cancelling, the table's limit and
// the addresses that are refused.
#include "network/GSProtocol/GSAsync.h"

#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"

#include <lua.hpp>

#include <mutex>
#include <string>

namespace
{
using namespace qor_test;

// An answer is recorded as "<handle> <status> <echo>". A missing or empty echo becomes "-", so the
// record keeps three fields and a test can compare it whole.
const char* const kAsyncScript = R"(
answers = {}
function onAnswer(handle, response)
  local info = response:getInfo()
  local e = info and info:getElem("echo")
  local text = e and e:getString() or ""
  if text == "" then text = "-" end
  answers[#answers + 1] = handle .. " " .. response:getStatus() .. " " .. text
end
GSAsync_setLuaHandlerName("onAnswer")
)";

class GSAsyncTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        // The module and its bindings are set up before the Lua state is created, because the
        // script run by the last eval already calls GSAsync_setLuaHandlerName.
        ASSERT_TRUE(GSAsync::init());
        gameLuaExport::linkBindings();
        luaZyr::create([](const char*) {});
        eval(kAsyncScript);
        mServer.setHandler("proto_gs_api/scripts/echo", [this](const Call& call) {
            // This runs on the server's thread while the test reads mSeen on its own.
            std::lock_guard<std::mutex> lock(mSeenLock);
            mSeen.push_back(call);
            return Reply::success(gameserver::xmlDictionary({{"echo", call.arg("name")}}), 1000);
        });
        // The stall far outlasts a test, so a request to this path stays in flight until it is
        // cancelled.
        mServer.setHandler("proto_gs_api/scripts/slow", [](const Call&) { return Reply::stall(60000); });
    }
    void TearDown() override
    {
        // Teardown is the reverse of SetUp: the Lua state goes first, then the request module,
        // then the engine.
        luaZyr::destroy();
        GSAsync::shutdown();
        GameAPITest::TearDown();
    }

    // Runs a chunk and gives its first result as text. Numbers are converted, a value without a
    // text form gives its type name ("nil" for no result), and a failure gives "<error: ...>"
    // instead of stopping the test.
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        // The stack is cleared after the copy into `result`, since lua_tostring's pointer is good
        // only while its value is on the stack.
        lua_settop(L, 0);
        return result;
    }
    // std::stoi throws when eval returns an error text, so a broken script cannot pass for zero
    // answers.
    static int answerCount() { return std::stoi(eval("return #answers")); }
    static std::string answer(int i) { return eval("return answers[" + std::to_string(i) + "]"); }

    // The echo calls the server has answered, as of now.
    std::vector<Call> seen() const
    {
        std::lock_guard<std::mutex> lock(mSeenLock);
        return mSeen;
    }

    mutable std::mutex mSeenLock;  // the server's handlers run on its own thread
    std::vector<Call> mSeen;
};

TEST_F(GSAsyncTest, TheBagsArgumentsGoWithTheRequestAndTheAnswerReachesTheHandlerWithItsHandle)
{
    const std::string handle = eval(R"(
        GSAsync_clearArgs()
        GSAsync_addArgString("name", "kira")
        GSAsync_addArgInt("level", 258)
        GSAsync_addArgInt("minus", -2)
        return GSAsync_makeRequest("proto_gs_api/scripts/echo", false))");
    ASSERT_NE(handle, "(nil)");
    EXPECT_EQ(GSAsync::getNumRequests(), 1u);
    ASSERT_TRUE(pumpUntil([] { return answerCount() == 1; }));
    // Status 0 is the successful answer, and "kira" is the "name" argument sent back by the echo
    // handler.
    EXPECT_EQ(answer(1), handle + " 0 kira");
    EXPECT_EQ(GSAsync::getNumRequests(), 0u);
    const std::vector<Call> first = seen();
    ASSERT_EQ(first.size(), 1u);
    // An integer travels as four bytes, lowest first: 258 is 0x0102, so 02 01 00 00. The length is
    // given because the literal holds zero bytes, which would otherwise end the string early.
    EXPECT_EQ(first[0].arg("level"), std::string("\x02\x01\x00\x00", 4));
    EXPECT_EQ(first[0].arg("minus"), std::string("\xfe\xff\xff\xff", 4));

    // The bag is not emptied by a request.
    eval(R"(GSAsync_makeRequest("proto_gs_api/scripts/echo", true))");
    ASSERT_TRUE(pumpUntil([] { return answerCount() == 2; }));
    const std::vector<Call> both = seen();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].arg("name"), "kira");
}

TEST_F(GSAsyncTest, PendingPlayerActionsGoFirstOnEitherQueue)
{
    ASSERT_TRUE(loadOwnBase());
    for (const char* useGameQueue : {"false", "true"})
    {
        // Emptied for each queue, so the count of two below covers this pass alone: the player's
        // action, then the echo.
        gPostedPaths.clear();
        ASSERT_TRUE(gameAPI::protocol::sendStarBaseAction(0));
        eval(std::string("GSAsync_makeRequest('proto_gs_api/scripts/echo', ") + useGameQueue + ")");
        ASSERT_EQ(gPostedPaths.size(), 2u) << useGameQueue;
        EXPECT_NE(gPostedPaths[0].find("apply_actions"), std::string::npos) << useGameQueue;
        EXPECT_EQ(gPostedPaths[1], "proto_gs_api/scripts/echo") << useGameQueue;
    }
}

TEST_F(GSAsyncTest, AnswersFindTheirRecordsInAnyOrderAndACancelledOneStillArrives)
{
    // The stalled request is sent first and answered last, so its record can be found only by
    // handle, not by order.
    const std::string slow = eval("return GSAsync_makeRequest('proto_gs_api/scripts/slow', false)");
    // The game-API queue runs beside the module's own one.
    const std::string fast = eval("return GSAsync_makeRequest('proto_gs_api/scripts/echo', true)");
    ASSERT_TRUE(pumpUntil([] { return answerCount() == 1; }));
    // rfind from position 0 is a prefix test: it checks the handle and status 0 and leaves the
    // echoed text open.
    EXPECT_EQ(answer(1).rfind(fast + " 0", 0), 0u) << answer(1);
    EXPECT_EQ(GSAsync::getNumRequests(), 1u);

    // Texts that name no request in flight do nothing.
    for (const char* text : {"", "0", "(nil)", "junk", "0x10", "ffffffffffffffffffff"})
        eval(std::string("GSAsync_cancelRequest('") + text + "')");
    eval("GSAsync_cancelRequest(nil)");
    EXPECT_EQ(GSAsync::getNumRequests(), 1u);
    EXPECT_EQ(answerCount(), 1);

    eval("GSAsync_cancelRequest('" + slow + "')");
    ASSERT_TRUE(pumpUntil([] { return answerCount() == 2; }));
    // A cancelled request reports status 2 and carries no echo, hence the "-".
    EXPECT_EQ(answer(2), slow + " 2 -");
    EXPECT_EQ(GSAsync::getNumRequests(), 0u);
}

TEST_F(GSAsyncTest, TheThirtyThirdRequestInFlightIsRefused)
{
    for (int i = 0; i < 32; ++i)
        ASSERT_NE(eval("return GSAsync_makeRequest('proto_gs_api/scripts/slow', false)"), "(nil)") << i;
    zyr_test::AssertCapture asserts;
    // The 32 requests wait on the module's own queue and this one asks for the other, so the limit
    // counts both together.
    EXPECT_EQ(eval("return GSAsync_makeRequest('proto_gs_api/scripts/echo', true)"), "(nil)");
    EXPECT_EQ(asserts.countExpression("gRequests.canAdd()"), 1);
    EXPECT_EQ(GSAsync::getNumRequests(), 32u);
    // Cancelling the queue ends the 32 stalled requests without waiting for the stall. Each still
    // reaches the handler, so 32 answers are counted, while the refused echo never got to the
    // server.
    GSProtocol::cancelQueue(GSAsync::getQueue());
    ASSERT_TRUE(pumpUntil([] { return GSAsync::getNumRequests() == 0; }));
    EXPECT_EQ(answerCount(), 32);
    EXPECT_TRUE(seen().empty());
}

TEST_F(GSAsyncTest, WithoutAHandlerNameAnswersAreDroppedAndTheirRecordsGo)
{
    eval("GSAsync_setLuaHandlerName(nil)");
    eval("GSAsync_makeRequest('proto_gs_api/scripts/echo', false)");
    // Both conditions are needed: the echo must have reached the server, and its record must be
    // gone although no handler took the answer.
    ASSERT_TRUE(pumpUntil([this] { return !seen().empty() && GSAsync::getNumRequests() == 0; }));
    EXPECT_EQ(answerCount(), 0);
}

TEST_F(GSAsyncTest, OnlyTheGameServerIsAsked)
{
    const std::string own = mServer.baseUrl() + "proto_gs_api/scripts/echo";
    struct Case
    {
        std::string path;
        bool allowed;
    };
    // A relative path and the server's own full address pass. The refused ones cover another host,
    // a loopback address that is not the server's, an address without a scheme, and one in
    // capitals.
    const Case cases[] = {
        {"proto_gs_api/scripts/echo", true},
        {own, true},
        {"http://example.com/proto_gs_api/scripts/echo", false},
        {"https://127.0.0.1:1/steal", false},
        {"//example.com/x", false},
        {"HTTP://EXAMPLE.COM/", false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the refusal line is counted for that path alone.
        zyr_test::LogCapture log;
        const std::string handle = eval("return GSAsync_makeRequest('" + c.path + "', false)");
        EXPECT_EQ(handle != "(nil)", c.allowed) << c.path;
        EXPECT_EQ(log.count("is not on the game server; refused"), c.allowed ? 0 : 1) << c.path;
    }
    // Two is the number of allowed cases above; change them together.
    ASSERT_TRUE(pumpUntil([this] { return seen().size() == 2; }));
}
}  // namespace
