#pragma once

#include "gameAPI/logic/buildings/Building.h"

namespace game_logic::space_tile
{
class SpaceTile;
}

namespace gameAPI
{
// One platform tile of the space base (type 37): the ground the space
// buildings stand on. It has one hit point, one level, and travels as a
// space tile record of its own rather than as a building record; its build
// is priced and timed by how many platforms stand ("tile_build_info").
class SpacePlatform : public Building
{
public:
    SpacePlatform(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);

    // A platform of the tile record entered into the star base: level 1, or
    // level 0 with its build running when the record has one. Null, with
    // nothing left behind, for a null base or record or a build that fails
    // to load.
    static Building* createFromTile(StarBase* starBase, const game_logic::space_tile::SpaceTile* info);

    bool isWall() const override { return true; }
    // Platforms come from their tile records: refused.
    bool load(const game_logic::builds::Build* info) override;
    // Health and maximum health 1 at every level.
    void updateLevelParams() override;
};

// The star base's index of its space platforms and the built count that
// prices and times the next one.
class SpacePlatforms
{
public:
    explicit SpacePlatforms(StarBase* starBase);

    int32_t getCount() const;
    // The index-th platform; null, reported, outside them.
    Building* getPlatform(int32_t index) const;
    // The built count becomes the platforms' count; the count is given.
    int32_t updateBuiltCount();
    int32_t getBuiltCount() const { return mBuiltCount; }

private:
    StarBase* mStarBase;
    int32_t mBuiltCount = 0;  // the "tile_build_info" row of the next platform
};
}  // namespace gameAPI
