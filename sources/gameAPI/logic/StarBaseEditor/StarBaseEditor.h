#pragma once

#include "math/Vec2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}
namespace game_logic::builds
{
class Build;
}
namespace game_logic::decorations
{
class Decoration;
}
namespace game_logic::profile_data
{
class StarBasePreset;
}

namespace gameAPI
{
// The layout editor's state of a base in editor mode: the catalogue of the
// star-base record's buildings and decorations sorted into build groups,
// copies of those records, and the cells of the objects placed so far (an
// object is placed exactly when its UID has a position). Built with the
// star base, filled only in editor mode. Main thread only.
class StarBaseEditor
{
public:
    enum BuildGroup : int32_t
    {
        Towers,
        Walls,
        Resources,
        Buildings,
        Decorations,
        numBuildGroups,
    };

    // One catalogue entry.
    struct BuildInfo
    {
        bool isDecor = false;
        uint32_t uid = 0;
        int32_t type = 0;   // building or decoration type
        int32_t level = 1;  // 1 for decorations
        bool isUpgrade = false;
    };
    // One placed object, in map cells.
    struct ObjectPosition
    {
        uint32_t uid = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    // Each group and each position list holds at most this many entries.
    static constexpr uint32_t kMaxEntries = 1024;

    StarBaseEditor();
    ~StarBaseEditor();
    StarBaseEditor(const StarBaseEditor&) = delete;
    StarBaseEditor& operator=(const StarBaseEditor&) = delete;

    // Whether a square of `size` cells can stand with its first cell at (x, y).
    using CellTest = bool (*)(void* context, int32_t x, int32_t y, int32_t size);
    // The first cell near `start` where the square fits, ring r = 1, 2, ...
    // while r < width / 2: for j, k below r the candidates (x + 2j, y + 2k),
    // (x + 2j, y - 2k), (x - 2j, y + 2k), (x - 2j, y - 2k), inside the map.
    // A ring's candidates of the smaller rings failed already (the map does
    // not change during the search) and are not asked again, nor is one
    // candidate twice; the answer is the one of the plain order.
    static bool findFreeCell(int32_t size, const Vec2& start, int32_t width, int32_t height, CellTest test,
                             void* context, Vec2& result);

    // `Buildings`, reported, for a type past the table.
    static BuildGroup getBuildGroup(int32_t buildingType);

    void init(const google::protobuf::RepeatedPtrField<game_logic::builds::Build>& buildings,
              const google::protobuf::RepeatedPtrField<game_logic::decorations::Decoration>& decorations,
              const game_logic::profile_data::StarBasePreset& preset);

    int32_t getGroupSize(int32_t group) const;
    // Null, reported, for a bad group or index.
    const BuildInfo* getBuildInfo(int32_t group, uint32_t index) const;
    int32_t getRecordsCount(bool isDecor) const;
    const game_logic::builds::Build* getBuildingRecord(int32_t i) const;
    const game_logic::decorations::Decoration* getDecorationRecord(int32_t i) const;
    // The record of a UID among the copies, or null.
    const game_logic::builds::Build* findBuildingRecord(uint32_t uid) const;
    const game_logic::decorations::Decoration* findDecorationRecord(uint32_t uid) const;

    // Whether the UID is placed; its cell when `out` is given.
    bool getPosition(bool isDecor, uint32_t uid, Vec2* out) const;
    // Appends the cell, truncated toward zero.
    void setPosition(bool isDecor, uint32_t uid, const Vec2& cell);
    // The last entry takes the hole; an absent UID is ignored.
    void removePosition(bool isDecor, uint32_t uid);
    void clearPositions();
    // Every placed UID goes back to its record's cell; nothing else changes.
    void resetPositions();
    uint32_t getPositionsCount(bool isDecor) const;
    bool isAllInstalled() const;

private:
    struct Records;
    std::vector<ObjectPosition>& positions(bool isDecor) { return isDecor ? mDecorationPositions : mBuildingPositions; }
    const std::vector<ObjectPosition>& positions(bool isDecor) const
    {
        return isDecor ? mDecorationPositions : mBuildingPositions;
    }
    void addInfo(BuildGroup group, const BuildInfo& info);
    void addPosition(std::vector<ObjectPosition>& list, uint32_t uid, const Vec2& cell);

    std::vector<BuildInfo> mGroups[numBuildGroups];
    std::unique_ptr<Records> mRecords;  // the copied building and decoration records
    std::vector<ObjectPosition> mBuildingPositions;
    std::vector<ObjectPosition> mDecorationPositions;
};
}  // namespace gameAPI
