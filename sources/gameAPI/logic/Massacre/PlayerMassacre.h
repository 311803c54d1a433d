#pragma once

#include "gameAPI/logic/Massacre/BaseMassacre.h"
#include "gameAPI/logic/Ratings/PlayerRank.h"

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
// The player massacre: single players attack the ten bases and up to six of
// them are ranked. Start and status at "proto_gs_api/massacre/...".
class PlayerMassacre : public BaseMassacre
{
public:
    static constexpr uint32_t kMaxMembers = 6;

    struct Member
    {
        SimpleString<128> id;
        SimpleString<128> name;
        uint32_t totalDamage = 0;
        PlayerRank rating;
    };

    explicit PlayerMassacre(StarBase* starBase);

    // The attack profile's bases; the own player's id and position.
    void load(const game_logic::profile_data::ProfileData& profile);

    int32_t playersCount() const { return int32_t(mMembers.size()); }
    // -1 is the empty entry; past the list no text, 0 and rank 20.
    const char* getPlayerId(int32_t index) const;
    const char* getPlayerName(int32_t index) const;
    uint32_t totalDamage(int32_t index) const;
    int32_t getPlayerRank(int32_t index) const;
    const char* getPlayerRole() const { return mPlayerRole.c_str(); }
    const char* getOwnPlayerId() const { return mPlayerId.c_str(); }

    // Both while the headquarters is below the "massacre" config's "hq_required".
    bool isDisabled() const { return isNeedUpgradeHQ(); }
    bool isNeedUpgradeHQ() const;

    // The "massacre" config's "reward_coeff_from_place" entry keyed by the
    // place in decimal; 1 without one.
    static float getRewardCoeffFromPlace(uint32_t place);

    void onEvent(unsigned char id, void* data) override;
    // A state answer (its status is not looked at); false when it does not parse.
    bool loadState(const GSProtocol::Response& response);

private:
    // The entry of an index; null past the list, the empty entry for -1.
    const Member* member(int32_t index) const;

    SimpleArray<Member, kMaxMembers> mMembers;
    SimpleString<128> mPlayerId;
    SimpleString<128> mPlayerRole;
};
}  // namespace gameAPI
