/*
 * Turns one reward message into plain values and later hands those values to a star base. Loading
 * does the conversions: wire types become game types, large counts are cut to 32 bits, and the VIP
 * bonus is worked into the count. Applying therefore uses the stored count as it is, except for a
 * titan or energy percentage, which is resolved against the storage capacity at that moment. The
 * serialized module description is kept beside the module because copies are rebuilt from it.
 */
#include "gameAPI/logic/resources/PlayerRewardItem.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/resources/resources.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/game_tools/GameTools.h"

#include "rewards.pb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gameAPI
{
namespace
{
// A product computed in double precision, truncated and kept within the
// 32-bit range: a server count can be as large as 2^32 - 1.
int32_t truncateToInt32(double value)
{
    // NaN passes through a clamp unchanged, and converting it to an integer is undefined, so it is
    // caught first.
    if (std::isnan(value))
        return 0;
    // The clamp must come before the cast, since converting an out-of-range double is undefined.
    // Both limits are exact in a double, so 4294967295 becomes exactly 2147483647.
    const double clamped =
        std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(clamped);
}
}  // namespace

PlayerRewardItem::PlayerRewardItem()
    : mArtifactType(Artifact::numTypes), mHeroCardType(Hero::numTypes), mHeroCloneType(Hero::numTypes),
      mResourceType(ResourceWS::numResourceWSTypes)
{
}

// The kind fields without default initializers stay unset until copyFrom assigns them, so a new
// field has to be added there too.
PlayerRewardItem::PlayerRewardItem(const PlayerRewardItem& other)
{
    copyFrom(other);
}

PlayerRewardItem& PlayerRewardItem::operator=(const PlayerRewardItem& other)
{
    // Without this test a self-assignment would lose its module: copyFrom resets mModule before it
    // looks at the other item's.
    if (this != &other)
        copyFrom(other);
    return *this;
}

PlayerRewardItem::~PlayerRewardItem() = default;

void PlayerRewardItem::copyFrom(const PlayerRewardItem& other)
{
    mVisualization = other.mVisualization;
    mType = other.mType;
    mCount = other.mCount;
    mPercent = other.mPercent;
    mModuleMessage = other.mModuleMessage;
    // The target may hold a module from earlier; it has to go even when the source has none.
    mModule.reset();
    if (other.mModule)
    {
        // A module cannot be copied; the copy is made again from the same
        // description, as a reward module holds nothing else.
        game_logic::modules::ModuleReward description;
        if (description.ParseFromString(mModuleMessage))
        {
            mModule = std::make_unique<Module>();
            mModule->loadReward(&description);
        }
    }
    mArtifactType = other.mArtifactType;
    mDronesDuration = other.mDronesDuration;
    mModuleRandom = other.mModuleRandom;
    mMiniBoost = other.mMiniBoost;
    mHeroCardType = other.mHeroCardType;
    mRandomHeroCard = other.mRandomHeroCard;
    mHeroCloneType = other.mHeroCloneType;
    mArtifactLevel = other.mArtifactLevel;
    mResourceType = other.mResourceType;
}

int32_t PlayerRewardItem::capacityShare(int32_t percent, int32_t capacity)
{
    // The product stays in double up to the final cut: 25 percent of 110 is 27.5 and gives 27.
    return truncateToInt32(double(percent) * 0.01 * double(capacity));
}

void PlayerRewardItem::load(const game_logic::rewards::RewardItem& message, const StarBase* starBase)
{
    mVisualization = int32_t(message.visualization_type());
    mType = int32_t(message.item_type());
    mCount = truncateToInt32(double(message.count()));
    // The server marks absolute counts; an unmarked titan or energy count is a percentage.
    mPercent = !message.absolute_count();
    // A module already held is kept, along with its description and random flag, when the item is
    // loaded again.
    if (!mModule && message.has_module())
    {
        mModule = std::make_unique<Module>();
        mModule->loadReward(&message.module());
        mModuleMessage = message.module().SerializeAsString();
        mModuleRandom = message.module().is_random();
    }
    if (message.has_artifact_type())
        mArtifactType = Artifact::typeFromProto(int32_t(message.artifact_type()));
    if (message.has_mini_boost())
        MiniBoost::fromProtoType(int32_t(message.mini_boost()), mMiniBoost);
    if (message.has_drones_duration())
        mDronesDuration = int32_t(game_tools::parseConfigTimeStr(message.drones_duration().c_str()));
    if (message.has_hero_card())
    {
        if (message.hero_card().has_hero_cards_type())
            mHeroCardType = Hero::typeFromProto(int32_t(message.hero_card().hero_cards_type()));
        if (message.hero_card().has_is_random() && message.hero_card().is_random())
            mRandomHeroCard = true;
    }
    if (message.has_hero_clone())
        mHeroCloneType = Hero::typeFromProto(int32_t(message.hero_clone()));
    // The stored level is one above the one in the message, so 2 becomes 3. Adding in double keeps
    // the largest unsigned level from wrapping to 0.
    if (message.has_artifact_level())
        mArtifactLevel = truncateToInt32(double(message.artifact_level()) + 1.0);
    if (mType == RESOURCE_WITHOUT_STORAGE && message.has_resources_without_storage_type())
    {
        mResourceType = ResourceWS::fromProto(int32_t(message.resources_without_storage_type()));
        // getAbilityBonus changes mCount in place, so the bonus is part of the count from here on
        // and must not be added again on applying.
        if (starBase && mResourceType == ResourceWS::RED_CREDITS)
            starBase->getVip().getAbilityBonus(mCount, Vip::atRedCreditsBonus);
        else if (starBase && mResourceType == ResourceWS::BLUE_CREDITS)
            starBase->getVip().getAbilityBonus(mCount, Vip::atBlueCreditsBonus);
    }
}

void PlayerRewardItem::apply(StarBase& starBase) const
{
    // The event base keeps only the crystals of a reward.
    if (starBase.isEventBase() && mType != CRYSTALS)
        return;
    switch (mType)
    {
    case ANTIMATTER:
        starBase.addResource(resources::antimatter, mCount, false);
        break;
    case CRYSTALS:
        starBase.addCrystals(mCount, "compensation");
        break;
    case TITAN:
    case ENERGY:
    {
        const int32_t resource = mType == TITAN ? resources::titan : resources::energy;
        // The capacity is read now and not at loading, so a base whose storages have grown since
        // gets a larger share.
        const int32_t amount = mPercent ? capacityShare(mCount, starBase.getResourceCapacity(resource)) : mCount;
        starBase.addResource(resource, amount, false);
        break;
    }
    case MODULE:
        // The server has put the module in the inventory: fetch it.
        if (!starBase.getInventory().hasRequestPending())
            starBase.getInventory().requestCurrentModules();
        break;
    case REINFORCEMENT:
        starBase.getPlayerInfo().setForceUnitCounter(starBase.getPlayerInfo().getForceUnitCounter() + mCount);
        break;
    case MINI_BOOST:
        // One boost is bought whatever the count says; the hero clone below ignores the count in
        // the same way.
        starBase.buyMiniBoost(mMiniBoost);
        break;
    case DRONES:
    {
        // The end time is taken once, so the drones of one item expire together. It is held in 64
        // bits and cut to INT32_MAX when it is passed on.
        const int64_t end = GSProtocol::getServerTimeCurrent() + mDronesDuration;
        // A count of zero or less adds no drone.
        for (int32_t i = 0; i < mCount; ++i)
            starBase.getDrones().addAdditionalDrone(int32_t(std::min<int64_t>(end, INT32_MAX)));
        break;
    }
    case HERO_CARDS:
        starBase.getHeroesInventory().addHeroCards(mHeroCardType, mCount);
        break;
    case HERO_CLONE:
        starBase.getHeroesInventory().addHero(mHeroCloneType);
        break;
    case RESOURCE_WITHOUT_STORAGE:
        starBase.addResourceWS(mResourceType, mCount);
        break;
    case GOLD_NICK_NAME:
        starBase.getPlayerInfo().getRating().setGoldNick(true);
        break;
    default:
        // Medals and artifacts come with the next profile.
        break;
    }
}
}  // namespace gameAPI
