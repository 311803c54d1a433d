/*
 * Holds a player's modules in one list sorted by tier and level, with a table of hero slots that
 * points into it, and carries out the player's actions on them. Server answers come in through
 * onEvent, are matched by request handle, parsed, and passed to load, which replaces the whole
 * list and refills the slots. Pointers to modules therefore last only until the next load.
 * Activating, upgrading and selling change the local state and report an action to the server; a
 * purchase pays first, posts a request, and takes the price back if no request could be made.
 */
#include "gameAPI/logic/modules/Inventory.h"

#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "modules.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
using game_logic::modules::PlayerModules;

// Currency name that selects the crystal balance; other names are looked up as resources.
constexpr const char* kCrystals = "crystals";
constexpr const char* kPurchaseReason = "buy supply pack";

// Length of one free-module period, in the unit of the server time it is added to; a config
// without the key gives "1d".
uint32_t freeModulesTimer()
{
    return game_tools::parseConfigTimeStr(
        plist::getString(plist::getElem(Module::getConfig(), "free_modules_timer"), "1d"));
}

// How many free modules one period grants; one when the config does not say.
int32_t freeModulesNum()
{
    return plist::getInt(plist::getElem(Module::getConfig(), "free_modules_num"), 1);
}

// A missing key reads as false, so a feature stays off until the config turns it on.
bool configFlag(const char* key)
{
    return plist::getBool(plist::getElem(Module::getConfig(), key), false);
}

// Writes the value as four bytes, lowest first, whatever the byte order of the device: 300 becomes
// 2c 01 00 00. The unsigned cast keeps the shifts well defined for negative values, so -1 becomes
// four ff bytes.
void addInt32(gs_protocol::KeyValues& keys, const char* key, int32_t value)
{
    uint8_t bytes[4];
    for (int32_t i = 0; i < 4; ++i)
        bytes[i] = uint8_t((uint32_t(value) >> (8 * i)) & 0xff);
    gs_protocol::addKeyValueBytes(keys, key, bytes, 4);
}

void addBool8(gs_protocol::KeyValues& keys, const char* key, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    gs_protocol::addKeyValueBytes(keys, key, &byte, 1);
}
}  // namespace

// Reads the feature flags once, so a later config change does not reach this object. The free
// count starts at a full period's worth and stands until loadFreeModulesTimer replaces it with
// what the server has counted.
Inventory::Inventory(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase, "mStarBase");
    mFreeSummonEnabled = configFlag("free_summon_enabled");
    mFreeModules = freeModulesNum();
    // Each flag is combined with the one before it: ads need free summons, and ads for payers need
    // ads. A config that turns on ads alone therefore enables nothing.
    mAdSummonEnabled = mFreeSummonEnabled && configFlag("ad_summon_enabled");
    mAdSummonEnabledForPayers = mAdSummonEnabled && configFlag("ad_summon_enabled_for_payers");
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

// The listener was registered with a raw pointer to this object, so it has to be withdrawn before
// the object goes away.
Inventory::~Inventory()
{
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
}

// The slots do not own their modules. They have to be emptied together with the list, or they
// would point to destroyed objects.
void Inventory::clear()
{
    mModules.clear();
    for (auto& slots : mHeroSlots)
        for (Module*& slot : slots)
            slot = nullptr;
}

// Replaces the inventory with the modules of the message. Only a null message gives false; a
// record that fails to load is reported and skipped, and the others are still taken.
bool Inventory::load(const PlayerModules* info)
{
    if (!ZYR_CHECK_TEXT(info, "info"))
        return false;
    clear();
    // Changes at each load, the moment at which module pointers taken earlier stop being valid.
    ++mLoadCount;
    for (const game_logic::modules::Module& record : info->modules())
    {
        auto module = std::make_unique<Module>();
        if (!ZYR_CHECK_TEXT(module->load(&record), "loadRes"))
            continue;
        // A module of no kind the config knows has nothing to give.
        if (!module->hasAnyAttribute())
            continue;
        insertSorted(std::move(module));
    }
    // Has to wait until the list is complete: slots are handed out in sorted order, so higher
    // tiers are placed first.
    fillHeroSlots();
    mUpgradeNotifications = info->need_hud_notification();
    if (mStarBase)
        mStarBase->getHeroesInventory().onModulesLoaded();
    return true;
}

// Takes ownership and keeps the list by falling tier, then by falling level. With (tier 2, level
// 5) and (tier 2, level 1) present, a tier 2 module of level 3 goes between them; one equal to an
// existing module goes after it. The place is chosen at insertion, and a later level change does
// not move the module.
void Inventory::insertSorted(std::unique_ptr<Module> module)
{
    if (contains(module.get()))
    {
        ZYR_REPORT("Invalid module to insert!");
        return;
    }
    // Before the first module of a lower tier, or of the same tier and a lower level.
    const auto place = std::find_if(mModules.begin(), mModules.end(), [&](const std::unique_ptr<Module>& other) {
        return other->getTier() < module->getTier() ||
               (other->getTier() == module->getTier() && other->getLevel() < module->getLevel());
    });
    // Has to precede the move, which leaves `module` empty.
    module->setListener(this);
    mModules.insert(place, std::move(module));
}

