// The server-error checker over the loopback server: maintenance and
// under-attack answers held until the scene is ready and then told to the
// scripts once; the maintenance body's decoding.
#include "tools/server_error_checker/server_error_checker.h"

#include "GameMode.h"
#include "core/plist/Plist.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace qor_test;

// Each callback appends one line to notices, so a test sees both the order and the number of
// calls. The maintenance one reads message and duration from its argument, so its line also shows
// that the info arrived readable.
const char* const kCallbacks = R"(
notices = {}
GUICallbackCenter = {}
function GUICallbackCenter.onServerMaintenace(info)
  notices[#notices + 1] = "maintenance " .. info:getElem("message"):getString() .. " " ..
                          info:getElem("duration"):getString()
end
function GUICallbackCenter.onStarBaseUnderAttack() notices[#notices + 1] = "under attack" end
)";

class ServerErrorCheckerTest : public GameAPITest
{
protected:
    // The script callbacks must exist before a notice is delivered, so the Lua state is filled
    // before init starts listening.
    void SetUp() override
    {
        GameAPITest::SetUp();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kCallbacks), 0);
        server_error_checker::init();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the checker stops listening before the Lua state and the fixture go
        // away.
        server_error_checker::shutdown();
        luaZyr::destroy();
        GameAPITest::TearDown();
    }

    // The star-base request answered with this refusal, as the game hears it.
    void refuseEnter(int32_t code, const std::string& body)
    {
        // The captures are copies because the handler stays installed after this function returns.
        mServer.setHandler(kEnter, [code, body](const Call&) {
            Reply reply = Reply::error(code, "SCENARIO_ERROR", "down");
            if (!body.empty())
                reply.response.set_data(body);
            return reply;
        });
        // Earlier refusals in the same test leave their entries in gNetworkErrors, so the wait is
        // for growth past this count and not for a non-empty list.
        const size_t before = gNetworkErrors.size();
        ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
        ASSERT_TRUE(pumpUntil([&] { return gNetworkErrors.size() > before; }));
        ASSERT_EQ(gNetworkErrors.back(), code);
    }

    static void sceneReady() { event::fireEvent(EVENT_LOADING_ENDED, nullptr); }

    static std::string notices()
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "return table.concat(notices, ', ')");
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        // The result is copied into out first; clearing the stack then keeps repeated calls from
        // piling up values.
        lua_settop(L, 0);
        return out;
    }
};

TEST_F(ServerErrorCheckerTest, AMaintenanceAnswerDuringTheLoadIsToldOnceTheSceneIsReady)
{
    refuseEnter(503, gameserver::maintenanceBody("back soon"));
    EXPECT_TRUE(server_error_checker::hasMaintenanceInfo());
    EXPECT_EQ(notices(), "");
    sceneReady();
    // Message, then duration: the 600 comes from the duration element of the body.
    EXPECT_EQ(notices(), "maintenance back soon 600");
    EXPECT_FALSE(server_error_checker::hasMaintenanceInfo());
    // Told once: the next scene-ready moment has nothing to tell.
    sceneReady();
    EXPECT_EQ(notices(), "maintenance back soon 600");
}

TEST_F(ServerErrorCheckerTest, AfterTheSceneIsReadyTheFirstNoticeComesAtOnceAndTheSecondWaitsForTheNextScene)
{
    // Nothing is held yet, so the ready flag stays set and the 4110 answer is told on arrival.
    // That delivery clears the flag, so the 503 answer waits for the next sceneReady.
    sceneReady();
    refuseEnter(4110, gameserver::maintenanceBody("first"));
    EXPECT_EQ(notices(), "maintenance first 600");
    refuseEnter(503, gameserver::maintenanceBody("second"));
    EXPECT_EQ(notices(), "maintenance first 600");
    sceneReady();
    EXPECT_EQ(notices(), "maintenance first 600, maintenance second 600");
}

TEST_F(ServerErrorCheckerTest, UnderAttackDuringTheLoadIsToldOnceRightAfterTheLoad)
{
    // An empty body leaves the reply without data; the under-attack code needs none.
    refuseEnter(4100, "");
    EXPECT_TRUE(server_error_checker::isUnderAttack());
    EXPECT_EQ(notices(), "");
    sceneReady();
    EXPECT_EQ(notices(), "under attack");
    EXPECT_FALSE(server_error_checker::isUnderAttack());
    sceneReady();
    EXPECT_EQ(notices(), "under attack");
}

