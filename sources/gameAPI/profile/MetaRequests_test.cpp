// The revenge, tutorial-attack and mission bases: their requests' paths and
// keys, the attack start each sends, the tutorial's saves and attack themes
// on an attack base, and the revenge tutorial's battle past its timer.
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "gameAPI/logic/attack/testing/AttackFixture.h"

#include "tutorial.pb.h"

#include <cstring>
#include <functional>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::Revenge;
using namespace qor_test;
namespace profile = gameAPI::profile;

constexpr const char* kRevenge = "proto_gs_api/star_base/revenge";
constexpr const char* kTutorialAttack = "proto_gs_api/tutorial/attack";
constexpr const char* kMission = "proto_gs_api/company/attack";

// Fixture for attacks on the three base kinds, which share one scripted server. Each base path
// gets the same four handlers, so the tests tell the kinds apart by the path called and the keys
// sent.
class MetaRequestsTest : public AttackTest
{
protected:
    void SetUp() override
    {
        AttackTest::SetUp();
        // Revenge keeps state at class level that outlives a fixture, so it is cleared before and
        // after each test to stop a tutorial revenge leaking into the next one.
        Revenge::resetClassState();
        for (const char* base : {kRevenge, kTutorialAttack, kMission})
        {
            const std::string path = base;
            // The profile is serialized when the call arrives, not here, so a test may still edit
            // mProfile after SetUp, as long as it does so before requesting the base.
            mServer.setHandler(path + "/preview",
                               [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); });
            mServer.setHandler(path + "/enter", [](const Call&) { return Reply::success("", 0); });
            mServer.setHandler(path + "/apply_actions", [](const Call&) { return Reply::success("", 0); });
            mServer.setHandler(path + "/finish", [](const Call&) { return Reply::success("", 0); });
        }
    }
    void TearDown() override
    {
        Revenge::resetClassState();
        AttackTest::TearDown();
    }
    // Looks at the key alone, whatever its value, so a test can also assert that a key was not
    // sent.
    static bool hasArg(const Call& call, const char* key)
    {
        for (const auto& pair : call.request.args())
            if (pair.key() == key)
                return true;
        return false;
    }
    bool loaded()
    {
        // Waiting for a base alone is not enough: one left from an earlier request would satisfy
        // that while the new request is still running.
        return pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); });
    }
    // The attack tutorial: active, with two attack themes, one complete.
    void addAttackTutorial()
    {
        auto* tutorial = attack()->mutable_tutorial_data();
        tutorial->set_step(1);
        tutorial->set_is_finished(false);
        // Themes 0 and 2 start open and theme 1 complete, so an attack's end has work on both
        // sides of a theme that needs none.
        for (auto [name, complete] : {std::pair{"TutorialAttack", false}, std::pair{"TutorialAttack2", true},
                                      std::pair{"TutorialAttack4", false}})
        {
            auto* theme = tutorial->add_themes();
            theme->set_tutorial_name(name);
            theme->set_create_time(1);
            theme->set_update_time(1);
            theme->set_complete_steps(1);
            theme->set_is_complete(complete);
        }
    }
};

TEST_F(MetaRequestsTest, EachBaseKindGoesToItsPathWithItsKeysAndStartsWithItsOwn)
{
    const struct
    {
        const char* name;
        std::function<bool()> request;
        const char* base;
        // Null also means that the preview must carry no arguments at all.
        const char* previewKey;  // null: none
        const char* previewValue;
        const char* enterKey;  // the start's player key; null: none
        bool revenge;
    } cases[] = {
        {"revenge", [] { return profile::requestStarBaseForRevenge(7); }, kRevenge, nullptr, "", nullptr, true},
        {"tutorial", [] { return profile::requestStarBaseForTutorialAttack("tutorial01"); }, kTutorialAttack,
         "company_mission_id", "tutorial01", "company_mission_id", false},
        {"mission", [] { return profile::requestMission("singleplayer02"); }, kMission, "player_id", "singleplayer02",
         "player_id", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The single preview and single enter expected below are counted per case, so calls from
        // the previous case must go first.
        mServer.clearCalls();
        ASSERT_TRUE(c.request());
        // Checked before the reply is pumped in: the request itself sets the kind, and the loaded
        // base must then agree.
        EXPECT_EQ(profile::isRevengeRequest(), c.revenge);
        ASSERT_TRUE(loaded());
        const std::vector<Call> previews = callsTo(std::string(c.base) + "/preview");
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0].request.args_size(), c.previewKey ? 1 : 0);
        if (c.previewKey)
        {
            EXPECT_EQ(previews[0].arg(c.previewKey), c.previewValue);
        }
        EXPECT_EQ(profile::getStarBaseRef().isRevenge(), c.revenge);
        EXPECT_STREQ(profile::getRequestBaseUrl(), c.base);
        AttackInfo& info = profile::getStarBaseRef().getAttackInfo();
        ASSERT_TRUE(toBattle(info));
        const std::vector<Call> enters = callsTo(std::string(c.base) + "/enter");
        ASSERT_EQ(enters.size(), 1u);
        // The null test comes first because strcmp must not receive a null pointer. For the
        // mission case this expects player_id and no company_mission_id, for the tutorial the
        // reverse, and for revenge neither.
        EXPECT_EQ(hasArg(enters[0], "player_id"), c.enterKey && std::strcmp(c.enterKey, "player_id") == 0);
        EXPECT_EQ(hasArg(enters[0], "company_mission_id"),
                  c.enterKey && std::strcmp(c.enterKey, "company_mission_id") == 0);
        if (c.enterKey)
        {
            // The start names the loaded enemy, not the requested name: the mission is previewed
            // with "singleplayer02" but entered with "enemy-3".
            EXPECT_EQ(enters[0].arg(c.enterKey), "enemy-3");
        }
        EXPECT_TRUE(hasArg(enters[0], "star_port_build_id"));
    }
    // Refusals post nothing.
    mServer.clearCalls();
    // Has to exist before the refused calls so that it records their asserts: two for the revenge
    // ids 0 and -3, one for the empty mission name.
    zyr_test::AssertCapture asserts;
    EXPECT_FALSE(profile::requestStarBaseForRevenge(0));
    EXPECT_FALSE(profile::requestStarBaseForRevenge(-3));
    EXPECT_FALSE(profile::requestMission(""));
    EXPECT_EQ(asserts.countExpression("starPortUID > 0"), 2);
    EXPECT_EQ(asserts.countExpression("missionName && *missionName"), 1);
    EXPECT_TRUE(mServer.calls().empty());
}

