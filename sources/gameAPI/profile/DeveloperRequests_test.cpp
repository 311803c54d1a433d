// The developer requests on the loopback server: the developer base by the
// loaded base's access roles, the developer attacks by their group and kind,
// and the player search with its answer in event 136.
#include "gameAPI/profile/GameAPITestFixture.h"

#include "core/PlatformCallbacks.h"

#include "units.pb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
namespace profile = gameAPI::profile;

constexpr const char* kSearch = "proto_gs_api/star_base/developer/search_player_id";

// Title and text of each message box shown, in order. The box's callback isn't run.
std::vector<std::pair<std::string, std::string>> gBoxes;
void messageBox(const char* title, const char* text, platform::VoidCallback)
{
    gBoxes.emplace_back(title, text);
}

// What the search event last delivered; count shows how often it fired, which the values alone
// can't when two answers are alike.
struct Found
{
    std::string playerId;
    bool online = false;
    int count = 0;
};
Found gFound;
// Copies the fields out of the event's data, so the tests can look at them after the callback has
// returned.
void onFound(unsigned char, void* data)
{
    const auto* result = static_cast<const profile::StarBaseSearchResult*>(data);
    gFound.playerId = result->playerId;
    gFound.online = result->online;
    ++gFound.count;
}

// Gives -1 for a value that isn't four bytes long, which includes a missing key. The group ids
// compared with it are positive, so the two can't be confused.
int32_t le32(const std::string& bytes)
{
    int32_t value = -1;
    if (bytes.size() == 4)
        memcpy(&value, bytes.data(), 4);
    return value;
}

class DeveloperRequestsTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        // The fixture's own set-up comes first, since the steps below use its server. The
        // recorders are globals that outlive a test, so they are reset for each one.
        GameAPITest::SetUp();
        gBoxes.clear();
        gFound = Found();
        platform::setShowMessageBox(messageBox);
        event::regCallback(EVENT_PLAYER_ONLINE, onFound);
        mServer.setHandler(kSearch, [](const Call& call) {
            // Only a search by name is answered as online. The flag in the event therefore shows
            // which key the server received.
            const bool byName = !call.arg("player_name").empty();
            return Reply::success(
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>player_id</key><string>P9</string><key>player_online</key>") +
                    (byName ? "<true/>" : "<false/>") + "</dict></plist>\n",
                1000);
        });
        // One handler serves all the developer paths. It serializes mProfile when the call
        // arrives, so a test can change the profile between requests without setting handlers
        // again.
        for (const char* path :
             {"proto_gs_api/star_base/developer/enter", "proto_gs_api/star_base/event_developer/enter",
              "proto_gs_api/space_star_base/developer/enter", "proto_gs_api/company/developer/enter",
              "proto_gs_api/star_base/attack_debug/preview", "proto_gs_api/company/attack_debug/preview",
              "proto_gs_api/space_star_base/attack_debug/preview", "proto_gs_api/star_base/attack_debug/search"})
            mServer.setHandler(path,
                               [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), 1000); });
    }
    void TearDown() override
    {
        // Unhooked before the fixture is torn down, so nothing reaches these recorders afterwards.
        event::unregCallback(EVENT_PLAYER_ONLINE, onFound);
        platform::setShowMessageBox(nullptr);
        GameAPITest::TearDown();
    }
    // The last call the server had on `path`.
    bool lastCall(const std::string& path, Call& out)
    {
        // Waits until at least one call on the path is there. An older call satisfies this at
        // once, so a test that repeats a path has to clear the calls or wait for the new answer
        // first.
        if (!pumpUntil([&] {
                for (const Call& call : mServer.calls())
                    if (call.path == path)
                        return true;
                return false;
            }))
            return false;
        // Runs through the whole list without stopping, so the latest match is what stays in out.
        for (const Call& call : mServer.calls())
            if (call.path == path)
                out = call;
        return true;
    }
    void settleBase()
    {
        // Lets the running request finish and its base load before the next request is made; a
        // timeout isn't reported here.
        pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); });
    }
};

