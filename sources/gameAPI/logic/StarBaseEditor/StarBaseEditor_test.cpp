// The layout editor: the build groups, the free-cell search's order, and an
// editor base whose preset places some objects, with the catalogue, placing,
// removals, the reset and the publish as the server sees them.
#include "gameAPI/logic/StarBaseEditor/StarBaseEditor.h"

#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "decorations.pb.h"
#include "profile_data.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace
{
using namespace qor_test;
using gameAPI::StarBase;
using gameAPI::StarBaseEditor;
namespace bt = gameAPI::buildings;
using Cell = std::pair<int32_t, int32_t>;

TEST(StarBaseEditorGroups, EveryBuildingTypeHasItsGroup)
{
    // A sample of types, not the whole table. The two wall types differ on purpose: btWall has the
    // Walls group, while btSpaceWall is listed under Buildings.
    const std::pair<int32_t, StarBaseEditor::BuildGroup> kCases[] = {
        {bt::btGattlingTower, StarBaseEditor::Towers},        {bt::btPlasmaTower_am, StarBaseEditor::Towers},
        {bt::btSpaceTeslaTower, StarBaseEditor::Towers},      {bt::btWall, StarBaseEditor::Walls},
        {bt::btSpaceWall, StarBaseEditor::Buildings},         {bt::btTitanMine, StarBaseEditor::Resources},
        {bt::btAntimatterStorage, StarBaseEditor::Resources}, {bt::btHeadquarters, StarBaseEditor::Buildings},
        {bt::btAmplifyingTower, StarBaseEditor::Buildings},   {bt::btSpacePlatform, StarBaseEditor::Buildings},
    };
    for (const auto& [type, group] : kCases)
    {
        EXPECT_EQ(StarBaseEditor::getBuildGroup(type), group) << type;
    }
    zyr_test::LogCapture log;
    // The table has 57 rows, so 57 is the first index past its end. The fallback must come with a
    // report.
    EXPECT_EQ(StarBaseEditor::getBuildGroup(57), StarBaseEditor::Buildings);
    EXPECT_TRUE(log.contains("false"));
}

// A grid of size-1 squares with taken cells.
struct Taken
{
    std::set<Cell> cells;
    static bool test(void* context, int32_t x, int32_t y, int32_t)
    {
        // The context pointer carries the set of taken cells, as the callback is a plain function
        // pointer and can't capture. The size is ignored.
        return static_cast<Taken*>(context)->cells.count({x, y}) == 0;
    }
};

TEST(StarBaseEditorSearch, CandidatesKeepTheStartsParityRingByRing)
{
    Taken taken;
    const Vec2 start(10, 10);
    Vec2 found;
    // With nothing taken, ring 1 returns the start itself.
    ASSERT_TRUE(StarBaseEditor::findFreeCell(1, start, 84, 84, Taken::test, &taken, found));
    EXPECT_EQ(found, start);
    // Ring 1 is the first entry, ring 2 the next eight, and (10, 14) opens ring 3. Within a ring,
    // y varies before x and the plus side comes before the minus side.
    const Cell kOrder[] = {{10, 10}, {10, 12}, {10, 8}, {12, 10}, {8, 10},
                           {12, 12}, {12, 8},  {8, 12}, {8, 8},   {10, 14}};
    for (size_t i = 0; i + 1 < std::size(kOrder); ++i)
    {
        // Blocking the cell just found forces the next search to move on by exactly one candidate,
        // so each pass checks one step of the order.
        taken.cells.insert(kOrder[i]);
        ASSERT_TRUE(StarBaseEditor::findFreeCell(1, start, 84, 84, Taken::test, &taken, found));
        EXPECT_EQ(Cell(int32_t(found.x), int32_t(found.y)), kOrder[i + 1]) << i;
    }
    // Candidates outside the map do not count; an odd cell is never tried.
    Taken corner;
    corner.cells = {{0, 0}, {0, 2}};
    // After (0, 0) and (0, 2), the mirror (0, -2) lies outside the map and is skipped, which makes
    // (2, 0) the next candidate.
    ASSERT_TRUE(StarBaseEditor::findFreeCell(1, Vec2(0, 0), 84, 84, Taken::test, &corner, found));
    EXPECT_EQ(found, Vec2(2, 0));
    // A full map has no answer.
    const auto none = [](void*, int32_t, int32_t, int32_t) { return false; };
    // The callback never reads its context, so null will do here.
    EXPECT_FALSE(StarBaseEditor::findFreeCell(2, Vec2(40, 40), 84, 84, none, nullptr, found));
}

// An editor base of ten buildings and three decorations whose preset places
// the headquarters, two towers and one decoration.
class EditorBaseTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addHeadquarters(2);
        // The headquarters is added first, so its record is at index 0. Its own place, (20, 20),
        // differs from the preset's (6, 14), which lets a test tell the two sources apart.
        mProfile.mutable_star_base()->mutable_buildings(0)->mutable_position()->set_x(20);
        mProfile.mutable_star_base()->mutable_buildings(0)->mutable_position()->set_y(20);
        // The towers' records are at (8, 40), (12, 40), (16, 40) and (20, 40), in server cells.
        for (uint32_t uid = 2; uid <= 5; ++uid)
            addBuilding(uid, bt::btGattlingTower, 1, int32_t(uid) * 4, 40);
        for (uint32_t uid = 6; uid <= 8; ++uid)
            addBuilding(uid, bt::btWall, 1, int32_t(uid) * 2, 50);
        addBuilding(9, bt::btTitanStorage, 2, 50, 10);
        // Having this process at all is what makes the catalogue entry of building 10 show
        // isUpgrade.
        auto* process = addBuilding(10, bt::btDronPod, 1, 56, 10)->mutable_upgrade_process()->mutable_process_data();
        process->set_passed_time(100);
        process->set_total_time(3600);
        process->set_end_time(0);
        for (uint32_t uid = 11; uid <= 13; ++uid)
        {
            auto* decoration = mProfile.mutable_star_base()->add_decorations();
            decoration->set_uid(uid);
            // Decoration 11 gets (33, 60) in its record but (30, 30) in the preset below, so its
            // cell shows which one was used.
            decoration->mutable_position()->set_x(int32_t(uid) * 3);
            decoration->mutable_position()->set_y(60);
            decoration->set_decoration_type(game_logic::decorations::DecorationType(1));
        }
        auto* preset = mProfile.add_star_base_presets();
        for (uint32_t uid : {1u, 2u, 3u})
        {
            auto* entry = preset->add_build_presets();
            entry->set_uid(uid);
            // Preset cells are (6, 14), (12, 14) and (18, 14), again in server coordinates.
            entry->mutable_position()->set_x(int32_t(uid) * 6);
            entry->mutable_position()->set_y(14);
            // The type is taken from the base's record with the same UID, so preset and record
            // agree.
            for (const auto& record : mProfile.star_base().buildings())
            {
                if (record.uid() == uid)
                    entry->set_type(record.type());
            }
        }
        auto* decoration = preset->add_decorations();
        decoration->set_uid(11);
        decoration->mutable_position()->set_x(30);
        decoration->mutable_position()->set_y(30);
        decoration->set_decoration_type(game_logic::decorations::DecorationType(1));
    }

    StarBase* loadEditor()
    {
        // Null if the load fails, which is why each test asserts the pointer before using it.
        StarBase* base = load(game_logic::profile_data::MODE_EDITOR);
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }
    static int32_t buildingCount(const StarBase& base)
    {
        // The base counts buildings per type only, so the total is summed over the types.
        int32_t count = 0;
        for (int32_t type = 0; type < bt::numBuildingTypes; ++type)
            count += base.getBuildingsCount(type);
        return count;
    }
    // The uids the editor still offers in a group.
    static std::vector<uint32_t> offered(const StarBase& base, int32_t group)
    {
        std::vector<uint32_t> uids;
        // The group size includes placed entries, but asking for one of those gives null. Skipping
        // the nulls leaves the entries still to be placed.
        for (int32_t i = 0; i < base.editorGetGroupSize(group); ++i)
            if (const StarBaseEditor::BuildInfo* info = base.editorGetGroupBuilding(group, i))
                uids.push_back(info->uid);
        return uids;
    }
};

