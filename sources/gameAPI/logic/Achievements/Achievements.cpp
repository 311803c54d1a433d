/*
 * Keeps the achievements of a loaded profile, pays their stars and reports them to the platform's
 * game services. load filters the profile's entries by the "achievements" config and then reports,
 * or waits for the event that the services' list is ready. The number of claimed stars doubles as
 * the index of the next star's config entry, so percent, claim check and payment all read the same
 * entry until a claim moves it on. The services' identifiers are shared by all instances and have
 * to be set before a report can use them.
 */
#include "gameAPI/logic/Achievements/Achievements.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "network/game_center/GameCenter.h"

#include "achievements.pb.h"
#include "profile_data.pb.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gameAPI
{
namespace
{
// Slot i here belongs to slot i of gGameServicesIds, and the names are compared with achievement
// names from the profile, so they must be spelled as the config's keys are.
const char* const kGameServicesNames[Achievements::kNumGameServicesIds] = {
    "destroy_dron_pods",     "destroy_hq",     "destroy_multirockets", "destroy_walls",
    "earn_trophies",         "garbage_remove", "grab_energy",          "grab_titan",
    "league_level",          "unit_open",      "upgrade_corp_hq",      "upgrade_hq",
    "upgrade_titan_storage", "win_battles",    "win_defense",
};
// The identifiers, set from the game-services account's settings.
std::string gGameServicesIds[Achievements::kNumGameServicesIds];

// A game-services achievement counts as reached from this percent on.
constexpr double kReachedPercent = 90.0;

// Gives -1 for null or a name outside the table; callers turn that into false or an empty string.
int32_t gameServicesIndex(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < Achievements::kNumGameServicesIds; ++i)
        if (strcmp(kGameServicesNames[i], name) == 0)
            return i;
    return -1;
}

plist::Elem achievementsConfig()
{
    return config::getConfigByName("achievements");
}

// The config entry of an achievement's star, or nothing.
plist::Elem starConfig(const char* name, int32_t star)
{
    // A negative star is refused here, ahead of the casts to unsigned below.
    if (!ZYR_CHECK_TEXT(name && *name && star >= 0, "name && *name && forStar >= 0"))
        return {};
    const plist::Elem stars = plist::getElem(achievementsConfig(), name);
    // The star is compared with the number of entries first, so star 3 of an achievement with
    // three entries gives an invalid element, which is then reported.
    const plist::Elem attr = stars && uint32_t(star) < plist::getNumElems(stars)
                                 ? plist::getElemByIndex(stars, uint32_t(star))
                                 : plist::Elem();
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return attr;
}

// A missing entry has been reported by starConfig, so only a missing key is reported here. Both
// give 0.
int32_t starValue(const char* name, int32_t star, const char* key)
{
    const plist::Elem entry = starConfig(name, star);
    if (!entry)
        return 0;
    const plist::Elem attr = plist::getElem(entry, key);
    if (!ZYR_CHECK_TEXT(attr, "attr.isValid()"))
        return 0;
    return plist::getInt(attr, 0);
}
}  // namespace

Achievements::Achievements(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase, "mStarBase");
}

Achievements::~Achievements()
{
    // Registered only while waiting, since onEvent takes the listener off itself. Without this the
    // bus would keep a pointer to a destroyed object.
    if (mWaitingForGameServices)
        event::unregListener(EVENT_ACHIEVEMENTS_RESERVED, this);
}

bool Achievements::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile, "info"))
        return false;
    const auto& list = profile->achievements();
    // Sized for the whole list; dropped entries leave the tail unused and mNumInfos counts the
    // kept ones. Loading again frees the old array, so a pointer from getItem must not be held
    // across a load.
    mInfos = std::make_unique<AchievementInfo[]>(size_t(list.size()));
    mNumInfos = 0;
    const plist::Elem config = achievementsConfig();
    for (const game_logic::achievements::Achievement& entry : list)
    {
        const std::string& name = entry.achievement_key();
        if (name.empty() || !plist::getElem(config, name.c_str()))
            continue;
        AchievementInfo& info = mInfos[size_t(mNumInfos++)];
        // The terminator needs one of the 32 bytes: a name of 32 characters or more is reported
        // and cut to 31.
        ZYR_CHECK_TEXT(name.size() < kNameSize, "!*p");
        info.name = name.substr(0, kNameSize - 1).c_str();
        // Both values are limited while still unsigned. A progress of 4000000000 would turn
        // negative as int32_t; here it becomes 2147483647.
        info.stars = int32_t(std::min<uint32_t>(entry.star(), uint32_t(kMaxStars)));
        info.progress = int32_t(std::min<uint32_t>(entry.progress(), uint32_t(INT32_MAX)));
    }
    if (game_center::isAchievementsReady())
        reportToGameServices();
    else if (!mWaitingForGameServices)
    {
        // The flag keeps a second load during the wait from registering twice.
        event::regListener(EVENT_ACHIEVEMENTS_RESERVED, this);
        mWaitingForGameServices = true;
    }
    return true;
}