// Rebuilds the hero slots from the active flags and expects them to be empty, as clear leaves
// them. The slot number is not read from the module: each active hero module takes the first free
// slot of its hero, in list order.
void Inventory::fillHeroSlots()
{
    for (const std::unique_ptr<Module>& module : mModules)
    {
        if (!module->isActive() || !Module::isForHero(module->getType()))
            continue;
        Module** slots = mHeroSlots[Module::getHeroTypeOfType(module->getType())];
        // std::find returns the end pointer when the hero has no free slot; the module is then
        // logged and gets no slot.
        Module** free = std::find(slots, slots + Hero::HERO_MODULE_SLOTS_NUM, nullptr);
        if (free != slots + Hero::HERO_MODULE_SLOTS_NUM)
        {
            *free = module.get();
            continue;
        }
        ZYR_LOG(elError, "Too match active modules for hero '%s', module name = '%s'\n",
                Hero::getTypeName(Module::getHeroTypeOfType(module->getType())),
                Module::getTypeName(module->getType()));
        ZYR_REPORT("Too match active modules for hero!");
    }
}

// Sets the free count and the countdown from the server's counter. A message without a counter is
// accepted and leaves no free modules.
bool Inventory::loadFreeModulesTimer(const game_logic::modules::ModulesSummon* info)
{
    if (!ZYR_CHECK_TEXT(info, "info"))
        return false;
    mFreeModules = 0;
    if (!info->has_free_summons())
        return true;
    const int64_t now = game_tools::getServerTime();
    const uint32_t period = freeModulesTimer();
    // The reset time may lie in the past, so it is moved on by whole periods until it is ahead of
    // now. With reset 1000, period 600 and now 2300 it goes 1600, 2200, 2800, which leaves 500
    // seconds. A time equal to now is moved on too.
    int64_t t = info->free_summons().reset_time();
    // Without a period the counter's time is the next one as it stands.
    while (period > 0 && now >= t)
        t += period;
    mNextFreeModuleTime = uint32_t(t);
    mSecondsToNextFreeModule = float(t - now);
    // The message counts the modules already taken: 3 per period with 1 taken leaves 2. A count
    // above the configured number gives a negative result, which canBuyModuleFree treats as none.
    mFreeModules = freeModulesNum() - int32_t(info->free_summons().count());
    return true;
}

// Asks the server for the player's own modules, one request at a time. True means that the request
// was made; the modules themselves arrive later in onModulesAnswer.
bool Inventory::requestCurrentModules()
{
    if (!ZYR_CHECK_TEXT(mStarBase && mStarBase->getMode() == StarBase::modeOwn &&
                            mRequestHandle == GSProtocol::GS_HANDLE_INVALID,
                        "can"))
        return false;
    SimpleString<512> path;
    path.format("%s/player_modules", profile::getRequestBaseUrl());
    gs_protocol::KeyValues keys;
    mRequestHandle = protocol::makeRequest(path.c_str(), keys, profile::getGameAPIQueue());
    return ZYR_CHECK_TEXT(mRequestHandle != GSProtocol::GS_HANDLE_INVALID, "mRequestHandle != GS_HANDLE_INVALID");
}

// True while either the module list or a purchase is awaited; buySupplyPack refuses to start in
// that time.
bool Inventory::hasRequestPending() const
{
    return mRequestHandle != GSProtocol::GS_HANDLE_INVALID ||
           mBuySupplyPackRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}

void Inventory::update(float dt)
{
    // Walked by index with the size read again each round, so a list changed by a handler during a
    // module's update leaves no broken iterator behind.
    for (size_t index = 0; index < mModules.size(); ++index)
        mModules[index]->update();
    if (!mFreeSummonEnabled)
        return;
    // The countdown runs on frame time in seconds; the server clock is consulted again when it
    // reaches zero.
    mSecondsToNextFreeModule -= dt;
    if (mSecondsToNextFreeModule > 0)
        return;
    // A new period: the count starts again, it is not added to.
    mFreeModules = freeModulesNum();
    // The absolute time moves by one period and the countdown is taken afresh from the server
    // clock, so frame-time errors do not add up. After a long pause the countdown may still be
    // negative, and the following updates move on one period each: with next 1000, period 600 and
    // now 2300, the third update reaches 2800.
    mNextFreeModuleTime += freeModulesTimer();
    mSecondsToNextFreeModule = float(int64_t(mNextFreeModuleTime) - game_tools::getServerTime());
}

// ---- Lookups ----

Module* Inventory::getModule(uint32_t index) const
{
    // The index is a position in the sorted list, not a lasting id: a load can put another module
    // there. The inventory keeps ownership of what is returned.
    if (!ZYR_CHECK_TEXT(index < mModules.size(), "index < mModules.size()"))
        return nullptr;
    return mModules[index].get();
}

