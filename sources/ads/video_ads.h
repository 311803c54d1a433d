#pragma once

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

// Rewarded videos: the twelve kinds a player may watch for a benefit, the
// choice of an ad network and unit for a kind from the "ad" config, the show
// through the engine's ad functions, the start and finish actions sent to the
// server, and the benefit granted by kind once the show's result arrives
// (event 61). One module for the process; it outlives star bases. Main thread
// only; file-level state.
namespace video_ads
{
enum VideoAdType : int32_t
{
    vatBuildings,
    vatUnits,
    vatTechs,
    vatFortune,
    vatFortuneForce,
    vatDebriefingForce,
    vatFreeModules,
    vatPowerUpArmyInBattle,
    vatRestoreHeroesInBattle,
    vatMultiplicationOfResources,
    vatMultiplicationOfMedalsAndPoints,
    vatFastConstruction,
    numVideoAdTypes,  // also: no video in progress
};

enum VideoAdState : int32_t
{
    vasOk,
    vasNeedBanner,
    vasLocked,
    numVideoAdStates,
};

// The network number that names no network (ads::anUnknown).
constexpr int32_t kNoNetwork = 6;

void init();
void shutdown();

// Whether a video of the kind named as in the config can be shown now.
bool hasVideoAd(const char* kindName);
VideoAdState getVideoAdState();
// Starts a video of the kind; `target` is a building uid for the three
// speed-up kinds, else 0. True when the show went to the ad functions.
bool showVideoAd(int32_t kind, uint32_t target);
bool showForceDebriefingVideo();
bool isShowingVideo();
int32_t getCurrentKind();

// Seconds a building video takes off an upgrade with `remaining` seconds left.
int32_t getBuildingSpeedUpSeconds(float remaining);
int32_t getVideoAdSpeedUpTimeSeconds();

// A loaded base's profile: its banner flag (field 62), and the videos-left
// counter (94) and the enabled flag (95) each only when the profile carries it.
void loadFromProfile(const game_logic::profile_data::ProfileData& profile);
bool isBannerNeeded();
// From the profile, each only when it carries the field.
void setVideosLeft(int32_t count);
int32_t getVideosLeft();
void setVideoAdsEnabled(bool enabled);
bool isVideoAdsEnabled();

bool isVideoAdForCrystalsAvailable();
bool isVideoAdForSpeedupAvailable();

// The config name and the action label of a kind; "" past the table.
const char* getKindName(int32_t kind);
const char* getKindLabel(int32_t kind);

// Loads ads of one network, or of all with kNoNetwork.
void prepareVideoAds(int32_t network);
// The network of the first ready entry of the kind, plain entries in config
// order first, then the random ones shuffled; kNoNetwork when none is
// ready. The entry's unit id goes to `unitId` (when given, up to `size` - 1
// characters).
int32_t findReadyAdNetwork(int32_t kind, char* unitId = nullptr, uint32_t size = 0);
void onEvent(unsigned char id, void* data);

// The shuffle's generator: seeded from the system's random device unless a
// seed is given (tests and the main job give one for a repeatable run).
void setShuffleSeed(uint32_t seed);
}  // namespace video_ads
