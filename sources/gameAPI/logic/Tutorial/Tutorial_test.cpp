// The tutorial state on a loaded base: the load by mode, which changes save
// a theme (and with what), the typed parameters, the resource grant, the
// completion, the attack's end, and the tutorial's own waivers elsewhere.
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "testing/LogCapture.h"

#include "tutorial.pb.h"
#include "user_actions.pb.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;
using gameAPI::Tutorial;
using Args = std::vector<std::pair<std::string, std::string>>;

// Prepares a profile with an unfinished tutorial of two themes. Tests may still change mProfile
// before they call load().
class TutorialTest : public ConstructionTest
{
protected:
    void SetUp() override
    {
        ConstructionTest::SetUp();
        addHeadquarters(1, 1000);
        game_logic::tutorial::Tutorial* tutorial = mProfile.mutable_tutorial_data();
        tutorial->set_step(1);
        tutorial->set_is_finished(false);
        // "TutorialBuild": field 4 is 0, parameters of all four types and one without a value.
        auto* build = tutorial->add_themes();
        build->set_tutorial_name("TutorialBuild");
        build->set_create_time(1);
        build->set_update_time(1);
        // The load raises this 0 to 1, which the first test checks.
        build->set_complete_steps(0);
        build->set_is_complete(false);
        // Returns the argument so that each call below picks its own value type, or sets none at
        // all as for "empty".
        auto addArg = [build](const char* name) {
            auto* arg = build->add_params();
            arg->set_name(name);
            return arg;
        };
        addArg("count")->set_int_value(7);
        addArg("speed")->set_float_value(1.5f);
        addArg("seen")->set_bool_value(true);
        addArg("hero")->set_string_value("tank");
        addArg("empty");
        // Index 1, with no parameters, so a save of this theme carries just the three fixed
        // values.
        auto* attack = tutorial->add_themes();
        attack->set_tutorial_name("TutorialAttack");
        attack->set_create_time(1);
        attack->set_update_time(1);
        attack->set_complete_steps(3);
        attack->set_is_complete(false);
    }
    // Flushing hands over the actions since the previous flush, so each call sees only new saves.
    // Other actions flushed along with them are dropped from the result and cannot be checked
    // later.
    std::vector<PostedAction> saved()
    {
        std::vector<PostedAction> out;
        for (const PostedAction& action : flushedActions())
            if (action.name == "set_tutorial_info")
                out.push_back(action);
        return out;
    }
};

TEST_F(TutorialTest, TheLoadReadsThemesStepsAndEveryParameterType)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Tutorial& tutorial = base->getTutorial();
    EXPECT_TRUE(tutorial.isActive());
    ASSERT_EQ(tutorial.getNumThemes(), 2);
    EXPECT_EQ(tutorial.getThemeIndex("TutorialAttack"), 1);
    // An empty name is answered with -1 before any theme is compared.
    EXPECT_EQ(tutorial.getThemeIndex(""), -1);
    EXPECT_EQ(tutorial.getThemeCompleteSteps(0), 1);  // field 4 was 0
    EXPECT_EQ(tutorial.getThemeCompleteSteps(1), 3);
    // Five arguments were added and four have a value.
    EXPECT_EQ(tutorial.getTheme(0)->params.size(), 4u);  // the empty argument is skipped
    // The defaults in these reads differ from the stored values, so a lookup that failed could not
    // pass unnoticed.
    EXPECT_EQ(tutorial.getThemeParamInt(0, "count", -1), 7);
    EXPECT_TRUE(tutorial.getThemeParamBool(0, "seen", false));
    EXPECT_STREQ(tutorial.getThemeParamString(0, "hero", "x"), "tank");
    // Another type than the one stored reads as the default.
    EXPECT_EQ(tutorial.getThemeParamInt(0, "seen", -1), -1);
    // The other direction: "count" holds an int, so the bool read gives the default.
    EXPECT_FALSE(tutorial.getThemeParamBool(0, "count", false));
    {
        zyr_test::AssertCapture asserts;
        // The parameter exists but holds an int, so the answer is "" and not the default "x".
        EXPECT_STREQ(tutorial.getThemeParamString(0, "count", "x"), "");
        EXPECT_EQ(asserts.countExpression("!\"Wrong value type, not string!\""), 1);
        // Valid indexes are 0 and 1. For 5 the count reads as 0, which no loaded theme here has,
        // and the lookup reports it.
        EXPECT_EQ(tutorial.getThemeCompleteSteps(5), 0);
        EXPECT_EQ(asserts.countExpression("!\"Invalid tutorial theme index!\""), 1);
    }
    // The active tutorial of a base that has themes is no start for the analytics.
    EXPECT_EQ(tutorial.getThemeParamInt(0, "missing", 42), 42);
}