uint32_t Inventory::getNumModulesByTier(int32_t tier) const
{
    return uint32_t(std::count_if(mModules.begin(), mModules.end(),
                                  [tier](const std::unique_ptr<Module>& m) { return m->getTier() == tier; }));
}

// Finds the n-th module of a tier, counting from 0. The tier is compared first, so `n` drops only
// on a match: n = 2 passes over two matches and returns the third. Null when the tier has no more
// than n modules, the number getNumModulesByTier gives.
Module* Inventory::getModuleByTier(int32_t tier, uint32_t n) const
{
    for (const std::unique_ptr<Module>& module : mModules)
        if (module->getTier() == tier && n-- == 0)
            return module.get();
    return nullptr;
}

// Type and tier together serve as the key of a module in the operations below. Should several
// match, the first in list order is taken.
Module* Inventory::getModuleByTypeAndTier(int32_t type, int32_t tier) const
{
    for (const std::unique_ptr<Module>& module : mModules)
        if (module->getType() == type && module->getTier() == tier)
            return module.get();
    return nullptr;
}

// For types outside the hero ones activateModule keeps at most one active, so the first match is
// the one in use.
Module* Inventory::getActiveModuleByType(int32_t type) const
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < Module::numTypes, "type < Module::numTypes"))
        return nullptr;
    for (const std::unique_ptr<Module>& module : mModules)
        if (module->getType() == type && module->isActive())
            return module.get();
    return nullptr;
}

// Null stands for an empty slot as well as for a bad hero or slot number; the bad number is also
// reported.
Module* Inventory::getModuleFromHero(int32_t heroType, int32_t slot) const
{
    if (!ZYR_CHECK_TEXT(heroType >= 0 && heroType < Hero::numTypes, "heroType < Hero::numTypes") ||
        !ZYR_CHECK_TEXT(slot >= 0 && slot < Hero::HERO_MODULE_SLOTS_NUM, "slotID < Hero::HERO_MODULE_SLOTS_NUM"))
        return nullptr;
    return mHeroSlots[heroType][slot];
}

// Module::numTypes means that no module type belongs to the building. It is sorted out here
// because getActiveModuleByType would report it as an error.
Module* Inventory::getActiveModuleForBuilding(int32_t buildingType) const
{
    const int32_t type = Module::getTypeForBuilding(buildingType);
    return type < Module::numTypes ? getActiveModuleByType(type) : nullptr;
}

// Adds up one attribute over the modules in the hero's slots. It goes by the slots and not by the
// active flags, which is why activation and deactivation have to change both. An unknown hero
// gives 0 without a report.
int32_t Inventory::getHeroModulesValue(int32_t heroType, int32_t attribute) const
{
    if (heroType < 0 || heroType >= Hero::numTypes)
        return 0;
    int32_t sum = 0;
    for (const Module* module : mHeroSlots[heroType])
        if (module)
            sum += module->getAttributeValue(attribute, true);
    return sum;
}

// Compares addresses and does not look into `module`, so the question can be asked before the
// pointer is used.
bool Inventory::contains(const Module* module) const
{
    return module && std::any_of(mModules.begin(), mModules.end(),
                                 [module](const std::unique_ptr<Module>& m) { return m.get() == module; });
}

// Sums the building health bonus of the active tower modules whose towers stand on this base.
// Several tower types can share a module type, and it is counted once: two such towers with a
// module worth 10 give 10, not 20.
int32_t Inventory::getHealthBuildingsBonus() const
{
    if (!mStarBase)
        return 0;
    const bool space = mStarBase->isSpaceBase();
    // Building types after btSpacePlatform belong to space bases and those before it to the
    // others; btSpacePlatform itself falls in neither range.
    const int32_t first = space ? buildings::btSpacePlatform + 1 : 0;
    const int32_t last = space ? buildings::numBuildingTypes : buildings::btSpacePlatform;
    bool counted[Module::numTypes] = {};
    int32_t bonus = 0;
    for (int32_t type = first; type < last; ++type)
    {
        // It matters that a tower of the type exists, not how many there are.
        if (Building::getGroupByBuildingType(type) != Building::bgTower || mStarBase->getBuildingsCount(type) <= 0)
            continue;
        const int32_t moduleType = Module::getTypeForBuilding(type);
        if (moduleType >= Module::numTypes || counted[moduleType])
            continue;
        counted[moduleType] = true;
        if (const Module* module = getActiveModuleByType(moduleType))
            bonus += module->getAttributeValue(Module::aHealthBuildings, false);
    }
    return bonus;
}

