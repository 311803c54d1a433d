/*
 * Holds the layout editor's working state and the search for a free cell. Init sorts the star
 * base's records into the catalogue groups, turns the preset's server coordinates into map cells
 * and keeps its own copies of the records. From then on the position lists are the part that
 * changes: placing appends an entry, removing drops one, and a reset reads the cells back from the
 * copied records. Catalogue and records stay as they were loaded, so comparing list sizes with
 * record counts tells whether the layout is complete.
 */
#include "gameAPI/logic/StarBaseEditor/StarBaseEditor.h"

#include "core/Assert.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/map/MapCoords.h"

#include "builds.pb.h"
#include "decorations.pb.h"
#include "profile_data.pb.h"

#include <algorithm>

namespace gameAPI
{
// Defined here rather than in the header, which therefore needs only forward declarations of the
// protobuf types.
struct StarBaseEditor::Records
{
    google::protobuf::RepeatedPtrField<game_logic::builds::Build> buildings;
    google::protobuf::RepeatedPtrField<game_logic::decorations::Decoration> decorations;
};

namespace
{
using namespace buildings;

// The build group of every building type, by type.
constexpr StarBaseEditor::BuildGroup kGroupOfType[numBuildingTypes] = {
    StarBaseEditor::Buildings,  // btHeadquarters
    StarBaseEditor::Buildings,  // btDronPod
    StarBaseEditor::Resources,  // btTitanMine
    StarBaseEditor::Resources,  // btEnergyGenerator
    StarBaseEditor::Buildings,  // btAtomicCavalry
    StarBaseEditor::Resources,  // btTitanStorage
    StarBaseEditor::Resources,  // btEnergyStorage
    StarBaseEditor::Buildings,  // btShellSquadron
    StarBaseEditor::Buildings,  // btCommandCenter
    StarBaseEditor::Buildings,  // btStarPort
    StarBaseEditor::Buildings,  // btAcademy
    StarBaseEditor::Buildings,  // btMachineShop
    StarBaseEditor::Buildings,  // btHeavyVehicleFactory
    StarBaseEditor::Buildings,  // btScienceFacility
    StarBaseEditor::Buildings,  // btExperimentalLab
    StarBaseEditor::Buildings,  // btCorporateHQ
    StarBaseEditor::Towers,     // btGattlingTower
    StarBaseEditor::Towers,     // btRocketLauncher
    StarBaseEditor::Towers,     // btMultiRocket
    StarBaseEditor::Towers,     // btAntiAircraftTower
    StarBaseEditor::Towers,     // btTeslaTower
    StarBaseEditor::Towers,     // btPlasmaTower
    StarBaseEditor::Walls,      // btWall
    StarBaseEditor::Buildings,  // btTechForceZeta
    StarBaseEditor::Resources,  // btTitanMine_am
    StarBaseEditor::Resources,  // btEnergyGenerator_am
    StarBaseEditor::Towers,     // btGattlingTower_am
    StarBaseEditor::Towers,     // btRocketLauncher_am
    StarBaseEditor::Towers,     // btMultiRocket_am
    StarBaseEditor::Towers,     // btAntiAircraftTower_am
    StarBaseEditor::Towers,     // btTeslaTower_am
    StarBaseEditor::Towers,     // btPlasmaTower_am
    StarBaseEditor::Buildings,  // btAmplifyingTower
    StarBaseEditor::Buildings,  // btHelicopterPlatform
    StarBaseEditor::Buildings,  // btTechCenter
    StarBaseEditor::Buildings,  // btHeroPad
    StarBaseEditor::Buildings,  // btSpaceShuttle
    StarBaseEditor::Buildings,  // btSpacePlatform
    StarBaseEditor::Resources,  // btGenerator_TT_am
    StarBaseEditor::Resources,  // btGenerator_TE_am
    StarBaseEditor::Resources,  // btAntimatterStorage
    StarBaseEditor::Buildings,  // btSpaceAcademy
    StarBaseEditor::Towers,     // btSpaceAntiAircraftTower
    StarBaseEditor::Buildings,  // btSpaceCommandCenter
    StarBaseEditor::Buildings,  // btSpaceDronPod
    StarBaseEditor::Towers,     // btSpaceGattlingTower
    StarBaseEditor::Buildings,  // btSpaceHeadquarters
    StarBaseEditor::Buildings,  // btSpaceHeavyVehicleFactory
    StarBaseEditor::Buildings,  // btSpaceMachineShop
    StarBaseEditor::Towers,     // btSpaceMultiRocket
    StarBaseEditor::Towers,     // btSpacePlasmaTower
    StarBaseEditor::Towers,     // btSpaceRocketLauncher
    StarBaseEditor::Buildings,  // btSpaceTechCenter
    StarBaseEditor::Towers,     // btSpaceTeslaTower
    StarBaseEditor::Buildings,  // btSpaceWall
    StarBaseEditor::Buildings,  // btSpaceHeroPad
    StarBaseEditor::Buildings,  // btSpaceAmplifyingTower
};

// The cast drops the fraction toward zero, so 12.9 gives 12 and -0.5 gives 0. The value must fit
// an int32_t, as the conversion is undefined otherwise.
int32_t truncated(float value)
{
    return int32_t(value);
}
}  // namespace

// The records exist from construction on, so the accessors can dereference mRecords before init
// has run and simply find empty lists.
StarBaseEditor::StarBaseEditor() : mRecords(std::make_unique<Records>()) {}

// Has to stay in this file: destroying the unique_ptr needs the complete Records type, which the
// header only declares.
StarBaseEditor::~StarBaseEditor() = default;

bool StarBaseEditor::findFreeCell(int32_t size, const Vec2& start, int32_t width, int32_t height, CellTest test,
                                  void* context, Vec2& result)
{
    // The search works on whole cells, so a start of (10.7, 10.2) counts as (10, 10).
    const int32_t x = int32_t(start.x), y = int32_t(start.y);
    const auto tryCell = [&](int32_t cx, int32_t cy) {
        // The bounds come first so that the callback is never asked about a first cell outside the
        // map. Whether the rest of the square also fits is left to the callback, which gets the
        // size.
        if (cx < 0 || cx >= width || cy < 0 || cy >= height || !test(context, cx, cy, size))
            return false;
        // Written only on success; a failed search leaves the caller's value untouched.
        result = Vec2(float(cx), float(cy));
        return true;
    };
    // Ring 1 is the start cell itself. With a width of 84 the last ring is 41, whose offsets reach
    // 2 * 40 = 80 cells; a width below 4 gives no ring at all, and the search fails.
    for (int32_t r = 1; r < width / 2; ++r)
        for (int32_t j = 0; j < r; ++j)
            for (int32_t k = 0; k < r; ++k)
            {
                // Keeps just the outer edge of the ring. For r = 3, (0, 2), (1, 2), (2, 0), (2, 1)
                // and (2, 2) pass, while the four pairs with both values below 2 belong to smaller
                // rings.
                if (std::max(j, k) < r - 1)
                    continue;
                // Doubling keeps each candidate on the start's parity: from (10, 10) only even
                // cells can be found.
                const int32_t dx = 2 * j, dy = 2 * k;
                // A zero offset has no mirror image, so the dx and dy tests stop the same cell
                // from being asked twice. The order of the four calls decides which free cell wins
                // and must not change.
                if (tryCell(x + dx, y + dy) || (dy && tryCell(x + dx, y - dy)) || (dx && tryCell(x - dx, y + dy)) ||
                    (dx && dy && tryCell(x - dx, y - dy)))
                    return true;
            }
    return false;
}

StarBaseEditor::BuildGroup StarBaseEditor::getBuildGroup(int32_t buildingType)
{
    // Both ends are tested because the type is used directly as an array index. An unknown type
    // still gets a group, so its object stays in the catalogue.
    if (buildingType < 0 || buildingType >= numBuildingTypes)
    {
        ZYR_REPORT("false");
        return Buildings;
    }
    // The table is read by position, so its rows must follow the order of the building type enum.
    // A type added to the enum without a row would get the zero value, Towers, with no compile
    // error.
    return kGroupOfType[buildingType];
}

void StarBaseEditor::addInfo(BuildGroup group, const BuildInfo& info)
{
    // With 1024 entries in the group, the next one is reported and dropped, and the loading goes
    // on.
    if (ZYR_CHECK_TEXT(mGroups[group].size() < kMaxEntries, "canAdd()"))
        mGroups[group].push_back(info);
}

void StarBaseEditor::addPosition(std::vector<ObjectPosition>& list, uint32_t uid, const Vec2& cell)
{
    // Doesn't look for an existing entry, so callers must pass a UID that has no position yet.
    if (ZYR_CHECK_TEXT(list.size() < kMaxEntries, "canAdd()"))
        list.push_back({uid, truncated(cell.x), truncated(cell.y)});
}

// Expects a freshly built editor: groups and positions are appended to, while the record copies
// are replaced.
void StarBaseEditor::init(const google::protobuf::RepeatedPtrField<game_logic::builds::Build>& buildingRecords,
                          const google::protobuf::RepeatedPtrField<game_logic::decorations::Decoration>& decorations,
                          const game_logic::profile_data::StarBasePreset& preset)
{
    for (const game_logic::builds::Build& record : buildingRecords)
    {
        BuildInfo info;
        info.uid = record.uid();
        info.type = buildings::typeFromProto(record.type());
        info.level = int32_t(record.level());
        // Only the presence of an upgrade process counts, not its progress.
        info.isUpgrade = record.has_upgrade_process();
        addInfo(getBuildGroup(info.type), info);
    }
    for (const game_logic::decorations::Decoration& record : decorations)
    {
        BuildInfo info;
        info.isDecor = true;
        info.uid = record.uid();
        // Decorations have their own type numbering, separate from the building types; isDecor
        // tells which one applies.
        info.type = Decoration::fromProtocolType(int32_t(record.decoration_type()));
        addInfo(Decorations, info);
    }
    // Preset entries aren't matched against the records here. Positions are kept in map cells: a
    // preset position of (12, 14) is stored as (14, 16).
    for (const game_logic::builds::BuildPreset& entry : preset.build_presets())
        addPosition(mBuildingPositions, entry.uid(),
                    map::fromServerCoord(float(entry.position().x()), float(entry.position().y())));
    for (const game_logic::decorations::Decoration& entry : preset.decorations())
        addPosition(mDecorationPositions, entry.uid(),
                    map::fromServerCoord(float(entry.position().x()), float(entry.position().y())));
    // Assigning the fields copies the messages, so the editor doesn't depend on the profile's
    // lifetime. It also invalidates record pointers handed out earlier.
    mRecords->buildings = buildingRecords;
    mRecords->decorations = decorations;
}

int32_t StarBaseEditor::getGroupSize(int32_t group) const
{
    // A bad group counts as empty and isn't reported, unlike in getBuildInfo.
    return group >= 0 && group < numBuildGroups ? int32_t(mGroups[group].size()) : 0;
}

const StarBaseEditor::BuildInfo* StarBaseEditor::getBuildInfo(int32_t group, uint32_t index) const
{
    // The group is checked first, and a failure skips the second test, which would otherwise index
    // mGroups out of range.
    if (!ZYR_CHECK_TEXT(group >= 0 && group < numBuildGroups, "bg != BuildGroup::numBuildGroups") ||
        !ZYR_CHECK_TEXT(index < mGroups[group].size(), "index < mNumElems"))
        return nullptr;
    return &mGroups[group][index];
}

int32_t StarBaseEditor::getRecordsCount(bool isDecor) const
{
    return isDecor ? mRecords->decorations.size() : mRecords->buildings.size();
}

const game_logic::builds::Build* StarBaseEditor::getBuildingRecord(int32_t i) const
{
    return i >= 0 && i < mRecords->buildings.size() ? &mRecords->buildings.Get(i) : nullptr;
}

const game_logic::decorations::Decoration* StarBaseEditor::getDecorationRecord(int32_t i) const
{
    return i >= 0 && i < mRecords->decorations.size() ? &mRecords->decorations.Get(i) : nullptr;
}

// A linear scan returning the first match. The pointer refers to the editor's own copy and lasts
// until the records are assigned again.
const game_logic::builds::Build* StarBaseEditor::findBuildingRecord(uint32_t uid) const
{
    for (const game_logic::builds::Build& record : mRecords->buildings)
        if (record.uid() == uid)
            return &record;
    return nullptr;
}

const game_logic::decorations::Decoration* StarBaseEditor::findDecorationRecord(uint32_t uid) const
{
    for (const game_logic::decorations::Decoration& record : mRecords->decorations)
        if (record.uid() == uid)
            return &record;
    return nullptr;
}

bool StarBaseEditor::getPosition(bool isDecor, uint32_t uid, Vec2* out) const
{
    for (const ObjectPosition& entry : positions(isDecor))
        if (entry.uid == uid)
        {
            // On a miss the output keeps its old value, so callers must look at the result.
            if (out)
                *out = Vec2(float(entry.x), float(entry.y));
            return true;
        }
    return false;
}

void StarBaseEditor::setPosition(bool isDecor, uint32_t uid, const Vec2& cell)
{
    addPosition(positions(isDecor), uid, cell);
}

void StarBaseEditor::removePosition(bool isDecor, uint32_t uid)
{
    std::vector<ObjectPosition>& list = positions(isDecor);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].uid == uid)
        {
            // Order is not preserved: removing 1 from 1, 2, 3 leaves 3, 2. Removing the last entry
            // assigns it to itself and then drops it.
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

void StarBaseEditor::clearPositions()
{
    mBuildingPositions.clear();
    mDecorationPositions.clear();
}

// Cells are rewritten in place, so the number and order of entries stay the same. An entry whose
// UID has no record keeps its current cell.
void StarBaseEditor::resetPositions()
{
    for (ObjectPosition& entry : mBuildingPositions)
        if (const game_logic::builds::Build* record = findBuildingRecord(entry.uid))
        {
            const Vec2 cell = map::fromServerCoord(float(record->position().x()), float(record->position().y()));
            entry.x = truncated(cell.x);
            entry.y = truncated(cell.y);
        }
    for (ObjectPosition& entry : mDecorationPositions)
        if (const game_logic::decorations::Decoration* record = findDecorationRecord(entry.uid))
        {
            const Vec2 cell = map::fromServerCoord(float(record->position().x()), float(record->position().y()));
            entry.x = truncated(cell.x);
            entry.y = truncated(cell.y);
        }
}

uint32_t StarBaseEditor::getPositionsCount(bool isDecor) const
{
    return uint32_t(positions(isDecor).size());
}

bool StarBaseEditor::isAllInstalled() const
{
    // Comparing counts is enough as long as each placed UID has a record and is listed once. A
    // base without any records counts as fully installed.
    return int32_t(mBuildingPositions.size()) == mRecords->buildings.size() &&
           int32_t(mDecorationPositions.size()) == mRecords->decorations.size();
}
}  // namespace gameAPI