TEST_F(DeveloperRequestsTest, TheSearchFiresItsAnswerAndBlocksOtherRequests)
{
    ASSERT_TRUE(loadOwnBase());
    mLogLines.clear();
    // The count constant lies one past the last search kind and is caught by the range check,
    // whose text appears in the log.
    EXPECT_FALSE(profile::searchStarBase(profile::numStarBaseSearchParams, "x", nullptr));
    EXPECT_TRUE(mLogLines.contains("searchType < numStarBaseSearchParams"));
    // Each kind reads its own argument: the e-mail search needs the second one, the name search
    // the third. "ignored" therefore doesn't rescue a name search whose name is null.
    EXPECT_FALSE(profile::searchStarBase(profile::sbspEmail, "", nullptr));
    EXPECT_FALSE(profile::searchStarBase(profile::sbspPlayerName, "ignored", nullptr));

    ASSERT_TRUE(profile::searchStarBase(profile::sbspEmail, "pilot@example.org", nullptr));
    EXPECT_TRUE(profile::isStarBaseRequesting());
    // While the search runs it counts as a star-base request, so another search and a guest visit
    // are both refused.
    EXPECT_FALSE(profile::searchStarBase(profile::sbspFBId, "fb", nullptr));
    EXPECT_FALSE(profile::requestGuestStarBase("P2"));
    ASSERT_TRUE(pumpUntil([] { return gFound.count == 1; }));
    EXPECT_EQ(gFound.playerId, "P9");
    EXPECT_FALSE(gFound.online);
    EXPECT_FALSE(profile::isStarBaseRequesting());
    Call call;
    ASSERT_TRUE(lastCall(kSearch, call));
    EXPECT_EQ(call.arg("email"), "pilot@example.org");

    ASSERT_TRUE(profile::searchStarBase(profile::sbspPlayerName, "", "Pilot"));
    // Waiting for the second event also makes sure that the call read below is the new search and
    // not the first one.
    ASSERT_TRUE(pumpUntil([] { return gFound.count == 2; }));
    EXPECT_TRUE(gFound.online);
    ASSERT_TRUE(lastCall(kSearch, call));
    EXPECT_EQ(call.arg("player_name"), "Pilot");

    // An answer without a player id found nobody: no event, one warning.
    mServer.setHandler(kSearch, [](const Call&) {
        return Reply::success("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n",
                              1000);
    });
    mLogLines.clear();
    ASSERT_TRUE(profile::searchStarBase(profile::sbspPlayerName, "", "Nobody"));
    ASSERT_TRUE(pumpUntil([] { return !profile::isStarBaseRequesting(); }));
    // The count is still 2 from the searches before, so this answer fired no event.
    EXPECT_EQ(gFound.count, 2);
    EXPECT_TRUE(mLogLines.contains("found no player"));
}

TEST_F(DeveloperRequestsTest, TheDeveloperBaseNeedsTheAccessRoles)
{
    // With the account's own id the loaded base counts as the player's, and without any role even
    // that base is refused with a message box.
    mProfile.set_player_id(account::getId());
    mProfile.clear_available_developer_actions();
    ASSERT_TRUE(loadOwnBase());
    ASSERT_STREQ(profile::getStarBase()->getPlayerId(), account::getId());
    EXPECT_FALSE(profile::devRequestStarBase("", false, false));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], std::make_pair(std::string("error"), std::string("You have not permission for this action!")));

    mProfile.add_available_developer_actions(game_logic::profile_data::MANAGE_OWN_STAR_BASE);
    // The roles are read from the loaded base, so each change to mProfile takes effect only after
    // another load.
    ASSERT_TRUE(loadOwnBase());
    EXPECT_FALSE(profile::devRequestStarBase("P_other", false, false));  // another player's needs the second role
    EXPECT_EQ(gBoxes.size(), 2u);
    mProfile.add_available_developer_actions(game_logic::profile_data::MANAGE_OTHER_STAR_BASE);
    ASSERT_TRUE(loadOwnBase());
    ASSERT_TRUE(profile::devRequestStarBase("P_other", false, false));
    Call call;
    ASSERT_TRUE(lastCall("proto_gs_api/star_base/developer/enter", call));
    EXPECT_EQ(call.arg("player_id"), "P_other");
    settleBase();

    // On a base that is not the player's the id is not sent; the kinds choose the path.
    mProfile.set_mode(game_logic::profile_data::MODE_DEVELOPER);
    mProfile.set_player_id("P_other");
    ASSERT_TRUE(loadOwnBase());
    // The second argument selects the event path and the third, used further down, the space path;
    // with neither, the plain star_base path is taken.
    ASSERT_TRUE(profile::devRequestStarBase("P_other", true, false));
    ASSERT_TRUE(lastCall("proto_gs_api/star_base/event_developer/enter", call));
    EXPECT_EQ(call.arg("player_id"), "");
    settleBase();
    // A null id is accepted here, where the id isn't sent, while a mission request insists on a
    // name.
    ASSERT_TRUE(profile::devRequestStarBase(nullptr, false, true));
    ASSERT_TRUE(lastCall("proto_gs_api/space_star_base/developer/enter", call));
    settleBase();
    mLogLines.clear();
    EXPECT_FALSE(profile::devRequestMission("", false));
    EXPECT_TRUE(mLogLines.contains("playerId && *playerId"));
    ASSERT_TRUE(profile::devRequestMission("mission01", false));
    ASSERT_TRUE(lastCall("proto_gs_api/company/developer/enter", call));
    // The mission's name travels under the same key as a player id.
    EXPECT_EQ(call.arg("player_id"), "mission01");
}