// Answers which tier a pack item guarantees: the lowest tier number with a positive value in the
// item's config. Values of 0, 0 and 5 for tiers 0, 1 and 2 give 2. Module::numTiers is the answer
// for bad arguments and for an item that guarantees nothing.
int32_t Inventory::getModulePackItemGuaranteeTier(int32_t tier, int32_t itemIndex)
{
    // The range is tested before the tier name is asked for; a bad tier becomes an empty element
    // and is reported by the same check as a missing config entry.
    const plist::Elem tierElem =
        tier >= 0 && tier < Module::numTiers
            ? plist::getElem(plist::getElem(Module::getConfig(), "chests_content"), Module::getTierName(tier))
            : plist::Elem();
    if (!ZYR_CHECK_TEXT(tierElem, "tierElem.isValid()"))
        return Module::numTiers;
    if (!ZYR_CHECK_TEXT(itemIndex >= 0 && uint32_t(itemIndex) < plist::getNumElems(tierElem),
                        "itemIndex >= 0 && itemIndex < (int)tierElem.getNumElems()"))
        return Module::numTiers;
    const plist::Elem item = plist::getElemByIndex(tierElem, uint32_t(itemIndex));
    for (int32_t guaranteed = 0; guaranteed < Module::numTiers; ++guaranteed)
        if (plist::getInt(plist::getElem(item, Module::getTierName(guaranteed)), 0) > 0)
            return guaranteed;
    ZYR_REPORT("No guarantee tiers in module pack!!!");
    return Module::numTiers;
}

// The index refers to the contents of the last purchase answer that was read; a bad one gives
// numSlotTypes.
int32_t Inventory::getSupplyPackSlotType(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < getBoughtSupplyPackSlotsNum(),
                        "index >= 0 && index < getBoughtSupplyPackSlotsNum()"))
        return ModulesSupplyPacks::numSlotTypes;
    return mLastBoughtSupplyPackSlots[size_t(index)].type;
}

Module* Inventory::getSupplyPackSlotModule(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < getBoughtSupplyPackSlotsNum(),
                        "index >= 0 && index < getBoughtSupplyPackSlotsNum()"))
        return nullptr;
    const BoughtSupplyPackSlot& slot = mLastBoughtSupplyPackSlots[size_t(index)];
    if (!ZYR_CHECK_TEXT(slot.type == ModulesSupplyPacks::stModule,
                        "mLastBoughtSupplyPackSlots[index].type == ModulesSupplyPacks::SlotType::stModule"))
        return nullptr;
    // The slot stores type and tier instead of a pointer, so the lookup still works after the list
    // has been reloaded. Null when the inventory has no such module.
    return getModuleByTypeAndTier(slot.moduleType, slot.moduleTier);
}

int32_t Inventory::getSupplyPackSlotHeroCardsType(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < getBoughtSupplyPackSlotsNum(),
                        "index >= 0 && index < getBoughtSupplyPackSlotsNum()"))
        return Hero::numTypes;
    const BoughtSupplyPackSlot& slot = mLastBoughtSupplyPackSlots[size_t(index)];
    // The hero fields are filled for hero card slots only, so the kind is checked before they are
    // read.
    if (!ZYR_CHECK_TEXT(slot.type == ModulesSupplyPacks::stHeroCards,
                        "mLastBoughtSupplyPackSlots[index].type == ModulesSupplyPacks::SlotType::stHeroCards"))
        return Hero::numTypes;
    return slot.heroType;
}

int32_t Inventory::getSupplyPackSlotHeroCardsCount(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < getBoughtSupplyPackSlotsNum(),
                        "index >= 0 && index < getBoughtSupplyPackSlotsNum()"))
        return 0;
    const BoughtSupplyPackSlot& slot = mLastBoughtSupplyPackSlots[size_t(index)];
    if (!ZYR_CHECK_TEXT(slot.type == ModulesSupplyPacks::stHeroCards,
                        "mLastBoughtSupplyPackSlots[index].type == ModulesSupplyPacks::SlotType::stHeroCards"))
        return 0;
    return slot.heroCardsCount;
}

// Besides counting, this rebuilds the cache that getUpgradingModuleByIndex reads. Call it before
// walking the indexes, and again once an upgrade has started or ended.
int32_t Inventory::getNumUpgradingModules()
{
    mUpgradingModulesCache.clear();
    // Packs both keys into one number: type 7 of tier 2 becomes 207. Dividing by 100 gives the
    // tier and the remainder the type, as long as types stay below 100.
    for (const std::unique_ptr<Module>& module : mModules)
        if (module->isUpgrading())
            mUpgradingModulesCache.push_back(module->getType() + 100 * module->getTier());
    return int32_t(mUpgradingModulesCache.size());
}

// The 0 returned for a bad index is also the code of type 0, tier 0, so go by the count and not by
// this value to find the end.
int32_t Inventory::getUpgradingModuleByIndex(int32_t index) const
{
    if (!ZYR_CHECK_TEXT(index >= 0 && index < int32_t(mUpgradingModulesCache.size()),
                        "index < (int)mUpgradingModulesCache.size()"))
        return 0;
    return mUpgradingModulesCache[size_t(index)];
}

bool Inventory::isModuleUpgrading(int32_t type, int32_t tier) const
{
    const Module* module = getModuleByTypeAndTier(type, tier);
    return module && module->isUpgrading();
}

