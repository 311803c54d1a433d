#pragma once

#include "gameAPI/logic/resources/ResourceWS.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game_logic::rewards
{
class RewardItem;
}
namespace game_logic::how_offers
{
class OfferReward;
}

namespace gameAPI
{
class Module;
class StarBase;

// The kinds of the goods a shop offer gives. They are reward kinds of their
// own, not resource types, and are numbered apart from player rewards.
struct ShopOfferRewardTypes
{
    enum Type : int32_t
    {
        tAntimatter,
        tCrystals,
        tTitan,
        tEnergy,
        tResourceWS,
        tModule,
        tItemSet,
        tRandomItemSet,
        tArtifact,
        numShopOfferRewardItemTypes,  // the empty item
    };

    // The protocol's item type is the type + 1.
    enum ItemType : int32_t
    {
        itRedCrystals,  // corporation crystals
        itFreeTraining,
        numItemTypes,
    };

    // The protocol's random item type is the type + 1. The hero module sets
    // go tank, healer, killer.
    enum RandomItemType : int32_t
    {
        ritRandomHeroArtifactSet,
        ritRandomUnitArtifactSet,
        ritRandomTowerAritifactSet,
        ritLegendaryRandomTankModuleSet,
        ritLegendaryRandomHealerModuleSet,
        ritLegendaryRandomKillerModuleSet,
        ritRareRandomTankModuleSet,
        ritRareRandomHealerModuleSet,
        ritRareRandomKillerModuleSet,
        ritCommonRandomTankModuleSet,
        ritCommonRandomHealerModuleSet,
        ritCommonRandomKillerModuleSet,
        ritLegendaryRandomUnitModuleSet,
        ritRareRandomUnitModuleSet,
        ritCommonRandomUnitModuleSet,
        ritLegendaryRandomTowerModuleSet,
        ritRareRandomTowerModuleSet,
        ritCommonRandomTowerModuleSet,
        ritLegendaryRandomTechModuleSet,
        ritRareRandomTechModuleSet,
        ritCommonRandomTechModuleSet,
        ritCommonRandomModuleSet,
        ritRareRandomModuleSet,
        ritLegendaryRandomModuleSet,
        ritRandomArtifactSet,
        numRandomItemTypes,
    };
};

// One line of a shop offer's goods: 500 crystals, a module, three free
// trainings. Items are plain values; a copy has a module of its own, made
// again from the same description. A move keeps the module where it is, so
// a reward's list that grows leaves its items' modules in place.
class ShopOfferRewardItem : public ShopOfferRewardTypes
{
public:
    ShopOfferRewardItem();
    ShopOfferRewardItem(const ShopOfferRewardItem& other);
    ShopOfferRewardItem& operator=(const ShopOfferRewardItem& other);
    ShopOfferRewardItem(ShopOfferRewardItem&& other) noexcept = default;
    ShopOfferRewardItem& operator=(ShopOfferRewardItem&& other) noexcept = default;
    ~ShopOfferRewardItem();

    // Fills a default item from the message; false for a kind that offer
    // rewards do not carry, a module that does not load or a resource
    // without storage of an unreadable type.
    bool load(const game_logic::rewards::RewardItem& message);
    void apply(StarBase& starBase) const;

    int32_t getType() const { return mType; }
    uint32_t getCount() const { return mCount; }
    // Never null: an item without a module holds an empty one.
    Module* getModule() const { return mModule.get(); }
    const ResourceWSList::Entry& getResource() const { return mResource; }
    int32_t getItemType() const { return mItemType; }
    int32_t getRandomItemType() const { return mRandomItemType; }
    int32_t getArtifactType() const { return mArtifactType; }

    // Wire values 1..2 and 1..25; anything else is reported and answers the
    // none value (numItemTypes, numRandomItemTypes).
    static int32_t itemTypeFromProto(int32_t protoItemType);
    static int32_t randomItemTypeFromProto(int32_t protoRandomItemType);

private:
    void copyFrom(const ShopOfferRewardItem& other);

    int32_t mType = numShopOfferRewardItemTypes;
    uint32_t mCount = 0;
    std::unique_ptr<Module> mModule;  // never null
    std::string mModuleMessage;       // the module's description, to give copies their own
    ResourceWSList::Entry mResource{ResourceWS::numResourceWSTypes, 0};
    int32_t mItemType = numItemTypes;
    int32_t mRandomItemType = numRandomItemTypes;
    int32_t mArtifactType;  // none (22) by default
};

// The goods of a shop offer, applied once when the purchase is confirmed.
// Scripts hold copies of rewards; copying copies the items and the flag.
class ShopOfferReward : public ShopOfferRewardTypes
{
public:
    // Replaces the items with the message's that offer rewards carry; true
    // when any was kept. The collected flag stays.
    bool load(const game_logic::how_offers::OfferReward& message);
    void setSingleItem(const ShopOfferRewardItem& item);
    // Appends copies of the other's items, in order.
    void addReward(const ShopOfferReward& other);
    uint32_t getItemsCount() const { return uint32_t(mItems.size()); }
    // Null, reported, past the end.
    const ShopOfferRewardItem* getItem(uint32_t index) const;
    // Gives every item to the base once; a later call is reported and gives nothing.
    void apply(StarBase& starBase);
    bool isCollected() const { return mCollected; }

private:
    std::vector<ShopOfferRewardItem> mItems;
    bool mCollected = false;
};
}  // namespace gameAPI
