/*
 * Holds what one base knows of the timed event. Loading branches on the base's mode: an attack
 * view takes just the finish time kept from the last load of an own or event base, the player's
 * own base reads the event, and the event base also reads its attack record. The bonus, delay and
 * timestamp of that record later drive the manual attack. The finish time and the first-launch
 * flag are static, so they outlive each object and carry state from one base to the next.
 */
#include "gameAPI/logic/PeriodicalEvent/PeriodicalEvent.h"

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/resources/ResourceWS.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameAPI/protocol/protocol.h"
#include "tools/game_tools/GameTools.h"

#include "periodic_event.pb.h"
#include "profile_data.pb.h"

#include <climits>
#include <cmath>

namespace gameAPI
{
namespace
{
// The "none" answers of the first item's details without items.
static_assert(Artifact::numTypes == 22 && Hero::numTypes == 3 && Module::numTypes == 35 && Module::numTiers == 3);

// The text of the entry whose language is the interface's, the first
// winning; `fallback` without one. An unknown code reads as no language.
template <class Entries>
std::string textForLanguage(const std::string& fallback, const Entries& entries)
{
    const int32_t current = localization::getLanguage();
    // A matching entry wins even if its text is empty; the fallback is used just when no language
    // matches.
    for (const auto& entry : entries)
        if (localization::getLanguageByName(entry.language().c_str()) == current)
            return entry.text();
    return fallback;
}

int32_t clampToInt(uint32_t value)
{
    // Without the clamp a value above INT32_MAX would turn negative: 3000000000 becomes 2147483647
    // here.
    return int32_t(std::min<uint32_t>(value, INT32_MAX));
}
}  // namespace

// The member is set by load alone, and just for an event base, so destroying an own base or an
// attack view leaves the session flag as it was.
PeriodicalEvent::~PeriodicalEvent()
{
    // Leaving the event base starts a new round of first launches.
    if (mOnEventBase)
        gIsFirstLaunchBySession = false;
}

void PeriodicalEvent::resetSessionValues()
{
    gLastEventFinishTimestamp = 0;
    gIsFirstLaunchBySession = false;
}

void PeriodicalEvent::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "profileData"))
        return;
    // An attack view leaves the profile's event unread, so the texts, rewards and flags keep their
    // initial values.
    if (mStarBase->getMode() == StarBase::modeAttack)
    {
        mFinishTimestamp = gLastEventFinishTimestamp;
        return;
    }
    if (mStarBase->getMode() != StarBase::modeOwn)
        return;
    const bool eventBase = mStarBase->isEventBase();
    mOnEventBase = eventBase;
    if (profile->has_periodic_event())
    {
        const game_logic::periodic_event::PeriodicEvent& event = profile->periodic_event();
        mPreviewTimestamp = event.preview_timestamp();
        mStartTimestamp = event.start_timestamp();
        mFinishTimestamp = int32_t(event.finish_timestamp());
        // Saved for the event base as well as the own one, so an attack view opened from either
        // shows the latest finish time.
        gLastEventFinishTimestamp = mFinishTimestamp;
        mNeedSignAboutEvent = event.need_sign_about_event();
        if (!eventBase)
        {
            // The session flag is set even when the event window is closed; the window decides
            // mNeedShowEvent alone. Both ends are excluded: with preview 100 and finish 1100 the
            // flag is true from 101 to 1099. The int64 casts keep unsigned and signed times
            // comparable.
            if (mStarBase->isRestarted())
            {
                gIsFirstLaunchBySession = true;
                const int64_t now = game_tools::getServerTime();
                mNeedShowEvent = int64_t(mPreviewTimestamp) < now && now < int64_t(mFinishTimestamp);
            }
            // Presence is tested because an absent protobuf field reads as 0, which would
            // overwrite the initial level of 5.
            if (event.has_hq_level())
                mEventHQLevel = clampToInt(event.hq_level());
            if (event.has_need_show_event_finished())
                mNeedShowEventFinished = event.need_show_event_finished();
        }
        mConversionRate = event.conversion_rate();
        // Items are appended without a clear, so the list is right as long as load runs once per
        // object.
        for (const game_logic::rewards::RewardItem& item : event.rewards())
        {
            mRewardItems.emplace_back();
            mRewardItems.back().load(item, mStarBase);
        }
        if (event.has_rewards_hq_level())
            mRewardsHQLevel = clampToInt(event.rewards_hq_level());
        mEventName = textForLanguage(event.default_title().text(), event.titles());
        mEventDesc = textForLanguage(event.default_message().text(), event.messages());
    }
    // Tested apart from the event itself: an event base whose profile has no event still gets its
    // attack record.
    if (eventBase && profile->has_event_attack_info())
        loadAutoAttackInfo(profile->event_attack_info());
}