// Two separate reasons raise the notification. The first is a wholly unseen module, where the
// unseen count covers the module itself and its parts: 3 parts with 4 unseen. The second is a
// module that asks for an upgrade notice, which counts only if the last loaded message allowed
// such notices.
bool Inventory::isNeedHUDNotification() const
{
    // A module none of whose copies has been seen.
    for (const std::unique_ptr<Module>& module : mModules)
        if (module->getCountNotSeenRaw() == module->getPartsCount() + 1)
            return true;
    if (!mUpgradeNotifications)
        return false;
    return std::any_of(mModules.begin(), mModules.end(),
                       [](const std::unique_ptr<Module>& m) { return m->isNeedUpgradeNotification(); });
}

// ---- Player operations ----

void Inventory::sendModuleAction(uint32_t action, const Module& module) const
{
    // The server is told type and tier in its own numbering, hence the two conversions. No result
    // comes back to the caller.
    protocol::sendStarBaseAction(action,
                                 {protocol::NamedUniParam("module_type", Module::typeToProto(module.getType())),
                                  protocol::NamedUniParam("module_tier", Module::tierToProto(module.getTier()))});
}

// Refreshes just the power group the type belongs to; a type for neither heroes nor towers changes
// none.
void Inventory::recomputePowerFor(int32_t type) const
{
    if (!mStarBase)
        return;
    if (Module::isForHero(type))
        mStarBase->updatePower("heroes");
    else if (Module::isForTower(type))
        mStarBase->updatePower("towers");
}

// Ownership is tested first, so a pointer that is not in the list is refused without being read.
bool Inventory::canActivateModule(const Module* module) const
{
    return contains(module) && !module->isActive();
}

// Activates a module that needs no hero slot. An active module of the same type is replaced, not
// kept beside it.
bool Inventory::activateModule(Module* module)
{
    if (!ZYR_CHECK_TEXT(canActivateModule(module), "can"))
        return false;
    if (Module::isForHero(module->getType()))
    {
        ZYR_LOG(elError, "hero mudules must bee activate by activateModuleToHero(..) only!\n");
        return false;
    }
    // The old module is switched off first, so the server gets the disable action before the
    // enable action. If that fails, the new module stays inactive.
    if (Module* active = getActiveModuleByType(module->getType()); active && !deactivateModule(active))
        return false;
    module->setActive(true);
    sendModuleAction(protocol::sbaModuleEnable, *module);
    if (Module::isForTower(module->getType()) && mStarBase)
        mStarBase->updatePower("towers");
    return true;
}

// Puts a module into a given slot of its hero. Unlike activateModule it replaces nothing: an
// occupied slot is a refusal. The checks come before the first change, so a refusal leaves flag,
// slot and server untouched.
bool Inventory::activateModuleToHero(Module* module, int32_t heroType, int32_t slot)
{
    // A null module counts as Hero::numTypes, which equals no real hero, so it is turned away here
    // before the pointer is used below.
    const int32_t moduleHero = module ? module->getHeroTypeMatching() : Hero::numTypes;
    if (moduleHero != heroType)
    {
        ZYR_LOG(elError, "Can't activate module '%s' , it not suitable for hero '%s'\n",
                module ? Module::getTypeName(module->getType()) : "", Hero::getTypeName(heroType));
        return false;
    }
    if (module->isActive())
        return false;
    if (!ZYR_CHECK_TEXT(slot >= 0 && slot < Hero::HERO_MODULE_SLOTS_NUM, "slotID < Hero::HERO_MODULE_SLOTS_NUM"))
        return false;
    if (mHeroSlots[heroType][slot])
    {
        ZYR_LOG(elError, "hero slot(%d) is not empty for hero '%s', can't activate module name = '%s'\n", slot,
                Hero::getTypeName(heroType), Module::getTypeName(module->getType()));
        return false;
    }
    // Active modules have been refused above, so what this still catches is a module the inventory
    // does not own.
    if (!canActivateModule(module))
    {
        ZYR_LOG(elWarning, "failed activate module('%s') to hero slot(%d)! Hero name is '%s'\n",
                Module::getTypeName(module->getType()), slot, Hero::getTypeName(heroType));
        return false;
    }
    module->setActive(true);
    sendModuleAction(protocol::sbaModuleEnable, *module);
    mHeroSlots[heroType][slot] = module;
    // Runs after the slot is filled, so that a power calculation based on the slots includes the
    // module.
    if (mStarBase)
        mStarBase->updatePower("heroes");
    return true;
}

bool Inventory::canDeactivateModule(const Module* module) const
{
    return module && module->isActive() && contains(module);
}

bool Inventory::deactivateModule(Module* module)
{
    if (!ZYR_CHECK_TEXT(canDeactivateModule(module), "can"))
        return false;
    module->setActive(false);
    // The flag and the slot have to change together: getHeroModulesValue would go on counting a
    // module left in its slot.
    if (Module::isForHero(module->getType()))
        for (Module*& slot : mHeroSlots[module->getHeroTypeMatching()])
            if (slot == module)
                slot = nullptr;
    sendModuleAction(protocol::sbaModuleDisable, *module);
    // Comes after the slot is emptied, so the new power no longer includes the module.
    recomputePowerFor(module->getType());
    return true;
}

