// The profile root's guest and attack requests: their paths and keys, the
// search's query session and its one re-search after a 404.
#include "gameAPI/logic/attack/testing/AttackFixture.h"

#include <cstring>

namespace
{
using gameAPI::AttackInfo;
using namespace qor_test;
namespace profile = gameAPI::profile;

class AttackRequestsTest : public AttackTest
{
protected:
    // Tells a key that was left out from one sent with an empty value, which arg alone would show
    // alike.
    static bool hasArg(const Call& call, const char* key)
    {
        for (const auto& pair : call.request.args())
            if (pair.key() == key)
                return true;
        return false;
    }
    static int32_t int32Arg(const Call& call, const char* key)
    {
        // Stays in place when the key is missing or its value isn't four bytes long, so a check
        // against 0 can't pass by accident.
        int32_t value = -12345;
        const std::string raw = call.arg(key);
        if (raw.size() == 4)
            memcpy(&value, raw.data(), 4);
        return value;
    }
    // Waits only for the request to end; it says nothing about whether a base was loaded.
    bool answered()
    {
        return pumpUntil([] { return !profile::isStarBaseRequesting(); });
    }
};

TEST_F(AttackRequestsTest, ASearchCarriesTheLoadedAttacksSessionAndA404SearchesOnceMoreWithoutIt)
{
    ASSERT_NE(loadAttack(), nullptr);
    // The presence of the session decides the answer: the first search carries it and gets the
    // 404, the repeated one comes without it and gets the profile.
    mServer.setHandler(attack_paths::kSearch, [this](const Call& call) {
        if (hasArg(call, "query_session"))
            return Reply::error(404, "NOT_FOUND", "session gone", "", 200);
        return Reply::success(mProfile.SerializeAsString(), mNow);
    });
    ASSERT_TRUE(profile::requestStarBaseForAttack("", true, true, false));
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
    const std::vector<Call> searches = callsTo(attack_paths::kSearch);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].arg("query_session"), "qs-1");
    // Flags travel as a single byte of value 1, not as the digit character.
    EXPECT_EQ(searches[0].arg("add_reinforcment_squad"), std::string(1, '\1'));
    EXPECT_EQ(searches[0].arg("after_download_content"), std::string(1, '\1'));
    EXPECT_FALSE(hasArg(searches[1], "query_session"));
    // The repeated search drops this flag along with the session, although the caller asked for
    // it.
    EXPECT_FALSE(hasArg(searches[1], "after_download_content"));
    // The first 404 is swallowed, because the search that followed it succeeded.
    EXPECT_TRUE(gNetworkErrors.empty());
    EXPECT_EQ(profile::getStarBase()->getMode(), gameAPI::StarBase::modeAttack);
}

TEST_F(AttackRequestsTest, ASecond404OrA404WithoutASessionEndsInTheNetworkError)
{
    mServer.setHandler(attack_paths::kSearch,
                       [](const Call&) { return Reply::error(404, "NOT_FOUND", "nothing", "", 200); });
    struct Case
    {
        bool fromAttackBase;  // a loaded attack gives the search its session
        size_t searches;
    };
    // The case without a session must run first, while no attack is loaded. It ends after one
    // search; the loaded attack's session in the second case earns one more, which gives two.
    for (const Case& c : {Case{false, 1}, Case{true, 2}})
    {
        SCOPED_TRACE(c.fromAttackBase);
        if (c.fromAttackBase)
        {
            ASSERT_NE(loadAttack(), nullptr);
        }
        // Cleared after loadAttack, so that only the calls and errors of the search itself are
        // counted.
        mServer.clearCalls();
        gNetworkErrors.clear();
        ASSERT_TRUE(profile::requestStarBaseForAttack("", false, false, false));
        ASSERT_TRUE(pumpUntil([] { return !gNetworkErrors.empty() && !profile::isStarBaseRequesting(); }));
        EXPECT_EQ(callsTo(attack_paths::kSearch).size(), c.searches);
        // One error is raised in both cases, so the 404 that led to the second search isn't
        // reported on its own.
        EXPECT_EQ(gNetworkErrors, std::vector<int32_t>{404});
        EXPECT_EQ(profile::getStarBase(), nullptr);
    }
}