TEST_F(EditorBaseTest, ThePresetPlacesSomeAndTheCatalogueOffersTheRest)
{
    StarBase* base = loadEditor();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getMode(), StarBase::modeEditor);
    // Only the preset's objects are created: the headquarters and towers 2 and 3, out of ten
    // building records.
    EXPECT_EQ(buildingCount(*base), 3);
    EXPECT_EQ(base->getDecorationsCount(), 1);
    // The preset's (12, 14) in server cells is (14, 16) on the map, two more on each axis.
    EXPECT_EQ(base->getBuildingByUID(2)->getPosition(), Vec2(14, 16));
    // Group sizes follow the records, not the placements: all four towers count, although two
    // already stand on the map.
    EXPECT_EQ(base->editorGetGroupSize(StarBaseEditor::Towers), 4);
    EXPECT_EQ(base->editorGetGroupSize(StarBaseEditor::Walls), 3);
    EXPECT_EQ(base->editorGetGroupSize(StarBaseEditor::Resources), 1);
    EXPECT_EQ(base->editorGetGroupSize(StarBaseEditor::Buildings), 2);
    EXPECT_EQ(base->editorGetGroupSize(StarBaseEditor::Decorations), 3);
    EXPECT_EQ(offered(*base, StarBaseEditor::Towers), (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(offered(*base, StarBaseEditor::Buildings), (std::vector<uint32_t>{10}));
    EXPECT_EQ(offered(*base, StarBaseEditor::Decorations), (std::vector<uint32_t>{12, 13}));
    const StarBaseEditor::BuildInfo* pod =
        base->editorGetGroupBuilding(StarBaseEditor::Buildings, 0);  // pods load first
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->type, bt::btDronPod);
    EXPECT_TRUE(pod->isUpgrade);
    EXPECT_EQ(base->editorGetPosition(true, 11), Vec2(32, 32));
    EXPECT_FALSE(base->editorIsAllBuildingsInstalled());
    // Cleared so that the messages checked below can only come from the next two calls.
    mLogLines.clear();
    // Group 5 is numBuildGroups, one past Decorations. In the next call group 0 is valid but has
    // four entries, so index 9 is the bad part.
    EXPECT_EQ(base->editorGetGroupSize(5), 0);
    EXPECT_EQ(base->editorGetGroupBuilding(0, 9), nullptr);
    EXPECT_TRUE(mLogLines.contains("bg != BuildGroup::numBuildGroups"));
    EXPECT_TRUE(mLogLines.contains("index < mNumElems"));
}