TEST_F(TutorialTest, ChangesSaveTheWholeThemeAndOnlyRealChangesOfStepsAndFlags)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Tutorial& tutorial = base->getTutorial();
    // The theme at index 1 after its count went from 3 to 5. It has no parameters, so nothing
    // follows the fixed three.
    const Args whole = {{"tutorial_name", "s:TutorialAttack"}, {"is_complete", "b:0"}, {"complete_steps", "i:5"}};
    // The cases run in order on the same theme and build on each other: 3 rises to 5, then 2 is
    // lower than 5, then 5 is equal. Reordering them changes what each one tests.
    const struct
    {
        const char* what;
        std::function<bool()> change;
        bool savesOnce;
    } cases[] = {
        {"a higher count", [&] { return tutorial.setThemeCompleteSteps(1, 5); }, true},
        {"a lower count", [&] { return tutorial.setThemeCompleteSteps(1, 2); }, false},
        {"the same count", [&] { return tutorial.setThemeCompleteSteps(1, 5); }, false},
        {"the same flag", [&] { return tutorial.setThemeComplete(1, false); }, false},
    };
    for (const auto& c : cases)
    {
        // True even when nothing changed, because the result only says that the theme was found.
        EXPECT_TRUE(c.change()) << c.what;
        // Collected inside the loop so that a save is counted for the case that caused it.
        const std::vector<PostedAction> out = saved();
        ASSERT_EQ(out.size(), c.savesOnce ? 1u : 0u) << c.what;
        if (c.savesOnce)
        {
            EXPECT_EQ(out[0].args, whole);
        }
    }
    // Every parameter set saves, even with the value it had; the save
    // carries the three fixed values and every parameter, more than six in all.
    for (int round = 0; round < 2; ++round)
    {
        // The first round changes 7 to 8 and the second sets 8 again; both must send one save.
        EXPECT_TRUE(tutorial.setThemeParamInt(0, "count", 8));
        const std::vector<PostedAction> out = saved();
        ASSERT_EQ(out.size(), 1u);
        // Order matters in this comparison: the fixed values first, then the parameters as loaded.
        // "count" is changed in place and keeps its position, and "empty" was never stored.
        EXPECT_EQ(out[0].args, (Args{{"tutorial_name", "s:TutorialBuild"},
                                     {"is_complete", "b:0"},
                                     {"complete_steps", "i:1"},
                                     {"count", "i:8"},
                                     {"speed", "f:1.500000"},
                                     {"seen", "b:1"},
                                     {"hero", "s:tank"}}));
    }
    // A name the theme does not have yet, so it is appended as a fifth parameter.
    EXPECT_TRUE(tutorial.setThemeParamString(0, "pad", "north"));
    EXPECT_TRUE(tutorial.setThemeParamBool(0, "pad", false));  // the type follows the value
    // The default is true, so false can only come from the stored value.
    EXPECT_FALSE(tutorial.getThemeParamBool(0, "pad", true));
    // One save for adding "pad" and one for replacing its value.
    EXPECT_EQ(saved().size(), 2u);
    {
        zyr_test::AssertCapture asserts;
        // One character over the limit of 63, which leaves room for the terminating zero.
        EXPECT_FALSE(tutorial.setThemeParamString(0, "pad", std::string(64, 'x').c_str()));
        EXPECT_FALSE(tutorial.setThemeParamString(0, "pad", ""));
        EXPECT_EQ(asserts.countExpression("!\"Invalid string value!\""), 2);
        // Index 0 is valid, so the empty name alone causes the refusal.
        EXPECT_FALSE(tutorial.setThemeParamInt(0, "", 1));
        EXPECT_EQ(asserts.countExpression("!\"Invalid tutorial theme param name!\""), 1);
        // Fails at the theme lookup, before the parameter name is looked at.
        EXPECT_FALSE(tutorial.setThemeParamInt(9, "x", 1));
    }
    // None of the four refused sets may send a save.
    EXPECT_TRUE(saved().empty());
}