// False means that there is no such module. If nothing is unseen and no upgrade notice is due, the
// answer is true and no action is sent.
bool Inventory::setModulePlayerSeen(int32_t type, int32_t tier)
{
    Module* module = getModuleByTypeAndTier(type, tier);
    if (!module)
        return false;
    if (module->getCountNotSeenRaw() <= 0 && !module->isNeedUpgradeNotification())
        return true;
    module->clearSeen();
    sendModuleAction(protocol::sbaModulesSetPlayerSeeSetup, *module);
    return true;
}

// Starts an upgrade for the price listed for the module's present level and tier. The steps are:
// find the module, check that it can be upgraded, check the balance, start, pay, tell the server.
bool Inventory::startUpgrade(int32_t type, int32_t tier)
{
    Module* module = getModuleByTypeAndTier(type, tier);
    if (!module || !mStarBase)
        return false;
    // Refused before anything is paid: an upgrade already runs, the tables
    // end at this level, or the parts are missing.
    if (!module->canStartUpgrade())
        return false;
    const plist::Elem params = Module::getUpgradeParams(module->getLevel(), module->getTier());
    const int32_t resource =
        resources::getResourceTypeByName(plist::getString(plist::getElem(params, "resource_type"), "titan"));
    const int32_t amount = plist::getInt(plist::getElem(params, "resource_amount"), 0);
    // The resource name comes from the config and may be unknown, so its number is checked before
    // the balance is read. A balance equal to the price is enough.
    if (resource < 0 || resource >= resources::numResourceTypes || mStarBase->getResource(resource) < amount)
        return false;
    // Payment waits for the start to succeed, so a refused start costs nothing.
    if (!module->startUpgrade())
        return false;
    if (amount != 0)
        mStarBase->addResource(resource, -amount, false);
    sendModuleAction(protocol::sbaStartUpgradeModule, *module);
    return true;
}

bool Inventory::finishNowUpgrade(int32_t type, int32_t tier)
{
    Module* module = getModuleByTypeAndTier(type, tier);
    // Only a running upgrade can be finished.
    if (!module || !mStarBase || !module->isUpgrading())
        return false;
    // The price follows from the time left on the server clock. An end at 5000 with now at 4700
    // charges for 300 seconds; at 5010 the difference is -10 and is taken as 0.
    const int64_t left = int64_t(module->getUpgradeTimestamp()) - game_tools::getServerTime();
    const int32_t price = resources::getCrystalsForTime(left >= 1 ? int32_t(left) : 0);
    if (mStarBase->getCrystals() < price)
        return false;
    // The module is kept by type and tier: the finish tells the scripts,
    // which may act on the inventory.
    module->finishUpgradeNow();
    if (price != 0)
        mStarBase->addCrystals(-price, "finish now module upgrade");
    // Looked up again because the old pointer may be gone after the finish. If the module is no
    // longer there, no action is sent, yet the upgrade counts as finished.
    if (Module* finished = getModuleByTypeAndTier(type, tier))
        sendModuleAction(protocol::sbaFinishNowUpgradeModule, *finished);
    return true;
}

// Sells the parts and keeps the module: 4 parts at 25 each bring 100. Without parts nothing is
// credited, but the action is still sent and the answer is true.
bool Inventory::sellModuleParts(int32_t type, int32_t tier)
{
    Module* module = getModuleByTypeAndTier(type, tier);
    if (!module || !mStarBase)
        return false;
    const int32_t amount = module->getPartsCount() * Module::getSalePrice(tier);
    const int32_t resource = module->getSellResourceType();
    if (amount > 0 && resource >= 0 && resource < resources::numResourceTypes)
        mStarBase->addResource(resource, amount, false);
    module->clearParts();
    sendModuleAction(protocol::sbaSellExcessModuleParts, *module);
    return true;
}

// ---- Purchases ----

bool Inventory::canBuySupplyPack(const char* packName, bool tutorial) const
{
    if (!mStarBase || mStarBase->getMode() != StarBase::modeOwn)
        return false;
    // A tutorial pack is not charged for, so its price is not looked at; buySupplyPack skips
    // payment in the same case.
    if (tutorial)
        return true;
    const int32_t cost = ModulesSupplyPacks::getPackCost(packName);
    if (ModulesSupplyPacks::isPackByCrystals(packName))
        return cost > 0 && mStarBase->hasCrystals(cost);
    const int32_t type = ModulesSupplyPacks::getPackCostType(packName);
    return type >= 0 && type < resources::numResourceTypes && cost > 0 && mStarBase->canSpendResource(type, cost);
}

// Takes the price from the crystals or from the resource. The callers' checks have made sure that
// there is a star base; a false answer stops the purchase before a request is made.
bool Inventory::pay(const Price& price)
{
    if (price.crystals)
        return mStarBase->addCrystals(-price.cost, kPurchaseReason);
    return price.resource >= 0 && price.resource < resources::numResourceTypes &&
           mStarBase->addResource(price.resource, -price.cost, false);
}

// The reverse of pay, for a price that pay has accepted: the resource number is not checked again
// here.
void Inventory::refund(const Price& price)
{
    if (price.crystals)
        mStarBase->addCrystals(price.cost, kPurchaseReason);
    else
        mStarBase->addResource(price.resource, price.cost, false);
}

