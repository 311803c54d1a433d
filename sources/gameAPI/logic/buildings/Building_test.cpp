/*
 * Tests for the building code, from its static type tables up to buildings inside a loaded star
 * base. The first two tests need no base and call the lookups and the factory directly. The others
 * share a fixture that writes building records into a profile, attaches a small plist config of
 * health per level, and then requests the base as the game would. Records must be added before the
 * load, because loading turns them into objects. Failed checks in the game code are captured and
 * counted, and player actions are read from the posted batches after a flush.
 */
#include "gameAPI/logic/buildings/Building.h"

#include "common/config/Config.h"
#include "core/Memory.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/profile/GameAPITestFixture.h"

#include "builds.pb.h"

#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using gameAPI::Building;
using gameAPI::StarBase;
using namespace qor_test;
using namespace gameAPI::buildings;
namespace profile = gameAPI::profile;

TEST(BuildingTypes, NamesSizesGroupsAndPlainTypesFollowTheTypeTable)
{
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Building::getTypeByName("headquarters"), btHeadquarters);
    EXPECT_EQ(Building::getTypeByName("space_sb_amplifying_tower"), btSpaceAmplifyingTower);
    // An unknown name yields the type count, one past the valid types, as the not-found value. It
    // also logs a message and raises an assertion, so callers must compare against the count and
    // not against a negative number.
    EXPECT_EQ(Building::getTypeByName("castle"), Building::numBuildingTypes);
    EXPECT_TRUE(log.contains("Can't fins building typename = 'castle'"));
    EXPECT_EQ(asserts.countExpression("Unknown building type name!"), 1);
    EXPECT_STREQ(Building::getTypeName(btTechCenter), "tech_facility");

    EXPECT_EQ(Building::getSizeOnMap(btSpacePlatform), 10);
    EXPECT_EQ(Building::getSizeOnMap(btHeadquarters), 8);
    // A type that has no building has size 0 and raises the one assertion counted below; the two
    // valid lookups before it raise none.
    EXPECT_EQ(Building::getSizeOnMap(btScienceFacility), 0);
    EXPECT_EQ(asserts.countExpression("false"), 1);

    EXPECT_EQ(Building::getGroupByName("tile"), Building::bgSpacePlatform);
    EXPECT_EQ(Building::getGroupByName("roof"), Building::numBuildingGroups);
    const std::pair<int32_t, int32_t> groups[] = {
        {btHeadquarters, Building::bgResource},
        {btSpaceHeadquarters, Building::bgResource},
        {btPlasmaTower_am, Building::bgTower},
        {btSpaceTeslaTower, Building::bgTower},
        {btSpaceWall, Building::bgWall},
        {btAmplifyingTower, Building::bgTotem},
        {btHelicopterPlatform, Building::bgPlatform},
        {btStarPort, Building::bgNone},
        {57, Building::bgNone},
    };
    for (const auto& [type, group] : groups)
        EXPECT_EQ(Building::getGroupByBuildingType(type), group) << type;
    // The _am variants map back to their base type, while a type without such a variant returns
    // itself. A space wall therefore stays a space wall and does not become a plain wall.
    EXPECT_EQ(Building::getPlainType(btTitanMine_am), btTitanMine);
    EXPECT_EQ(Building::getPlainType(btPlasmaTower_am), btPlasmaTower);
    EXPECT_EQ(Building::getPlainType(btSpaceWall), btSpaceWall);
}

TEST(BuildingTypes, TheFactoryRefusesTypesWithoutBuildingsAndMarksSpaceTypes)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Building::create(btScienceFacility, 0, nullptr), nullptr);
    EXPECT_EQ(asserts.countExpression("Unknown building type!"), 1);
    EXPECT_EQ(Building::create(57, 0, nullptr), nullptr);

    // A uid of 0 asks the factory for a fresh id. The counter is advanced before use, so setting
    // it to 500 makes the first new id 501; a nonzero uid such as 7 is kept as given.
    gameAPI::BaseObjectUID::setNextUID(500);
    Building* pod = Building::create(btSpaceDronPod, 0, nullptr);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->getBuildingType(), btSpaceDronPod);
    EXPECT_TRUE(pod->isSpace());
    EXPECT_EQ(pod->getUID(), 501u);
    // The level stays at -1 until one is set, which tells a new building apart from one at the
    // valid level 0.
    EXPECT_EQ(pod->getLevel(), -1);
    Building* shuttle = Building::create(btSpaceShuttle, 7, nullptr);
    // Despite its name, the shuttle type does not count as a space building.
    EXPECT_FALSE(shuttle->isSpace());
    EXPECT_EQ(shuttle->getUID(), 7u);
    delete pod;
    delete shuttle;
}

