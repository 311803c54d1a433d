#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Event.h"
#include "gameAPI/logic/Massacre/CorporationEntry.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}
namespace plist
{
struct Elem;
}

namespace gameAPI
{
class StarBase;

// The corporation war (its second version): up to four corporations attack
// each other's ten war bases through the phases its status names. The
// client's copy of the war for the current star base, with its three
// requests (start, state, a corporation's rating), one in flight per kind,
// and the base the player picked. Main thread only.
class CorporateWars : public event::Listener
{
public:
    // The protocol's war state (0 to 4) unchanged; STATUS_NUM until the
    // first state arrives. Nothing in the game sets FAIL_RESULTS.
    enum Status : int32_t
    {
        FAIL_RESULTS = -1,
        NO_ACTIVE,
        QUALIFICATION,
        WAITING,
        WAR,
        WAITING_RESULTS,
        STATUS_NUM,
    };

    static constexpr int32_t BASE_COUNT = 10;
    static constexpr uint32_t kMaxCorporations = 4;
    static constexpr uint32_t kMaxLastResults = 3;
    static constexpr uint32_t kMaxChests = 10;

    // The script class's own logo type.
    struct LogoInfo : CorporationLogoInfo
    {
    };
    using Corporation = CorporationEntry<LogoInfo>;

    struct Chest
    {
        int32_t chestType = 0;
        int32_t chestCount = 0;
    };

    // Registers for event 80.
    explicit CorporateWars(StarBase* starBase);
    // Unregisters and cancels what is still in flight.
    ~CorporateWars() override;

    // The attack profile's war bases, the corporation id and position, and
    // whether the feature and its tutorial are open ("war_version" 2 and unlock 12).
    void load(const game_logic::profile_data::ProfileData& profile);

    int32_t getStatus() const { return mStatus; }
    int32_t getLastWarResultsCount() const { return int32_t(mLastWarResults.size()); }
    int32_t getLastWarResult(int32_t index) const;  // 0 outside the list
    int32_t corporationsCount() const { return int32_t(mCorporations.size()); }
    int32_t selectedBase() const { return mSelectedBase; }
    uint32_t getFinishTime() const { return mFinishTime; }
    uint32_t getWaitingTime() const { return mWaitingTime; }
    int32_t rewardsCount() const { return int32_t(mChests.size()); }
    bool canJoinWar() const { return mCanJoin; }
    bool isWar_2_Disabled() const { return mWar2Disabled; }
    const char* playerCorporationId() const { return mPlayerCorporationId.c_str(); }
    // 0 while joining is allowed, else the server seconds left (negative once passed).
    int32_t getCantJoinTimer() const;
    // 0..9 only; other values change nothing.
    void selectBaseForAttack(int32_t index);
    // Per base 0..9; another index is reported and answers 0.
    uint32_t getDestroyPercent(int32_t index) const;
    // Per chest; 0 outside the chests.
    int32_t chestType(int32_t index) const;
    int32_t chestCount(int32_t index) const;
    // -1 is the qualification-fail record (its id always empty); past the
    // list 0 or none.
    uint32_t totalDamage(int32_t index) const;
    const char* getCorporationName(int32_t index) const;
    const char* getCorporationId(int32_t index) const;
    const LogoInfo* getLogo(int32_t index) const;
    // The member count of the player's corporation among the entries; 0 without.
    uint32_t getMembersCount() const;
    // The position given by the corporation record, else the record's own.
    const char* getPlayerRole() const;
    // From the corporation record when the player's corporation changes.
    void setPlayerCorporationId(const char* id);
    void setPlayerRole(const char* role);

    // Each unless its kind is in flight; a post that fails is reported and
    // leaves the kind free. The state is asked only with a corporation.
    void requestStartWar();
    void requestWarStatus();
    void requestWarRating(const char* corporationId);
    bool isStartRequesting() const { return mStartWarHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isStatusRequesting() const { return mStatusHandle != GSProtocol::GS_HANDLE_INVALID; }
    bool isRatingRequesting() const { return mRatingHandle != GSProtocol::GS_HANDLE_INVALID; }

    // ---- Process-wide, outliving star bases ----
    // The qualification fail from the scripts' dictionary ("corp_name",
    // "result", "bg", "fg", "shape", "bg_color", "fg_color", "shape_color";
    // missing keys empty or 0).
    static void qualificationFail(plist::Elem dict);
    static bool isQualificationFail() { return msQualificationFailed; }
    static void resetQualificationFail() { msQualificationFailed = false; }
    static void showInHUD() { msShowInHUD = true; }
    // True once after showInHUD.
    static bool needShowInHUD();
    // Whether unlock 12 was not yet opened at the last load.
    static bool needTutorial() { return !msTutorialOpened; }
    static void warFinish() {}

    // Set while the preview of a corporation-war attack is shown: the
    // preview then does not turn into a battle by itself. One value for the
    // program, kept from one base to the next until the game shell changes it.
    static void setWarAttackPreview(bool value) { msWarAttackPreview = value; }
    static bool isWarAttackPreview() { return msWarAttackPreview; }

    void onEvent(unsigned char id, void* data) override;
    // A state answer (its status is not looked at); false when it does not parse.
    bool loadState(const GSProtocol::Response& response);

private:
    const Corporation* corporation(int32_t index) const;
    static Corporation& qualificationFailRecord();

    StarBase* mStarBase;
    SimpleString<128> mPlayerCorporationId;
    SimpleString<128> mPlayerRole;
    SimpleArray<Corporation, kMaxCorporations> mCorporations;
    int32_t mStatus = STATUS_NUM;
    SimpleArray<int32_t, kMaxLastResults> mLastWarResults;
    GSProtocol::Handle mStartWarHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mRatingHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mStatusHandle = GSProtocol::GS_HANDLE_INVALID;
    uint32_t mDestroyPercents[BASE_COUNT] = {};
    int32_t mSelectedBase = -1;
    uint32_t mFinishTime = 0;
    uint32_t mWaitingTime = 0;
    SimpleArray<Chest, kMaxChests> mChests;
    bool mWar2Disabled = false;
    bool mCanJoin = true;
    int32_t mCantJoinUntil = 0;  // server seconds

    static inline bool msWarAttackPreview = false;
    static inline bool msQualificationFailed = false;
    static inline bool msShowInHUD = false;
    static inline bool msTutorialOpened = false;
};
}  // namespace gameAPI