void PeriodicalEvent::loadAutoAttackInfo(const game_logic::periodic_event::EventAttackInfo& info)
{
    AutoAttackInfo& record = mAutoAttackInfo;
    record.mHasInfo = true;
    record.mHasAttack = info.has_outcome();
    if (record.mHasAttack)
    {
        record.mResourcesAdded = info.outcome() == game_logic::periodic_event::ATTACK_RESOURCES_GAINED;
        record.mAttackerName = info.attacker_names_size() > 0 ? info.attacker_names(0) : "";
        for (const game_logic::resources::Resource& resource : info.resources())
        {
            // The converted type indexes mResources, so one out of range is skipped to keep the
            // write inside the array. If a type comes twice, the later entry wins.
            const int32_t type = int32_t(resources::fromProtoResourceType(int32_t(resource.type())));
            if (type < 0 || type >= resources::numResourceTypes)
                continue;
            const int32_t count = clampToInt(resource.count());
            // The sign carries the direction: 120 titan taken is stored as -120. The clamp above
            // also means the negation can't overflow.
            record.mResources[type] = record.mResourcesAdded ? count : -count;
        }
    }
    const int names = info.attacker_names_size();
    // The names come as last attacker, then next attacker. A single name serves as both.
    record.mNextAttackerName = names >= 2 ? info.attacker_names(1) : names == 1 ? info.attacker_names(0) : "";
    record.nextAttackBonus = clampToInt(info.next_attack_bonus());
    record.nextAttackDelay = clampToInt(info.next_attack_delay());
    record.nextAttackTimestamp = clampToInt(info.next_attack_timestamp());
    // These checks report a zero but don't stop the load. The values are kept, and the delay is
    // then not added below.
    ZYR_CHECK_TEXT(record.nextAttackBonus > 0, "nextAttackBonus > 0");
    ZYR_CHECK_TEXT(record.nextAttackDelay > 0, "nextAttackDelay > 0");
    ZYR_CHECK_TEXT(record.nextAttackTimestamp > 0, "nextAttackTimestamp > 0");
    // The server sends the last attack's time; the next falls one delay later.
    if (record.nextAttackBonus > 0 && record.nextAttackDelay > 0 && record.nextAttackTimestamp > 0)
        record.nextAttackTimestamp =
            int32_t(std::min<int64_t>(int64_t(record.nextAttackTimestamp) + record.nextAttackDelay, INT32_MAX));
    // A last attack at 1000 with a delay of 600 gives 1600: the flag is true at 1599 and false at
    // 1600. It is computed once and not refreshed as time passes.
    record.mHasNextAttack = game_tools::getServerTime() < int64_t(record.nextAttackTimestamp);
}

int32_t PeriodicalEvent::getAutoAttackResource(int32_t resourceType) const
{
    if (!ZYR_CHECK_TEXT(resourceType >= 0 && resourceType < resources::numResourceTypes,
                        "resourcesType < resources::numResourceTypes"))
        return 0;
    return mAutoAttackInfo.mResources[resourceType];
}