TEST_F(MetaRequestsTest, AnAttacksEndCompletesTheOpenAttackThemesThroughTheAttacksSaves)
{
    // The themes must be in the data before the attack loads, since the base's tutorial is built
    // from what was loaded.
    addAttackTutorial();
    ASSERT_NE(loadAttack(), nullptr);
    gameAPI::StarBase& base = profile::getStarBaseRef();
    gameAPI::Tutorial& tutorial = base.getTutorial();
    ASSERT_TRUE(tutorial.isActive());
    ASSERT_EQ(tutorial.getNumThemes(), 3);
    AttackInfo& info = base.getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    // A save in the attack goes out as the tutorial attack's action.
    EXPECT_TRUE(tutorial.setThemeCompleteSteps(0, 2));
    ASSERT_TRUE(info.finishBattle("scripted_end"));
    EXPECT_TRUE(tutorial.isThemeComplete(0));
    EXPECT_TRUE(tutorial.isThemeComplete(2));
    std::vector<std::string> saves;
    // Other actions of the attack are skipped, and each save is flattened to its name, complete
    // flag and steps, in posting order.
    for (const PostedAction& action : attackActions())
        if (action.name == "set_tutorial_info")
            saves.push_back(action.args.at(0).second + " " + action.args.at(1).second + " " + action.args.at(2).second);
    // The first entry is the explicit save of 2 steps, still incomplete. The finish then completes
    // theme 0, keeping its 2 steps, and TutorialAttack4 with its original 1. TutorialAttack2 was
    // already complete, so it posts nothing.
    EXPECT_EQ(saves, (std::vector<std::string>{"s:TutorialAttack b:0 i:2", "s:TutorialAttack b:1 i:2",
                                               "s:TutorialAttack4 b:1 i:1"}));
}

TEST_F(MetaRequestsTest, TheRevengeTutorialsBattleOutlastsItsTimer)
{
    // The attacked base's revenge unlock in its tutorial state makes the
    // class-wide revenge a tutorial one.
    auto* unlock = mProfile.mutable_player_info()->add_unlocks();
    unlock->set_unlock_type(game_logic::unlocks::REVENGE);
    unlock->set_unlock_state(game_logic::unlocks::TUTORIAL);
    // Both the unlock and the active flag go in before the request, because the preview reply is
    // built from mProfile.
    mProfile.mutable_revenge()->set_is_active(true);
    ASSERT_TRUE(profile::requestStarBaseForRevenge(5));
    ASSERT_TRUE(loaded());
    gameAPI::StarBase& base = profile::getStarBaseRef();
    // A separate Revenge object is loaded from the same profile, and the static isTutorial then
    // confirms that the state reached the class as a whole.
    gameAPI::Revenge revenge(&base);
    ASSERT_TRUE(revenge.load(&mProfile));
    ASSERT_TRUE(Revenge::isTutorial());
    AttackInfo& info = base.getAttackInfo();
    ASSERT_TRUE(toBattle(info));
    // The battle's three minutes pass and more: it goes on below zero.
    info.update(100.0f);
    // The two updates add up to 200 seconds against a 180 second battle, which leaves the timer
    // below zero.
    info.update(100.0f);
    EXPECT_TRUE(info.inBattle());
    EXPECT_LT(info.getTimer(), 0.0f);
    // Without the tutorial the next step ends it.
    Revenge::abortRevenge();
    // The timer has already run out, so a single one-second step is enough to move the attack to
    // finishing once the tutorial no longer holds it open.
    info.update(1.0f);
    EXPECT_EQ(info.getStatus(), AttackInfo::sFinishing);
}
}  // namespace
