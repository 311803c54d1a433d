/*
 * Turns the protocol's reward items into typed goods and gives them to a star base once. The
 * reward's load tries each message on a fresh item and keeps those whose load succeeds; its apply
 * later hands the base to the items in list order and sets the collected flag. Each item keeps its
 * module's serialized description beside the module, so copying an item rebuilds a separate module
 * from those bytes. Counts stay unsigned as sent and are capped to the signed range when they
 * reach the base or a resource entry.
 */
#include "gameAPI/logic/ShopOffers/ShopOfferReward.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/resources/resources.h"

#include "how_offers.pb.h"
#include "rewards.pb.h"

#include <climits>

namespace gameAPI
{
namespace
{
// The star base's counters are signed: a larger count gives the most they hold.
int32_t signedCount(uint32_t count)
{
    // The comparison is made unsigned, so INT32_MAX itself passes. 3000000000 gives 2147483647,
    // where a plain cast would come out negative and take goods away.
    return count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(count);
}
}  // namespace

// The artifact's none value is set here because the header does not include the Artifact class.
ShopOfferRewardItem::ShopOfferRewardItem() : mModule(std::make_unique<Module>()), mArtifactType(Artifact::numTypes) {}

// Until copyFrom runs, the module pointer is null and the artifact type unset, so copyFrom has to
// assign both.
ShopOfferRewardItem::ShopOfferRewardItem(const ShopOfferRewardItem& other)
{
    copyFrom(other);
}

ShopOfferRewardItem& ShopOfferRewardItem::operator=(const ShopOfferRewardItem& other)
{
    // copyFrom replaces the module object, so assigning an item to itself is skipped to keep
    // pointers from getModule() valid.
    if (this != &other)
        copyFrom(other);
    return *this;
}

// Defaulted here, where Module is a complete type: unique_ptr needs that to delete it, and the
// header only declares the class.
ShopOfferRewardItem::~ShopOfferRewardItem() = default;

void ShopOfferRewardItem::copyFrom(const ShopOfferRewardItem& other)
{
    mType = other.mType;
    mCount = other.mCount;
    mModuleMessage = other.mModuleMessage;
    // A module cannot be copied; a reward module holds only its description.
    mModule = std::make_unique<Module>();
    if (other.mType == tModule)
    {
        // Parsing is partial to match load(), which serializes partially: a description lacking
        // required fields still survives the round trip.
        game_logic::modules::ModuleReward description;
        if (description.ParsePartialFromString(mModuleMessage))
            mModule->loadReward(&description);
    }
    mResource = other.mResource;
    mItemType = other.mItemType;
    mRandomItemType = other.mRandomItemType;
    mArtifactType = other.mArtifactType;
}

// Wire 2 gives 1, itFreeTraining. Wire 3 gives 2, which is numItemTypes, and is reported once.
// Zero and negatives are first replaced by numItemTypes, so they fail the range check too and are
// reported twice.
int32_t ShopOfferRewardItem::itemTypeFromProto(int32_t protoItemType)
{
    ZYR_CHECK_TEXT(protoItemType > 0, "(int)protoIT > 0");
    const int32_t type = protoItemType > 0 ? protoItemType - 1 : int32_t(numItemTypes);
    return ZYR_CHECK_TEXT(type < numItemTypes, "rit < ItemType::numItemTypes") ? type : int32_t(numItemTypes);
}

// Same scheme as itemTypeFromProto: wire 25 gives 24, the last set, while 26 gives 25, the none
// value, with a report.
int32_t ShopOfferRewardItem::randomItemTypeFromProto(int32_t protoRandomItemType)
{
    ZYR_CHECK_TEXT(protoRandomItemType > 0, "(int)protoRIT > 0");
    const int32_t type = protoRandomItemType > 0 ? protoRandomItemType - 1 : int32_t(numRandomItemTypes);
    return ZYR_CHECK_TEXT(type < numRandomItemTypes, "rit < RandomItemType::numRandomItemTypes")
               ? type
               : int32_t(numRandomItemTypes);
}

// The type is set before the details are checked, so a false result can leave the item partly
// filled; the caller must drop it.
bool ShopOfferRewardItem::load(const game_logic::rewards::RewardItem& message)
{
    namespace kinds = game_logic::reward_item_types;
    mCount = message.count();
    switch (message.item_type())
    {
    case kinds::ANTIMATTER:
        mType = tAntimatter;
        return true;
    case kinds::CRYSTALS:
        mType = tCrystals;
        return true;
    case kinds::TITAN:
        mType = tTitan;
        return true;
    case kinds::ENERGY:
        mType = tEnergy;
        return true;
    case kinds::MODULE:
        mType = tModule;
        if (!mModule->loadReward(&message.module()))
            return false;
        // Kept only after the module accepted the description; copyFrom needs these bytes.
        mModuleMessage = message.module().SerializePartialAsString();
        if (mCount == 0)
            mCount = 1;
        return true;
    case kinds::ARTIFACT:
        mType = tArtifact;
        mArtifactType = Artifact::typeFromProto(int32_t(message.artifact_type()));
        if (mCount == 0)
            mCount = 1;
        return true;
    case kinds::RESOURCE_WITHOUT_STORAGE:
    {
        mType = tResourceWS;
        // An unset enum field reads as a default value, so its presence is tested before the value
        // is used.
        if (!message.has_resources_without_storage_type())
            return false;
        const int32_t type = ResourceWS::fromProto(int32_t(message.resources_without_storage_type()));
        if (type == ResourceWS::numResourceWSTypes)
            return false;
        mResource = {ResourceWS::ResourceType(type), signedCount(mCount)};
        return true;
    }
    case kinds::ITEM_SAFE:
        mType = tItemSet;
        mItemType = itemTypeFromProto(int32_t(message.item_safe_reward().safe_type()));
        // An item set's count comes from its nested message and replaces the outer one read above.
        mCount = message.item_safe_reward().count();
        return true;
    case kinds::RANDOM_ITEM_SAFE:
        mType = tRandomItemSet;
        mRandomItemType = randomItemTypeFromProto(int32_t(message.random_item_safe_type()));
        return true;
    default:
        return false;
    }
}

void ShopOfferRewardItem::apply(StarBase& starBase) const
{
    const int32_t count = signedCount(mCount);
    switch (mType)
    {
    case tAntimatter:
        starBase.addResource(resources::antimatter, count, false);
        break;
    case tTitan:
        starBase.addResource(resources::titan, count, false);
        break;
    case tEnergy:
        starBase.addResource(resources::energy, count, false);
        break;
    case tCrystals:
        starBase.addCrystals(count, "shop offer");
        break;
    case tResourceWS:
        starBase.addResourceWS(mResource.type, mResource.mCount);
        break;
    case tModule:
        // The server has put the module in the inventory: fetch it, unless a fetch runs.
        if (!starBase.getInventory().hasRequestPending())
            starBase.getInventory().requestCurrentModules();
        break;
    case tItemSet:
        // Free trainings add to the current counter: 7 with a count of 3 becomes 10. The none item
        // type matches neither branch and gives nothing.
        if (mItemType == itFreeTraining)
            starBase.getPlayerInfo().setForceUnitCounter(starBase.getPlayerInfo().getForceUnitCounter() + count);
        else if (mItemType == itRedCrystals)
            starBase.getCorporationInfo().addCorporationCrystals(count);
        break;
    case tArtifact:
        starBase.getArtifacts().addArtifactParts(mArtifactType, count);
        break;
    default:
        // A random set is drawn by the server and comes with the next profile.
        break;
    }
}

bool ShopOfferReward::load(const game_logic::how_offers::OfferReward& message)
{
    mItems.clear();
    for (const game_logic::rewards::RewardItem& itemMessage : message.items())
    {
        // A new item for each message, so nothing from a failed load leaks into the next one.
        ShopOfferRewardItem item;
        if (item.load(itemMessage))
            mItems.push_back(item);
    }
    return !mItems.empty();
}

void ShopOfferReward::setSingleItem(const ShopOfferRewardItem& item)
{
    mItems.assign(1, item);
}

// The collected flags take no part: items appended to a collected reward are not given by apply().
void ShopOfferReward::addReward(const ShopOfferReward& other)
{
    // Copied first: `other` may be this reward.
    const std::vector<ShopOfferRewardItem> items = other.mItems;
    mItems.insert(mItems.end(), items.begin(), items.end());
}

const ShopOfferRewardItem* ShopOfferReward::getItem(uint32_t index) const
{
    // The pointer returned below leads into the vector and holds only until the list changes.
    if (!ZYR_CHECK_TEXT(index < getItemsCount(), "index < getItemsCount()"))
        return nullptr;
    return &mItems[index];
}

// The flag belongs to this object. A copy made before the call still has it clear and would give
// the goods again.
void ShopOfferReward::apply(StarBase& starBase)
{
    if (!ZYR_CHECK_TEXT(!mCollected, "!mCollected"))
        return;
    for (const ShopOfferRewardItem& item : mItems)
        item.apply(starBase);
    mCollected = true;
}
}  // namespace gameAPI