TEST_F(EditorBaseTest, BuildingAnEntryPlacesItOnAFreeCellAndSendsServerCells)
{
    StarBase* base = loadEditor();
    ASSERT_NE(base, nullptr);
    base->editorBuild(false, 4);
    ASSERT_NE(base->getBuildingByUID(4), nullptr);
    Vec2 cell = base->getBuildingByUID(4)->getPosition();
    // The chosen cell isn't spelled out; what matters is that the map object and the editor's
    // entry agree on it.
    EXPECT_EQ(base->editorGetPosition(false, 4), cell);
    // The search moves in steps of two, so an even cell means that it also began on an even one.
    EXPECT_EQ(int32_t(cell.x) % 2, 0);
    EXPECT_EQ(int32_t(cell.y) % 2, 0);
    // A placed entry is not built a second time.
    mLogLines.clear();
    base->editorBuild(false, 4);
    // Towers 2 and 3 from the preset plus the new 4. A repeated build would show up as a fourth
    // tower or a fifth position.
    EXPECT_EQ(base->getBuildingsCount(bt::btGattlingTower), 3);
    EXPECT_EQ(base->getEditor().getPositionsCount(false), 4u);
    // An unknown uid is refused.
    base->editorBuild(false, 99);
    EXPECT_EQ(buildingCount(*base), 4);
    base->editorBuild(true, 12);
    EXPECT_EQ(base->getDecorationsCount(), 2);

    gameAPI::protocol::sendActionsForced(false);
    settle();
    const std::vector<PostedAction> actions = postedActions();
    // Just two actions: neither the repeated build of 4 nor the unknown 99 may reach the server.
    ASSERT_EQ(names(actions), (std::vector<std::string>{"building_set_position", "decoration_set_position"}));
    // Sending reverses the shift made on load, so a map cell of (14, 16) would go out as (12, 14).
    EXPECT_EQ(actions[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"objUID", "i:4"},
                                                                {"x", "i:" + std::to_string(int32_t(cell.x) - 2)},
                                                                {"y", "i:" + std::to_string(int32_t(cell.y) - 2)}}));
}

