#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"
#include "gameAPI/logic/Duel/DuelInfo.h"
#include "gameAPI/logic/PlayerLeague/PlayerLeague.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"
#include "gameAPI/logic/unlocks/Unlocks.h"
#include "gameAPI/protocol/ProtocolKinds.h"

#include <cstdint>

namespace game_logic::player_info
{
class PlayerInfo;
}

namespace gameAPI
{
class StarBase;

// One player's record as the server describes it. The star base's own record
// (made with the base) is the only one that changes, and only on the own
// base; the records of visited, attacked and replayed bases are read-only
// copies. A name change is asked of the server and its answer (event 135)
// reaches the scripts as "GUICallbackCenter"."onPlayerNameSetup"(status).
class PlayerInfo : public event::Listener
{
public:
    static constexpr int32_t kMaxNameLength = 63;

    explicit PlayerInfo(StarBase* starBase = nullptr);
    ~PlayerInfo() override;

    // Fills the record from the server's message. A name longer than the
    // record holds is cut with a warning, an empty one takes the localized
    // default. A bad resource entry ends the load with false, keeping what
    // was read so far.
    bool load(const game_logic::player_info::PlayerInfo* info);

    bool isValid() const { return mValid; }
    bool isOwn() const;
    const char* getName() const { return mName.c_str(); }
    int32_t getExp() const { return mExp; }
    int32_t getRank() const { return mRank; }
    int32_t getTrophies() const { return mTrophies; }
    int32_t getCrystals() const { return mCrystals; }
    int32_t getExtraAntimatter() const { return mExtraAntimatter; }
    // A developer's exact amount (developer mode only changes it).
    void setExtraAntimatter(int32_t antimatter) { mExtraAntimatter = antimatter; }
    bool isTutorial() const { return mTutorial; }
    int32_t getCountNameSelected() const { return mCountNameSelected; }
    const char* getDetectedCountryCode() const { return mDetectedCountryCode.c_str(); }
    const char* getSelectedCountryCode() const { return mSelectedCountryCode.c_str(); }
    bool isCorporationJoinCrystalsReceived() const { return mCorporationJoinReceived; }
    int32_t getCorporationJoinCrystals() const { return mCorporationJoinCrystals; }
    uint32_t getAccountCreationTime() const { return mAccountCreationTime; }
    int32_t getForceUnitCounter() const { return mForceUnitCounter; }
    int32_t getEventPoints() const { return mEventPoints; }
    int32_t getRemainingEventPoints() const { return mRemainingEventPoints; }
    Unlocks& getUnlocks() { return mUnlocks; }
    PlayerLeague& getLeague() { return mLeague; }
    const PlayerLeague& getLeague() const { return mLeague; }
    DuelInfo& getDuel() { return mDuel; }
    const DuelInfo& getDuel() const { return mDuel; }
    PlayerRank& getRating() { return mRating; }
    const PlayerRank& getRating() const { return mRating; }
    // The rating's gold nick as the last load brought it.
    bool isGoldNick() const { return mGoldNick; }
    const Unlocks& getUnlocks() const { return mUnlocks; }
    // -1, reported, for a type past the three stored resources.
    int32_t getResource(int32_t resourceType) const;
    int32_t getResourceCapacity(int32_t resourceType) const;

    // Plain stores, for the star base.
    void setCrystals(int32_t crystals) { mCrystals = crystals; }
    void setAntimatter(int32_t antimatter) { mResources[resources::antimatter] = antimatter; }
    void setRank(int32_t rank) { mRank = rank; }
    void setExp(int32_t exp) { mExp = exp; }

    // Two letters exactly, or reported and ignored.
    void setDetectedCountryCode(const char* countryCode);
    void setSelectedCountryCode(const char* countryCode);
    // Stores the code and tells the server ("set_country_code").
    bool selectCountry(const char* countryCode);
    // Asks the server for the name; the answer comes with event 135.
    bool setPlayerName(const char* playerName, bool setToZero);
    // Pays the corporation-join crystals once ("corporation join"), telling
    // the server; 0 when already paid or without a base.
    int32_t receiveCrystalsForCorporationJoin();
    void setForceUnitCounter(int32_t value);
    // The store interface in use for the developer's screens: "Default", or
    // "Yookassa - prod". The text stays valid until the next call.
    static const char* getPurchaseAPIInfo();

    void onEvent(unsigned char id, void* data) override;

private:
    void applyName(const char* name);

    StarBase* mStarBase;
    bool mValid = false;
    SimpleString<64> mName;
    int32_t mExp = 0;
    int32_t mRank = 0;
    int32_t mTrophies = 0;
    int32_t mCrystals = 0;
    int32_t mExtraAntimatter = 0;
    bool mTutorial = false;
    int32_t mCountNameSelected = 0;
    int32_t mResources[resources::numResourceTypes] = {};
    int32_t mCapacities[resources::numResourceTypes] = {};
    SimpleString<4> mDetectedCountryCode;
    SimpleString<4> mSelectedCountryCode;
    bool mCorporationJoinReceived = false;
    int32_t mCorporationJoinCrystals = 0;
    uint32_t mAccountCreationTime = 0;
    int32_t mForceUnitCounter = 0;
    bool mSetToZeroPending = false;
    Unlocks mUnlocks;
    PlayerLeague mLeague;
    DuelInfo mDuel;      // field 27
    PlayerRank mRating;  // field 32; the own record's is published to the chat
    bool mGoldNick = false;
    int32_t mEventPoints = 0;
    int32_t mRemainingEventPoints = 0;
};

// Cuts a name to at most `maxLength` bytes: a longer one keeps its first
// `maxLength` - 3 bytes, never splitting a UTF-8 character, then "...".
// Gives whether it was cut.
bool cutPlayerName(const char* name, size_t maxLength, SimpleString<64>& out);
}  // namespace gameAPI
