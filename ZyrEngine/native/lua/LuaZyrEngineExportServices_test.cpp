/*
 * Calls the service functions from Lua and checks both what the script gets back and what arrives
 * on the C++ side. Records such as server answers and chat messages are built on the C++ stack and
 * lent to the script as globals, so a test takes them back before they go out of scope. Platform
 * functions are tried first with no handler installed, for their defaults, and then with handlers
 * that write what they receive into a global record. The chat service and the game service are
 * started and stopped by the tests that use them, as their state is shared by the whole process.
 */
#include "lua/LuaZyrEngineExportServices.h"

#include "common/account/Account.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "lua/LuaTestSupport.h"
#include "lua/LuaZyrEngineExport.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/chat/chat.h"
#include "network/game_center/GameCenter.h"

#include <string>
#include <vector>

namespace
{
class LuaServicesTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        createState();
        // Asserts captured while the state is created are dropped, so that the exact counts in the
        // tests hold.
        mAsserts.clear();
    }
    void TearDown() override
    {
        // The handlers are kept by the platform layer, not by the fixture. Left in place they
        // would answer in the next test, and the one that checks the defaults would fail. The base
        // class tears down last, when they are gone.
        platform::resetCallbacks();
        platform::setGameServicesLogout(nullptr);
        LuaFixture::TearDown();
    }
    // Makes the record the script global `name` while it lives.
    void expose(const char* name, GSProtocol::Response* record)
    {
        lua_State* L = luaZyr::getState();
        // toLua leaves the object on the Lua stack and lua_setglobal takes it off again, so the
        // stack ends as it began. The script object does not own the record.
        luaZyr::toLua(L, record);
        lua_setglobal(L, name);
    }

    zyr_test::AssertCapture mAsserts;
};

TEST_F(LuaServicesTest, ConstantTablesHoldTheirValues)
{
    // The numbers are spelled out so that a change of the C++ enum, which would upset scripts
    // holding bare numbers, shows up here.
    EXPECT_EQ(eval("local r = GSProtocolResponse return table.concat({r.sCompleted, r.sFailed, r.sCancelled, "
                   "r.sConnectionError, r.sConnectionTimeout}, ' ')"),
              "0 1 2 3 4");
    EXPECT_EQ(eval("local c = ConsentFlag return table.concat({c.IsConsentRequired, c.HasAcceptedAdvertising, "
                   "c.HasAcceptedPersonalizedAdvertising, c.IsGDPRShown, c.CanShowConsentPreferences}, ' ')"),
              "0 1 2 3 4");
    EXPECT_EQ(eval("local v = video return table.concat({v.sNotExist, v.sInitial, v.sOpened, v.sPlaying, "
                   "v.sPaused, v.sStoped, v.numStatuses}, ' ')"),
              "0 1 2 3 4 5 6");
}