TEST_F(ServerErrorCheckerTest, ABodyThatIsNoPropertyListIsIgnoredWithAWarningAndTheHeldInfoStays)
{
    refuseEnter(503, gameserver::maintenanceBody("kept"));
    mLogLines.clear();
    // The 16 characters are well-formed base64 and stand for 11 bytes, so it is the property list
    // check that refuses them.
    refuseEnter(503, "bm90IGEgcGxpc3Q=");  // "not a plist"
    // One warning, naming where the answer came from.
    EXPECT_EQ(mLogLines.count("carries no property list"), 1);
    EXPECT_EQ(mLogLines.count("'" + mServer.baseUrl() + kEnter + "' carries no property list"), 1);
    // A maintenance code without a body and the other codes change nothing.
    refuseEnter(503, "");
    // This body would decode, so only the code 667 keeps it from replacing the held info.
    refuseEnter(667, gameserver::maintenanceBody("not maintenance"));
    sceneReady();
    EXPECT_EQ(notices(), "maintenance kept 600");
}

TEST_F(ServerErrorCheckerTest, TheGameShutdownDropsEverythingHeld)
{
    refuseEnter(503, gameserver::maintenanceBody("dropped"));
    refuseEnter(4100, "");
    event::fireEvent(EVENT_GAME_SHUT_DOWN, nullptr);
    EXPECT_FALSE(server_error_checker::hasMaintenanceInfo());
    EXPECT_FALSE(server_error_checker::isUnderAttack());
    // With nothing held this only sets the ready flag, which is why the 4100 answer below is told
    // without another sceneReady.
    sceneReady();
    EXPECT_EQ(notices(), "");
    // The scene stays ready for a later notice.
    refuseEnter(4100, "");
    EXPECT_EQ(notices(), "under attack");
}

TEST_F(ServerErrorCheckerTest, WithoutAScriptStateTheNoticeIsDroppedAtTheSceneReadyMoment)
{
    refuseEnter(503, gameserver::maintenanceBody("nobody"));
    luaZyr::destroy();
    sceneReady();
    EXPECT_FALSE(server_error_checker::hasMaintenanceInfo());
    luaZyr::create(nullptr);
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), kCallbacks), 0);
    // The new state has its callbacks and the scene is ready again, so an empty list shows that
    // the notice was dropped and not merely delayed.
    sceneReady();
    EXPECT_EQ(notices(), "");
}

TEST(MaintenanceBody, DecodesWithinItsLengthToAPropertyListOrNothing)
{
    // This test has no fixture, so it starts and stops the property list module itself.
    plist::init();
    std::string padded = gameserver::maintenanceBody("m");
    std::string unpadded = padded;
    while (!unpadded.empty() && unpadded.back() == '=')
        unpadded.pop_back();
    struct Case
    {
        const char* what;
        std::string body;
        int32_t size;  // -1: the whole body
        bool plist;
    };
    // A size of 0 returns before anything is allocated, while the single character is padded to
    // P=== and has to fail in the decoding or in the property list check.
    const Case kCases[] = {
        {"padded", padded, -1, true},
        {"unpadded", unpadded, -1, true},
        {"cut short: no closing tag within the length", padded, int32_t(padded.size() / 2), false},
        {"plain text", "aGVsbG8gd29ybGQ=", -1, false},
        {"not base64 at all", "<plist>", -1, false},
        {"empty", "", -1, false},
        {"a single character", "P", -1, false},
    };
    for (const Case& c : kCases)
    {
        const int32_t size = c.size < 0 ? int32_t(c.body.size()) : c.size;
        plist::Element* info =
            server_error_checker::decodeMaintenanceInfo(reinterpret_cast<const uint8_t*>(c.body.data()), size);
        EXPECT_EQ(info != nullptr, c.plist) << c.what;
        if (info)
        {
            EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(info), "message"), ""), "m") << c.what;
            plist::destroyElement(info);
        }
    }
    EXPECT_EQ(server_error_checker::decodeMaintenanceInfo(nullptr, 10), nullptr);
    plist::shutdown();
}
}  // namespace
