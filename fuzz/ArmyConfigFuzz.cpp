// The army's configs as the server sends them: over the sample data's
// configs, one property list taken as "units", "heroes", "technologies",
// "building_level_limits" or "research_unlocks" (by the input's size), then
// every reader of unit, technology, hero and researched-unlock types over
// types in and out of range and levels, both picked by the input.
#include "FuzzSupport.h"

#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/logic/unlocks/ResearchedUnlocks.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
    static const char* const kNames[] = {"units", "heroes", "technologies", "building_level_limits",
                                         "research_unlocks"};
    static const bool started = [] {
        zyr_fuzz::startConfigModules();
        // The sample data's configs, as the server sent them before.
        for (const char* name : kNames)
        {
            const std::string path = std::string(ZYR_FUZZ_DATA "/configs/logic/") + name + ".plist";
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!zyr_fuzz::setConfigFromBytes(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
                abort();
        }
        return true;
    }();
    (void)started;
    if (size > 1u << 20)
        return 0;
    // One config comes at a time, as from the server: the input's size picks
    // which (a seed is padded to its config's place).
    zyr_fuzz::setConfigFromBytes(kNames[size % 5], data, size);
    // Two types the input's last byte picks and the two just out of range,
    // each at one level and the unlocks at one kind, moved by the same
    // byte: the readers' refusals are each met without a call for every pair.
    const int32_t pick = size ? data[size - 1] : 0;
    for (const int32_t t : {-1, pick % 11, (pick / 11) % 11, 11})
    {
        const int32_t l = (t + 1 + pick) % 6 - 1;
        readUnit(t, l);
        readTech(t, l);
        readHero(t, l);
        const int32_t kind = (t + 1 + pick / 6) % 6;
        readUnlock(kind, kind == 1 ? t * 5 : t, l);
    }
    return 0;
}