TEST_F(AttackRequestsTest, GuestEventAndSpaceRequestsGoToTheirPathsWithTheirKeys)
{
    // The request is held as a function, so calls with different parameters can share the same
    // checks below.
    struct Case
    {
        const char* name;
        std::function<bool()> request;
        const char* path;
        const char* playerId;
    };
    const Case cases[] = {
        {"guest", [] { return profile::requestGuestStarBase("friend-1"); }, "proto_gs_api/star_base/guest/enter",
         "friend-1"},
        {"space guest", [] { return profile::requestGuestSpaceStarBase("friend-2"); },
         "proto_gs_api/space_star_base/guest/enter", "friend-2"},
        {"event preview", [] { return profile::requestStarBaseForAttack("enemy-9", false, false, true); },
         "proto_gs_api/star_base/event_attack/preview", "enemy-9"},
        {"space preview", [] { return profile::requestSpaceStarBaseForAttack("enemy-4", 71); },
         "proto_gs_api/space_star_base/attack/preview", "enemy-4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mServer.setHandler(c.path, [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); });
        // Each round starts with an empty call list, which also leaves the last round's call in
        // place for the check after the loop.
        mServer.clearCalls();
        ASSERT_TRUE(c.request());
        ASSERT_TRUE(answered());
        const std::vector<Call> calls = callsTo(c.path);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arg("player_id"), c.playerId);
        const std::string path = c.path;
        // The base URL is the path without its last part: "proto_gs_api/star_base/guest/enter"
        // leaves "proto_gs_api/star_base/guest".
        EXPECT_EQ(profile::getRequestBaseUrl(), path.substr(0, path.rfind('/')));
    }
    // Relies on the space preview being the last case, as the calls of earlier rounds have been
    // cleared. The 71 given to the request comes back from its four bytes.
    EXPECT_EQ(int32Arg(callsTo("proto_gs_api/space_star_base/attack/preview")[0], "space_shuttle_build_id"), 71);
    // An empty player is refused before anything is posted.
    mServer.clearCalls();
    EXPECT_FALSE(profile::requestGuestStarBase(""));
    EXPECT_FALSE(profile::requestSpaceStarBaseForAttack("", 3));
    // Had a refused request been posted after all, this would wait for its answer, and its call
    // would show in the list.
    answered();
    EXPECT_TRUE(mServer.calls().empty());
}

TEST_F(AttackRequestsTest, TheSpaceAttackStartsWithItsShuttleInPlaceOfTheStarPort)
{
    const char* kSpaceEnter = "proto_gs_api/space_star_base/attack/enter";
    mServer.setHandler("proto_gs_api/space_star_base/attack/preview",
                       [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); });
    // Empty successes are enough for the start and the actions; only the preview has to deliver a
    // profile.
    mServer.setHandler(kSpaceEnter, [](const Call&) { return Reply::success("", 0); });
    mServer.setHandler("proto_gs_api/space_star_base/attack/apply_actions",
                       [](const Call&) { return Reply::success("", 0); });
    ASSERT_TRUE(profile::requestSpaceStarBaseForAttack("enemy-4", 71));
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
    AttackInfo& info = profile::getStarBaseRef().getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    const std::vector<Call> enters = callsTo(kSpaceEnter);
    ASSERT_EQ(enters.size(), 1u);
    // The shuttle id was given to the preview request and isn't repeated here, so the start must
    // have kept it from there.
    EXPECT_EQ(int32Arg(enters[0], "space_shuttle_build_id"), 71);
    EXPECT_FALSE(hasArg(enters[0], "star_port_build_id"));
}

TEST_F(AttackRequestsTest, TheFinishIsRefusedOutsideItsStatusAndOmitsWhatItIsNotGiven)
{
    // No base has been loaded yet, so both the finish and the start are refused.
    EXPECT_FALSE(profile::requestAttackFinish(false, "", "", "", 10));
    EXPECT_FALSE(profile::requestAttackStart(100));  // no base
    ASSERT_NE(loadAttack(), nullptr);
    AttackInfo& info = profile::getStarBaseRef().getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    // The session sends the battle time; without scripts no texts go.
    ASSERT_TRUE(info.finishBattle(""));
    ASSERT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
    // at throws when no finish was sent, so the test fails instead of reading past the end.
    const Call finish = callsTo(attack_paths::kFinish).at(0);
    // These keys must be missing altogether; an empty value would fail the check too.
    for (const char* key : {"suka", "stats", "saved_units", "end_reason"})
        EXPECT_FALSE(hasArg(finish, key)) << key;
    // The zero was really sent: a missing key would have given -12345.
    EXPECT_EQ(int32Arg(finish, "battle_time"), 0);
}
}  // namespace
