// A developer base edited directly: buildings, garbage and decorations
// without paying, exact resources, the epic drop and the debug attack
// groups, each change sent as a developer action; every operation refused
// outside developer mode.
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "garbage.pb.h"
#include "heroes.pb.h"
#include "technology.pb.h"
#include "units.pb.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;
namespace bt = gameAPI::buildings;
using Args = std::vector<std::pair<std::string, std::string>>;

// Fixture for tests that fill in mProfile, load a base from it, edit the base and then compare the
// posted actions. The profile has to be complete before loading, because the debug groups, garbage
// and epic state are read from it at that point. Two small configs provide level tables whose ends
// the group setups are checked against.
class DeveloperBaseTest : public ConstructionScriptTest
{
protected:
    // The parent's setup runs first, since the headquarters and configs are added to what it
    // prepares. The tests later find the headquarters under uid 1.
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addHeadquarters(2);
        // Four entries, indexed 0 to 3, make 3 the highest marine level; the setup test accepts 3
        // and refuses 4.
        addConfig("units", [](plist::Elem root) {
            plist::Elem marine = plist::addArray(root, "space_marine");
            for (int32_t level = 0; level < 4; ++level)
                plist::addInt(plist::addDict(marine, nullptr), "health", 10 + level);
        });
        // Three entries put the top level of this technology at 2, so a setup with level 3 has to
        // fail.
        addConfig("technologies", [](plist::Elem root) {
            plist::Elem strike = plist::addArray(root, "rocket_strike");
            for (int32_t level = 0; level < 3; ++level)
                plist::addInt(plist::addDict(strike, nullptr), "damage", 10 + level);
        });
    }

    // The handler is attached only to a base that really loaded. A failed load passes null on to
    // the caller, whose ASSERT_NE then stops the test.
    StarBase* loadDeveloper()
    {
        StarBase* base = load(game_logic::profile_data::MODE_DEVELOPER);
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }
    // Gives each id the same content, five units of profile type 2 at level 2. After loading they
    // are read back under unit type 1, because the arrays start at 0.
    void addGroups(std::initializer_list<uint32_t> ids)
    {
        for (uint32_t id : ids)
        {
            auto* group = mProfile.add_debug_units_attack_groups();
            group->set_group_id(id);
            auto* unit = group->add_units();
            unit->set_type(game_logic::units::UnitType(2));  // grenadier
            unit->set_count(5);
            unit->set_level(2);
        }
    }
    // The developer actions of the flushed batch, by name and arguments.
    std::vector<PostedAction> saved(StarBase& base)
    {
        // Works only on a developer base, as the save is expected to succeed.
        EXPECT_TRUE(base.devSaveChanges());
        // The posts have to arrive before they are collected.
        settle();
        std::vector<PostedAction> all = postedActions();
        // Emptied so that the next call returns only newer actions; the epic test saves several
        // times in one run and relies on it.
        gPosted.clear();
        return all;
    }
};

