#pragma once

#include "core/Event.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/modules/Module.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gs_protocol
{
class KeyValues;
}

namespace game_logic::modules
{
class ModulesSummon;
class PlayerModules;
}

namespace gameAPI
{
class StarBase;

// The modules one player owns: kept sorted by tier from legendary down, then
// by level from high to low (a later equal module after the earlier), with
// the three module slots of each hero kind. It activates, upgrades and sells
// modules (each change applied at once and sent as a player action), counts
// the free modules, and buys modules and supply packs from the server: the
// payment is made before the request, and the answer replaces the list.
// Listens to finished requests (event 80) for its own two handles. Owned by
// the star base. Main thread only.
class Inventory : public event::Listener, public Module::Listener
{
public:
    // What one slot of the last purchase brought: a module (type and tier)
    // or hero cards (hero type and count); the other pair means nothing.
    struct BoughtSupplyPackSlot
    {
        int32_t type = 0;  // ModulesSupplyPacks::stModule or stHeroCards
        int32_t moduleType = Module::numTypes;
        int32_t moduleTier = Module::numTiers;
        int32_t heroType = Hero::numTypes;
        int32_t heroCardsCount = 0;
    };

    explicit Inventory(StarBase* starBase);
    ~Inventory() override;

    // Replaces the modules and the hero slots with the message's, then tells
    // the heroes. False, reported, for null.
    bool load(const game_logic::modules::PlayerModules* info);
    // The free modules left in the current period of the summons counter.
    bool loadFreeModulesTimer(const game_logic::modules::ModulesSummon* info);
    // Own base only, with no "player_modules" request pending.
    bool requestCurrentModules();
    bool hasRequestPending() const;
    // The bodies of the server's answers: a "player_modules" answer, and a
    // purchase answer with the slots it brought. False, the modules and
    // slots kept, for bytes that do not parse.
    bool takeModulesAnswer(const uint8_t* data, int32_t size);
    bool takePurchaseAnswer(const uint8_t* data, int32_t size);
    // Every module's upgrade, then the free-module period.
    void update(float dt);

    // ---- Lookups ----
    uint32_t getNumModules() const { return uint32_t(mModules.size()); }
    Module* getModule(uint32_t index) const;
    uint32_t getNumModulesByTier(int32_t tier) const;
    Module* getModuleByTier(int32_t tier, uint32_t n) const;
    Module* getModuleByTypeAndTier(int32_t type, int32_t tier) const;
    Module* getModuleByType(int32_t type, int32_t tier) const { return getModuleByTypeAndTier(type, tier); }
    Module* getActiveModuleByType(int32_t type) const;
    Module* getModuleFromHero(int32_t heroType, int32_t slot) const;
    // The active module of a tower type's module type; null without one and,
    // reported, for a building type that takes no module.
    Module* getActiveModuleForBuilding(int32_t buildingType) const;
    // `attribute` read with the hero table, summed over a hero type's three slots.
    int32_t getHeroModulesValue(int32_t heroType, int32_t attribute) const;
    // Whether `module` is one of this inventory's (compares addresses only).
    bool contains(const Module* module) const;
    // Counts the loads, each of which deletes every module: a module seen
    // at load `loadCount` lives while that load is the last.
    uint32_t getLoadCount() const { return mLoadCount; }
    bool isLiveModule(const Module* module, uint32_t loadCount) const
    {
        return loadCount == mLoadCount && contains(module);
    }
    // The percent the active tower modules add to the other buildings' health.
    int32_t getHealthBuildingsBonus() const;
    int32_t getFreeModulesNum() const { return mFreeModules; }
    float getSecondsToNextFreeModule() const { return mSecondsToNextFreeModule; }
    uint32_t getNextFreeModuleTime() const { return mNextFreeModuleTime; }
    static int32_t getModulePackItemGuaranteeTier(int32_t tier, int32_t itemIndex);
    int32_t getBoughtSupplyPackSlotsNum() const { return int32_t(mLastBoughtSupplyPackSlots.size()); }
    int32_t getSupplyPackSlotType(int32_t index) const;
    Module* getSupplyPackSlotModule(int32_t index) const;
    int32_t getSupplyPackSlotHeroCardsType(int32_t index) const;
    int32_t getSupplyPackSlotHeroCardsCount(int32_t index) const;
    // Rebuilds the codes (type + 100 x tier) of the upgrading modules.
    int32_t getNumUpgradingModules();
    int32_t getUpgradingModuleByIndex(int32_t index) const;
    bool isModuleUpgrading(int32_t type, int32_t tier) const;
    bool isNeedHUDNotification() const;
    void clearNeedHUDNotification() {}
    bool isUpgradeNotificationsOn() const { return mUpgradeNotifications; }
    // An artifact that came with its upgrade notification switches them on.
    void setUpgradeNotificationsOn() { mUpgradeNotifications = true; }

