#pragma once

#include "core/Event.h"
#include "gameAPI/logic/artifacts/Artifact.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game_logic::profile_data
{
class StarBase;
}

namespace gameAPI
{
class StarBase;

// The own base's protection against each artifact type: a level per type,
// bought with amplifying points, each level's value ("bonus") from the
// "artifact_protection" config. Points come from exchange options, each used
// once, that cost a resource, crystals, module parts of a tier or artifact
// parts. Lives inside the star base; an upgrade recomputes its power.
class ArtifactProtections : public event::Listener
{
public:
    enum ExchangeOptionCostType : int32_t
    {
        aptResource,
        aptCrystal,
        aptModule,
        aptArtifact,
        numExchangeOptionCostType,
    };

    struct ExchangeOption
    {
        int32_t id = 0;
        int32_t kind = numExchangeOptionCostType;
        int32_t resource = 3;  // resources::numResourceTypes: none
        int32_t tier = 3;      // Module::numTiers: none
        int32_t count = 0;     // what it costs
        int32_t points = 0;    // what it gives
        bool used = false;
    };

    // One (module or artifact type, parts) pair of a selection text.
    struct SelectionPart
    {
        int32_t type = 0;
        int32_t count = 0;
    };

    explicit ArtifactProtections(StarBase* starBase) : mStarBase(starBase) {}
    void onEvent(unsigned char, void*) override {}

    // Levels and points from field 20 of the star-base record; false without
    // it. The exchange options are built only on the own base.
    bool load(const game_logic::profile_data::StarBase& record);

    int32_t getNumAmplifyingPoints() const { return mPoints; }
    // A type past the table is reported and answers 0 (false).
    int32_t getProtectLevel(int32_t type) const;
    int32_t getProtectionValue(int32_t type) const;
    int32_t getUpgradeCost(int32_t type) const;
    // Below the maximum level, the next level's points held and its
    // headquarters level reached.
    bool canUpgrade(int32_t type) const;
    // Spends the points, raises the level, tells the server and recomputes
    // the "anti_artifacts" power.
    bool upgrade(int32_t type);

    int32_t getNumExchangeOptions() const { return int32_t(mOptions.size()); }
    // A bad index is reported and answers the record's "none" values.
    int32_t getExchangeOptionPointsAmount(int32_t index) const;
    int32_t getExchangeOptionCostType(int32_t index) const;
    int32_t getExchangeOptionCostAmount(int32_t index) const;
    int32_t getExchangeOptionResourceType(int32_t index) const;
    int32_t getExchangeOptionModuleTier(int32_t index) const;
    bool isExchangeOptionAvailable(int32_t index) const;
    // `selection`: "type|count|type|count...", or empty for "any parts".
    bool canUseExchangeOption(int32_t index, const char* selection) const;
    // Pays the option, gains its points and tells the server what was taken.
    bool useExchangeOption(int32_t index, const char* selection);

    // Config: the number of levels - 1, and a level's "bonus" and "hq_required".
    static int32_t getInfo_maxLevel(int32_t type);
    static int32_t getInfo_protectionValue(int32_t type, int32_t level);
    static int32_t getInfo_minHQLevel(int32_t type, int32_t level);
    static int32_t getInfo_pointsRequired(int32_t type, int32_t level);

    // Reads a selection text (outside input): pairs summed per type. False
    // for a field that is no decimal number or does not fit; a last number
    // without its count is ignored.
    static bool parseSelection(const char* text, std::vector<SelectionPart>& out);

private:
    const ExchangeOption* option(int32_t index) const;
    void buildOptions();
    // What of the selected parts can be paid: every pair's owner exists with
    // its parts, and the pairs reach `count`.
    bool canPayParts(const ExchangeOption& option, const std::vector<SelectionPart>& parts) const;

    int32_t mPoints = 0;
    int32_t mLevels[Artifact::numTypes] = {};
    StarBase* mStarBase;
    std::vector<ExchangeOption> mOptions;  // by id, ascending
};
}  // namespace gameAPI