// Loads the base in its ordinary own mode and runs the operations one after another. Each must
// return its refusal value and log its check, and afterwards the base and the outgoing queue must
// look as if nothing had been called.
TEST_F(DeveloperBaseTest, EveryOperationRefusesOutsideDeveloperMode)
{
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getMode(), StarBase::modeOwn);
    gameAPI::Building* hq = base->getBuildingByUID(1);
    ASSERT_NE(hq, nullptr);
    // The callable turns the differing refusal values (null, false or -1) into one bool, true
    // meaning refused. The assertion is the text expected in the log.
    struct Case
    {
        const char* name;
        std::function<bool()> refused;
        const char* assertion;
    };
    // The calls are wrapped in lambdas so that they run inside the loop, after the log has been
    // cleared, and not while the table is being built.
    const Case kCases[] = {
        {"create building", [&] { return base->devCreateBuilding(bt::btWall, Vec2(20, 20)) == nullptr; },
         "isDeveloper()"},
        {"remove building", [&] { return !base->devRemoveBuilding(hq); }, "isDeveloper() && building"},
        {"create garbage", [&] { return base->devCreateGarbage(0, Vec2(20, 20)) == nullptr; }, "isDeveloper()"},
        {"remove garbage", [&] { return !base->devRemoveGarbage(nullptr); }, "isDeveloper() && garbage"},
        {"create decoration", [&] { return base->devCreateDecoration(0, Vec2(20, 20)) == nullptr; }, "isDeveloper()"},
        {"remove decoration", [&] { return !base->devRemoveDecoration(nullptr); }, "isDeveloper() && decoration"},
        {"set resource", [&] { return !base->devSetResource(0, 5); }, "isDeveloper()"},
        {"set crystals", [&] { return !base->devSetCrystals(5); }, "isDeveloper()"},
        {"set antimatter", [&] { return !base->devSetAntimatter(5); }, "isDeveloper()"},
        {"save", [&] { return !base->devSaveChanges(); }, "isDeveloper()"},
        {"drop epic", [&] { return !base->devDropEpicState(); }, "isDeveloper()"},
        {"add group", [&] { return base->devAddAttackGroup() == -1; }, "isDeveloper()"},
        {"remove group", [&] { return !base->devRemoveAttackGroup(0); }, "isDeveloper()"},
        {"setup units", [&] { return !base->devSetupAttackUnits(0, 0, 1, 1); }, "isDeveloper()"},
        {"setup techs", [&] { return !base->devSetupAttackTechs(0, 0, 1, 1); }, "isDeveloper()"},
        {"setup heroes", [&] { return !base->devSetupAttackHeroes(0, 0, 1, 1, 0); }, "isDeveloper()"},
    };
    for (const Case& c : kCases)
    {
        // Without this, a message left by an earlier case could satisfy the search for the current
        // one, as many cases share the same text.
        mLogLines.clear();
        EXPECT_TRUE(c.refused()) << c.name;
        EXPECT_TRUE(mLogLines.contains(c.assertion)) << c.name;
    }
    // The headquarters survived the removal attempt and the titan was not set to 5.
    EXPECT_NE(base->getBuildingByUID(1), nullptr);
    EXPECT_EQ(base->getResource(0), 1000);
    // The flush is called directly because devSaveChanges itself refuses in this mode, so the
    // saved helper cannot be used.
    gameAPI::protocol::sendActionsForced(false);
    settle();
    EXPECT_TRUE(postedActions().empty());
}

// Creates and removes a tower, with two refused attempts on the headquarters in between, and
// checks that only the two successful calls were sent.
TEST_F(DeveloperBaseTest, BuildingsAreBuiltWithoutPayingAndSentByType)
{
    StarBase* base = loadDeveloper();
    ASSERT_NE(base, nullptr);
    const int32_t titan = base->getResource(0);
    // Fractional coordinates show that whole cells are sent: 20.7 and 30.2 are expected below as
    // 18 and 28, in the server's coordinates.
    gameAPI::Building* tower = base->devCreateBuilding(bt::btGattlingTower, Vec2(20.7f, 30.2f));
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->getLevel(), 1);
    EXPECT_EQ(base->getResource(0), titan);
    // The headquarters are never built here.
    EXPECT_EQ(base->devCreateBuilding(bt::btHeadquarters, Vec2(30, 30)), nullptr);
    mLogLines.clear();
    EXPECT_FALSE(base->devRemoveBuilding(base->getBuildingByUID(1)));
    EXPECT_TRUE(mLogLines.contains("Nobody can create or remove headquaters!"));
    // Noted before the removal, because the tower is deleted by it and the pointer is of no use
    // afterwards.
    const uint32_t uid = tower->getUID();
    EXPECT_TRUE(base->devRemoveBuilding(tower));
    EXPECT_EQ(base->getBuildingByUID(uid), nullptr);

    const std::vector<PostedAction> actions = saved(*base);
    ASSERT_EQ(names(actions), (std::vector<std::string>{"add_building", "remove_building"}));
    // The comparison covers the order of the arguments as well as their values, so reordering them
    // in devCreateBuilding would fail here.
    EXPECT_EQ(actions[0].args, (Args{{"objUID", "i:" + std::to_string(uid)},
                                     {"type", "i:" + std::to_string(bt::typeToProto(bt::btGattlingTower))},
                                     {"x", "i:18"},
                                     {"y", "i:28"}}));
    ASSERT_EQ(actions[1].args.size(), 1u);
    EXPECT_EQ(actions[1].args[0].first, "objUID");
}

