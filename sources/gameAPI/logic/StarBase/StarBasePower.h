#pragma once

#include <cstdint>
#include <vector>

namespace gameAPI
{
class Building;
class StarBase;

// How strong a base's defence is, as one number: the hit points of its
// buildings, towers, walls and defending heroes and the damage per second of
// its towers and heroes, each raised by the active modules, artifacts and
// amplifying totems that act on it, then weighted; the protections against
// artifacts add a share of the hit points. The star base recomputes the
// affected components on each change. Percentages p raise a value by the
// factor 1 + p / 100.
class StarBasePower
{
public:
    explicit StarBasePower(StarBase* starBase);
    virtual ~StarBasePower() = default;

    // Counts the space base's buildings when `side` is true, the ground
    // base's otherwise. Categories: "buildings" (the three building hit-point
    // components), "towers" (those and the towers' damage), "heroes",
    // "anti_artifacts"; any other text recomputes everything. The total
    // follows in every case.
    void recalculate(bool side, const char* category);

    // The named value truncated: "base_total_dps", "base_total_hp",
    // "towers_dps", "heroes_dps", "buildings_hp", "towers_hp", "walls_hp";
    // any other key, the empty one included, the total.
    uint64_t getPower(const char* key) const;
    // The power of one building of the side; 0 for a UID that names none.
    uint64_t getBuildingPower(int32_t objectUID) const;

private:
    void recalculateBuildings();
    void recalculateTowersDPS();
    void recalculateHeroes();
    void recalculateAntiArtifacts();
    void recalculateTotal();
    bool counts(const Building& building) const;
    // The percentage the artifacts put on the tower type add, by their levels.
    double towerArtifactsPercent(int32_t towerType) const;
    // A totem of the side as the towers meet it: read once per recalculation.
    struct Totem
    {
        float x, y;    // centre, in cells
        float reach;   // cells
        double value;  // percent
    };
    // The value of the first totem of the side whose reach holds the tower.
    static double totemPercent(const Building& tower, const std::vector<Totem>& totems);
    std::vector<Totem> totemsOfSide() const;

    StarBase* mStarBase;
    bool mSide = false;
    double mTotal = 0;
    double mWeightHP;   // "base_power_indicator.weight_hp" of the attack config
    double mWeightDPS;  // "base_power_indicator.weight_dps"
    double mTowersDPS = 0;
    double mHeroesHP = 0;
    double mHeroesDPS = 0;
    double mBuildingsHP = 0;
    double mTowersHP = 0;
    double mWallsHP = 0;
    double mAntiArtifactBonus = 0;  // fraction added to the weighted hit points
};
}  // namespace gameAPI