TEST_F(LuaServicesTest, AResponseReadsItsRecordAndItsInfoCannotBeClearedByTheScript)
{
    // The test owns this tree; the answer merely points to it. It therefore has to be destroyed by
    // hand at the end.
    plist::Element* info = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(plist::Elem(info), "status", "free");
    GSProtocol::Response withInfo;
    withInfo.status = GSProtocol::sFailed;
    withInfo.url = "http://127.0.0.1:1/proto_gs_api/x";
    withInfo.errorCode = 503;
    withInfo.info = info;
    GSProtocol::Response pending;
    expose("answer", &withInfo);
    expose("pending", &pending);

    EXPECT_EQ(eval("return answer:getStatus()"), "1");
    EXPECT_EQ(eval("return answer:getUrl()"), "http://127.0.0.1:1/proto_gs_api/x");
    EXPECT_EQ(eval("return answer:getErrorCode()"), "503");
    EXPECT_EQ(eval("return answer:getInfo():getElem('status'):getString()"), "free");
    // A record left as constructed reads 5, which is none of the published statuses 0 to 4, and
    // its null property list gives an invalid element.
    EXPECT_EQ(eval("return pending:getStatus()"), "5");
    EXPECT_EQ(eval("return tostring(pending:getInfo():isValid())"), "false");

    // The answer's tree belongs to the request layer.
    mLog.clear();
    // The script tries to clear the list and then fetches it again. The last check reads the entry
    // from C++, which shows that the content survived and not just the element.
    EXPECT_EQ(eval("answer:getInfo():clear() return answer:getInfo():isValid()"), "true");
    EXPECT_EQ(countLine("[?] Elem:clear refused"), 1);
    EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(info), "status"), ""), "free");

    // An object of another class is refused by the checked reader.
    const std::string wrong = eval("return Response.getStatus(answer:getInfo())");
    // The method is called with a dot through the class table, which lets the test pass a foreign
    // object as self. eval returns a script error as text, and the message names the class that
    // was expected.
    EXPECT_NE(wrong.find("<error:"), std::string::npos);
    EXPECT_NE(wrong.find("luaL_Response"), std::string::npos);
    // The globals still point to records of this function, so they are set to nil before those go
    // away. The tree is destroyed after that, when no script can reach it through the answer.
    lua_State* L = luaZyr::getState();
    lua_pushnil(L);
    lua_setglobal(L, "answer");
    lua_pushnil(L);
    lua_setglobal(L, "pending");
    plist::destroyElement(info);
}

TEST_F(LuaServicesTest, TimeDifferencesAreSignedSecondsFromTheServersNow)
{
    GSProtocol::syncServerTime(1700000000, 0.0);
    // Expected values are built from the clock's own reading and not from the number passed to the
    // sync, so they hold if the two differ.
    const int64_t now = GSProtocol::getServerTimeCurrent();
    const std::string call = "return GSProtocol_getTimeDifferenceWithServerTime";
    EXPECT_EQ(eval(call + "('" + std::to_string(now) + "')"), "0");
    EXPECT_EQ(eval(call + "('" + std::to_string(now + 60) + "')"), "60");
    // The blanks in front and the letters behind are ignored, which leaves now - 5 and so -5.
    EXPECT_EQ(eval(call + "('  " + std::to_string(now - 5) + "xyz')"), "-5");
    EXPECT_EQ(eval(call + "(" + std::to_string(now + 1) + ")"), "1");  // a number reads as its text
    // Without digits the timestamp is 0, and the result is 0 minus now on 32 bits: -1700000000 if
    // now is 1700000000.
    EXPECT_EQ(eval(call + "('no digits')"), std::to_string(-int32_t(uint32_t(now))));
    // Unreadable text is accepted without an assert; nil is what trips the check, so the count
    // goes from 0 to 1 across the next call.
    EXPECT_EQ(mAsserts.countExpression("timestamp != nullptr"), 0);
    EXPECT_EQ(eval(call + "(nil)"), "0");
    EXPECT_EQ(mAsserts.countExpression("timestamp != nullptr"), 1);
    // The clock may have moved on since it was read above, so the script's value may be later but
    // not earlier.
    EXPECT_EQ(eval("return getServerTimeCurrent() >= " + std::to_string(now)), "true");
    EXPECT_EQ(eval("return tostring(GSProtocol_isDebug())"), GSProtocol::isDebug() ? "true" : "false");
}

TEST_F(LuaServicesTest, TheAccountIdIsReadAndSetWithoutSaving)
{
    EXPECT_EQ(eval("account_debugSetAccountId('acc-9') return account_getId()"), "acc-9");
    EXPECT_STREQ(account::getId(), "acc-9");
    // A save would put the file into the fixture's docs folder. Its absence shows that the id was
    // changed in memory alone.
    EXPECT_FALSE(std::filesystem::exists(mRoot / "docs" / account::_getFileName()));
}