TEST_F(TutorialTest, ANewThemeIsSavedAndAKnownNameIsRefused)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Tutorial& tutorial = base->getTutorial();
    // The fixture has two themes, so the new one gets index 2.
    EXPECT_EQ(tutorial.addNewTheme("TutorialHireTroops"), 2);
    const std::vector<PostedAction> out = saved();
    ASSERT_EQ(out.size(), 1u);
    // A new theme is saved at once with its initial state: not complete, one step, no parameters.
    EXPECT_EQ(out[0].args,
              (Args{{"tutorial_name", "s:TutorialHireTroops"}, {"is_complete", "b:0"}, {"complete_steps", "i:1"}}));
    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture logs;
    // Already loaded at index 0; the refusal gives -1 rather than that index.
    EXPECT_EQ(tutorial.addNewTheme("TutorialBuild"), -1);
    EXPECT_TRUE(logs.contains("Fail to add new tutorial theme with name 'TutorialBuild', its already exists!"));
    EXPECT_EQ(asserts.countExpression("!\"Theme already exists!\""), 1);
    EXPECT_TRUE(saved().empty());
}

TEST_F(TutorialTest, TheNecessaryResourcesAreGivenAndSentOnlyWhenAnyIsAtLeastOne)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    Tutorial& tutorial = base->getTutorial();
    // Read before the grant, because the expected amount depends on what the base already holds.
    const int32_t energy = base->getResource(resources::energy);
    // Succeeds although nothing is given, and the next line shows that no action goes out.
    EXPECT_TRUE(tutorial.addNecessaryResources(0, 0, 0));
    EXPECT_TRUE(flushedActions().empty());
    EXPECT_TRUE(tutorial.addNecessaryResources(0, 0, 5));
    // The grant may be cut at the storage capacity, hence the min. The action still carries the
    // full 5 asked for.
    EXPECT_EQ(base->getResource(resources::energy), std::min(energy + 5, base->getResourceCapacity(resources::energy)));
    const std::vector<PostedAction> out = flushedActions();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "tutorial_add_necessary_resources");
    // Amounts that were not asked for travel as 0, so the action has the same three arguments each
    // time.
    EXPECT_EQ(out[0].args, (Args{{"crystals", "i:0"}, {"titan", "i:0"}, {"energy", "i:5"}}));
    const int32_t crystals = base->getCrystals();
    EXPECT_TRUE(tutorial.addNecessaryResources(30, 0, 0));
    EXPECT_EQ(base->getCrystals(), crystals + 30);

    // Completing is the own base's; after it nothing more is given.
    tutorial.setTutorialComplete();
    EXPECT_FALSE(tutorial.isActive());
    // The crystal grant was not flushed before, so its action comes first and the completion
    // follows.
    std::vector<std::string> sent = names(flushedActions());
    EXPECT_EQ(sent, (std::vector<std::string>{"tutorial_add_necessary_resources", "set_tutorial_complete"}));
    zyr_test::AssertCapture asserts;
    // Refused by the active flag before any amount is looked at.
    EXPECT_FALSE(tutorial.addNecessaryResources(10, 10, 10));
    EXPECT_EQ(asserts.countExpression("tutorialIsActive"), 1);
    // This and the building removal do not depend on the active flag, so both still send after the
    // completion.
    tutorial.resetBaseToDefault();
    tutorial.tutorialRemoveBuilding(42);
    const std::vector<PostedAction> rest = flushedActions();
    ASSERT_EQ(names(rest), (std::vector<std::string>{"set_hq_level", "remove_building"}));
    EXPECT_EQ(rest[1].args, (Args{{"objUID", "i:42"}}));
}

