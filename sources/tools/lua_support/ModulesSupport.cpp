/*
 * Opens the module inventories and their modules to scripts. ModulesInventoryHelper pushes the
 * base's own inventory or the attacker's; inventory methods run through inventoryMethod, which
 * recovers the C++ object, and they push modules marked with the inventory's load count. Module
 * methods take the same path through moduleMethod, while class-wide rows only check argument 1. A
 * further set of rows, which answers for units, heroes and buildings, is appended to another
 * class's table; its address is kept in gHelperClass, so appendStarBaseHelperModuleRows must run
 * before any of them is called.
 */
#include "tools/lua_support/ModulesSupport.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/profile/profile.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

ZYR_LUA_CLASS(gameAPI::Inventory, "Inventory")
ZYR_LUA_CLASS(gameAPI::Module, "Module")

namespace lua_support
{
namespace
{
using gameAPI::Inventory;
using gameAPI::Module;
using gameAPI::StarBase;
using luaZyr::toLua;

// A module of `inventory` as a script object tied to the inventory's current load.
int pushModule(lua_State* L, const Inventory& inventory, Module* module)
{
    // The load count travels with the pointer, so a module kept by a script can be told from those
    // of a later load. Every row that returns a module must come through here with the inventory
    // it was taken from.
    return pushPlacedObject(L, luaZyr::LuaType<Module>::luaClass(), module, PlacedKind::module,
                            inventory.getLoadCount());
}

// The result can be null, which is why inv_canBuySupplyPack tests it before use.
const char* textArg(lua_State* L, int index)
{
    return luaZyr::fromLua<const char*>(L, index);
}

// Used for indexes, slots and levels. Where the C++ side wants an int32_t, the callers cap the
// value first so that a large one does not turn negative.
uint32_t uintArg(lua_State* L, int index)
{
    return luaZyr::fromLua<unsigned int>(L, index);
}

// ---- ModulesInventoryHelper ----------------------------------------------------

luaZyr::LuaClass& inventoryHelperClass()
{
    // One object for the whole run, so the class that is checked is the class that was registered.
    static luaZyr::LuaClass sClass("ModulesInventoryHelper");
    return sClass;
}

int helper_getBaseInventory(lua_State* L)
{
    inventoryHelperClass().checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    // Without a base a null pointer goes to pushBaseObject and the script gets nil.
    return pushBaseObject<Inventory>(L, base ? &base->getInventory() : nullptr);
}

// The attack record's inventory: the attacker's modules.
int helper_getAttackerInventory(lua_State* L)
{
    inventoryHelperClass().checkOwnSelf(L);
    StarBase* base = gameAPI::profile::getStarBase();
    // The attack record belongs to the base, so this inventory also needs a loaded base and goes
    // away with it.
    return pushBaseObject<Inventory>(L, base ? &base->getAttackInfo().getInventory() : nullptr);
}

const luaL_Reg kInventoryHelperMethods[] = {
    {"getBaseInventory", helper_getBaseInventory},
    {"getAttackerInventory", helper_getAttackerInventory},
};

// ---- Inventory -----------------------------------------------------------------

template <int (*Body)(lua_State*, Inventory&)>
int inventoryMethod(lua_State* L)
{
    // One wrapper is made for each Body, and it is the only place that handles a missing object:
    // nil is answered and Body is not run. Body can therefore take a reference and needs no test
    // of its own.
    Inventory* self = baseSelf<Inventory>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
// A module argument of this class: null for nil and for a stale object.
Module* moduleArg(lua_State* L, int index)
{
    // The null is not caught by the rows that use this; it goes on to the inventory, whose methods
    // must accept a null module.
    return readBaseArg<Module>(L, index);
}

int inv_getNumModules(lua_State* L, Inventory& inventory)
{
    return toLua(L, inventory.getNumModules());
}
int inv_getModule(lua_State* L, Inventory& inventory)
{
    return pushModule(L, inventory, inventory.getModule(uintArg(L, 2)));
}
int inv_getNumModulesByTier(lua_State* L, Inventory& inventory)
{
    return toLua(L, inventory.getNumModulesByTier(fromLua<int>(L, 2)));
}
int inv_getModuleByTier(lua_State* L, Inventory& inventory)
{
    // C++ does not fix the order in which call arguments are evaluated. Reading the first one into
    // a local keeps the reads from Lua in argument order; the other rows with several arguments do
    // the same.
    const int32_t tier = fromLua<int>(L, 2);
    return pushModule(L, inventory, inventory.getModuleByTier(tier, uintArg(L, 3)));
}
int inv_getModuleByTypeAndTier(lua_State* L, Inventory& inventory)
{
    // This body serves two script names, getModuleByTypeAndTier and getModuleByType, so the second
    // one needs a tier as argument 3 as well.
    const int32_t type = fromLua<int>(L, 2);
    return pushModule(L, inventory, inventory.getModuleByTypeAndTier(type, fromLua<int>(L, 3)));
}
int inv_getActiveModuleByType(lua_State* L, Inventory& inventory)
{
    return pushModule(L, inventory, inventory.getActiveModuleByType(fromLua<int>(L, 2)));
}
template <bool (Inventory::*Check)(const Module*) const>
int inv_checkModule(lua_State* L, Inventory& inventory)
{
    // For the const questions. The ones that act have a twin below, since a pointer to a const
    // member and one to a non-const member are different types.
    return toLua(L, (inventory.*Check)(moduleArg(L, 2)));
}
template <bool (Inventory::*Do)(Module*)>
int inv_doModule(lua_State* L, Inventory& inventory)
{
    return toLua(L, (inventory.*Do)(moduleArg(L, 2)));
}
template <bool (Inventory::*Do)(int32_t, int32_t)>
int inv_byTypeTier(lua_State* L, Inventory& inventory)
{
    // Shared by setModulePlayerSeen, startUpgrade, finishNowUpgrade and sellModuleParts, all
    // called with (type, tier). They name the module by these two numbers, so no script object can
    // go stale between calls.
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, (inventory.*Do)(type, fromLua<int>(L, 3)));
}
int inv_canBuySupplyPack(lua_State* L, Inventory& inventory)
{
    const char* name = textArg(L, 2);
    // A missing name answers false at once: the inventory is not asked and the flag in argument 3
    // is not read.
    return toLua(L, name && inventory.canBuySupplyPack(name, fromLua<bool>(L, 3)));
}
int inv_buySupplyPack(lua_State* L, Inventory& inventory)
{
    const char* name = textArg(L, 2);
    return toLua(L, inventory.buySupplyPack(name, fromLua<bool>(L, 3)));
}
int inv_canBuyModule(lua_State* L, Inventory& inventory)
{
    const int32_t cost = fromLua<int>(L, 2);
    return toLua(L, inventory.canBuyModule(cost, textArg(L, 3)));
}
int inv_buyModule(lua_State* L, Inventory& inventory)
{
    // The script order is name, count, cost and a second text in arguments 2 to 5, the same order
    // as in the C++ call.
    const char* name = textArg(L, 2);
    const int32_t count = fromLua<int>(L, 3);
    const int32_t cost = fromLua<int>(L, 4);
    return toLua(L, inventory.buyModule(name, count, cost, textArg(L, 5)));
}
int inv_buyRandomModule(lua_State* L, Inventory& inventory)
{
    const int32_t safeId = fromLua<int>(L, 2);
    const int32_t cost = fromLua<int>(L, 3);
    return toLua(L, inventory.buyRandomModule(safeId, cost, textArg(L, 4)));
}
int inv_getFreeModulesNum(lua_State* L, Inventory& inventory)
{
    // A negative number is raised to 0 before the cast, as -1 would otherwise reach scripts as
    // 4294967295.
    return toLua(L, uint32_t(std::max(0, inventory.getFreeModulesNum())));
}
template <bool (Inventory::*Get)() const>
int inv_get(lua_State* L, Inventory& inventory)
{
    // For const questions without arguments; inv_do is the same for members that act and report
    // success.
    return toLua(L, (inventory.*Get)());
}
template <bool (Inventory::*Do)()>
int inv_do(lua_State* L, Inventory& inventory)
{
    return toLua(L, (inventory.*Do)());
}
// Class-wide: the object or the class table.
int inv_getInfo_getModulePackItemGuaranteeTier(lua_State* L)
{
    // Registered without inventoryMethod, so it works on the class table, where no inventory
    // exists. The value comes from a static function and is the same for every inventory.
    luaZyr::LuaType<Inventory>::luaClass().checkOwnSelf(L);
    const int32_t tier = fromLua<int>(L, 2);
    return toLua(L, Inventory::getModulePackItemGuaranteeTier(tier, fromLua<int>(L, 3)));
}
int inv_requestCurrentModules(lua_State* L, Inventory& inventory)
{
    return toLua(L, inventory.requestCurrentModules());
}
int inv_activateModuleToHero(lua_State* L, Inventory& inventory)
{
    Module* module = moduleArg(L, 2);
    const int32_t hero = fromLua<int>(L, 3);
    const uint32_t slot = uintArg(L, 4);
    // The slot is read unsigned but passed signed. Capping it at INT32_MAX keeps it positive:
    // 4000000000 becomes 2147483647, a slot too high, and not a negative one.
    return toLua(L, inventory.activateModuleToHero(module, hero, int32_t(std::min<uint32_t>(slot, INT32_MAX))));
}
int inv_getModuleFromHero(lua_State* L, Inventory& inventory)
{
    const int32_t hero = fromLua<int>(L, 2);
    const uint32_t slot = uintArg(L, 3);
    // The slot is capped as in inv_activateModuleToHero. The module is pushed with this
    // inventory's load count even though it was found through a hero.
    return pushModule(L, inventory, inventory.getModuleFromHero(hero, int32_t(std::min<uint32_t>(slot, INT32_MAX))));
}
template <int32_t (Inventory::*Get)(int32_t) const>
int inv_byIndex(lua_State* L, Inventory& inventory)
{
    // The index stays signed and is not checked here, so the inventory has to answer for negative
    // and too large ones.
    return toLua(L, (inventory.*Get)(fromLua<int>(L, 2)));
}
int inv_getBoughtSupplyPackSlotsNum(lua_State* L, Inventory& inventory)
{
    return toLua(L, inventory.getBoughtSupplyPackSlotsNum());
}
int inv_getSupplyPackSlotModule(lua_State* L, Inventory& inventory)
{
    return pushModule(L, inventory, inventory.getSupplyPackSlotModule(fromLua<int>(L, 2)));
}
int inv_getHealthBuildingsBonus(lua_State* L, Inventory& inventory)
{
    return toLua(L, inventory.getHealthBuildingsBonus());
}
int inv_clearNeedHUDNotification(lua_State*, Inventory& inventory)
{
    // Returns no Lua values, so on an inventory the script gets nothing, while the wrapper answers
    // nil when there is no object.
    inventory.clearNeedHUDNotification();
    return 0;
}
int inv_getNumUpgradingModules(lua_State* L, Inventory& inventory)
{
    return toLua(L, inventory.getNumUpgradingModules());
}
int inv_isModuleUpgrading(lua_State* L, Inventory& inventory)
{
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, inventory.isModuleUpgrading(type, fromLua<int>(L, 3)));
}

// All rows but getInfo_getModulePackItemGuaranteeTier are wrapped in inventoryMethod and so answer
// nil on the class table. A new body that takes an Inventory reference has to be wrapped too, or
// it does not fit the table.
const luaL_Reg kInventoryMethods[] = {
    {"getNumModules", inventoryMethod<inv_getNumModules>},
    {"getModule", inventoryMethod<inv_getModule>},
    {"getNumModulesByTier", inventoryMethod<inv_getNumModulesByTier>},
    {"getModuleByTier", inventoryMethod<inv_getModuleByTier>},
    {"getModuleByTypeAndTier", inventoryMethod<inv_getModuleByTypeAndTier>},
    {"getActiveModuleByType", inventoryMethod<inv_getActiveModuleByType>},
    {"canActivateModule", inventoryMethod<inv_checkModule<&Inventory::canActivateModule>>},
    {"activateModule", inventoryMethod<inv_doModule<&Inventory::activateModule>>},
    {"canDeactivateModule", inventoryMethod<inv_checkModule<&Inventory::canDeactivateModule>>},
    {"deactivateModule", inventoryMethod<inv_doModule<&Inventory::deactivateModule>>},
    {"setModulePlayerSeen", inventoryMethod<inv_byTypeTier<&Inventory::setModulePlayerSeen>>},
    {"canBuySupplyPack", inventoryMethod<inv_canBuySupplyPack>},
    {"buySupplyPack", inventoryMethod<inv_buySupplyPack>},
    {"canBuyModule", inventoryMethod<inv_canBuyModule>},
    {"buyModule", inventoryMethod<inv_buyModule>},
    {"buyRandomModule", inventoryMethod<inv_buyRandomModule>},
    {"getFreeModulesNum", inventoryMethod<inv_getFreeModulesNum>},
    {"canBuyModuleFree", inventoryMethod<inv_get<&Inventory::canBuyModuleFree>>},
    {"buyModuleFree", inventoryMethod<inv_do<&Inventory::buyModuleFree>>},
    {"canBuyModuleAds", inventoryMethod<inv_get<&Inventory::canBuyModuleAds>>},
    {"buyModuleAds", inventoryMethod<inv_do<&Inventory::buyModuleAds>>},
    {"getModuleByType", inventoryMethod<inv_getModuleByTypeAndTier>},
    {"getInfo_getModulePackItemGuaranteeTier", inv_getInfo_getModulePackItemGuaranteeTier},
    {"requestCurrentModules", inventoryMethod<inv_requestCurrentModules>},
    {"activateModuleToHero", inventoryMethod<inv_activateModuleToHero>},
    {"getModuleFromHero", inventoryMethod<inv_getModuleFromHero>},
    {"getBoughtSupplyPackSlotsNum", inventoryMethod<inv_getBoughtSupplyPackSlotsNum>},
    {"getSupplyPackSlotType", inventoryMethod<inv_byIndex<&Inventory::getSupplyPackSlotType>>},
    {"getSupplyPackSlotModule", inventoryMethod<inv_getSupplyPackSlotModule>},
    {"getSupplyPackSlotHeroCardsType", inventoryMethod<inv_byIndex<&Inventory::getSupplyPackSlotHeroCardsType>>},
    {"getSupplyPackSlotHeroCardsCount", inventoryMethod<inv_byIndex<&Inventory::getSupplyPackSlotHeroCardsCount>>},
    {"getHealthBuildingsBonus", inventoryMethod<inv_getHealthBuildingsBonus>},
    {"startUpgrade", inventoryMethod<inv_byTypeTier<&Inventory::startUpgrade>>},
    {"finishNowUpgrade", inventoryMethod<inv_byTypeTier<&Inventory::finishNowUpgrade>>},
    {"sellModuleParts", inventoryMethod<inv_byTypeTier<&Inventory::sellModuleParts>>},
    {"isNeedHUDNotification", inventoryMethod<inv_get<&Inventory::isNeedHUDNotification>>},
    {"clearNeedHUDNotification", inventoryMethod<inv_clearNeedHUDNotification>},
    {"getNumUpgradingModules", inventoryMethod<inv_getNumUpgradingModules>},
    {"getUpgradingModuleByIndex", inventoryMethod<inv_byIndex<&Inventory::getUpgradingModuleByIndex>>},
    {"isModuleUpgrading", inventoryMethod<inv_isModuleUpgrading>},
};

// ---- Module --------------------------------------------------------------------

template <int (*Body)(lua_State*, Module&)>
int moduleMethod(lua_State* L)
{
    // The same guard as inventoryMethod, for modules: a missing object gives nil, and Body gets a
    // reference.
    Module* self = baseSelf<Module>(L);
    if (!self)
    {
        lua_pushnil(L);
        return 1;
    }
    return Body(L, *self);
}
template <class R, R (Module::*Get)() const>
int moduleGet(lua_State* L, Module& module)
{
    // R is named apart from Get because the type of Get is built from it. It must be the getter's
    // exact return type, and it also decides the Lua form of the answer.
    return toLua(L, (module.*Get)());
}
int module_getLevel(lua_State* L, Module& module)
{
    // Levels go out unsigned, so a negative one is raised to 0 first and cannot show up as a huge
    // number.
    return toLua(L, uint32_t(std::max(0, module.getLevel())));
}
int module_getUpgradeTimestamp(lua_State* L, Module& module)
{
    return toLua(L, int32_t(module.getUpgradeTimestamp()));
}
int module_getAttributeValue(lua_State* L, Module& module)
{
    const int32_t attribute = fromLua<int>(L, 2);
    // The flag in argument 3 is left to the script. The rows further down fix it: true for hero
    // slots, false for units and buildings.
    return toLua(L, module.getAttributeValue(attribute, fromLua<bool>(L, 3)));
}
int module_isPersonalBonusForGroup(lua_State* L, Module& module)
{
    return toLua(L, module.isPersonalBonusForGroup(fromLua<int>(L, 2)));
}

// Class-wide rows: argument 1 is a Module object or the class table, and is
// not used; the arguments follow it.
void checkModuleClass(lua_State* L)
{
    luaZyr::LuaType<Module>::luaClass().checkOwnSelf(L);
}
template <class R, R (*Static)(int32_t)>
int moduleStatic(lua_State* L)
{
    // For static functions of one number, found in argument 2. Argument 1 is checked but not
    // turned into an object, so the class table is enough.
    checkModuleClass(L);
    return toLua(L, Static(fromLua<int>(L, 2)));
}
template <int32_t (*ByName)(const char*)>
int moduleByName(lua_State* L)
{
    // The name may be null and is passed on as it is, so ByName must cope with a missing one.
    checkModuleClass(L);
    return toLua(L, ByName(textArg(L, 2)));
}
template <int32_t (*Value)(int32_t, int32_t, int32_t)>
int moduleInfoValue(lua_State* L)
{
    checkModuleClass(L);
    const int32_t attribute = fromLua<int>(L, 2);
    const int32_t tier = fromLua<int>(L, 3);
    // The last number is read unsigned and capped at INT32_MAX, so that the signed parameter never
    // gets a negative value from a large argument.
    return toLua(L, Value(attribute, tier, int32_t(std::min<uint32_t>(uintArg(L, 4), INT32_MAX))));
}
// (tier, level): the level does not change the price.
int module_getInfo_salePrice(lua_State* L)
{
    checkModuleClass(L);
    // Argument 3, the level, is not read at all, so a script may leave it out.
    return toLua(L, Module::getSalePrice(fromLua<int>(L, 2)));
}
// (tier, module type, level): the type does not change the level.
int module_getInfo_HQLevelForUpgrade(lua_State* L)
{
    checkModuleClass(L);
    const int32_t tier = fromLua<int>(L, 2);
    const int32_t type = fromLua<int>(L, 3);
    const int32_t level = int32_t(std::min<uint32_t>(uintArg(L, 4), INT32_MAX));
    // Guarded on both sides: the level going in is capped at INT32_MAX, and a negative answer
    // coming out is raised to 0 before it becomes unsigned.
    return toLua(L, uint32_t(std::max(0, Module::getHQLevelForUpgrade(tier, type, level))));
}
int module_getTypeForHero(lua_State* L)
{
    checkModuleClass(L);
    const int32_t hero = fromLua<int>(L, 2);
    return toLua(L, Module::getTypeForHero(hero, fromLua<int>(L, 3)));
}
// moduleStatic needs a plain function of the exact type bool(int32_t). This and the next four
// supply that form and only forward to Module.
bool isForUnit(int32_t type)
{
    return Module::isForUnit(type);
}
bool isForBuilding(int32_t type)
{
    return Module::isForBuilding(type);
}
bool isForTech(int32_t type)
{
    return Module::isForTech(type);
}
bool isForHero(int32_t type)
{
    return Module::isForHero(type);
}
bool isForTower(int32_t type)
{
    return Module::isForTower(type);
}

// Two kinds of rows are mixed here. Those in moduleMethod need a module object and answer nil on
// the class table; the others work on both and take their data from the arguments. So
// getHeroTypeMatching asks a given module, while getHeroTypeOfType takes a type number.
const luaL_Reg kModuleMethods[] = {
    {"getType", moduleMethod<moduleGet<int32_t, &Module::getType>>},
    {"getAttributeValue", moduleMethod<module_getAttributeValue>},
    {"getTier", moduleMethod<moduleGet<int32_t, &Module::getTier>>},
    {"getLevel", moduleMethod<module_getLevel>},
    {"isActive", moduleMethod<moduleGet<bool, &Module::isActive>>},
    {"countPlayerNotSeen", moduleMethod<moduleGet<int32_t, &Module::countPlayerNotSeen>>},
    {"isNeedUpgradeNotification", moduleMethod<moduleGet<bool, &Module::isNeedUpgradeNotification>>},
    {"getSellPrice", moduleMethod<moduleGet<int32_t, &Module::getSellPrice>>},
    {"getSellResourceType", moduleMethod<moduleGet<int32_t, &Module::getSellResourceType>>},
    {"getTypeName", moduleStatic<const char*, Module::getTypeName>},
    {"getTypeByName", moduleByName<Module::getTypeByName>},
    {"getTierName", moduleStatic<const char*, Module::getTierName>},
    {"getTierByName", moduleByName<Module::getTierByName>},
    {"getInfo_attributeValue", moduleInfoValue<Module::getInfo_attributeValue>},
    {"getInfo_attributeValueForHero", moduleInfoValue<Module::getInfo_attributeValueForHero>},
    {"getInfo_salePrice", module_getInfo_salePrice},
    {"getInfo_HQLevelForUpgrade", module_getInfo_HQLevelForUpgrade},
    {"getAttributeByName", moduleByName<Module::getAttributeByName>},
    {"getTypeForUnit", moduleStatic<int32_t, Module::getTypeForUnit>},
    {"getTypeForBuilding", moduleStatic<int32_t, Module::getTypeForBuilding>},
    {"getTypeForTech", moduleStatic<int32_t, Module::getTypeForTech>},
    {"getTypeForHero", module_getTypeForHero},
    {"getUnitTypeOfType", moduleStatic<int32_t, Module::getUnitTypeOfType>},
    {"getBuildingTypeOfType", moduleStatic<int32_t, Module::getBuildingTypeOfType>},
    {"getTechTypeOfType", moduleStatic<int32_t, Module::getTechTypeOfType>},
    {"getHeroTypeOfType", moduleStatic<int32_t, Module::getHeroTypeOfType>},
    {"getHeroTypeMatching", moduleMethod<moduleGet<int32_t, &Module::getHeroTypeMatching>>},
    {"getPartsCount", moduleMethod<moduleGet<int32_t, &Module::getPartsCount>>},
    {"getUpgradeTime", moduleMethod<moduleGet<int32_t, &Module::getUpgradeTime>>},
    {"getUpgradeTimestamp", moduleMethod<module_getUpgradeTimestamp>},
    {"isForUnit", moduleStatic<bool, isForUnit>},
    {"isForBuilding", moduleStatic<bool, isForBuilding>},
    {"isForTech", moduleStatic<bool, isForTech>},
    {"isForHero", moduleStatic<bool, isForHero>},
    {"isForTower", moduleStatic<bool, isForTower>},
    {"getPersonalBonusType", moduleMethod<moduleGet<int32_t, &Module::getPersonalBonusType>>},
    {"getPersonalBonusUnitType", moduleMethod<moduleGet<int32_t, &Module::getPersonalBonusUnitType>>},
    {"getPersonalBonusBuildingType", moduleMethod<moduleGet<int32_t, &Module::getPersonalBonusBuildingType>>},
    {"isPersonalBonusForGroup", moduleMethod<module_isPersonalBonusForGroup>},
};

// ---- StarBaseHelper's tower-module rows ------------------------------------------

luaZyr::LuaClass* gHelperClass = nullptr;

// The active module of the building type's tower module in the base's own
// inventory; null without a base or for a building without tower modules.
const Module* towerModule(lua_State* L)
{
    // gHelperClass is used without a null test, here and in the two lookups below. It is set when
    // the rows are appended, which is also how scripts come to reach these functions.
    gHelperClass->checkOwnSelf(L);
    const int32_t buildingType = fromLua<int>(L, 2);
    const StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return nullptr;
    return base->getInventory().getActiveModuleForBuilding(buildingType);
}
// The active module of the unit type's module in the attacker's inventory;
// null without a base or without such a module.
const Module* attackerUnitModule(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
    const int32_t unitType = fromLua<int>(L, 2);
    const int32_t attribute = fromLua<int>(L, 3);
    // This stands before the base lookup, so the attribute is checked even when no base is loaded.
    // The callers read the same argument 3 again for the value itself.
    ZYR_CHECK_TEXT(attribute != Module::aShield, "attribute != gameAPI::Module::aShield");
    const StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return nullptr;
    const int32_t type = Module::getTypeForUnit(unitType);
    // A unit without a module of its own can give a type outside the list. Only 0 to numTypes - 1
    // goes on to the inventory; anything else counts as no module.
    return type >= 0 && type < Module::numTypes ? base->getAttackInfo().getInventory().getActiveModuleByType(type)
                                                : nullptr;
}
int sb_getModuleCoefForUnit(lua_State* L)
{
    const Module* module = attackerUnitModule(L);
    // The attribute is added to a base of 100: a module value of 15 gives 115, and no base, no
    // module type or no active module gives a plain 100.
    return toLua(L, 100 + (module ? module->getAttributeValue(fromLua<int>(L, 3), false) : 0));
}
int sb_getModuleValueForUnit(lua_State* L)
{
    const Module* module = attackerUnitModule(L);
    // The same lookup without the base of 100: a value of 15 stays 15, and no module is 0.
    return toLua(L, module ? module->getAttributeValue(fromLua<int>(L, 3), false) : 0);
}

// A hero's modules: the base's own inventory when `ofBase`, else the
// attacker's; null without a base.
const Inventory* heroInventory(lua_State* L, int ofBaseIndex)
{
    // The flag's place is a parameter because it differs: argument 4 for the rows that also take
    // an attribute or slot, argument 3 for the count. Self is checked here, so callers must come
    // through this before reading their own arguments.
    gHelperClass->checkOwnSelf(L);
    const bool ofBase = fromLua<bool>(L, ofBaseIndex);
    const StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        return nullptr;
    return ofBase ? &base->getInventory() : &base->getAttackInfo().getInventory();
}
constexpr int32_t kHeroSlots = gameAPI::Hero::HERO_MODULE_SLOTS_NUM;
// The module in a hero slot; null for a slot past the three or an empty one.
const Module* heroSlotModule(const Inventory* inventory, int32_t heroType, int32_t slot)
{
    // The null test on the inventory lets callers loop over the slots without a base and simply
    // find nothing. Valid slots are 0 to 2; -1 and 3 give null without asking the inventory.
    if (!inventory || slot < 0 || slot >= kHeroSlots)
        return nullptr;
    return inventory->getModuleFromHero(heroType, slot);
}
// The attribute summed over the hero's slots; no base value of 100.
int sb_getModuleCoefForHero(lua_State* L)
{
    const Inventory* inventory = heroInventory(L, 4);
    const int32_t heroType = fromLua<int>(L, 2);
    const int32_t attribute = fromLua<int>(L, 3);
    int32_t sum = 0;
    // Empty slots are skipped. Values of 5 and 7 with one slot empty give 12; a hero without
    // modules, or no base, gives 0. Callers that want a factor have to add the 100 themselves,
    // unlike with units and buildings.
    for (int32_t slot = 0; slot < kHeroSlots; ++slot)
        if (const Module* module = heroSlotModule(inventory, heroType, slot))
            sum += module->getAttributeValue(attribute, true);
    return toLua(L, sum);
}
int sb_getModuleLevelForHero(lua_State* L)
{
    const Inventory* inventory = heroInventory(L, 4);
    const Module* module = heroSlotModule(inventory, fromLua<int>(L, 2), fromLua<int>(L, 3));
    // Level 0 covers an empty slot, a slot out of range and a missing base alike.
    return toLua(L, module ? module->getLevel() : 0);
}
int sb_getModuleTierForHero(lua_State* L)
{
    const Inventory* inventory = heroInventory(L, 4);
    const Module* module = heroSlotModule(inventory, fromLua<int>(L, 2), fromLua<int>(L, 3));
    // No module is numTiers, one past the last real tier, so it cannot be taken for a module of
    // the lowest tier.
    return toLua(L, module ? module->getTier() : int32_t(Module::numTiers));
}
int sb_getModuleCountForHero(lua_State* L)
{
    // This row has no slot or attribute, so the flag moves up to argument 3.
    const Inventory* inventory = heroInventory(L, 3);
    const int32_t heroType = fromLua<int>(L, 2);
    int32_t count = 0;
    for (int32_t slot = 0; slot < kHeroSlots; ++slot)
        count += heroSlotModule(inventory, heroType, slot) ? 1 : 0;
    // Between 0 and the number of slots; 0 also when there is no base.
    return toLua(L, count);
}

int sb_getModuleCoefForBuilding(lua_State* L)
{
    // towerModule checks self and reads the building type from argument 2, so it runs before
    // argument 3 is read.
    const Module* module = towerModule(L);
    const int32_t attribute = fromLua<int>(L, 3);
    return toLua(L, 100 + (module ? module->getAttributeValue(attribute, false) : 0));
}
int sb_getModuleLevelForBuilding(lua_State* L)
{
    const Module* module = towerModule(L);
    // The default is 1 here, not the 0 of the hero row: a building without an active module reads
    // as level 1.
    return toLua(L, module ? module->getLevel() : 1);
}
int sb_getModuleTierForBuilding(lua_State* L)
{
    const Module* module = towerModule(L);
    // Together with level 1 and the factor 100, this makes a building without a module look like
    // one with a simple module that adds nothing. The hero row answers numTiers in the same case,
    // so the two are not interchangeable.
    return toLua(L, module ? module->getTier() : int32_t(Module::tSimple));
}
}  // namespace

void appendStarBaseHelperModuleRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    // Only the address is kept, so the class must live as long as scripts can call these rows. A
    // later call with another class would redirect the self check of all of them.
    gHelperClass = &helperClass;
    const luaL_Reg modules[] = {
        {"getModuleCoefForUnit", sb_getModuleCoefForUnit},
        {"getModuleValueForUnit", sb_getModuleValueForUnit},
        {"getModuleCoefForHero", sb_getModuleCoefForHero},
        {"getModuleLevelForHero", sb_getModuleLevelForHero},
        {"getModuleTierForHero", sb_getModuleTierForHero},
        {"getModuleCountForHero", sb_getModuleCountForHero},
        {"getModuleCoefForBuilding", sb_getModuleCoefForBuilding},
        {"getModuleLevelForBuilding", sb_getModuleLevelForBuilding},
        {"getModuleTierForBuilding", sb_getModuleTierForBuilding},
    };
    // The rows are copied, so the local table may go away; the names are literals and stay valid.
    // The vector may move its storage here, so the caller should take a pointer to its rows only
    // after this call.
    rows.insert(rows.end(), std::begin(modules), std::end(modules));
}

void addModuleClasses()
{
    // The rows for units, heroes and buildings are not registered here; they reach Lua with the
    // table that appendStarBaseHelperModuleRows extends. The helper's table has no end mark, so
    // its length is passed along.
    luaZyr::addLuaClass(inventoryHelperClass(), kInventoryHelperMethods, uint32_t(std::size(kInventoryHelperMethods)));
    luaZyr::addLuaClass<Inventory>(kInventoryMethods);
    luaZyr::addLuaClass<Module>(kModuleMethods);
}
}  // namespace lua_support