// Uses the garbage list as the example: fills it from the profile, then expects creation to return
// null without an assertion and removal to keep working.
TEST_F(DeveloperBaseTest, FullListsRefuseSilently)
{
    for (uint32_t i = 0; i < StarBase::kMaxGarbages; ++i)
    {
        auto* garbage = mProfile.mutable_star_base()->add_garbage();
        // Starting at 100 keeps these uids apart from the headquarters' uid 1.
        garbage->set_uid(100 + i);
        garbage->set_garbage_type(game_logic::garbage::GarbageType(1));
        // Lays the garbage out on a grid, eight to a row and three cells apart: number 9 gets x =
        // 1 * 3 + 6 = 9 and, in the second row, y = 9 too.
        garbage->mutable_position()->set_x(int32_t(i % 8) * 3 + 6);
        garbage->mutable_position()->set_y(int32_t(i / 8) * 3 + 6);
        garbage->set_sprite(1);
        garbage->set_decal(1);
        garbage->set_player_see(false);
        garbage->set_crystals_count(0);
    }
    StarBase* base = loadDeveloper();
    ASSERT_NE(base, nullptr);
    // Confirms that each record was loaded. If some had been dropped there would still be room,
    // and the refusal below would prove nothing.
    ASSERT_EQ(base->getGarbageCount(), int32_t(StarBase::kMaxGarbages));
    mLogLines.clear();
    EXPECT_EQ(base->devCreateGarbage(0, Vec2(60, 60)), nullptr);
    // The list's own check must not have been hit; devCreateGarbage has to notice the full list
    // before trying to add.
    EXPECT_FALSE(mLogLines.contains("canAdd"));
    gameAPI::Garbage* first = base->getGarbageByIndex(0);
    const uint32_t uid = first->getUID();
    EXPECT_TRUE(base->devRemoveGarbage(first));
    EXPECT_EQ(base->getGarbageByUID(uid), nullptr);
    // Only the removal is posted, so the refused creation left no action behind.
    const std::vector<PostedAction> actions = saved(*base);
    ASSERT_EQ(names(actions), (std::vector<std::string>{"remove_garbage"}));
}

// Moves titan down and back up, then tries bad types and negative counts. The list of posted
// actions at the end separates what was accepted from what was refused.
TEST_F(DeveloperBaseTest, ResourcesCrystalsAndAntimatterAreSetExactly)
{
    StarBase* base = loadDeveloper();
    ASSERT_NE(base, nullptr);
    const int32_t titan = base->getResource(0);
    ASSERT_GT(titan, 0);
    EXPECT_FALSE(base->devSetResource(0, titan));  // no change, still sent
    // A lower total takes the spending path and the next call the adding path; the 100 just spent
    // guarantee room for the same 100 to return.
    EXPECT_TRUE(base->devSetResource(0, titan - 100));
    EXPECT_EQ(base->getResource(0), titan - 100);
    EXPECT_TRUE(base->devSetResource(0, titan));
    EXPECT_EQ(base->getResource(0), titan);
    mLogLines.clear();
    // Type 3 is the first past titan, energy and antimatter, and is the refusal here that must
    // show up in the log.
    EXPECT_FALSE(base->devSetResource(3, 5));
    EXPECT_TRUE(mLogLines.contains("resourceType < numResourceTypes"));
    EXPECT_FALSE(base->devSetResource(1, -1));
    EXPECT_FALSE(base->devSetCrystals(-5));
    EXPECT_TRUE(base->devSetCrystals(77));
    EXPECT_EQ(base->getCrystals(), 77);
    EXPECT_FALSE(base->devSetAntimatter(-1));
    EXPECT_TRUE(base->devSetAntimatter(12));
    EXPECT_EQ(base->getPlayerInfo().getExtraAntimatter(), 12);

    const std::vector<PostedAction> actions = saved(*base);
    // Three resource actions for three valid calls, including the one that changed nothing. The
    // four refused calls are absent.
    ASSERT_EQ(names(actions), (std::vector<std::string>{"set_resource", "set_resource", "set_resource", "set_crystals",
                                                        "set_antimatter"}));
    // Titan is index 0 in the game and 1 in the protocol, and the count is the total asked for,
    // not a difference.
    EXPECT_EQ(actions[0].args, (Args{{"resource_type", "i:1"}, {"count", "i:" + std::to_string(titan)}}));
    EXPECT_EQ(actions[3].args, (Args{{"count", "i:77"}}));
    EXPECT_EQ(actions[4].args, (Args{{"count", "i:12"}}));
}

