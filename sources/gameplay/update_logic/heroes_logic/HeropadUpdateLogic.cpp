/*
 * Keeps every live hero pad logic in one list, in creation order, for lookups by index or hero
 * type, and counts the heroes each pad has sent out.
 */
#include "gameplay/update_logic/heroes_logic/HeropadUpdateLogic.h"

#include "core/Assert.h"
#include "gameAPI/logic/buildings/HeroPad.h"

#include <algorithm>
#include <vector>

namespace
{
// Every live pad logic in creation order.
std::vector<HeropadUpdateLogic*> gPads;
}  // namespace

std::unique_ptr<HeropadUpdateLogic> HeropadUpdateLogic::create(GamePosition* footprint)
{
    // The limit is checked before anything is built, so a refused pad never enters either list.
    if (!ZYR_CHECK_TEXT(uint32_t(getCount()) < kMaxBuildings, "mBuildings.canAdd()"))
        return nullptr;
    return std::unique_ptr<HeropadUpdateLogic>(new HeropadUpdateLogic(footprint));
}

HeropadUpdateLogic::HeropadUpdateLogic(GamePosition* footprint) : BuildingUpdateLogic(footprint)
{
    gPads.push_back(this);
}

HeropadUpdateLogic::~HeropadUpdateLogic()
{
    leaveRegistries();
}

// Erasing a pad that is no longer listed does nothing, so this may run early and again from the
// destructor.
void HeropadUpdateLogic::leaveRegistries()
{
    gPads.erase(std::remove(gPads.begin(), gPads.end(), this), gPads.end());
    BuildingUpdateLogic::leaveRegistries();
}

void HeropadUpdateLogic::onBuildingSet()
{
    // A building of another kind, or a pad without a hero, leaves the count as it is.
    const auto* pad = dynamic_cast<const gameAPI::HeroPad*>(getBuilding());
    if (pad && pad->getHero())
        mSpawnedCount = 1;
}

bool HeropadUpdateLogic::spawnHero()
{
    // The count rises only after the script's yes, so a refused spawn leaves no trace.
    if (!callBool("spawnHero"))
        return false;
    ++mSpawnedCount;
    return true;
}

int32_t HeropadUpdateLogic::getHeroPadsCount()
{
    return int32_t(gPads.size());
}

HeropadUpdateLogic* HeropadUpdateLogic::getHeroPad(int32_t index)
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(gPads.size()), "index >= 0 && index < (int)msHeroPads.size()"))
        return nullptr;
    return gPads[size_t(index)];
}

HeropadUpdateLogic* HeropadUpdateLogic::findByHeroType(int32_t heroType)
{
    for (HeropadUpdateLogic* logic : gPads)
    {
        const auto* pad = dynamic_cast<const gameAPI::HeroPad*>(logic->getBuilding());
        if (pad && pad->getHeroType() == heroType)
            return logic;
    }
    return nullptr;
}
