#include "gameAPI/logic/StarBase/StarBase.h"

#include "core/Assert.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/profile/profile.h"

#include "profile_data.pb.h"

#include <cstdio>
#include <cstring>

namespace gameAPI
{
namespace
{
using game_logic::profile_data::ProfileData;

const char* const kModeNames[StarBase::numModes] = {"mode_own",       "mode_guest",     "mode_attack",
                                                    "mode_replay",    "mode_developer", "mode_editor"};
}  // namespace

StarBase::StarBase(ProfileData& profile)
{
    mLastUpdateTicks = zyr_time::getTicks();

    char crashLine[64];
    snprintf(crashLine, sizeof(crashLine), "StarBase enter with mode: %d", int32_t(profile.mode()));
    platform::crashLogMessage(crashLine);
    mRevenge = profile::isRevengeRequest();

    mBaseKind = profile.star_base().is_space_base() ? 1 : 0;
    readMode(profile);

    for (int32_t value : profile.available_developer_actions())
    {
        // Value v grants role v - 1; anything outside the three roles is refused.
        const int32_t role = value - 1;
        if (!ZYR_CHECK(role < numAccessRoles) || role < 0)
            continue;
        mAccessRoles[role] = true;
    }

    mPlayerId = profile.player_id().c_str();
    mEpicBase = strncmp(mPlayerId.c_str(), "EpicBase", 8) == 0;
    mMissionsForMultiplayer = int32_t(profile.num_missions_for_multiplayer());

    profile.mutable_star_base();
}

StarBase::~StarBase()
{
    if (inQueue())
        vary::remove(this);
}

void StarBase::readMode(const ProfileData& profile)
{
    const ProfileData* profileData = &profile;
    switch (profile.mode())
    {
    case game_logic::profile_data::MODE_OWN:
        mMode = modeOwn;
        break;
    case game_logic::profile_data::MODE_GUEST:
    case game_logic::profile_data::MODE_GUEST_ALT:
        mMode = modeGuest;
        ZYR_CHECK(profileData->has_guest_mode_data());
        break;
    case game_logic::profile_data::MODE_ATTACK:
        mMode = modeAttack;
        ZYR_CHECK(profileData->has_attack_mode_data());
        break;
    case game_logic::profile_data::MODE_REPLAY:
        mMode = modeReplay;
        ZYR_CHECK(profileData->has_replay_mode_data());
        break;
    case game_logic::profile_data::MODE_DEVELOPER:
        mMode = modeDeveloper;
        break;
    case game_logic::profile_data::MODE_EDITOR:
        mMode = modeEditor;
        break;
    case game_logic::profile_data::MODE_EVENT_OWN:
        mMode = modeOwn;
        mEventBase = true;
        break;
    case game_logic::profile_data::MODE_DEFENSE:
        mMode = modeAttack;
        mDefenseBase = true;
        break;
    default:
        ZYR_REPORT("Unknown star base mode!");
        mMode = modeOwn;
        break;
    }
}

const char* StarBase::getModeName(int32_t mode)
{
    if (!ZYR_CHECK(mode < numModes) || mode < 0)
        return "";
    return kModeNames[mode];
}

bool StarBase::start()
{
    if (mStarted)
        return mStarted;
    mLastUpdateTicks = zyr_time::getTicks();
    mStarted = vary::add(this, game_queues::kGameAPI);
    ZYR_CHECK(mStarted);
    return mStarted;
}

void StarBase::stop()
{
    ZYR_CHECK(mStarted && inQueue());
    vary::remove(this);
    mStarted = false;
}

bool StarBase::update(float)
{
    // Real time, so that time spent in the background is caught up, scaled
    // by the game speed set on the queue.
    uint64_t now = 0;
    const double elapsedMs = zyr_time::getElapsedMs(mLastUpdateTicks, &now);
    mLastUpdateTicks = now;
    const double t = elapsedMs * 0.001 * double(vary::getQueueSpeed(game_queues::kGameAPI));
    mElapsedGameTime += t;
    return true;
}
}  // namespace gameAPI
