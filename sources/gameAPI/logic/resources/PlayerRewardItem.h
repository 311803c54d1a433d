#pragma once

#include "gameAPI/logic/boosts/MiniBoost.h"

#include <cstdint>
#include <memory>
#include <string>

namespace game_logic::rewards
{
class RewardItem;
}

namespace gameAPI
{
class Module;
class StarBase;

// One line of a reward as the server sends it: 300 crystals, two hero cards,
// a drone for a day. Player rewards, VIP level rewards and the event rewards
// load their items through it; claiming gives it to the star base. A copy
// owns a module of its own.
class PlayerRewardItem
{
public:
    // The item kinds, as the protocol numbers them.
    enum RewardItemType : int32_t
    {
        ANTIMATTER,
        CRYSTALS,
        TITAN,
        ENERGY,
        MEDALS,
        GOLD_NICK_NAME,
        MODULE,
        REINFORCEMENT,
        MINI_BOOST,
        DRONES,
        ARTIFACT,
        HERO_CARDS,
        HERO_CLONE,
        RESOURCE_WITHOUT_STORAGE,
        RewardItemType_END,  // the empty item
        REWARD_FOR_CHOOSE_OFFER,
    };
    // How the item is drawn.
    enum RewardVisualizationType : int32_t
    {
        NO_CHEST,
        GOLD_CHEST,
        SILVER_CHEST,
        BRONZE_CHEST,
        RewardVisualizationType_END,
    };

    PlayerRewardItem();
    PlayerRewardItem(const PlayerRewardItem& other);
    PlayerRewardItem& operator=(const PlayerRewardItem& other);
    ~PlayerRewardItem();

    // Fills the item from the message; absent fields keep their defaults.
    // With a star base, red and blue credits take its VIP bonus.
    void load(const game_logic::rewards::RewardItem& message, const StarBase* starBase);
    // Gives the item to the base; an event base takes crystals only.
    void apply(StarBase& starBase) const;

    int32_t getVisualization() const { return mVisualization; }
    int32_t getType() const { return mType; }
    int32_t getCount() const { return mCount; }
    bool isPercent() const { return mPercent; }
    Module* getModule() const { return mModule.get(); }
    int32_t getArtifactType() const { return mArtifactType; }
    int32_t getDronesDuration() const { return mDronesDuration; }
    bool isModuleRandom() const { return mModuleRandom; }
    const MiniBoost::Key& getMiniBoost() const { return mMiniBoost; }
    int32_t getHeroCardType() const { return mHeroCardType; }
    bool isRandomHeroCard() const { return mRandomHeroCard; }
    int32_t getHeroCloneType() const { return mHeroCloneType; }
    int32_t getArtifactLevel() const { return mArtifactLevel; }
    int32_t getResourceType() const { return mResourceType; }

    // `percent` percent of `capacity`, truncated toward zero and kept
    // within the 32-bit range.
    static int32_t capacityShare(int32_t percent, int32_t capacity);

private:
    void copyFrom(const PlayerRewardItem& other);

    int32_t mVisualization = NO_CHEST;
    int32_t mType = RewardItemType_END;
    int32_t mCount = 0;  // for titan and energy a percentage of the capacity when mPercent
    bool mPercent = false;
    std::unique_ptr<Module> mModule;  // null when the item carries none
    std::string mModuleMessage;       // the module's description, to give copies their own
    int32_t mArtifactType;            // none (22) by default
    int32_t mDronesDuration = 0;      // seconds each rewarded drone lives
    bool mModuleRandom = false;
    MiniBoost::Key mMiniBoost;  // type 7, target -1 by default
    int32_t mHeroCardType;      // none (3) by default
    bool mRandomHeroCard = false;
    int32_t mHeroCloneType;
    int32_t mArtifactLevel = 0;
    int32_t mResourceType;  // none (53) by default; kind 13 only
};
}  // namespace gameAPI