// Buildings of a loaded base, with a small buildings config.
class BuildingTest : public GameAPITest
{
protected:
    // The base class runs first because the profile is edited here. Each listed type gets three
    // levels, indexed 0 to 2, with health 100, 801 and 1000; the odd 801 makes rounding visible.
    // Clearing the buildings leaves only those a test adds.
    void SetUp() override
    {
        GameAPITest::SetUp();
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        for (const char* name : {"headquarters", "wall", "space_sb_gattling_tower", "titan_mine"})
        {
            plist::Elem levels = plist::addArray(root, name);
            for (int32_t health : {100, 801, 1000})
                plist::addInt(plist::addDict(levels, nullptr), "health", health);
        }
        mBuildingsConfig = root;
        mProfile.mutable_star_base()->clear_buildings();
    }

    // Appends one record to the profile. The position is in server cells, and the type is
    // translated from the game's numbering to the protocol's.
    void addBuilding(uint32_t uid, int32_t type, int32_t x, int32_t y, uint32_t level, float percent)
    {
        game_logic::builds::Build* build = mProfile.mutable_star_base()->add_buildings();
        build->set_uid(uid);
        build->set_type(game_logic::builds::BuildType(gameAPI::buildings::typeToProto(type)));
        build->mutable_position()->set_x(x);
        build->mutable_position()->set_y(y);
        build->set_state(0);
        build->set_level(level);
        build->set_health_percent(percent);
    }

    // Serialises the config into the profile, requests the base and pumps until it exists and no
    // request is pending. Returns null if the request is refused or the wait fails, so tests
    // assert on the result before using it.
    StarBase* load(game_logic::profile_data::StarBaseMode mode)
    {
        mProfile.set_mode(mode);
        // The comma joins both steps under the condition: attack data is built and copied in only
        // when the profile has none yet.
        if (mode == game_logic::profile_data::MODE_ATTACK && !mProfile.has_attack_mode_data())
            qor_fixture::buildAttackProfile(mAttack), *mProfile.mutable_attack_mode_data() = mAttack.attack_mode_data();
        // The server's configs come with the profile.
        uint32_t length = 0;
        uint8_t* bytes = plist::save(mBuildingsConfig, true, &length);
        auto* entry = mProfile.add_configs();
        entry->set_name("buildings");
        entry->set_data(bytes, length);
        entry->set_md5("");
        // The protobuf field holds its own copy, so the saved buffer can be released here.
        zyr_free(bytes);
        if (!profile::requestOwnStarBase(profile::btOwn) ||
            !pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }))
            return nullptr;
        // Drops whatever loading posted, so a test counts only the actions it causes itself.
        gPosted.clear();
        return profile::getStarBase();
    }

    void TearDown() override
    {
        plist::destroyElement(mBuildingsConfig);
        GameAPITest::TearDown();
    }

    // Owned by the fixture and freed in TearDown; a load passes on only a serialised copy.
    plist::Element* mBuildingsConfig = nullptr;
    game_logic::profile_data::ProfileData mAttack;
};

TEST_F(BuildingTest, TheOwnBaseKeepsRecordedHealthAndLoadsInItsOrder)
{
    addBuilding(40, btWall, 10, 10, 1, 100);
    addBuilding(31, btTitanMine, 20, 4, 2, 100);
    addBuilding(30, btHeadquarters, 0, 0, 1, 50);
    StarBase* base = load(game_logic::profile_data::MODE_OWN);
    ASSERT_NE(base, nullptr);

    Building* hq = base->getBuildingByUID(30);
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->getBuildingType(), btHeadquarters);
    EXPECT_EQ(hq->getLevel(), 1);
    EXPECT_EQ(hq->getMaxHealth(), 801);
    EXPECT_EQ(hq->getHealth(), 400);  // 50 % of 801, whole
    // The percentage is recomputed from whole health: 400 of 801 is 49.9, cut to 49. A recorded 50
    // therefore does not survive the round trip.
    EXPECT_EQ(hq->getHealthPercent(), 49);
    EXPECT_EQ(hq->getPosition().x, 2.0f);  // server cells are offset by two
    EXPECT_EQ(base->getBuildingsCount(btTitanMine), 1);
    EXPECT_EQ(base->getBuildingOfType(btWall, 0)->getUID(), 40u);
    EXPECT_EQ(base->getBuildingByUID(99), nullptr);

    // New ids continue the server's numbering.
    EXPECT_EQ(gameAPI::BaseObjectUID::getLastUID(), 10u);

    zyr_test::AssertCapture asserts;
    // A type outside the table gives -1, distinct from 0 for a valid type with no buildings.
    EXPECT_EQ(base->getBuildingsCount(57), -1);
    EXPECT_EQ(base->getBuildingOfType(btWall, 1), nullptr);
    EXPECT_EQ(asserts.countExpression("index < mBuildings[buildingType].size()"), 1);
    // Three configured levels make 2 the highest index, so 3 is refused with an assertion.
    EXPECT_FALSE(hq->setLevel(3));
    EXPECT_EQ(asserts.countExpression("level >= 0 && level <= maxLevel"), 1);
}

