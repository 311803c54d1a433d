/*
 * Builds platform tiles from their own space tile records and counts them for the star base.
 * createFromTile is the way in: it creates the building, places it, and either marks it finished
 * at level 1 or attaches a loaded upgrade process at level 0. The ordinary building load is
 * refused. The companion index holds no list of its own; it asks the star base on each call and
 * stores only the built count, which changes when updateBuiltCount is called.
 */
#include "gameAPI/logic/buildings/SpacePlatform.h"

#include "core/Assert.h"

#include <algorithm>
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/CountdownProcess.h"
#include "gameplay/map/MapCoords.h"

#include "space_tile.pb.h"

namespace gameAPI
{
SpacePlatform::SpacePlatform(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : Building(type, uid, starBase, isSpace)
{
    mHealth = 1;
    mMaxHealth = 1;
}

Building* SpacePlatform::createFromTile(StarBase* starBase, const game_logic::space_tile::SpaceTile* info)
{
    if (!ZYR_CHECK_TEXT(starBase && info, "starBase && info"))
        return nullptr;
    auto* platform = static_cast<SpacePlatform*>(Building::create(buildings::btSpacePlatform, info->uid(), starBase));
    if (!platform)
        return nullptr;
    // A record without a position is placed from server coordinates 0, 0 and is not rejected.
    const float x = info->has_position() ? float(info->position().x()) : 0.0f;
    const float y = info->has_position() ? float(info->position().y()) : 0.0f;
    platform->setMapPosition(map::fromServerCoord(x, y));
    if (!info->has_build_process())
    {
        platform->mLevel = 1;
        platform->updateLevelParams();
        return platform;
    }
    // Level 0 marks a platform still under construction; the upgrade process loaded below carries
    // its remaining build.
    platform->mLevel = 0;
    platform->updateLevelParams();
    auto* process = static_cast<UpgradeProcess*>(Process::create(Process::ptUpgrade, starBase, platform));
    if (!process || !process->load(info->build_process().process_data()))
    {
        // The process was created for this platform, so it is destroyed first. Then the platform
        // itself is removed, so that no half-loaded tile stays in the star base.
        Process::destroy(process);
        platform->removeAndDelete();
        return nullptr;
    }
    platform->mUpgradeProcess = process;
    return platform;
}

bool SpacePlatform::load(const game_logic::builds::Build*)
{
    ZYR_REPORT("You should not call this method!");
    return false;
}

void SpacePlatform::updateLevelParams()
{
    mMaxHealth = 1;
    mHealth = 1;
}

SpacePlatforms::SpacePlatforms(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase != nullptr, "mStarBase != nullptr");
}

int32_t SpacePlatforms::getCount() const
{
    // Without a star base, or with a negative count from it, the result is 0, so the range check
    // in getPlatform then refuses each index.
    return mStarBase ? std::max(0, mStarBase->getBuildingsCount(buildings::btSpacePlatform)) : 0;
}

Building* SpacePlatforms::getPlatform(int32_t index) const
{
    if (!mStarBase || !ZYR_CHECK(index >= 0 && index < getCount()))
        return nullptr;
    return mStarBase->getBuildingOfType(buildings::btSpacePlatform, uint32_t(index));
}

int32_t SpacePlatforms::updateBuiltCount()
{
    // The stored count is a snapshot: platforms added or removed later do not show in
    // getBuiltCount() until this runs again.
    mBuiltCount = getCount();
    return mBuiltCount;
}
}  // namespace gameAPI