TEST_F(LuaServicesTest, WithoutInstallersThePlatformFunctionsAnswerTheirDefaults)
{
    EXPECT_EQ(eval("return tostring(platform_consentHasFlag(ConsentFlag.IsConsentRequired)) .. "
                   "tostring(platform_consentHasFlag(1)) .. tostring(platform_consentHasFlag(2)) .. "
                   "tostring(platform_consentHasFlag(3)) .. tostring(platform_consentHasFlag(4))"),
              "falsefalsefalsefalsefalse");
    EXPECT_EQ(eval("return tostring(consent_showPreferences())"), "false");
    // Full screen defaults to true, and with no handler the request for false goes nowhere, so the
    // answer stays the same.
    EXPECT_EQ(eval("setFullScreen(false) return tostring(isFullScreen())"), "true");
    EXPECT_EQ(eval("return tostring(notification_scheduleLocalNotification('t', 'a', 5, 1, true, false, 'i'))"),
              "false");
    EXPECT_EQ(eval("return tostring(notification_cancelLocalNotification(7)) .. "
                   "tostring(notification_cancelAllLocalNotifications())"),
              "falsefalse");
    // These answers are fixed in the bindings and do not depend on a handler.
    EXPECT_EQ(eval("return tostring(isDebugTest()) .. tostring(isAndroidApp()) .. tostring(isWebApp()) .. "
                   "tostring(isSteamApp())"),
              "truefalsefalsefalse");
    EXPECT_EQ(eval("return engine_getEngineGsAppVersion()"), "5.0.15");
    // The scores depend on the machine that runs the test, so their type is checked and not their
    // value.
    EXPECT_EQ(eval("return type(performance_tester_getMemoryScore()) .. type(performance_tester_getCpuScore())"),
              "numbernumber");
}

// Holds what the handlers of the next test receive. They are lambdas without captures, so they
// need a global object to write to.
struct Recorded
{
    std::vector<std::string> notifications;
    std::vector<int32_t> cancelled;  // -1: all
    std::vector<int32_t> flagsAsked;
    int preferences = 0;
    bool fullScreen = true;
    int logins = 0;
};
Recorded gRecorded;

TEST_F(LuaServicesTest, WithInstallersTheFunctionsReachTheirSlotsAndModules)
{
    // The record outlives a single test, so it is emptied first; otherwise a repeated run would
    // find the old entries.
    gRecorded = Recorded();
    platform::setScheduleLocalNotification([](const char* text, const char* action, int32_t delay, int32_t tag,
                                              bool sound, bool vibrate, const char* icon) -> int32_t {
        // The seven arguments are joined into one text, so a single comparison checks their values
        // and their order. In "7|10|icon" the 7 is the tag, and 10 means sound on and vibration
        // off.
        gRecorded.notifications.push_back(std::string(text) + "|" + action + "|" + std::to_string(delay) + "|" +
                                          std::to_string(tag) + "|" + (sound ? "1" : "0") + (vibrate ? "1" : "0") +
                                          "|" + icon);
        return 1;
    });
    // Says yes to flag 2 alone. The true and false expected below show that the script's number
    // arrives unchanged and that the answer is read from the out value.
    platform::setConsentGetFlag([](int32_t flag, uint8_t* out) -> int32_t {
        gRecorded.flagsAsked.push_back(flag);
        *out = flag == 2 ? 1 : 0;
        return 1;
    });
    // Gives the number of calls so far, so the first call answers 1, which the script sees as
    // true.
    platform::setConsentShowPreferences([]() -> int32_t { return ++gRecorded.preferences; });
    platform::setIsFullScreen([] { return gRecorded.fullScreen; });
    platform::setSetFullScreen([](bool on) { gRecorded.fullScreen = on; });

    EXPECT_EQ(eval("return tostring(notification_scheduleLocalNotification('Come back', 'Play', 60, 7, true, "
                   "false, 'icon'))"),
              "true");
    EXPECT_EQ(gRecorded.notifications, std::vector<std::string>{"Come back|Play|60|7|10|icon"});
    // These handlers return nothing, yet the script gets true where the test without handlers got
    // false: the answer tells whether a handler was there.
    platform::setCancelLocalNotification([](int32_t tag) { gRecorded.cancelled.push_back(tag); });
    platform::setCancelAllLocalNotifications([] { gRecorded.cancelled.push_back(-1); });
    EXPECT_EQ(eval("return tostring(notification_cancelLocalNotification(7)) .. "
                   "tostring(notification_cancelAllLocalNotifications())"),
              "truetrue");
    EXPECT_EQ(gRecorded.cancelled, (std::vector<int32_t>{7, -1}));
    EXPECT_EQ(eval("return tostring(platform_consentHasFlag(ConsentFlag.HasAcceptedPersonalizedAdvertising)) .. "
                   "tostring(platform_consentHasFlag(ConsentFlag.HasAcceptedAdvertising))"),
              "truefalse");
    EXPECT_EQ(gRecorded.flagsAsked, (std::vector<int32_t>{2, 1}));
    mLog.clear();
    EXPECT_EQ(eval("return tostring(platform_consentHasFlag('two'))"), "false");  // counts as 0
    EXPECT_EQ(gRecorded.flagsAsked.back(), 0);
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_EQ(eval("return tostring(consent_showPreferences())"), "true");
    // The same script gave true without handlers. Here the value is stored by one handler and read
    // back by the other.
    EXPECT_EQ(eval("setFullScreen(false) return tostring(isFullScreen())"), "false");

    // The game service, through the bridge.
    platform::setGameServicesIsLoggedIn([] { return true; });
    platform::setGameServicesIsSupported([] { return true; });
    platform::setGameServicesGetPlayerName([](platform::TextAnswer& out) {
        out = "Pilot";
        return true;
    });
    platform::setGameServicesShowAchievements([]() -> int32_t { return 1; });
    // The service is restarted with the handlers in place, so it does not go on from a start made
    // without them. A second restart at the end leaves it running for the fixture to close down.
    game_center::shutdown();
    game_center::init();
    EXPECT_EQ(eval("return tostring(GameCenter_isLoggedIn())"), "true");
    EXPECT_EQ(eval("return GameCenter_getPlayerName()"), "Pilot");
    EXPECT_EQ(eval("return tostring(GameCenter_showAchievementsUI())"), "true");
    EXPECT_EQ(eval("return tostring(GameCenter_login())"), "false");  // already logged in
    game_center::shutdown();
    game_center::init();
}