TEST_F(BuildingTest, ARecordedHealthOutsideAWholePercentIsReportedAndHeldInRange)
{
    struct Case
    {
        float percent;
        int32_t health;  // of the maximum 801
        int reports;
    };
    // The percent is cut to a whole number before it is applied: 99.9 becomes 99, and 99 % of 801
    // is 792.99, stored as 792. Values too large for an integer end at the nearer bound, and NaN
    // counts as 0 without a report.
    const Case cases[] = {
        {99.9f, 792, 0},
        {1e21f, 801, 1},
        {-1e21f, 0, 1},
        {150.0f, 801, 1},
        {-3.0f, 0, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 801, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        addBuilding(uint32_t(30 + i), btWall, int32_t(2 * i), 0, 1, cases[i].percent);
    // The capture must exist before the load, since the percentages are checked while the records
    // are read.
    zyr_test::AssertCapture asserts;
    StarBase* base = load(game_logic::profile_data::MODE_OWN);
    ASSERT_NE(base, nullptr);
    int reports = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Building* wall = base->getBuildingByUID(uint32_t(30 + i));
        ASSERT_NE(wall, nullptr) << cases[i].percent;
        EXPECT_EQ(wall->getHealth(), cases[i].health) << cases[i].percent;
        reports += cases[i].reports;
    }
    EXPECT_EQ(asserts.countExpression("percent >= 0 && percent <= 100"), reports);
}

// In attack mode the recorded 50 % is ignored and the building starts at the full 801 of its
// level.
TEST_F(BuildingTest, ABaseUnderAttackShowsWholeBuildings)
{
    addBuilding(30, btHeadquarters, 0, 0, 1, 50);
    StarBase* base = load(game_logic::profile_data::MODE_ATTACK);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getMode(), StarBase::modeAttack);
    EXPECT_EQ(base->getBuildingByUID(30)->getHealth(), 801);
}

TEST_F(BuildingTest, MovingSendsTheNewCellInServerCellsOnlyWhenTheCellChanges)
{
    addBuilding(30, btHeadquarters, 5, 6, 1, 100);
    StarBase* base = load(game_logic::profile_data::MODE_OWN);
    ASSERT_NE(base, nullptr);
    Building* hq = base->getBuildingByUID(30);
    // Server cell 5, 6 is 7, 8 on the map, and 7.4, 8.9 falls in that same cell, so the move is
    // refused and queues nothing.
    EXPECT_FALSE(hq->setPosition(Vec2(7.4f, 8.9f)));  // the same cell
    EXPECT_TRUE(hq->setPosition(Vec2(8.0f, 8.0f)));
    EXPECT_EQ(hq->getPosition().x, 8.0f);
    gameAPI::protocol::flushActions(true);
    ASSERT_EQ(gPosted.size(), 1u);
    ASSERT_EQ(gPosted[0].size(), 1u);
    EXPECT_EQ(gPosted[0][0].name, "building_set_position");
    using Args = std::vector<std::pair<std::string, std::string>>;
    // The offset of two is taken off again before sending, so map cell 8, 8 goes out as 6, 6.
    EXPECT_EQ(gPosted[0][0].args, (Args{{"objUID", "i:30"}, {"x", "i:6"}, {"y", "i:6"}}));
}

TEST_F(BuildingTest, OnlySpaceTowersMayBeDeletedByThePlayer)
{
    addBuilding(40, btWall, 10, 10, 1, 100);
    addBuilding(41, btSpaceGattlingTower, 12, 10, 1, 100);
    StarBase* base = load(game_logic::profile_data::MODE_OWN);
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->getBuildingByUID(40)->onDelete());
    EXPECT_TRUE(base->getBuildingByUID(41)->onDelete());
    // A successful delete removes the building from its base, so it is looked up again by uid and
    // no earlier pointer is reused.
    EXPECT_EQ(base->getBuildingByUID(41), nullptr);
    EXPECT_EQ(base->getBuildingsCount(btSpaceGattlingTower), 0);
    gameAPI::protocol::flushActions(true);
    ASSERT_EQ(gPosted.size(), 1u);
    // The single action belongs to the tower; the refused wall sends nothing.
    EXPECT_EQ(names(gPosted[0]), (std::vector<std::string>{"destroy_tower"}));
}

TEST_F(BuildingTest, ARecordOfATypeWithoutBuildingsIsLeftOut)
{
    addBuilding(30, btHeadquarters, 0, 0, 1, 100);
    addBuilding(31, btScienceFacility, 4, 4, 1, 100);
    zyr_test::AssertCapture asserts;
    StarBase* base = load(game_logic::profile_data::MODE_OWN);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getBuildingByUID(31), nullptr);
    // Two assertions fire for the one bad record: the factory's, then the loader's on the null
    // result. Loading carries on, and the valid headquarters is kept.
    EXPECT_EQ(asserts.countExpression("Unknown building type!"), 1);
    EXPECT_EQ(asserts.countExpression("build"), 1);
    EXPECT_NE(base->getBuildingByUID(30), nullptr);
}
}  // namespace