TEST_F(EditorBaseTest, RemovalsKeepTheObjectsAndTheHeadquartersKeepsItsPlace)
{
    StarBase* base = loadEditor();
    ASSERT_NE(base, nullptr);
    // Gives up the position only. The building object stays until editorBuildingRemove takes it
    // off the map.
    base->editorRemove(false, 2);
    EXPECT_NE(base->getBuildingByUID(2), nullptr);  // still on the map
    // Tower 2 is offered again at its old place in the list, since the catalogue keeps its order
    // whatever is placed or removed.
    EXPECT_EQ(offered(*base, StarBaseEditor::Towers), (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_TRUE(base->editorBuildingRemove(base->getBuildingByUID(2)));
    EXPECT_EQ(base->getBuildingByUID(2), nullptr);
    // The headquarters can't be taken off the map, and the refusal leaves the object alone.
    EXPECT_FALSE(base->editorBuildingRemove(base->getBuildingByUID(1)));
    EXPECT_NE(base->getBuildingByUID(1), nullptr);

    base->editorRemoveAll();
    // The one position left is the headquarters', and it still matches the object's cell.
    EXPECT_EQ(base->getEditor().getPositionsCount(false), 1u);
    EXPECT_EQ(base->getEditor().getPositionsCount(true), 0u);
    EXPECT_EQ(base->editorGetPosition(false, 1), base->getBuildingByUID(1)->getPosition());
    // Buildings 1 and 3 remain: tower 2 went through the explicit removal above, and clearing the
    // positions deletes no objects.
    EXPECT_EQ(buildingCount(*base), 2);  // nothing removed from the base

    gameAPI::protocol::sendActionsForced(false);
    settle();
    // Clearing sends one action for the whole layout rather than one per object, and taking the
    // building off the map adds none.
    EXPECT_EQ(names(postedActions()), (std::vector<std::string>{"building_remove_position", "remove_all_positions"}));
}

TEST_F(EditorBaseTest, TheResetRecreatesFromTheRecordsOncePerUid)
{
    StarBase* base = loadEditor();
    ASSERT_NE(base, nullptr);
    base->editorReset();
    // Every record has one object: the preset's stay, the others come at their own cells.
    EXPECT_EQ(buildingCount(*base), 10);
    // Four, not six: towers 2 and 3 were already there and must not be created again.
    EXPECT_EQ(base->getBuildingsCount(bt::btGattlingTower), 4);
    EXPECT_EQ(base->getDecorationsCount(), 3);
    // Building 9 isn't in the preset, so its record's (50, 10) is used, shifted by two.
    EXPECT_EQ(base->getBuildingByUID(9)->getPosition(), Vec2(52, 12));
    EXPECT_TRUE(base->editorIsAllBuildingsInstalled());
    EXPECT_EQ(base->editorGetPosition(false, 2), Vec2(14, 16));  // placed before: kept
    base->editorResetPositions();
    // The record of tower 2 has (8, 40) in server cells, which replaces the preset's position.
    EXPECT_EQ(base->editorGetPosition(false, 2), Vec2(10, 42));  // its record's cell
    gameAPI::protocol::sendActionsForced(false);
    settle();
    // The two resets together post a single action.
    EXPECT_EQ(names(postedActions()), (std::vector<std::string>{"reset_positions"}));
}

TEST_F(EditorBaseTest, PublishWaitsUntilEverythingIsPlaced)
{
    StarBase* base = loadEditor();
    ASSERT_NE(base, nullptr);
    // The preset placed buildings 1 to 3 and decoration 11, so after these calls only decoration
    // 13 is missing.
    for (uint32_t uid : {4u, 5u, 6u, 7u, 8u, 9u, 10u})
        base->editorBuild(false, uid);
    base->editorBuild(true, 12);
    base->editorPublish();
    settle();
    // Placing objects may post requests of its own, so the paths are searched for the publish
    // request instead of being expected to be empty.
    for (const std::string& path : gPostedPaths)
    {
        EXPECT_EQ(path.find("editor/publish"), std::string::npos);
    }
    // The last missing object completes the layout, and the same publish call now goes through.
    base->editorBuild(true, 13);
    ASSERT_TRUE(base->editorIsAllBuildingsInstalled());
    base->editorPublish();
    settle();
    ASSERT_FALSE(gPostedPaths.empty());
    EXPECT_EQ(gPostedPaths.back(), "proto_gs_api/star_base/editor/publish");
}

TEST_F(EditorBaseTest, EditorOperationsRefuseOutsideEditorMode)
{
    // Loaded in the default mode, where the editor's operations must do nothing but report.
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    // Kept as callables so that the loop can clear the log before each one. The queries must also
    // return neutral values: zero, the origin and false.
    const std::function<void()> kOperations[] = {
        [&] { base->editorRemove(false, 1); },
        [&] { base->editorRemoveAll(); },
        [&] { base->editorReset(); },
        [&] { base->editorResetPositions(); },
        [&] { base->editorBuild(false, 2); },
        [&] { base->editorPublish(); },
        [&] { EXPECT_EQ(base->editorGetGroupSize(0), 0); },
        [&] { EXPECT_EQ(base->editorGetPosition(false, 1), Vec2(0, 0)); },
        [&] { EXPECT_FALSE(base->editorIsAllBuildingsInstalled()); },
    };
    for (size_t i = 0; i < std::size(kOperations); ++i)
    {
        // Without this, the message of an earlier operation would satisfy the check for a later
        // one.
        mLogLines.clear();
        kOperations[i]();
        EXPECT_TRUE(mLogLines.contains("mMode == modeEditor")) << i;
    }
    // Stands apart from the list because only its refusal is checked, not a log message.
    EXPECT_FALSE(base->editorBuildingRemove(base->getBuildingByUID(1)));
    EXPECT_NE(base->getBuildingByUID(1), nullptr);
    gameAPI::protocol::sendActionsForced(false);
    settle();
    // A refused operation must not send anything to the server either.
    EXPECT_TRUE(postedActions().empty());
}
}  // namespace