const Achievements::AchievementInfo* Achievements::getItem(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < mNumInfos, "index < mNumInfos"))
        return nullptr;
    return &mInfos[size_t(index)];
}

const char* Achievements::getName(int32_t index) const
{
    const AchievementInfo* info = getItem(index);
    return info ? info->name.c_str() : "";
}

int32_t Achievements::getNumStars(int32_t index) const
{
    const AchievementInfo* info = getItem(index);
    return info ? info->stars : 0;
}

int32_t Achievements::getProgress(int32_t index) const
{
    const AchievementInfo* info = getItem(index);
    return info ? info->progress : 0;
}

int32_t Achievements::getCompletePercent(int32_t index) const
{
    const AchievementInfo* info = getItem(index);
    if (!info)
        return 0;
    // With 1 star claimed this reads entry 1, the second star. Past the last entry the target is
    // 0, and so is the percent.
    const int32_t target = getInfo_target(info->name.c_str(), info->stars);
    if (target <= 0)
        return 0;
    // 64 bits, because progress can be as large as INT32_MAX before the multiplication. The
    // division rounds down, so 199 of 200 gives 99 and 100 means the target is really reached.
    const int64_t percent = int64_t(info->progress) * 100 / target;
    return int32_t(std::clamp<int64_t>(percent, 0, 100));
}

bool Achievements::canClaimReward(int32_t index) const
{
    // The index is tested here and not through getItem, so a bad one is a quiet false.
    if (!mStarBase || mStarBase->getMode() != StarBase::modeOwn || index < 0 || index >= mNumInfos)
        return false;
    return mInfos[size_t(index)].stars <= kMaxStars - 1 && getCompletePercent(index) == 100;
}

bool Achievements::claimReward(int32_t index)
{
    if (!ZYR_CHECK_TEXT(canClaimReward(index), "canClaim"))
        return false;
    AchievementInfo& info = mInfos[size_t(index)];
    // Both payments read the entry chosen by info.stars, so the star may be counted only after
    // them.
    mStarBase->addCrystals(getInfo_crystals(info.name.c_str(), info.stars), "achievement complete");
    mStarBase->addExp(getInfo_exp(info.name.c_str(), info.stars));
    protocol::sendStarBaseAction(protocol::sbaAchievementClaimReward,
                                 {protocol::NamedUniParam("achievement_key", info.name.c_str())});
    ++info.stars;
    return true;
}

int32_t Achievements::getInfo_target(const char* name, int32_t star)
{
    return starValue(name, star, "target");
}

int32_t Achievements::getInfo_crystals(const char* name, int32_t star)
{
    return starValue(name, star, "crystals");
}

int32_t Achievements::getInfo_exp(const char* name, int32_t star)
{
    return starValue(name, star, "exp");
}

bool Achievements::setGameServicesId(const char* name, const char* identifier)
{
    const int32_t index = gameServicesIndex(name);
    if (index < 0)
        return false;
    // A null identifier clears the setting, which stops the achievement from being reported.
    gGameServicesIds[index] = identifier ? identifier : "";
    return true;
}

const char* Achievements::getGameServicesId(const char* name)
{
    const int32_t index = gameServicesIndex(name);
    return index < 0 ? "" : gGameServicesIds[index].c_str();
}

const char* Achievements::getGameServicesName(int32_t index)
{
    return index >= 0 && index < kNumGameServicesIds ? kGameServicesNames[index] : "";
}

void Achievements::onEvent(unsigned char id, void*)
{
    if (id != EVENT_ACHIEVEMENTS_RESERVED)
        return;
    if (mWaitingForGameServices)
    {
        // One event is enough; a later load registers again if the list is still not ready.
        event::unregListener(EVENT_ACHIEVEMENTS_RESERVED, this);
        mWaitingForGameServices = false;
    }
    reportToGameServices();
}

void Achievements::reportToGameServices() const
{
    if (!game_center::isAchievementsReady() || !mStarBase || mStarBase->getMode() != StarBase::modeOwn)
        return;
    for (int32_t i = 0; i < mNumInfos; ++i)
    {
        const AchievementInfo& info = mInfos[size_t(i)];
        const char* identifier = getGameServicesId(info.name.c_str());
        // A claimed star is what counts here, not progress: an achievement at 100 percent but
        // unclaimed is skipped.
        if (info.stars < 1 || !*identifier)
            continue;
        // One the services already hold at 90 percent or more is left alone, so repeated loads do
        // not unlock it again.
        if (game_center::getAchievementProgress(identifier) < kReachedPercent)
            game_center::unlockAchievement(identifier);
    }
}
}  // namespace gameAPI