TEST_F(DeveloperRequestsTest, DeveloperAttacksCarryTheGroupByKind)
{
    mProfile.set_mode(game_logic::profile_data::MODE_DEVELOPER);
    // Two groups give the valid indexes 0 and 1: index 1 means id 9, and index 5 is refused below
    // before anything is sent.
    for (uint32_t id : {6u, 9u})
        mProfile.add_debug_units_attack_groups()->set_group_id(id);
    ASSERT_TRUE(loadOwnBase());
    mLogLines.clear();
    EXPECT_FALSE(profile::devRequestStarBaseForAttack("P2", 5, 0));
    EXPECT_TRUE(mLogLines.contains("group >= 0 && group < (int)mDevAttackGroups.size()"));

    struct Case
    {
        const char* player;
        int32_t kind;
        const char* path;
        // Whether attack_unit_group_id is expected. In these cases it goes with kinds 14 and 16
        // and is missing for 0 and 15.
        bool groupKey;
    };
    const Case kCases[] = {
        {"P2", 0, "proto_gs_api/star_base/attack_debug/preview", false},
        {"P2", 14, "proto_gs_api/company/attack_debug/preview", true},
        {"P2", 15, "proto_gs_api/space_star_base/attack_debug/preview", false},
        // The first-launch and epic bases take the company path; the group
        // key still follows the kind given.
        {"P_FirstLaunch", 15, "proto_gs_api/company/attack_debug/preview", false},
        {"P_FirstLaunch", 0, "proto_gs_api/company/attack_debug/preview", false},
        {"EpicBase7", 16, "proto_gs_api/company/attack_debug/preview", true},
        {"EpicBase7", 14, "proto_gs_api/company/attack_debug/preview", true},
        {"", 0, "proto_gs_api/star_base/attack_debug/search", false},
    };
    for (const Case& c : kCases)
    {
        // Several cases share a path, so without this lastCall could return the call of an earlier
        // case.
        mServer.clearCalls();
        ASSERT_TRUE(profile::devRequestStarBaseForAttack(c.player, 1, c.kind)) << c.path;
        Call call;
        ASSERT_TRUE(lastCall(c.path, call)) << c.path;
        // Index 1 was passed but its id 9 arrives, and it does so under the star port's key for
        // every kind.
        EXPECT_EQ(le32(call.arg("star_port_build_id")), 9) << c.path;
        EXPECT_EQ(call.arg("attack_unit_group_id").empty(), !c.groupKey) << c.path;
        if (c.groupKey)
        {
            EXPECT_EQ(le32(call.arg("attack_unit_group_id")), 9) << c.path;
        }
        EXPECT_EQ(call.arg("player_id"), c.player) << c.path;
        settleBase();
    }
}

// The loopback server reads a request's integers as four little-endian
// bytes: a whole one of any other length is refused (-1, or the given
// default); the leading bytes of a short one still give their value.
TEST(LoopbackIntegersTest, FourLittleEndianBytesMakeOneSignedInteger)
{
    struct Case
    {
        std::string bytes;
        int64_t whole;     // le32
        uint32_t leading;  // littleEndian32
    };
    // The lengths are given explicitly because the literals contain zero bytes, at which a plain
    // string conversion would stop. For "\x05\x01" the leading value is 5 + 1 * 256 = 261, or
    // 0x105; in the five-byte case the fifth byte is left out.
    const Case cases[] = {
        {std::string("\x01\x00\x00\x00", 4), 1, 1u},
        {std::string("\x78\x56\x34\x12", 4), 0x12345678, 0x12345678u},
        {std::string("\xff\xff\xff\xff", 4), -1, 0xffffffffu},
        {std::string("\x00\x00\x00\x80", 4), INT32_MIN, 0x80000000u},
        {std::string("\x05\x01", 2), -1, 0x105u},
        {std::string("\x01\x02\x03\x04\x05", 5), -1, 0x04030201u},
        {std::string(), -1, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(gameserver::le32(c.bytes), c.whole);
        EXPECT_EQ(gameserver::littleEndian32(c.bytes), c.leading);
        Call call;
        auto* pair = call.request.add_args();
        pair->set_key("n");
        pair->set_value(c.bytes);
        // The default of 7 differs from the -1 of le32, so four 0xff bytes, a real -1, can be told
        // from a value of the wrong length.
        EXPECT_EQ(call.int32Arg("n", 7), c.bytes.size() == 4 ? int32_t(c.whole) : 7);
    }
}
}  // namespace
