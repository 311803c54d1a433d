#pragma once

#include "common/SimpleArray.h"
#include "core/Event.h"
#include "network/GSProtocol/GSProtocol.h"
#include "common/SimpleString.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/PlayerInfo/PlayerInfo.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::pvp_match
{
class PVPMatch;
}

namespace gameAPI
{
// The client's copy of one finished battle between two players, as the
// server reports it: who fought, the result, what was spent, saved and
// taken, the recreation prices and the rewards. Loaded once, right after
// construction. The log of the attack just fought also offers to recreate
// the units it lost: for resources, crystals or the corporation's crystals;
// the answers to the crystal forms are awaited and reach the scripts as
// "onUnitsRecreationFinish". Main thread only.
class MatchLog : public event::Listener
{
public:
    static constexpr uint32_t kMaxGroups = 32;
    static constexpr uint32_t kMaxTextLength = 63;
    static constexpr uint32_t kMaxRewardModules = 16;

    // A group of units or technologies of one type and level.
    struct Group
    {
        int32_t type;
        int32_t count;
        int32_t level;
    };
    struct UsedHero
    {
        int32_t type;
        int32_t level;
        uint32_t timestamp;
    };

    MatchLog() = default;
    MatchLog(const MatchLog&) = delete;
    MatchLog& operator=(const MatchLog&) = delete;
    ~MatchLog() override;

    // Reads the match in a fixed order; a bad unit, technology, hero or
    // resource entry (outside data, warned about with the match id) ends the
    // load with false, keeping what was read before and leaving the log
    // invalid.
    bool load(const game_logic::pvp_match::PVPMatch& match);

    bool isValid() const { return mValid; }
    bool isDeleted() const { return mDeleted; }
    uint32_t sharingCountdown() const { return mSharingCountdown; }
    // Always answers 0.
    int32_t setSharingCountdown(uint32_t value);
    const char* getMatchId() const { return mMatchId.c_str(); }
    uint32_t getTime() const { return mTime; }
    uint32_t getStartTime() const { return mStartTime; }
    PlayerInfo& getAttackerInfo() { return mAttacker; }
    const PlayerInfo& getAttackerInfo() const { return mAttacker; }
    const PlayerInfo& getDefenserInfo() const { return mDefender; }
    int32_t getNumStars() const { return mStars; }
    int32_t getNumTrophies() const { return mTrophies; }
    int32_t getDestroyedPersent() const { return mDestroyedPercent; }
    bool isAttackerWin() const { return mAttackerWin; }
    bool isNew() const { return mNew; }
    void resetIsNew() { mNew = false; }

    int32_t getNumSpawnedUnitGroups() const { return int32_t(mSpawnedUnits.size()); }
    // Out of range: reported, 10 for the type and 0 otherwise.
    int32_t getSpawnedUnitType(int32_t group) const;
    int32_t getSpawnedUnitCount(int32_t group) const;
    int32_t getSpawnedUnitLevel(int32_t group) const;
    int32_t getNumSavedUnitGroups() const { return int32_t(mSavedUnits.size()); }
    int32_t getSavedUnitType(int32_t group) const;
    int32_t getSavedUnitCount(int32_t group) const;
    int32_t getSavedUnitLevel(int32_t group) const;
    int32_t getNumUsedTechGroups() const { return int32_t(mUsedTechs.size()); }
    int32_t getUsedTechType(int32_t group) const;
    int32_t getUsedTechCount(int32_t group) const;
    int32_t getUsedTechLevel(int32_t group) const;
    int32_t getNumUsedHeroes() const { return int32_t(mUsedHeroes.size()); }
    // Out of range: reported, 3 for the type and 0 otherwise.
    int32_t getUsedHeroType(int32_t index) const;
    int32_t getUsedHeroLevel(int32_t index) const;
    uint32_t getUsedHeroTimestamp(int32_t index) const;
    // By resource type 0..2; 0, reported, for another type.
    int32_t getGrabResources(int32_t resourceType) const;
    int32_t getTechsRecreationCostByResource(int32_t resourceType) const;

    const char* getAttackerPlayerID() const { return mAttackerId.c_str(); }
    const char* getDefenserPlayerID() const { return mDefenderId.c_str(); }
    const char* getAttackerPlayerName() const { return mAttacker.getName(); }
    const char* getDefenserPlayerName() const { return mDefender.getName(); }
    bool getAttackerPlayerGoldNick() const { return mAttacker.isGoldNick(); }
    bool getDefenserPlayerGoldNick() const { return mDefender.isGoldNick(); }
    int32_t getAttackerPlayerRank() const { return mAttacker.getRank(); }
    int32_t getDefenserPlayerRank() const { return mDefender.getRank(); }
    int32_t getAttackerPlayerTrophies() const { return mAttacker.getTrophies(); }
    int32_t getDefenserPlayerTrophies() const { return mDefender.getTrophies(); }
    PlayerRank& getAttackerPlayerRating() { return mAttacker.getRating(); }
    PlayerRank& getDefenserPlayerRating() { return mDefender.getRating(); }
    bool isRevenge() const { return mRevenge; }
    const char* getAttackerCorpID() const { return mAttackerCorpId.c_str(); }
    const char* getAttackerCorpName() const { return mAttackerCorpName.c_str(); }
    // -1 when the match carries none.
    int32_t getAttackerCorpCrystals() const { return mAttackerCorpCrystals; }
    const char* getDefenserCorpID() const { return mDefenderCorpId.c_str(); }
    const char* getDefenserCorpName() const { return mDefenderCorpName.c_str(); }
    // The modules the match gave, in the answer's order; null, reported, out of range.
    int32_t getNumRewardModules() const { return int32_t(mRewardModules.size()); }
    Module* getRewardModule(int32_t index) const;

