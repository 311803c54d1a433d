#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Settings/StarBaseAccountRecords.h"
#include "common/account/Account.h"
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"
#include "ads/video_ads.h"
#include "gameAPI/logic/VideoAds/VideoAds.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/map/WallsHelper.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "common/config/Config.h"
#include "common/content/Content.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/buildings/BaseStorage.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"
#include "gameAPI/logic/buildings/SpacePlatform.h"
#include "gameAPI/logic/MatchLogs/MatchLog.h"
#include "gameAPI/logic/Missions/StarBaseMissions.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/profile/profile.h"
#include "tools/GameRestartChecker/GameRestartChecker.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"

#include "profile_data.pb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gameAPI
{
namespace
{
using game_logic::profile_data::ProfileData;

// Buildings load in an order that lets each find what it depends on: drone
// pods, headquarters, command centres, star ports, totems, research.
int32_t loadRank(int32_t protoType)
{
    switch (protoType)
    {
    case 2:
    case 44:
        return 0;
    case 1:
    case 46:
        return 1;
    case 9:
    case 43:
        return 2;
    case 10:
        return 3;
    case 33:
    case 56:
        return 4;
    case 11:
    case 12:
    case 13:
    case 35:
        return 5;
    default:
        return 6;
    }
}

const char* const kModeNames[StarBase::numModes] = {"mode_own",    "mode_guest",     "mode_attack",
                                                    "mode_replay", "mode_developer", "mode_editor"};
}  // namespace

StarBase::StarBase(ProfileData& profile)
{
    // The battle numbers its units afresh on every base.
    UnitUpdateLogic::resetIdCounter();
    mRestarted = GameRestartChecker::takeRestarted();
    mLastUpdateTicks = zyr_time::getTicks();

    char crashLine[64];
    snprintf(crashLine, sizeof(crashLine), "StarBase enter with mode: %d", int32_t(profile.mode()));
    platform::crashLogMessage(crashLine);
    mRevenge = profile::isRevengeRequest();
    for (int32_t kind = 0; kind < kSpecialOfferKinds; ++kind)
        mSpecialOffers[size_t(kind)] = std::make_unique<SpecialOffers>(this, kind);

    mBaseKind = profile.star_base().is_space_base() ? 1 : 0;
    readMode(profile);
    // The own base says whether the player is premium (content requests
    // carry it), and entering it tells the server of the last forced video.
    if (profile.mode() == game_logic::profile_data::MODE_OWN)
    {
        content::setPremium(profile.is_premium());
        if (profile.is_premium())
            ZYR_LOG_INFO("is_premium flag received from starbase!\n");
        VideoAds::removeLastVideo();
    }
    setUpAttackSession(profile);
    if (mMode == modeGuest)
        mGuestInfo.load(&profile);
    Unlocks::setCurrentStarBase(this);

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

    // Ids given out here continue the server's numbering.
    BaseObjectUID::setNextUID(profile.star_base().last_uid());

    if (profile.has_vip_level())
        mVip.load(&profile.vip_level());
    loadPlayerInfo(profile);
    // The profile's duel status, on the record the scripts read in this mode.
    const int32_t duelStatus = DuelState::statusFromProto(int32_t(profile.duel_status()));
    if (mMode == modeAttack)
        mAttackInfo.getAttackerInfoPtr()->getDuel().setCurrentDuelStatus(duelStatus);
    else if (mMode == modeOwn)
        mPlayerInfo.getDuel().setCurrentDuelStatus(duelStatus);
    // An attack or a replay splits the boosts between the defender's and the attacker's.
    mMiniBoosts.load(mMode, profile.mini_boosts(),
                     profile.has_attack_mode_data() ? &profile.attack_mode_data().mini_boosts() : nullptr);
    mResearchedUnlocks.load(profile.researched_unlocks());
    mPremiumAdvisor.load(profile.profile_advisers().premium_adviser());
    mSpecialAdvisor.load(profile.profile_advisers().special_adviser());
    mInventory.load(&profile.star_base().player_modules());
    mInventory.loadFreeModulesTimer(&profile.modules_summon());
    // Before the buildings: towers take the corporation's building-defence
    // factor into their health as they are made.
    if (profile.has_corporation_info())
        mCorporationInfo.load(profile.corporation_info());

    createBuildings(profile);

    // The totals start as what the storages hold, whole numbers storage by storage.
    for (int32_t type = 0; type < resources::numResourceTypes; ++type)
    {
        std::vector<BaseStorage*> storages;
        getStorages(type, storages, true, false);
        for (const BaseStorage* storage : storages)
            mResources[type] += int32_t(std::trunc(storage->getResource(type)));
    }
    if (mMode == modeOwn && profile.has_reward_for_choose_offer())
        mRewardForChooseOffer.load(profile.reward_for_choose_offer());
    if (mMode == modeAttack && profile.has_antimatter_for_grab_count())
        mAntimatterForGrabCount = profile.antimatter_for_grab_count();
    if (mMode == modeAttack || mMode == modeReplay)
        applyModulesHealthBonus();
    // Antimatter the server keeps past the storages is placed on the own base.
    if (mMode == modeOwn && mPlayerInfo.getExtraAntimatter() > 0)
        addResource(resources::antimatter, mPlayerInfo.getExtraAntimatter(), true);

    loadPlacedObjects(profile);
    loadStarPortsAndReinforcements(profile);
    mSinglePlayer.load(&profile);
    mTutorial.load(&profile);
    mAccountRecords = std::make_unique<StarBaseAccountRecords>(this);
    mAccountRecords->load(*this, profile);
    if (mMode == modeOwn && !mPlayerInfo.getUnlocks().isStateLocked(Unlocks::QUESTS))
        mQuests.load(&profile);
    if (mMode == modeOwn)
        for (const std::unique_ptr<SpecialOffers>& slot : mSpecialOffers)
            slot->load(&profile);
    loadServices(profile);
    video_ads::loadFromProfile(profile);
    if (mMode == modeOwn)
        mRevengeInfo.load(&profile);
    // Replaces what an earlier look made empty.
    mEventRecords = std::make_unique<StarBaseEvents>(this);
    mEventRecords->load(profile);

    // The own base's additional drones are the ground base's; then every
    // loaded process takes its drone, which its set marks busy.
    if (mMode == modeOwn)
    {
        mDrones[stateOwn].load(profile);
        for (Process* process : mProcesses)
            handOverDrone(*process, true);
    }

    loadMatchRecords(profile);
    // The galaxy map is shown from the own ground base.
    if (mMode == modeOwn && !isSpaceBase())
    {
        mSpaceMap.load(&profile);
        mStrongestTopNotif = profile.has_strongest_top_notification();
        mGalaxyEmperorName = profile.galaxy_emperor_name();
    }
    // The recruiting's expired notice belongs to the player's own base.
    recruiting::resetExpired();
    if (mMode == modeOwn && !mEventBase)
        recruiting::loadExpired(profile);
    // The rewards screen is seen unless a war, tournament or league reward waits.
    if (!mEventBase)
    {
        bool waiting = false;
        for (int32_t type : profile.not_applied_rewards())
            waiting = waiting || type == PlayerReward::WAR_REWARD || type == PlayerReward::TOURNAMENT_REWARD ||
                      type == PlayerReward::LEAGUE_REWARD;
        mPlayerRewards.setPlayerSee(!waiting);
    }
    // The event's own base has its missions and reward ladder instead of the
    // daily missions; every base has the periodical event.
    mMissionRecords = std::make_unique<StarBaseMissions>(this);
    mMissionRecords->load(*this, profile);
    // The rewards and the calendar wait for the end of the tutorial.
    if (mMode == modeOwn && !mTutorial.isActive())
        mPlayerRewards.load(profile);
    // The calendar only once the player has it opened; a missing unlock counts as locked.
    if (mMode == modeOwn && !mTutorial.isActive() && !mEventBase &&
        !mPlayerInfo.getUnlocks().isStateLocked(Unlocks::DAILY_REWARDS))
        mDailyRewards.load(&profile);
    ResourceWS::load(mResourcesWS, profile.resources_without_storage());
    if (profile.has_defense_mode_data())
        mDefenseInfo.load(&profile.defense_mode_data());
    // A revenge, and the replay of one, leave out the defenders beaten before.
    if (mRevenge || (mMode == modeReplay && mReplayType == ReplayRevenge))
        emptyBeatenHeroPads();

    // The artifacts come with the module record, the protections with field 20.
    mArtifacts.load(profile.star_base().player_modules());
    mArtifactProtections.load(profile.star_base());
    mAchievements.load(&profile);
    mShopOffers.load(profile.player_offers());
    loadDevAttackGroups(profile);

    // The base power of everything, for the base kind in view.
    mPower.recalculate(mBaseKind == 1, "");
}

void StarBase::applyModulesHealthBonus()
{
    const float coefficient = 1.0f + float(mInventory.getHealthBuildingsBonus()) * 0.01f;
    for (std::vector<Building*>& list : mBuildings)
        for (Building* building : list)
            if (building->getBuildingGroup() != Building::bgTower &&
                building->getBuildingType() != buildings::btSpacePlatform && !building->isDestroyed())
                building->applyHealthCoef(coefficient);
}

void StarBase::emptyBeatenHeroPads()
{
    for (int32_t type : {buildings::btHeroPad, buildings::btSpaceHeroPad})
        for (Building* building : mBuildings[type])
        {
            auto* pad = static_cast<HeroPad*>(building);
            // A clone that took all its damage (100 percent) does not stand.
            if (const Hero* hero = pad->getHero(); hero && hero->getReceiveDamage() >= 100)
                pad->clearHeroes();
        }
}

void StarBase::loadMatchRecords(const ProfileData& profile)
{
    if (!profile.has_last_space_defence())
        return;
    mLastSpaceDefenceLog = std::make_unique<MatchLog>();
    if (!mLastSpaceDefenceLog->load(profile.last_space_defence()))
        ZYR_LOG_WARNING("StarBase: the profile's last space defence did not load whole\n");
}

void StarBase::clearLastSpaceDefenceLog()
{
    mLastSpaceDefenceLog.reset();
}

void StarBase::loadPlayerInfo(const ProfileData& profile)
{
    if (!mPlayerInfo.load(&profile.player_info()))
        ZYR_LOG_WARNING("StarBase: the profile's player record did not load whole\n");
    if (&getUnlocksOfMode(mMode) != &mPlayerInfo.getUnlocks())
        getUnlocksOfMode(mMode).load(&profile.player_info());
    // An unknown country ("ZZ" or not two letters) takes the device's.
    const char* code = mPlayerInfo.getDetectedCountryCode();
    if (strlen(code) != 2 || strcmp(code, "ZZ") == 0)
    {
        platform::TextAnswer device;
        if (platform::getClientInfo(8, device) && device.length() == 2)
            mPlayerInfo.setDetectedCountryCode(device.c_str());
    }
}

bool StarBase::isItMyBase() const
{
    const char* account = account::getId();
    return account && strcmp(mPlayerId.c_str(), account) == 0;
}

void StarBase::setCurrentDeviceBGMode() const
{
    // The screen stays awake through a battle or a replay until it has finished.
    platform::setIdleTimerEnabled((mMode != modeAttack && mMode != modeReplay) ||
                                  mAttackInfo.getStatus() == AttackInfo::sFinished);
}

int32_t StarBase::getBackgroundRunSeconds() const
{
    if (content::isDownloading() || content::isRequestingDiffs())
        return 0;
    const AttackInfo::Status status = mAttackInfo.getStatus();
    if (mMode == modeAttack && (status == AttackInfo::sGoingToBattle || status == AttackInfo::sBattle))
        return int32_t(mAttackInfo.getTimer()) + kBattleBackgroundExtraSeconds;
    return config::getInt(0, "network.run_in_bg", 0);
}

bool StarBase::setAttackSpeed(int32_t speed)
{
    if (!ZYR_CHECK_TEXT(mMode == modeAttack, "mMode == modeAttack") ||
        !ZYR_CHECK_TEXT(speed >= 0 && speed <= 4, "speed >= 0 && speed <= 4"))
        return false;
    if (speed == mAttackSpeed)
        return true;
    mAttackSpeed = speed;
    game::setGameSpeed(speed);
    return true;
}

void StarBase::setUpAttackSession(const ProfileData& profile)
{
    if (mMode == modeAttack && mDefenseBase)
    {
        mAttackInfo.initForDefense(profile);
    }
    else if (mMode == modeAttack)
    {
        mAttackInfo.initForAttack(profile);
    }
    else if (mMode == modeReplay)
    {
        const auto& replay = profile.replay_mode_data();
        if (replay.has_match_type())
            mReplayType = int32_t(replay.match_type());
        mAttackInfo.initForReplay(profile.attack_mode_data(), replay.replay_data().data(),
                                  uint32_t(replay.replay_data().size()));
    }
}

StarBase::~StarBase()
{
    mMissionRecords.reset();
    mAccountRecords.reset();
    // The buildings leave without telling the scripts.
    mEventHandler.reset();
    mEventRecords.reset();
    // The wall row's preview is the base's scene's.
    WallsHelper::getInstance().clearAll();
    for (std::vector<Building*>& list : mBuildings)
        while (!list.empty())
            list.back()->removeAndDelete();
    deletePlacedObjects();
    // One by one, in kind order: an offer's end may still look the others up.
    for (std::unique_ptr<SpecialOffers>& slot : mSpecialOffers)
        slot.reset();
    releaseStarPortTurn();
    if (inQueue())
        vary::remove(this);
    Unlocks::releaseStarBase(this);
}

StarBaseEvents& StarBase::getEventRecords()
{
    if (!mEventRecords)
        mEventRecords = std::make_unique<StarBaseEvents>(this);
    return *mEventRecords;
}

SpecialOffers* StarBase::getSpecialOfferSlot(int32_t kind) const
{
    return kind >= 0 && kind < kSpecialOfferKinds ? mSpecialOffers[size_t(kind)].get() : nullptr;
}

void StarBase::setEventHandler(GameAPIEventHandler* handler)
{
    if (handler != mEventHandler.get())
        mEventHandler.reset(handler);
}

void StarBase::createBuildings(ProfileData& profile)
{
    // The space base stands on its platforms, which travel as tiles.
    if (isSpaceBase())
        createPlatforms(profile.star_base());
    sortBuildingRecords(*profile.mutable_star_base());
    createBuildingRecords(profile);
    // A ground base carries the player's space base as well, so that the
    // switch to it needs no request: its platforms, then its buildings.
    if (profile.has_space_star_base() && !isSpaceBase())
    {
        createPlatforms(profile.space_star_base());
        sortBuildingRecords(*profile.mutable_space_star_base());
        for (const auto& record : profile.space_star_base().buildings())
            ZYR_CHECK_TEXT(Building::createFromProto(this, &record), "build");
        mHasSpaceStarBase = true;
    }
    mSpacePlatforms.updateBuiltCount();
}

void StarBase::createPlatforms(const game_logic::profile_data::StarBase& record)
{
    for (const auto& tile : record.space_tiles())
        SpacePlatform::createFromTile(this, &tile);
}

void StarBase::sortBuildingRecords(game_logic::profile_data::StarBase& record)
{
    auto* records = record.mutable_buildings();
    std::stable_sort(records->begin(), records->end(), [](const auto& a, const auto& b) {
        const int32_t rankA = loadRank(a.type()), rankB = loadRank(b.type());
        return rankA != rankB ? rankA < rankB : a.uid() < b.uid();
    });
}

void StarBase::createBuildingRecords(const ProfileData& profile)
{
    // The layout editor places only the buildings it has positions for.
    if (mMode == modeEditor)
    {
        createEditorBuildings(profile);
        return;
    }
    const bool battleAsItWas =
        mEpicBase || mRevenge || profile.mode() == game_logic::profile_data::MODE_REPLAY || mDefenseBase;
    for (const auto& record : profile.star_base().buildings())
    {
        Building* build = Building::createFromProto(this, &record);
        if (!ZYR_CHECK(build))
            continue;
        if (battleAsItWas && build->getMaxHealth() > 0 && build->getHealth() / build->getMaxHealth() < 0.001)
        {
            mAttackInfo.countDestroyedOnLoad(build);
            build->setDestroyed(true);
        }
    }
}

void StarBase::addBuilding(Building* building)
{
    const int32_t type = building ? building->getBuildingType() : -1;
    if (type < 0 || type >= buildings::numBuildingTypes)
    {
        ZYR_REPORT("Invalid building to add!");
        return;
    }
    std::vector<Building*>& list = mBuildings[type];
    if (std::find(list.begin(), list.end(), building) != list.end())
    {
        _zyr_log_assert(__FILE__, __LINE__, "Attempt to add duplicate building!", "Type: %d", type);
        return;
    }
    list.push_back(building);
    mLiveBuildings.insert(building);
}

void StarBase::removeBuilding(Building* building)
{
    const int32_t type = building ? building->getBuildingType() : -1;
    if (type < 0 || type >= buildings::numBuildingTypes)
    {
        ZYR_REPORT("Invalid building for remove!");
        return;
    }
    std::vector<Building*>& list = mBuildings[type];
    const auto found = std::find(list.begin(), list.end(), building);
    if (found == list.end())
    {
        _zyr_log_assert(__FILE__, __LINE__, "Fail to find building to remove!", "Type: %d", type);
        return;
    }
    list.erase(found);
    mLiveBuildings.erase(building);
    ++mBuildingRemovals;
}

bool StarBase::isLiveBuilding(const Building* building, uint32_t uid) const
{
    return mLiveBuildings.count(building) != 0 && building->getUID() == uid;
}

Building* StarBase::getBuildingByUID(uint32_t uid) const
{
    for (const std::vector<Building*>& list : mBuildings)
        for (Building* building : list)
            if (building->getUID() == uid)
                return building;
    return nullptr;
}

const std::vector<Building*>* StarBase::getBuildingsOfType(int32_t buildingType) const
{
    if (!ZYR_CHECK(buildingType < Building::numBuildingTypes) || buildingType < 0)
        return nullptr;
    return &mBuildings[buildingType];
}

int32_t StarBase::getBuildingsCount(int32_t buildingType) const
{
    const std::vector<Building*>* list = getBuildingsOfType(buildingType);
    return list ? int32_t(list->size()) : -1;
}

Building* StarBase::getBuildingOfType(int32_t buildingType, uint32_t index) const
{
    const std::vector<Building*>* list = getBuildingsOfType(buildingType);
    if (!list)
        return nullptr;
    if (!ZYR_CHECK_TEXT(index < list->size(), "index < mBuildings[buildingType].size()"))
        return nullptr;
    return (*list)[index];
}

int32_t StarBase::getSpaceTowersCount() const
{
    using namespace buildings;
    int32_t count = 0;
    for (int32_t type : {btSpaceGattlingTower, btSpaceAntiAircraftTower, btSpaceTeslaTower, btSpaceRocketLauncher,
                         btSpaceMultiRocket, btSpacePlasmaTower})
        count += int32_t(mBuildings[type].size());
    return count;
}

int32_t StarBase::getBuildingMaxLevel(int32_t buildingType) const
{
    // An antimatter variant shares the research of its plain type.
    const int32_t researched =
        buildingType >= 0 && buildingType < buildings::numBuildingTypes
            ? mResearchedUnlocks.getLevel(researchedUnlocks::tBuilding, Building::getPlainType(buildingType))
            : 0;
    const int32_t level = researched > 0 ? researched : Building::getTypeMaxLevel(buildingType);
    return std::min(level, Building::getMaxLevelWithLimits(buildingType));
}

Building* StarBase::createBuilding(int32_t buildingType, const Vec2& position, bool withDiscount)
{
    if (!ZYR_CHECK(canChange()))
        return nullptr;
    Building* building = Building::build(buildingType, this, position, withDiscount);
    if (building)
        updatePower(powerCategoryOf(buildingType));
    return building;
}

void StarBase::setBaseKind(int32_t kind)
{
    mBaseKind = kind == 1 ? 1 : 0;
    mPower.recalculate(kind == 1, "");
}

void StarBase::updatePower(const char* category)
{
    mPower.recalculate(mBaseKind == 1, category);
    if (mEventHandler)
        mEventHandler->onUpdatePower();
}

const char* StarBase::powerCategoryOf(int32_t buildingType)
{
    const int32_t group = Building::getGroupByBuildingType(buildingType);
    return group == Building::bgTower || group == Building::bgTotem ? "towers" : "buildings";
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

bool StarBase::update(float dt)
{
    // Real time, so that time spent in the background is caught up, scaled
    // by the game speed set on the queue.
    uint64_t now = 0;
    const double elapsedMs = zyr_time::getElapsedMs(mLastUpdateTicks, &now);
    mLastUpdateTicks = now;
    const double t = elapsedMs * 0.001 * double(vary::getQueueSpeed(game_queues::kGameAPI));
    mElapsedGameTime += t;
    // Every base counts its shield down: a guest's shows the defender's.
    mShield.update(float(t));
    // Artifact upgrades end on the server clock.
    mArtifacts.update();
    // Only the own base runs its processes; elsewhere they answer with the
    // times they were loaded with.
    if (mMode == modeOwn)
    {
        updateProcesses(float(t));
        // A process whose drone went away keeps running without a valid one.
        if (getDrones().update())
            for (Process* process : mProcesses)
                process->takeDrone();
        mDefenseInfo.update();
        // Both advisors count down: a special advisor that did not would
        // stay active here after its time ended.
        mPremiumAdvisor.update(float(t));
        mSpecialAdvisor.update(float(t));
    }
    mMiniBoosts.update();
    mInventory.update(dt);
    if (mAttackInfo.isValid())
        mAttackInfo.update(dt);
    if (mMissionRecords && mMissionRecords->mMissions.isValid())
        mMissionRecords->mMissions.update(dt);
    if (mDailyRewards.isValid())
        mDailyRewards.update(dt);
    return true;
}

int32_t StarBase::getBoostValue(const MiniBoost::Key& key) const
{
    const MiniBoost* boost = mMiniBoosts.findActiveBoost(key);
    return boost ? boost->getValue() : 0;
}

int32_t StarBase::getBuildingRPH(int32_t buildingType, int32_t level) const
{
    int32_t rph = BaseStorage::getRPH(buildingType, level);
    // The space generators concentrate faster with the VIP level.
    if (buildingType == buildings::btGenerator_TT_am)
        mVip.getAbilityBonus(rph, Vip::atAMGenFromTitanSpeedup);
    else if (buildingType == buildings::btGenerator_TE_am)
        mVip.getAbilityBonus(rph, Vip::atAMGenFromEnergySpeedup);
    return rph;
}

int32_t StarBase::getConcentrateAMDuration(int32_t buildingType, int32_t level) const
{
    const int32_t duration = SpaceConcentrateMine::getConcentrateDuration(buildingType, level);
    if (buildingType != buildings::btGenerator_TT_am && buildingType != buildings::btGenerator_TE_am)
        return duration;
    // The same output at the VIP rate takes proportionally less time.
    const int32_t rph = BaseStorage::getRPH(buildingType, level);
    const int32_t boosted = getBuildingRPH(buildingType, level);
    if (rph <= 0 || boosted <= 0)
        return duration;
    return int32_t(int64_t(duration) * rph / boosted);
}

void StarBase::updateProcesses(float seconds)
{
    uint32_t index = 0;
    while (index < mProcesses.size())
    {
        Process* process = mProcesses[index];
        const bool running = process->update(seconds);
        // An update may change the registry (a finish effect that removes
        // buildings): the process is found again before the next is chosen.
        const int32_t at = mProcesses.find(process);
        if (at < 0)
            continue;
        if (running)
        {
            index = uint32_t(at) + 1;
            continue;
        }
        // The entry that moves into its place is the next one visited.
        Process::destroy(process);
        index = uint32_t(at);
    }
}

bool StarBase::addProcess(Process* process)
{
    if (!ZYR_CHECK_TEXT(process && mProcesses.find(process) < 0 && mProcesses.canAdd(),
                        "process && mProcesses.find(process) < 0 && mProcesses.canAdd()"))
        return false;
    mProcesses.pushBack(process);
    process->setRegistered(true);
    return true;
}

void StarBase::removeProcess(Process* process)
{
    const int32_t index = mProcesses.find(process);
    if (!ZYR_CHECK(index >= 0))
        return;
    mProcesses.removeAt(uint32_t(index), true);
    process->setRegistered(false);
    // A drone the set no longer knows (it expired) is let go quietly.
    if (mMode == modeOwn)
        getDronesOfKind(process->isSpace()).releaseDrone(process->getDroneUID(), process->isDroneValid(), false);
}

bool StarBase::advanceProcess(Process* process, float seconds)
{
    if (!process)
        return false;
    if (process->update(seconds))
        return true;
    Process::destroy(process);
    return false;
}

Process* StarBase::createProcess(int32_t type, BaseObject* owner)
{
    if (!ZYR_CHECK(canChange()))
        return nullptr;
    Process* process = Process::create(type, this, owner);
    if (process)
        handOverDrone(*process, true);
    return process;
}

void StarBase::handOverDrone(Process& process, bool mark)
{
    process.takeDrone();
    if (!mark)
        return;
    const BaseObject* owner = process.getOwner();
    const int32_t ownerUID = owner && owner->getObjectType() != BaseObject::otProcess
                                 ? int32_t(static_cast<const BaseObjectUID*>(owner)->getUID())
                                 : -1;
    getDronesOfKind(process.isSpace()).assignDrone(process.getDroneUID(), process.isDroneValid(), ownerUID);
}

void StarBase::releaseProcessDrone(Process* process)
{
    if (!process || mMode != modeOwn)
        return;
    getDronesOfKind(process->isSpace()).releaseDrone(process->getDroneUID(), process->isDroneValid(), true);
}

void StarBase::dropProcessesOf(const BaseObject* owner)
{
    for (uint32_t index = 0; index < mProcesses.size();)
    {
        if (mProcesses[index]->getOwner() == owner)
            Process::destroy(mProcesses[index]);
        else
            ++index;
    }
}
}  // namespace gameAPI
