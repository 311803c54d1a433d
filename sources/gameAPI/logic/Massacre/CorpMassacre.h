#pragma once

#include "gameAPI/logic/Massacre/BaseMassacre.h"
#include "gameAPI/logic/Massacre/CorporationEntry.h"

#include <cstdint>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}
namespace game_logic::corp_massacre
{
class AvailableArmy;
}

namespace gameAPI
{
// The corporation massacre: corporations attack the ten bases with the army
// the event allows, and up to six of them are ranked. Start, status and
// rating at "proto_gs_api/corporation_massacre/...".
class CorpMassacre : public BaseMassacre
{
public:
    static constexpr uint32_t kMaxCorporations = 6;

    // The script class's own logo type.
    struct LogoInfo : CorporationLogoInfo
    {
    };
    using Corporation = CorporationEntry<LogoInfo>;

    explicit CorpMassacre(StarBase* starBase);

    // The attack profile's bases and allowed army; the corporation id and the
    // player's position.
    void load(const game_logic::profile_data::ProfileData& profile);

    int32_t corporationsCount() const { return int32_t(mCorporations.size()); }
    // -1 is the empty entry; past the list 0 or none.
    uint32_t totalDamage(int32_t index) const;
    const char* getCorporationName(int32_t index) const;
    const char* getCorporationId(int32_t index) const;
    const LogoInfo* getLogo(int32_t index) const;
    // The member count of the player's corporation among the entries; 0 without.
    uint32_t getMembersCount() const;

    const char* playerCorporationId() const { return mPlayerCorporationId.c_str(); }
    // The position given by the corporation record, else the record's own.
    const char* getPlayerRole() const;
    // From the corporation record when the player's corporation changes.
    void setPlayerCorporationId(const char* id);
    void setPlayerRole(const char* role);

    bool isUnitAvailable(int32_t type) const;
    bool isTechAvailable(int32_t type) const;
    bool isHeroAvailable(int32_t type) const;
    bool isNeedCorp() const { return mPlayerCorporationId.empty(); }
    bool isNeedUpgradeHQ() const;
    bool isDisabled() const { return isNeedCorp() || isNeedUpgradeHQ(); }

    // The "corp_massacre" config's "reward_coeff_from_place" entry keyed by
    // the place in decimal; 1 without one.
    static float getRewardCoeffFromPlace(uint32_t place);

    void onEvent(unsigned char id, void* data) override;
    // A state answer (its status is not looked at); false when it does not parse.
    bool loadState(const GSProtocol::Response& response);

private:
    void loadArmy(const game_logic::corp_massacre::AvailableArmy& army);
    const Corporation* corporation(int32_t index) const;

    SimpleArray<Corporation, kMaxCorporations> mCorporations;
    SimpleString<128> mPlayerCorporationId;
    SimpleString<128> mPlayerRole;
    std::vector<int32_t> mAvailableUnits;
    std::vector<int32_t> mAvailableTechs;
    std::vector<int32_t> mAvailableHeroes;
};
}  // namespace gameAPI
