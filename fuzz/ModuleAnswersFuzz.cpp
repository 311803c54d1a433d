// The server's module answers: the first byte chooses a "player_modules"
// answer or a purchase answer, the rest is its body, read into the module
// inventory of an empty own base; then the inventory's lookups run over
// what loaded.
#include "FuzzSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/modules/Inventory.h"

#include "profile_data.pb.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One empty own base for the run: building and destroying it took half
    // of each input's time. Before each input its inventory goes back to
    // empty through the same two answers, each empty (no modules, no
    // artifacts, no supply pack bought).
    static gameAPI::StarBase* const base = [] {
        zyr_fuzz::startFileModules();
        static game_logic::profile_data::ProfileData empty;
        return new gameAPI::StarBase(empty);
    }();
    if (size < 1 || size > 1u << 20)
        return 0;
    gameAPI::Inventory& inventory = base->getInventory();
    static const uint8_t kNothing = 0;
    if (!inventory.takeModulesAnswer(&kNothing, 0) || !inventory.takePurchaseAnswer(&kNothing, 0) ||
        inventory.getNumModules() != 0 || inventory.getBoughtSupplyPackSlotsNum() != 0)
        abort();
    if (data[0] & 1)
        inventory.takePurchaseAnswer(data + 1, int32_t(size - 1));
    else
        inventory.takeModulesAnswer(data + 1, int32_t(size - 1));
    for (int32_t i = 0; i < inventory.getBoughtSupplyPackSlotsNum(); ++i)
    {
        inventory.getSupplyPackSlotModule(i);
        inventory.getSupplyPackSlotHeroCardsCount(i);
    }
    for (uint32_t i = 0; i < inventory.getNumModules(); ++i)
        inventory.getModule(i)->getAttributeValue(gameAPI::Module::aDamage, false);
    inventory.getHealthBuildingsBonus();
    inventory.isNeedHUDNotification();
    return 0;
}