    // Resource type 3 when the match names no recreation price.
    int32_t getUnitsRecreationCostResourceType() const { return mRecreationResourceType; }
    int32_t getUnitsRecreationCostResourceCount() const { return mRecreationResourceCount; }
    int32_t getUnitsRecreationCostCrystals() const { return mRecreationCrystals; }
    int32_t getUnitsRecreationCostCrystalsWithoutDiscount() const { return mRecreationCrystalsWithoutDiscount; }
    int32_t getUnitsRecreationTime() const { return mRecreationTime; }
    bool getNeedShowAds() const { return mShowAds; }
    bool isBuyer() const { return mBuyer; }
    bool isCanRecreateUnits() const { return mCanRecreateUnits; }
    bool isSpaceBaseDetected() const { return mSpaceBaseDetected; }
    bool isSpaceAttack() const { return mSpaceAttack; }
    uint64_t getStarBasePower() const { return mStarBasePower; }
    uint32_t getCorpMassacreCredits() const { return mCorpMassacreCredits; }
    uint32_t getPlayerMassacreCredits() const { return mPlayerMassacreCredits; }
    const char* getForceVideoId() const { return mForceVideoId.c_str(); }
    uint32_t getForceVideoCrystals() const { return mForceVideoCrystals; }
    // The "attack" config's "after_pvp_units_cost_discount": 0 when absent or negative.
    static int32_t getInfo_unitsRecreationCrystalsDiscountPercent();

    // ---- Recreating the lost units: only on an attack base whose battle
    // is finished. Each request posts "match_id" under the base's path. ----
    // The attacker's resources and the loot cover the technologies' price
    // and the units' price in its resource type.
    bool canRecreateUnitsForResource() const;
    // "recreate_spawn_units"; its answer is not awaited.
    bool recreateUnitsForResource();
    // No answer awaited and a crystal price of 0 or more.
    bool canRecreateUnits() const;
    // The attacker may force units, or holds the crystal price.
    bool canRecreateUnitsForCrystals() const;
    // "recreate_spawn_units_instantly", awaited.
    bool recreateUnitsForCrystals();
    bool canRecreateUnitsForCorporationCrystals() const;
    // "recreate_units_for_corp_crystals", awaited.
    bool recreateUnitsForCorporationCrystals();
    bool isRecreationAwaited() const { return mRecreationUnitsRequest != GSProtocol::GS_HANDLE_INVALID; }
    // Event 80: the awaited answer tells the base's scripts whether it succeeded.
    void onEvent(unsigned char id, void* data) override;

private:
    bool sendRecreationRequest(const char* action, bool await);
    // An attack base whose battle is finished, with no answer awaited when asked.
    static bool recreationBaseReady();

    bool mValid = false;
    bool mDeleted = false;
    uint32_t mSharingCountdown = 0;
    SimpleString<64> mMatchId;
    uint32_t mTime = 0;
    uint32_t mStartTime = 0;
    PlayerInfo mAttacker;  // made without a star base: read-only copies
    PlayerInfo mDefender;
    int32_t mStars = 0;
    int32_t mTrophies = 0;
    int32_t mDestroyedPercent = 0;
    bool mAttackerWin = false;
    bool mNew = false;
    SimpleArray<Group, kMaxGroups> mSpawnedUnits;
    SimpleArray<Group, kMaxGroups> mSavedUnits;
    SimpleArray<Group, kMaxGroups> mUsedTechs;
    std::vector<UsedHero> mUsedHeroes;
    int32_t mGrabResources[resources::numResourceTypes] = {};
    uint32_t mValue12 = 0;  // carried, never read
    SimpleString<64> mAttackerId;
    SimpleString<64> mDefenderId;
    bool mRevenge = false;
    SimpleString<64> mAttackerCorpId;
    SimpleString<64> mAttackerCorpName;
    int32_t mAttackerCorpCrystals = -1;
    SimpleString<64> mDefenderCorpId;
    SimpleString<64> mDefenderCorpName;
    std::vector<std::unique_ptr<Module>> mRewardModules;  // at most kMaxRewardModules
    int32_t mRecreationResourceType = resources::numResourceTypes;
    int32_t mRecreationResourceCount = 0;
    int32_t mRecreationCrystals = 0;
    int32_t mRecreationCrystalsWithoutDiscount = 0;
    int32_t mRecreationTime = 0;
    int32_t mTechsRecreationCost[resources::numResourceTypes] = {};
    bool mShowAds = false;
    bool mBuyer = false;
    bool mCanRecreateUnits = false;
    bool mSpaceBaseDetected = false;
    bool mSpaceAttack = false;
    uint64_t mStarBasePower = 0;
    uint32_t mCorpMassacreCredits = 0;
    uint32_t mPlayerMassacreCredits = 0;
    GSProtocol::Handle mRecreationUnitsRequest = GSProtocol::GS_HANDLE_INVALID;  // the awaited answer
    SimpleString<256> mForceVideoId;
    uint32_t mForceVideoCrystals = 0;
};
}  // namespace gameAPI