// Two conditions are tested apart from each other: first the player id varies while the attack
// count stays at 3, then the count drops to 0 under the id that worked.
TEST_F(DeveloperBaseTest, OnlyAnEpicBaseWithEpicAttacksDropsItsState)
{
    const std::pair<const char*, bool> kCases[] = {{"EpicBase_7", true}, {"P_EpicBase", false}};
    for (const auto& [id, drops] : kCases)
    {
        // Set before loading, since a base already loaded would not notice a later change to the
        // profile.
        mProfile.set_player_id(id);
        mProfile.set_total_epic_attacks(3);
        StarBase* base = loadDeveloper();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->devDropEpicState(), drops) << id;
        // A refusal must also send nothing, so the expected list is empty for the id that does not
        // count as epic.
        EXPECT_EQ(names(saved(*base)), drops ? std::vector<std::string>{"drop_epic_state"} : std::vector<std::string>{})
            << id;
    }
    mProfile.set_player_id("EpicBase_7");
    mProfile.set_total_epic_attacks(0);
    StarBase* base = loadDeveloper();
    ASSERT_NE(base, nullptr);
    // The id is the accepted one again, so the zero attack count alone causes this refusal.
    EXPECT_FALSE(base->devDropEpicState());
}

// Follows the group list from loading through adding and removing up to its limit, checking at
// each stage which id sits at which position.
TEST_F(DeveloperBaseTest, AttackGroupsAreLoadedAddedAndRemovedInOrder)
{
    addGroups({3, 7});
    auto* techs = mProfile.add_debug_technology_attack_groups();
    // Id 7 already belongs to a unit group, so this technology joins it at position 1 and no
    // fourth group appears.
    techs->set_group_id(7);
    auto* tech = techs->add_technologies();
    tech->set_type(game_logic::technology::TechnologyType(1));
    tech->set_count(2);
    tech->set_level(1);
    auto* heroes = mProfile.add_debug_heroes_attack_groups();
    heroes->set_group_id(5);  // no units group: a group of its own
    auto* hero = heroes->add_heroes();
    hero->set_hero_type(game_logic::heroes::HeroType(2));
    hero->set_count(1);
    hero->set_level(4);
    hero->set_grade(2);
    StarBase* base = loadDeveloper();
    ASSERT_NE(base, nullptr);
    // Units bring 3 and 7, the technology reuses 7 and the hero adds 5, which gives the order 3,
    // 7, 5.
    ASSERT_EQ(base->devGetAttackGroupsCount(), 3);
    EXPECT_EQ(base->getDevAttackGroup(1), 7);
    EXPECT_EQ(base->devGetAttackUnitsCount(0, 1), 5);
    EXPECT_EQ(base->devGetAttackUnitsLevel(0, 1), 2);
    EXPECT_EQ(base->devGetAttackTechsCount(1, 0), 2);
    EXPECT_EQ(base->getDevAttackGroup(2), 5);
    EXPECT_EQ(base->devGetAttackHeroesGrade(2, 1), 2);

    EXPECT_EQ(base->devAddAttackGroup(), 3);
    EXPECT_EQ(base->getDevAttackGroup(3), 8);  // one past the largest id
    // A freshly added group starts with zero counts, not with the -1 that marks a bad position.
    EXPECT_EQ(base->devGetAttackUnitsCount(3, 0), 0);
    // Position 0 holds id 3. Its removal leaves three groups at positions 0 to 2, which is why
    // position 3 is refused on the next line.
    EXPECT_TRUE(base->devRemoveAttackGroup(0));
    EXPECT_FALSE(base->devRemoveAttackGroup(3));
    ASSERT_EQ(base->devGetAttackGroupsCount(), 3);
    EXPECT_EQ(base->getDevAttackGroup(0), 7);
    EXPECT_EQ(base->getDevAttackGroup(1), 5);
    EXPECT_EQ(base->getDevAttackGroup(2), 8);
    mLogLines.clear();
    EXPECT_EQ(base->getDevAttackGroup(3), -1);
    EXPECT_TRUE(mLogLines.contains("group >= 0 && group < (int)mDevAttackGroups.size()"));

    const std::vector<PostedAction> actions = saved(*base);
    // Adding a group is not reported and the refused removal is not either, so a single action
    // remains; it names the group by id 3, not by position 0.
    ASSERT_EQ(names(actions), (std::vector<std::string>{"remove_debug_units_group_for_attack"}));
    EXPECT_EQ(actions[0].args, (Args{{"group_id", "i:3"}}));

    // The list holds 152 groups at most.
    while (base->devGetAttackGroupsCount() < int32_t(StarBase::kMaxDevAttackGroups))
    {
        // Stops the test at the first refusal; an add that kept failing would never bring the
        // count to the limit and the loop would not end.
        ASSERT_GE(base->devAddAttackGroup(), 0);
    }
    EXPECT_EQ(base->devAddAttackGroup(), -1);
}