void PeriodicalEvent::doManualAutoAttack()
{
    if (!mStarBase)
        return;
    AutoAttackInfo& record = mAutoAttackInfo;
    // Single precision as the server computes it: the share rounded to a
    // float, then one fused multiply-add.
    const float share = float(record.nextAttackBonus) * 0.01f;
    for (int32_t type : {resources::titan, resources::energy, resources::antimatter})
    {
        const float capacity = float(mStarBase->getResourceCapacity(type));
        // Adding 0.5 before the cast, which truncates, rounds to the nearest whole number. A
        // capacity of 110 at 25 percent gives 27.5 + 0.5 = 28.
        const float amount = std::fmaf(capacity, share, 0.5f);
        // Amounts below 1 add nothing, so a bonus of 0, which yields 0.5, is skipped. 2147483520
        // is the largest float below 2^31; casting a larger one to int32_t would be undefined,
        // hence INT32_MAX from there on.
        if (std::isfinite(amount) && amount >= 1.0f)
            mStarBase->addResource(type, amount >= 2147483520.0f ? INT32_MAX : int32_t(amount), false);
    }
    // The sum is made in 64 bits and clamped, so it can't wrap. mHasNextAttack keeps its answer
    // from load time.
    record.nextAttackTimestamp = int32_t(
        std::clamp<int64_t>(int64_t(record.nextAttackTimestamp) + record.nextAttackDelay, INT32_MIN, INT32_MAX));
    // Queued even when no resource was added, since the next attack has moved all the same.
    protocol::sendStarBaseAction(protocol::sbaDoAutoattack);
}

void PeriodicalEvent::onShowFinishWindow()
{
    // The order matters: the action has to be in the queue before the forced send.
    protocol::sendStarBaseAction(protocol::sbaShowFinishWindowSee);
    protocol::sendActionsForced(false);
}

void PeriodicalEvent::clearEventAutoAttackInfo()
{
    AutoAttackInfo& record = mAutoAttackInfo;
    // This flag alone turns hasAutoAttackInfo false. The other fields are wiped for callers that
    // read the record directly.
    record.mHasAttack = false;
    record.mAttackerName.clear();
    record.mResourcesAdded = false;
    for (int32_t& amount : record.mResources)
        amount = 0;
}

int32_t PeriodicalEvent::getRewardType() const
{
    if (mRewardItems.empty())
        return PlayerRewardItem::RewardItemType_END;
    if (mRewardItems.size() == 1)
        return mRewardItems.front().getType();
    // Two or more items read as a choice whatever their kinds, while the detail getters below
    // still describe the first one.
    return PlayerRewardItem::REWARD_FOR_CHOOSE_OFFER;
}

int32_t PeriodicalEvent::getRewardsCount() const
{
    return mRewardItems.empty() ? 0 : mRewardItems.front().getCount();
}
int32_t PeriodicalEvent::getArtifactType() const
{
    return mRewardItems.empty() ? int32_t(Artifact::numTypes) : mRewardItems.front().getArtifactType();
}
int32_t PeriodicalEvent::getHeroCloneType() const
{
    return mRewardItems.empty() ? int32_t(Hero::numTypes) : mRewardItems.front().getHeroCloneType();
}
int32_t PeriodicalEvent::getResourceWSType() const
{
    return mRewardItems.empty() ? int32_t(ResourceWS::numResourceWSTypes) : mRewardItems.front().getResourceType();
}
int32_t PeriodicalEvent::getArtifactLevel() const
{
    return mRewardItems.empty() ? 0 : mRewardItems.front().getArtifactLevel();
}
int32_t PeriodicalEvent::getModuleType() const
{
    const Module* module = mRewardItems.empty() ? nullptr : mRewardItems.front().getModule();
    // A first item that carries no module gives the same "none" answer as an empty list.
    return module ? module->getType() : int32_t(Module::numTypes);
}
int32_t PeriodicalEvent::getModuleTier() const
{
    const Module* module = mRewardItems.empty() ? nullptr : mRewardItems.front().getModule();
    return module ? module->getTier() : int32_t(Module::numTiers);
}
int32_t PeriodicalEvent::getModuleLevel() const
{
    const Module* module = mRewardItems.empty() ? nullptr : mRewardItems.front().getModule();
    return module ? module->getLevel() : 0;
}

int32_t PeriodicalEvent::getOfferArtifactType(uint32_t index) const
{
    if (!ZYR_CHECK_TEXT(index < mRewardItems.size(), "index < mRewardItems.size()"))
        return 0;
    return mRewardItems[index].getArtifactType();
}
}  // namespace gameAPI