TEST_F(LuaServicesTest, CaseChangesTouchOnlyLatinLettersAndGiveIndependentStrings)
{
    // The escaped bytes lie above 127 and come back unchanged, as do the digits, the blanks and
    // the exclamation mark.
    EXPECT_EQ(eval("return tools_stringToUpper('abc \xd0\xbf\xd1\x80\xd0\xb8 z9!')"),
              "ABC \xd0\xbf\xd1\x80\xd0\xb8 Z9!");
    EXPECT_EQ(eval("return tools_stringToLower('ABC \xd0\x9f\xd0\xa0\xd0\x98 Z9!')"),
              "abc \xd0\x9f\xd0\xa0\xd0\x98 z9!");
    // Both results are held before they are joined. If the script kept pointers to the shared text
    // instead of copies, the second call would overwrite the first and the answer would be "SECOND
    // SECOND".
    EXPECT_EQ(eval("local a = tools_stringToUpper('first') local b = tools_stringToUpper('second') "
                   "return a .. ' ' .. b"),
              "FIRST SECOND");
}

TEST_F(LuaServicesTest, AChatMessageReadsItsRecordAndRefusesAnObjectOfAnotherClass)
{
    // The members get values that differ from one another, so a getter that reads the wrong one is
    // noticed in the joined text.
    chat::AbstractMessageResponse record;
    record.userId = "u7";
    record.userJID = "u7@chat.example.test";
    record.displayName = "Pilot";
    record.targetJID = "room1@conference.example.test";
    record.time = 1700000123;
    record.type = "text";
    record.messageBody = "hello";
    record.isHistory = 1;
    record.roomIndex = 2;
    record.customInfo = "clan=Stars,";
    lua_State* L = luaZyr::getState();
    luaZyr::toLua(L, &record);
    lua_setglobal(L, "message");

    // table.concat takes strings and numbers but no booleans, so the history flag goes through
    // tostring. A getter that answered nil would not yield the expected text either.
    EXPECT_EQ(eval("local m = message return table.concat({m:getUserId(), m:getUserJID(), m:getUserDisplayName(), "
                   "m:getTargetJID(), m:getMessageTimeSeconds(), m:getType(), m:getMessage(), "
                   "tostring(m:isHistoryMessage()), m:getChatroomId(), m:getCustomInfo()}, '|')"),
              "u7|u7@chat.example.test|Pilot|room1@conference.example.test|1700000123|text|hello|true|2|"
              "clan=Stars,");
    // A real object of the other lent class is used here, which shows that the reader tells the
    // two classes apart and does not accept just any engine object.
    GSProtocol::Response answer;
    luaZyr::toLua(L, &answer);
    lua_setglobal(L, "answer");
    const std::string wrong = eval("return chat_AbstractMessageResponse.getMessage(answer)");
    EXPECT_NE(wrong.find("<error:"), std::string::npos);
    EXPECT_NE(wrong.find("luaL_chat_AbstractMessageResponse"), std::string::npos);
    // Both records live in this function, so the script must lose sight of them before it returns.
    lua_pushnil(L);
    lua_setglobal(L, "message");
    lua_pushnil(L);
    lua_setglobal(L, "answer");
}

