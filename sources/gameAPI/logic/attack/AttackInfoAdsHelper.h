#pragma once

#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/LiveCount.h"

#include <cstdint>

namespace game_logic::player_info
{
class PlayerInfo;
}
namespace game_logic::pvp_match
{
class PVPMatch;
}

namespace gameAPI
{
class AttackInfo;

// The boosts of one attack paid with rewarded videos (army power-up, a
// second life per hero type, more loot, more medals and points, instant
// troop construction), their eligibility from the "ad" config's battle ads,
// and the "watch_video" attack action each sends. One per attack session,
// owned by it.
class AttackInfoAdsHelper : public LiveCount<AttackInfoAdsHelper>
{
public:
    enum HeroesRestoreState : int32_t
    {
        hrsCanUse,
        hrsAlreadyUsed,
        hrsCantUse,
        numHeroesRestoreStates,
    };

    // The battle video types of "watch_video" and of the server's video records.
    enum BattleVideoType : int32_t
    {
        bvtForcedAfterBattle = 1,
        bvtResources = 2,
        bvtMedalsAndPoints = 3,
        bvtFastConstruction = 4,
        bvtPowerUpArmy = 5,
        bvtHeroRestore = 6,
    };

    static constexpr int32_t kNumHeroTypes = 3;
    // The longest text an action argument carries.
    static constexpr uint32_t kMaxVideoIdLength = 63;

    // The helper of an attack session, made and released with it.
    static AttackInfoAdsHelper& of(const AttackInfo* session);

    void reset();
    void loadInstallTime(const game_logic::player_info::PlayerInfo& info);
    void loadLastVideos(const game_logic::pvp_match::PVPMatch& match);

    void enablePowerUp();
    bool isPowerUpEnabled() const { return mPowerUpEnabled; }
    bool canEnablePowerUp() const;
    float getPowerUpMultiplier() const { return mPowerUpMultiplier; }

    bool canUseHeroesRestore() const;
    int32_t getHeroesRestoreState(int32_t heroType) const;
    void markHeroAsRestored(int32_t heroType);

    bool isResourcesEnabled() const { return mResourcesEnabled; }
    bool canEnableResources() const;
    void enableResources();
    int32_t calcBonusResource(int32_t amount) const;

    bool isMedalsAndPointsEnabled() const { return mMedalsEnabled; }
    bool canEnableMedalsAndPoints() const;
    void enableMedalsAndPoints();
    int32_t calcBonusMedalsAndPoints(int32_t amount) const;

    bool canUseFastConstruction() const;
    static void useFastConstruction();
    static void useForceVideoAfterBattle(const char* videoId);

    static int32_t getInfo_PowerUpPercent();
    static float getInfo_ResourcesAdsMultiplicator();
    static float getInfo_MedalsAndPointsAdsMultiplicator();

    // The battle ad of a name: from the player's segment entry when one
    // exists, else from "forced_ads"; null when absent.
    static plist::Elem getBattleAdConfig(const char* name);
    bool canUseBattleAd(const char* name, int64_t lastWatch) const;
    static void sendWatchVideo(int32_t videoType, const char* videoId);

    uint64_t getInstallTime() const { return mInstallTime; }
    uint64_t getResourcesLastWatch() const { return mResourcesLastWatch; }
    uint64_t getMedalsLastWatch() const { return mMedalsLastWatch; }
    uint64_t getFastConstructionLastWatch() const { return mFastConstructionLastWatch; }

private:
    uint64_t mInstallTime = 0;  // server seconds
    bool mPowerUpEnabled = false;
    float mPowerUpMultiplier = 1.0f;
    int32_t mHeroRestoreState[kNumHeroTypes] = {};
    bool mResourcesEnabled = false;
    float mResourcesBonus = 1.0f;  // fraction added to the loot once enabled
    uint64_t mResourcesLastWatch = 0;
    bool mMedalsEnabled = false;
    float mMedalsBonus = 1.0f;
    uint64_t mMedalsLastWatch = 0;
    uint64_t mFastConstructionLastWatch = 0;
};
}  // namespace gameAPI