// Turns a cost and a currency name into a price. The name must not be null, which canBuyModule has
// checked. For crystals the resource is set to numResourceTypes, a number outside the valid range.
Inventory::Price Inventory::priceOf(int32_t cost, const char* currency)
{
    Price price;
    price.cost = cost;
    price.crystals = strcmp(currency, kCrystals) == 0;
    price.resource = price.crystals ? resources::numResourceTypes : resources::getResourceTypeByName(currency);
    return price;
}

// Sends any of the purchase requests and remembers its handle. True says that the request went
// out, not that the purchase succeeded; that is settled in onPurchaseAnswer.
bool Inventory::postPurchase(const char* name, const gs_protocol::KeyValues& keys)
{
    SimpleString<512> path;
    path.format("%s/%s", profile::getRequestBaseUrl(), name);
    // A second purchase takes the handle: only the last answer is recognised.
    mBuySupplyPackRequestHandle = protocol::makeRequest(path.c_str(), keys, profile::getGameAPIQueue());
    return ZYR_CHECK_TEXT(mBuySupplyPackRequestHandle != GSProtocol::GS_HANDLE_INVALID,
                          "mBuySupplyPackRequestHandle != GS_HANDLE_INVALID");
}

// Pays before posting and refunds if the request could not be made. It is refused while any
// request of this inventory is pending, since its answer would replace the list.
bool Inventory::buySupplyPack(const char* packName, bool tutorial)
{
    if (!ZYR_CHECK_TEXT(packName && canBuySupplyPack(packName, tutorial) && !hasRequestPending(), "can"))
        return false;
    Price price;
    price.cost = ModulesSupplyPacks::getPackCost(packName);
    price.crystals = ModulesSupplyPacks::isPackByCrystals(packName);
    price.resource = price.crystals ? resources::numResourceTypes : ModulesSupplyPacks::getPackCostType(packName);
    if (!tutorial && !pay(price))
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "pack_name", packName);
    gs_protocol::addKeyValue(keys, "is_module_tutorial", tutorial ? "true" : "false");
    if (postPurchase("buy_supply_pack", keys))
        return true;
    if (!tutorial)
        refund(price);
    return false;
}

// Besides checking the balance, this establishes what pay and priceOf rely on: a star base and a
// currency that is not null. An unknown currency name fails the range test.
bool Inventory::canBuyModule(int32_t cost, const char* currency) const
{
    if (!mStarBase || !currency)
        return false;
    if (strcmp(currency, kCrystals) == 0)
        return mStarBase->hasCrystals(cost);
    const int32_t type = resources::getResourceTypeByName(currency);
    return type >= 0 && type < resources::numResourceTypes && mStarBase->canSpendResource(type, cost);
}

bool Inventory::buyModule(const char* instanceName, int32_t count, int32_t cost, const char* currency)
{
    if (!ZYR_CHECK_TEXT(instanceName && canBuyModule(cost, currency), "can"))
        return false;
    const Price price = priceOf(cost, currency);
    if (!pay(price))
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "instance_name", instanceName);
    addInt32(keys, "count", count);
    if (postPurchase("buy_module", keys))
        return true;
    refund(price);
    return false;
}

// Uses the same request as the free modules; is_free false and a free_count of 0 mark it as a paid
// one.
bool Inventory::buyRandomModule(int32_t safeId, int32_t cost, const char* currency)
{
    if (!ZYR_CHECK_TEXT(canBuyModule(cost, currency), "can"))
        return false;
    const Price price = priceOf(cost, currency);
    if (!pay(price))
        return false;
    gs_protocol::KeyValues keys;
    addBool8(keys, "is_free", false);
    addInt32(keys, "safe_id", safeId);
    addInt32(keys, "free_count", 0);
    if (postPurchase("buy_random_module", keys))
        return true;
    refund(price);
    return false;
}

bool Inventory::canBuyModuleFree() const
{
    return mFreeSummonEnabled && mFreeModules > 0;
}

// Takes the remaining free modules in one request, not one by one: with 3 left it sends free_count
// 3. The count drops before the request is made, so a second call finds none left, and it is
// restored if the request fails.
bool Inventory::takeFreeModules()
{
    const int32_t count = std::max(0, mFreeModules);
    mFreeModules -= count;
    gs_protocol::KeyValues keys;
    addBool8(keys, "is_free", true);
    addInt32(keys, "safe_id", 0);
    addInt32(keys, "free_count", count);
    if (postPurchase("buy_random_module", keys))
        return true;
    // Nothing was asked for: the free modules are still there.
    mFreeModules += count;
    return false;
}

bool Inventory::buyModuleFree()
{
    if (!ZYR_CHECK_TEXT(canBuyModuleFree(), "can"))
        return false;
    return takeFreeModules();
}

// Players who purchased in this session need the extra payers flag. Ads open no supply of their
// own: they draw on the same free count as buyModuleFree.
bool Inventory::canBuyModuleAds() const
{
    return mAdSummonEnabled && (!profile::hasPurchasedInSession() || mAdSummonEnabledForPayers) && canBuyModuleFree();
}