TEST_F(LuaServicesTest, TheChatFunctionsReachTheChatService)
{
    // The rooms belong to the service and not to the fixture, so the test starts it here and shuts
    // it down at the end.
    chat::init("u7", "Pilot", false);
    EXPECT_EQ(eval("return tostring(chat_setChatRoom('room1@conference.example.test', 2))"), "true");
    // The room set by the script is read once from C++ and once through Lua, so a fault in one
    // direction cannot hide behind the other.
    EXPECT_STREQ(chat::getChatRoom(2), "room1@conference.example.test");
    EXPECT_EQ(eval("return chat_getChatRoom(2)"), "room1@conference.example.test");
    EXPECT_EQ(eval("return chat_getChatRoom(0)"), "");
    // Not yet joined, and nothing is connected.
    EXPECT_EQ(eval("return tostring(chat_isChatRoomAvailable(2)) .. tostring(chat_isRoomReady(2)) .. "
                   "tostring(chat_isConnected()) .. tostring(chat_isConnecting()) .. "
                   "tostring(chat_hasConnectionError())"),
              "falsefalsefalsefalsefalse");
    // With no connection the three texts are empty and just the two bars remain. Joining a nil
    // would raise an error in Lua, so this also shows that none of them is nil.
    EXPECT_EQ(eval("return chat_getUserJID() .. '|' .. chat_getSystemJID() .. '|' .. chat_getGroupChatDomain()"), "||");
    EXPECT_EQ(eval("return tostring(chat_sendPrivateMessage('u8@chat.example.test', 'text', 'hi'))"), "false");
    // The service checks the room's range; a room that is not a number is room 0.
    mAsserts.clear();
    // Slot 4 is out of range, so it fails the check and gives nil, unlike the unused slot 0, which
    // gave an empty text.
    EXPECT_EQ(eval("return chat_getChatRoom(4)"), "nil");
    EXPECT_EQ(mAsserts.countExpression("index >= 0 && index < gChatRooms.size()"), 1);
    EXPECT_EQ(eval("return tostring(chat_setChatRoom('room0@conference.example.test', 'first'))"), "true");
    EXPECT_STREQ(chat::getChatRoom(0), "room0@conference.example.test");
    chat::shutdown();
}

using LuaServicesDeathTest = LuaServicesTest;

// GoogleTest runs suites whose name ends in DeathTest before the others, which is why the fixture
// has a second name.
TEST_F(LuaServicesDeathTest, DoCrashEndsTheProcess)
{
    // In this style the child process starts the test program afresh and runs just this test,
    // instead of going on from a fork, where threads of the parent would be missing. The abort
    // ends the child, and the parent carries on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(eval("doCrash()"), "");
}
}  // namespace