// Runs eight refused and three accepted setups against one group, then checks the stored values,
// the getters and the posted actions.
TEST_F(DeveloperBaseTest, GroupSetupsCheckIndexTypeAndLevel)
{
    addGroups({1});
    StarBase* base = loadDeveloper();
    ASSERT_NE(base, nullptr);
    // Holds the setup call and whether it should be accepted; the call is made later, in the loop.
    struct Case
    {
        const char* name;
        std::function<bool()> setup;
        bool accepted;
    };
    // The order matters, because accepted cases write to the same group. The marine is first set
    // to 9999 at level 1 and then to 3 at level 3, and the second pair is what the checks after
    // the loop expect.
    const Case kCases[] = {
        {"unit level 0", [&] { return base->devSetupAttackUnits(0, 0, 4, 0); }, false},
        {"unit above its levels", [&] { return base->devSetupAttackUnits(0, 0, 4, 4); }, false},
        {"unit type 10", [&] { return base->devSetupAttackUnits(0, 10, 4, 1); }, false},
        {"unit type -1", [&] { return base->devSetupAttackUnits(0, -1, 4, 1); }, false},
        {"group past the list", [&] { return base->devSetupAttackUnits(1, 0, 4, 1); }, false},
        {"unit level 1, any count", [&] { return base->devSetupAttackUnits(0, 0, 9999, 1); }, true},
        {"unit top level", [&] { return base->devSetupAttackUnits(0, 0, 3, 3); }, true},
        {"tech above its levels", [&] { return base->devSetupAttackTechs(0, 0, 2, 3); }, false},
        {"tech level 2", [&] { return base->devSetupAttackTechs(0, 0, 2, 2); }, true},
        {"hero type 3", [&] { return base->devSetupAttackHeroes(0, 3, 1, 1, 0); }, false},
        {"hero level 0", [&] { return base->devSetupAttackHeroes(0, 0, 1, 0, 0); }, false},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.setup(), c.accepted) << c.name;
    }
    // The refused cases asked for a count of 4, so reading 3 also shows that none of them was
    // stored.
    EXPECT_EQ(base->devGetAttackUnitsCount(0, 0), 3);
    EXPECT_EQ(base->devGetAttackUnitsLevel(0, 0), 3);
    EXPECT_EQ(base->devGetAttackTechsLevel(0, 0), 2);
    // The getters refuse bad indexes and types with -1.
    const std::pair<const char*, int32_t> kGetters[] = {
        {"hero grade of type 3", base->devGetAttackHeroesGrade(0, 3)},
        {"hero grade at the count", base->devGetAttackHeroesGrade(1, 0)},
        {"unit count of type 10", base->devGetAttackUnitsCount(0, 10)},
        {"tech level of a negative group", base->devGetAttackTechsLevel(-1, 0)},
    };
    for (const auto& [name, value] : kGetters)
    {
        EXPECT_EQ(value, -1) << name;
    }

    const std::vector<PostedAction> actions = saved(*base);
    // One action per accepted setup, in calling order, and none for the refused ones.
    ASSERT_EQ(names(actions),
              (std::vector<std::string>{"set_debug_units_count_for_attack", "set_debug_units_count_for_attack",
                                        "set_debug_technologies_count_for_attack"}));
    // The first action keeps the values of its own call, although the second setup has since
    // overwritten them in the group. Unit type 0 goes out as 1, and group_id is the profile's id
    // 1, while the position was 0.
    EXPECT_EQ(actions[0].args,
              (Args{{"group_id", "i:1"}, {"unit_type", "i:1"}, {"unit_level", "i:1"}, {"count", "i:9999"}}));
    EXPECT_EQ(actions[2].args,
              (Args{{"group_id", "i:1"}, {"technology_type", "i:1"}, {"technology_level", "i:2"}, {"count", "i:2"}}));
}
}  // namespace