    // ---- Player operations ----
    bool canActivateModule(const Module* module) const;
    // Tower, unit and technology modules; the active one of the type leaves.
    bool activateModule(Module* module);
    bool activateModuleToHero(Module* module, int32_t heroType, int32_t slot);
    bool canDeactivateModule(const Module* module) const;
    bool deactivateModule(Module* module);
    bool setModulePlayerSeen(int32_t type, int32_t tier);
    bool startUpgrade(int32_t type, int32_t tier);
    bool finishNowUpgrade(int32_t type, int32_t tier);
    bool sellModuleParts(int32_t type, int32_t tier);

    // ---- Purchases ----
    bool canBuySupplyPack(const char* packName, bool tutorial) const;
    bool buySupplyPack(const char* packName, bool tutorial);
    bool canBuyModule(int32_t cost, const char* currency) const;
    bool buyModule(const char* instanceName, int32_t count, int32_t cost, const char* currency);
    bool buyRandomModule(int32_t safeId, int32_t cost, const char* currency);
    bool canBuyModuleFree() const;
    bool buyModuleFree();
    bool canBuyModuleAds() const;
    bool buyModuleAds();

    void onEvent(unsigned char id, void* data) override;
    void onModuleUpgradeFinished(int32_t type, int32_t tier) override;

private:
    void clear();
    void insertSorted(std::unique_ptr<Module> module);
    void fillHeroSlots();
    // A "player_modules" answer: this inventory and the base's artifact list
    // from the one message.
    bool takePlayerModules(const game_logic::modules::PlayerModules& message);
    // After an answer replaced the modules (and artifacts): every power
    // component, since any of them may have changed.
    void recomputeAllPower() const;
    void onModulesAnswer(const GSProtocol::Response& response);
    void onPurchaseAnswer(const GSProtocol::Response& response);
    void sendModuleAction(uint32_t action, const Module& module) const;
    // A price in crystals or in a stored resource.
    struct Price
    {
        bool crystals = false;
        int32_t resource = 0;
        int32_t cost = 0;
    };
    static Price priceOf(int32_t cost, const char* currency);
    // False when the base cannot pay; a purchase that is not asked for is given back.
    bool pay(const Price& price);
    void refund(const Price& price);
    bool postPurchase(const char* name, const gs_protocol::KeyValues& keys);
    bool takeFreeModules();
    void recomputePowerFor(int32_t type) const;
    void tellInventoryUpdated(bool success) const;

    StarBase* mStarBase;  // not owned
    std::vector<std::unique_ptr<Module>> mModules;
    Module* mHeroSlots[Hero::numTypes][Hero::HERO_MODULE_SLOTS_NUM] = {};
    GSProtocol::Handle mRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Handle mBuySupplyPackRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    std::vector<BoughtSupplyPackSlot> mLastBoughtSupplyPackSlots;
    bool mUpgradeNotifications = false;
    bool mFreeSummonEnabled = false;
    int32_t mFreeModules = 0;
    uint32_t mNextFreeModuleTime = 0;  // server seconds
    float mSecondsToNextFreeModule = 0;
    bool mAdSummonEnabled = false;
    bool mAdSummonEnabledForPayers = false;
    std::vector<int32_t> mUpgradingModulesCache;
    uint32_t mLoadCount = 0;
};
}  // namespace gameAPI
