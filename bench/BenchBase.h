#pragma once

// A base built by a benchmark, made the loaded one for as long as it lives,
// so that the logics that bind buildings by id find them as in a battle.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include "profile_data.pb.h"

#include <memory>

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
}  // namespace zyr_bench
