#pragma once

// A base built by a benchmark, made the loaded one for as long as it lives,
// so that the logics that bind buildings by id find them as in a battle.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include "profile_data.pb.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace zyr_bench
{
class InstalledBase
{
public:
    InstalledBase() = default;
    ~InstalledBase() { reset(); }
    InstalledBase(const InstalledBase&) = delete;
    InstalledBase& operator=(const InstalledBase&) = delete;

    // Builds the base of `profile` and installs it; the one before goes.
    gameAPI::StarBase& install(game_logic::profile_data::ProfileData& profile)
    {
        auto base = std::make_unique<gameAPI::StarBase>(profile);
        mBase = base.get();
        gameAPI::profile::installStarBase(std::move(base));
        return *mBase;
    }

    // Releases the base; what bound its buildings finds none from now on.
    void reset()
    {
        if (mBase && gameAPI::profile::getStarBase() == mBase)
            gameAPI::profile::installStarBase(nullptr);
        mBase = nullptr;
    }

    gameAPI::StarBase* operator->() const { return mBase; }

private:
    gameAPI::StarBase* mBase = nullptr;
};

// A logic for each of the loaded base's buildings of ids 1 to `count`, each
// on a two-cell position at its building's place, bound by the id as a
// battle binds them; a logic that finds no building stops the benchmark.
inline void bindBuildingLogics(const InstalledBase& base, int32_t count, std::deque<GamePosition>& positions,
                               std::vector<std::unique_ptr<BuildingUpdateLogic>>& logics)
{
    for (int32_t i = 0; i < count; ++i)
    {
        gameAPI::Building* building = base->getBuildingByUID(uint32_t(1 + i));
        positions.emplace_back();
        positions.back().setSize(2);
        positions.back().setPosition(building ? building->getPosition() : Vec2());
        logics.push_back(BuildingUpdateLogic::create(&positions.back()));
        logics.back()->setBuildingUID(uint32_t(1 + i));
        logics.back()->setLuaObj(int32_t(i));
        if (!logics.back()->getBuilding())
        {
            fprintf(stderr, "building logic %d found no building in the loaded base\n", i);
            std::abort();
        }
    }
}
}  // namespace zyr_bench
