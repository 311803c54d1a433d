/*
 * Rates the strength of one side of a base, space or ground, as weighted hit points plus weighted
 * damage per second. recalculate chooses the side, refreshes the sums a category needs and then
 * the total; getPower only reads those stored sums, so it has to come after recalculate.
 * getBuildingPower instead works out a single building on each call, using the side chosen last.
 * Buildings, towers and totems are filtered by that side, while heroes and artifact protections
 * count for both. Bonuses are percentages that become factors and multiply one another.
 */
#include "gameAPI/logic/StarBase/StarBasePower.h"

#include "common/config/Config.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/BaseTotem.h"
#include "gameAPI/logic/buildings/Towers.h"
#include "gameAPI/logic/heroes/Hero.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace gameAPI
{
namespace
{
// The fallback is returned both when there is no attack config and when the path leads to no
// element.
double attackValue(const char* path, double fallback)
{
    const int32_t index = config::getIndexByName("attack");
    if (index < 0)
        return fallback;
    const plist::Elem value = plist::getElemByPath(plist::Elem(config::getConfig(uint32_t(index))), path);
    return value ? double(plist::getFloat(value, float(fallback))) : fallback;
}

// Entry `index` of an int or float array of the attack config; 0 when absent.
double attackRate(const char* path, int32_t index)
{
    const int32_t config = config::getIndexByName("attack");
    // Negative values are stopped here because the casts below would turn -1 into 4294967295.
    if (config < 0 || index < 0)
        return 0;
    const plist::Elem table = plist::getElemByPath(plist::Elem(config::getConfig(uint32_t(config))), path);
    return double(plist::getFloat(plist::getElemByIndex(table, uint32_t(index)), 0.0f));
}

// What a total or component gives out: never negative, truncated.
uint64_t truncated(double value)
{
    // 1234.9 gives 1234 and -5 gives 0. The test has to precede the cast, since converting a
    // negative double such as -5 to an unsigned integer is undefined.
    return value > 0 ? uint64_t(value) : 0;
}

// The factor of a percentage.
double factor(double percent)
{
    // 25 gives 1.25, and 0 gives 1, so a missing module or artifact leaves the value unchanged.
    return 1.0 + percent * 0.01;
}

double towerDPS(const Building& tower)
{
    return double(BaseTower::getDPS(tower.getBuildingType(), tower.getLevel()));
}

// A building's centre, in cells.
Vec2 centreOf(const Building& building)
{
    // The position is the building's first cell, so the centre lies (size - 1) / 2 further on.
    // Size 3 at (10, 10) gives (11, 11), and size 4 gives (11.5, 11.5).
    const float half = float(Building::getSizeOnMap(building.getBuildingType()) - 1) / 2.0f;
    return building.getPosition() + Vec2(half, half);
}

// Comes from type and level alone, so damage the building has taken does not lower the rating.
double hitPoints(const Building& building)
{
    return double(Building::getHealth(building.getBuildingType(), building.getLevel()));
}

// `attribute` of the active module of a tower type (percent); 0 without one.
double towerModuleValue(const StarBase& base, int32_t towerType, int32_t attribute)
{
    // The module belongs to the tower type, so its percentage applies equally to all towers of
    // that type.
    const Module* module = base.getInventory().getActiveModuleForBuilding(towerType);
    return module ? double(module->getAttributeValue(attribute, false)) : 0;
}
}  // namespace

// The two weights are read from the config once, here; later recalculations reuse them.
StarBasePower::StarBasePower(StarBase* starBase)
    : mStarBase(starBase), mWeightHP(attackValue("base_power_indicator.weight_hp", 2.0)),
      mWeightDPS(attackValue("base_power_indicator.weight_dps", 10.0))
{
}

// mSide is true for the space side. It keeps the value of the last recalculate call, which
// getBuildingPower also depends on.
bool StarBasePower::counts(const Building& building) const
{
    return building.isSpace() == mSide;
}

// A null or unknown category refreshes everything. A partial category leaves the other sums as
// they were, so after a change of side a full run is needed to bring them all to the same side.
void StarBasePower::recalculate(bool side, const char* category)
{
    mSide = side;
    const char* name = category ? category : "";
    if (strcmp(name, "buildings") == 0)
        recalculateBuildings();
    else if (strcmp(name, "towers") == 0)
    {
        // Tower hit points are summed together with those of the other buildings, so this category
        // needs both passes.
        recalculateBuildings();
        recalculateTowersDPS();
    }
    else if (strcmp(name, "heroes") == 0)
        recalculateHeroes();
    else if (strcmp(name, "anti_artifacts") == 0)
        recalculateAntiArtifacts();
    else
    {
        recalculateBuildings();
        recalculateTowersDPS();
        recalculateHeroes();
        recalculateAntiArtifacts();
    }
    // Has to come last, because it combines the sums refreshed above.
    recalculateTotal();
}

void StarBasePower::recalculateBuildings()
{
    // The sums are cleared before the null test, so without a base they read 0 and not an older
    // result.
    mBuildingsHP = mTowersHP = mWallsHP = 0;
    if (!mStarBase)
        return;
    const double buildingsBonus = mStarBase->getInventory().getHealthBuildingsBonus();
    for (int32_t type = 0; type < Building::numBuildingTypes; ++type)
    {
        const int32_t group = Building::getGroupByBuildingType(type);
        // Space platforms add nothing to the rating; getBuildingPower applies the same rule.
        if (group == Building::bgSpacePlatform)
            continue;
        const std::vector<Building*>* list = mStarBase->getBuildingsOfType(type);
        if (!list || list->empty())
            continue;
        const bool tower = group == Building::bgTower;
        // Module and artifact percentages depend on the type only, so they are fetched once per
        // type, not once per building.
        const double moduleHealth = tower ? towerModuleValue(*mStarBase, type, Module::aHealth) : 0;
        const double artifacts = tower ? towerArtifactsPercent(type) : 0;
        for (const Building* building : *list)
        {
            if (!counts(*building))
                continue;
            const double h = hitPoints(*building);
            // Tower percentages multiply: 1000 hit points with a 20% module and 10% from artifacts
            // give 1.2 * 1000 * 1.1 = 1320, not 1300. The buildings' health bonus goes to walls
            // and other buildings, not to towers.
            if (group == Building::bgTower)
                mTowersHP += factor(moduleHealth) * h * factor(artifacts);
            else if (group == Building::bgWall)
                mWallsHP += h * factor(buildingsBonus);
            else
                mBuildingsHP += h * factor(buildingsBonus);
        }
    }
}

void StarBasePower::recalculateTowersDPS()
{
    mTowersDPS = 0;
    if (!mStarBase)
        return;
    // The totems are collected once and then tested against each tower.
    const std::vector<Totem> totems = totemsOfSide();
    for (int32_t type = 0; type < Building::numBuildingTypes; ++type)
    {
        if (!BaseTower::isTowerType(type))
            continue;
        const std::vector<Building*>* list = mStarBase->getBuildingsOfType(type);
        if (!list || list->empty())
            continue;
        const double moduleDamage = towerModuleValue(*mStarBase, type, Module::aDamage);
        const double artifacts = towerArtifactsPercent(type);
        // A tower of 200 with 10% from artifacts, 20% from its module and 50% from a totem adds
        // 1.1 * 1.2 * 200 * 1.5 = 396. The group test leaves out tower types that belong to
        // another group.
        for (const Building* tower : *list)
            if (counts(*tower) && tower->getBuildingGroup() == Building::bgTower)
                mTowersDPS +=
                    factor(artifacts) * factor(moduleDamage) * towerDPS(*tower) * factor(totemPercent(*tower, totems));
    }
}

std::vector<StarBasePower::Totem> StarBasePower::totemsOfSide() const
{
    std::vector<Totem> totems;
    for (int32_t type : {buildings::btAmplifyingTower, buildings::btSpaceAmplifyingTower})
        if (const std::vector<Building*>* list = mStarBase->getBuildingsOfType(type))
            for (const Building* totem : *list)
                if (counts(*totem))
                {
                    const int32_t level = totem->getLevel();
                    const Vec2 centre = centreOf(*totem);
                    // Reach is measured from the totem's centre, so half its size is added to the
                    // scaled radius. A radius of 30 and a size of 2 give 30 / 10 * 2 + 1 = 7
                    // cells.
                    totems.push_back({centre.x, centre.y,
                                      BaseTotem::getActionRadius(type, level) / 10.0f * 2.0f +
                                          float(Building::getSizeOnMap(type)) / 2.0f,
                                      double(BaseTotem::getActionValue(type, level))});
                }
    return totems;
}

// Rates of several artifacts are added before they become a factor: 5 and 7 give 12%, a factor of
// 1.12. The artifact's level is the index into the rate table.
double StarBasePower::towerArtifactsPercent(int32_t towerType) const
{
    double percent = 0;
    for (const ArtifactList::ArtifactPtr& artifact : mStarBase->getArtifacts().getArtifactsForTower(towerType))
        percent += attackRate("base_power_indicator.art_power_rates.towers", artifact->getLevel());
    return percent;
}

// Totems do not stack: the first one in list order that reaches the tower's centre decides, even
// if a later one is stronger. A distance exactly equal to the reach is outside.
double StarBasePower::totemPercent(const Building& tower, const std::vector<Totem>& totems)
{
    const Vec2 centre = centreOf(tower);
    for (const Totem& totem : totems)
    {
        const float dx = totem.x - centre.x, dy = totem.y - centre.y;
        if (std::sqrt(dx * dx + dy * dy) < totem.reach)
            return totem.value;
    }
    return 0;
}

// Sums only heroes enabled for defense, and does not look at mSide, so the result is the same for
// either side.
void StarBasePower::recalculateHeroes()
{
    mHeroesHP = mHeroesDPS = 0;
    if (!mStarBase)
        return;
    for (const HeroesInventory::HeroPtr& hero : mStarBase->getHeroesInventory().getHeroes())
    {
        if (!hero || !hero->isEnabledForDefense())
            continue;
        const Inventory& inventory = mStarBase->getInventory();
        const double moduleHealth = inventory.getHeroModulesValue(hero->getType(), Module::aHealth);
        const double moduleDamage = inventory.getHeroModulesValue(hero->getType(), Module::aDamage);
        double artifacts = 0;
        // An artifact counts for a hero when their types match. Its percentage raises hit points
        // and damage alike.
        for (const ArtifactList::ArtifactPtr& artifact : mStarBase->getArtifacts().getArtifacts())
            if (artifact->getHeroType() == hero->getType())
                artifacts += attackRate("base_power_indicator.art_power_rates.heroes", artifact->getLevel());
        const int32_t type = hero->getType(), level = hero->getLevel(), grade = hero->getGrade();
        mHeroesHP += factor(moduleHealth) * double(Hero::getHeroHealth(type, level, grade)) * factor(artifacts);
        mHeroesDPS += factor(moduleDamage) * double(Hero::getHeroDPS(type, level, grade)) * factor(artifacts);
    }
}

void StarBasePower::recalculateAntiArtifacts()
{
    mAntiArtifactBonus = 0;
    if (!mStarBase)
        return;
    // Level 0 means no protection and is skipped, so entry 0 of the rate table is not read. The
    // rates add up as a fraction: 3 and 5 give 0.08.
    for (int32_t type = 0; type < Artifact::numTypes; ++type)
        if (const int32_t level = mStarBase->getArtifactProtections().getProtectLevel(type); level != 0)
            mAntiArtifactBonus += attackRate("base_power_indicator.anti_artifact_rates", level) * 0.01;
}

void StarBasePower::recalculateTotal()
{
    const double hp = mBuildingsHP + mTowersHP + mWallsHP + mHeroesHP;
    // The protection bonus raises only the hit point part. With weights 2 and 10, 10000 hit
    // points, a bonus of 0.08 and a damage of 500 give 21600 + 5000 = 26600.
    const double total = hp * mWeightHP * (1.0 + mAntiArtifactBonus) + (mTowersDPS + mHeroesDPS) * mWeightDPS;
    mTotal = total > 0 ? total : 0;
}

// A null or unknown key returns the total. Sums are cut to whole numbers only after adding, so
// base_total_hp can be slightly larger than its parts read one by one.
uint64_t StarBasePower::getPower(const char* key) const
{
    const char* name = key ? key : "";
    if (strcmp(name, "base_total_dps") == 0)
        return truncated(mTowersDPS + mHeroesDPS);
    if (strcmp(name, "base_total_hp") == 0)
        return truncated(mBuildingsHP + mTowersHP + mWallsHP + mHeroesHP);
    if (strcmp(name, "towers_dps") == 0)
        return truncated(mTowersDPS);
    if (strcmp(name, "heroes_dps") == 0)
        return truncated(mHeroesDPS);
    if (strcmp(name, "buildings_hp") == 0)
        return truncated(mBuildingsHP);
    if (strcmp(name, "towers_hp") == 0)
        return truncated(mTowersHP);
    if (strcmp(name, "walls_hp") == 0)
        return truncated(mWallsHP);
    return truncated(mTotal);
}

// Gives 0 for an unknown UID and for a building on the side not chosen last. The protection bonus
// is left out, so these values need not add up to the total.
uint64_t StarBasePower::getBuildingPower(int32_t objectUID) const
{
    const Building* building = mStarBase && objectUID > 0 ? mStarBase->getBuildingByUID(uint32_t(objectUID)) : nullptr;
    if (!building)
        return 0;
    const int32_t group = building->getBuildingGroup();
    const int32_t type = building->getBuildingType();
    const bool tower = group == Building::bgTower;
    const double moduleDamage = tower ? towerModuleValue(*mStarBase, type, Module::aDamage) : 0;
    const double moduleHealth = tower ? towerModuleValue(*mStarBase, type, Module::aHealth) : 0;
    const double buildingsBonus = tower ? 0 : mStarBase->getInventory().getHealthBuildingsBonus();
    const double artifacts = tower ? towerArtifactsPercent(type) : 0;
    double d = 0;
    // Repeats the formula of recalculateTowersDPS for one tower and collects the totems anew on
    // each call. A change to one formula has to be made in both.
    if (group == Building::bgTower && counts(*building))
        d = factor(artifacts) * (factor(moduleDamage) * towerDPS(*building)) *
            factor(totemPercent(*building, totemsOfSide()));
    if (group == Building::bgSpacePlatform)
        return 0;
    double h = 0;
    // Must match the hit point formulas in recalculateBuildings, or a building's own figure would
    // drift from its share in the sums.
    if (counts(*building))
        h = group == Building::bgTower ? factor(moduleHealth) * hitPoints(*building) * factor(artifacts)
                                       : hitPoints(*building) * factor(buildingsBonus);
    return truncated(h * mWeightHP + d * mWeightDPS);
}
}  // namespace gameAPI
