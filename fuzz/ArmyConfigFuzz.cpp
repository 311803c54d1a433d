// The army's configs as the server sends them: one property list taken as
// "units", "heroes", "technologies", "building_level_limits" and
// "research_unlocks" at once, then every reader of unit, technology, hero
// and researched-unlock types over types and levels in and out of range.
#include "FuzzSupport.h"

#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"


namespace
{
using namespace gameAPI;

void readUnit(int32_t t, int32_t l)
{
    units::getUnitMaxLevel(t);
    units::getUnitWithoutResearchMaxLevel(t);
    units::getUnitLevelLimit(t);
    units::getUnitProductionTime(t, l);
    units::getUnitResourceType(t, l);
    units::getUnitTargetType(t, l);
    units::getUnitPriorityTargetType(t, l);
    units::getUnitFavoriteTarget(t, l);
    units::getUnitResearcher(t, l);
    units::getUnitResearchTime(t, l);
    units::getUnitResearchResouceType(t, l);
}

void readTech(int32_t t, int32_t l)
{
    techs::getTechMaxLevel(t);
    techs::getTechWithoutResearchMaxLevel(t);
    techs::getTechProductionTime(t, l);
    techs::getTechTarget(t, l);
    techs::getTechRate(t, l, l);
    techs::getTechResearchTime(t, l);
    techs::getTechResearchResouceType(t, l);
}

void readHero(int32_t t, int32_t l)
{
    Hero::getMaxLevel(t, l);
    Hero::getMaxGrade(t, true);
    Hero::getMaxGrade(t, false);
    Hero::getHeroHealth(t, l, l);
    Hero::getHeroPriorityTargetType(t, l);
    Hero::getHeroFavoriteTarget(t, l);
    Hero::getNumModuleSlot(t, l);
    Hero::getLevelUpBaseTime(t, l);
    Hero::getHeroLevelUpResourceType(l);
    Hero::getHeroAbilityParameterFloat(t, "duration");
}

void readUnlock(int32_t kind, int32_t t, int32_t l)
{
    ResearchedUnlocks::getResearcherType(kind, t, l);
    ResearchedUnlocks::getResearcherLevel(kind, t, l);
    ResearchedUnlocks::getResearchResouceType(kind, t, l);
    ResearchedUnlocks::getResearchDuration(kind, t, l);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (zyr_fuzz::startConfigModules(), true);
    (void)started;
    if (size > 1u << 20)
        return 0;
    for (const char* name : {"units", "heroes", "technologies", "building_level_limits", "research_unlocks"})
        zyr_fuzz::setConfigFromBytes(name, data, size);
    for (int32_t t = -1; t <= 11; ++t)
        for (int32_t l = -1; l <= 4; ++l)
        {
            readUnit(t, l);
            readTech(t, l);
            readHero(t, l);
            for (int32_t kind = 0; kind <= 5; ++kind)
                readUnlock(kind, kind == 1 ? t * 5 : t, l);
        }
    return 0;
}