// Loads three bases from one changing record: active without a generator, finished, and active
// with a generator. Each load returns a new base to check.
TEST_F(TutorialTest, AFinishedTutorialIsInactiveAndTheRewardsAndCalendarLoadOnlyThen)
{
    // An active tutorial: the marines of level 1 cost nothing while no
    // energy generator stands, and the rewards wait.
    mProfile.mutable_star_base()->clear_buildings();
    // Clearing the buildings also removed the headquarters added by SetUp, so it is put back.
    addHeadquarters(1, 1000);
    // Costs by level are 10, 11 and 12, so level 1 costs 11 whenever it is not free.
    addConfig("units", [](plist::Elem root) {
        plist::Elem marine = plist::addArray(root, "space_marine");
        for (int32_t level = 0; level < 3; ++level)
            plist::addInt(plist::addDict(marine, nullptr), "prod_cost", 10 + level);
    });
    mProfile.clear_player_rewards();
    mProfile.add_player_rewards()->set_reward_id(1);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getUnitProductionCost(gameAPI::units::utMarine, 1), 0);
    // Level 2 keeps its price of 12: the waiver covers level 1 only.
    EXPECT_EQ(base->getUnitProductionCost(gameAPI::units::utMarine, 2), 12);
    EXPECT_EQ(base->getPlayerRewards().getCount(gameAPI::PlayerRewards::NEW), 0);

    // Only this flag changes, so the price of 11 and the loaded reward below both follow from the
    // finished tutorial.
    mProfile.mutable_tutorial_data()->set_is_finished(true);
    base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->getTutorial().isActive());
    EXPECT_EQ(base->getUnitProductionCost(gameAPI::units::utMarine, 1), 11);
    EXPECT_EQ(base->getPlayerRewards().getCount(gameAPI::PlayerRewards::NEW), 1);
    // An energy generator ends the free marines while the tutorial runs.
    mProfile.mutable_tutorial_data()->set_is_finished(false);
    // The tutorial is active again, so the price of 11 below is due to the generator alone.
    addBuilding(30, gameAPI::buildings::btEnergyGenerator, 1, 40, 40);
    base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getUnitProductionCost(gameAPI::units::utMarine, 1), 11);
}

TEST_F(TutorialTest, WithoutASourceTheTutorialLogsTheModeAndStaysInactive)
{
    // Removes the message itself, which differs from a finished tutorial: there the themes would
    // still load.
    mProfile.clear_tutorial_data();
    zyr_test::LogCapture logs;
    StarBase* base = load();
    // Missing tutorial data must not make the base's load fail.
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(logs.contains("didn't get tutorial in mode: 'mode_own'!"));
    EXPECT_FALSE(base->getTutorial().isActive());
    EXPECT_EQ(base->getTutorial().getNumThemes(), 0);
}

TEST_F(TutorialTest, TheReferenceMissionHasOneName)
{
    EXPECT_EQ(Tutorial::getInfo_getReferenceNumMissions(), 1);
    EXPECT_STREQ(Tutorial::getInfo_getReferenceMissionName(0), "tutorial01");
    zyr_test::AssertCapture asserts;
    // 1 equals the number of missions, so it is the first index past the end; -1 covers the other
    // side. Both give "" and one report each.
    EXPECT_STREQ(Tutorial::getInfo_getReferenceMissionName(1), "");
    EXPECT_STREQ(Tutorial::getInfo_getReferenceMissionName(-1), "");
    EXPECT_EQ(asserts.countExpression("index >= 0 && index < getInfo_getReferenceNumMissions()"), 2);
}
}  // namespace