bool Inventory::buyModuleAds()
{
    if (!ZYR_CHECK_TEXT(canBuyModuleAds(), "can"))
        return false;
    return takeFreeModules();
}

// ---- Answers ----

void Inventory::onEvent(unsigned char id, void* data)
{
    // The data pointer is a response for this event only, so the id has to be checked before the
    // cast.
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto& response = *static_cast<const GSProtocol::Response*>(data);
    // An idle handle holds this same invalid value. Without the test, such a response would match
    // a request that was never made.
    if (response.request == GSProtocol::GS_HANDLE_INVALID)
        return;
    if (response.request == mRequestHandle)
        onModulesAnswer(response);
    else if (response.request == mBuySupplyPackRequestHandle)
        onPurchaseAnswer(response);
}

// Takes modules and artifacts from one message and recomputes the power last, when both are in
// place.
bool Inventory::takePlayerModules(const PlayerModules& message)
{
    if (!load(&message))
        return false;
    if (mStarBase)
        mStarBase->getArtifacts().load(message);
    recomputeAllPower();
    return true;
}

void Inventory::recomputeAllPower() const
{
    if (mStarBase)
        mStarBase->updatePower("");
}

void Inventory::tellInventoryUpdated(bool success) const
{
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onModuleInventoryUpdated(success);
}

// The checks run from left to right, so unreadable data is refused before the present inventory is
// touched.
bool Inventory::takeModulesAnswer(const uint8_t* data, int32_t size)
{
    PlayerModules message;
    return data && size >= 0 && message.ParseFromArray(data, size) && takePlayerModules(message);
}

// Loads the modules of a purchase answer and records what the pack contained. Data that cannot be
// parsed gives false and leaves both the inventory and the earlier pack contents as they were.
bool Inventory::takePurchaseAnswer(const uint8_t* data, int32_t size)
{
    game_logic::modules::BuySupplyPackResponse message;
    if (!data || size < 0 || !message.ParseFromArray(data, size))
        return false;
    // A purchase brings the modules only; the artifacts stay as they are.
    const bool loaded = load(&message.player_modules());
    recomputeAllPower();
    mLastBoughtSupplyPackSlots.clear();
    for (const game_logic::modules::SupplyPackSlot& slot : message.supply_pack_content().slots())
    {
        BoughtSupplyPackSlot bought;
        if (slot.has_module())
        {
            bought.type = ModulesSupplyPacks::stModule;
            bought.moduleType =
                Module::typeFromProto(slot.module().has_module_type() ? slot.module().module_type() : 0);
            bought.moduleTier = Module::tierFromProto(slot.module().has_tier_type() ? slot.module().tier_type() : 0);
        }
        else if (slot.has_hero_cards())
        {
            bought.type = ModulesSupplyPacks::stHeroCards;
            bought.heroType = Hero::typeFromProto(int32_t(slot.hero_cards().hero_type()));
            bought.heroCardsCount = int32_t(slot.hero_cards().count());
        }
        else
        {
            // A slot of neither kind is left out, so indexes can differ from positions in the
            // message: module, unknown, hero cards become entries 0 and 1.
            continue;
        }
        mLastBoughtSupplyPackSlots.push_back(bought);
    }
    return loaded;
}

// The handle is released first, so a handler told about the result can already ask again. A
// request without an answer raises the network error event, and the inventory handler is not
// called; an answer that does not read is passed on as a failure.
void Inventory::onModulesAnswer(const GSProtocol::Response& response)
{
    mRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    if (!GSProtocol::isAnswered(response))
    {
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, const_cast<GSProtocol::Response*>(&response));
        return;
    }
    const bool success = takeModulesAnswer(response.data, response.dataSize);
    if (!success)
        ZYR_LOG_WARNING("Inventory: the player_modules answer from '%s' does not read\n", response.url);
    ZYR_CHECK_TEXT(success, "success");
    tellInventoryUpdated(success);
}

// Follows the same path as onModulesAnswer with the purchase handle, whose release lets
// buySupplyPack accept a new purchase.
void Inventory::onPurchaseAnswer(const GSProtocol::Response& response)
{
    mBuySupplyPackRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    if (!GSProtocol::isAnswered(response))
    {
        event::fireEvent(EVENT_GAME_NETWORK_ERROR, const_cast<GSProtocol::Response*>(&response));
        return;
    }
    const bool success = takePurchaseAnswer(response.data, response.dataSize);
    if (!success)
        ZYR_LOG_WARNING("Inventory: the purchase answer from '%s' does not read\n", response.url);
    ZYR_CHECK_TEXT(success, "success");
    tellInventoryUpdated(success);
}

// The handler is told first and the power recomputed afterwards. Type and tier are passed instead
// of a pointer, so nothing here depends on the module surviving what the handler does.
void Inventory::onModuleUpgradeFinished(int32_t type, int32_t tier)
{
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onModuleUpgradeFinished(type, tier);
    recomputePowerFor(type);
}
}  // namespace gameAPI
