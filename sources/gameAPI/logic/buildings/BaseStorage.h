#pragma once

#include "gameAPI/logic/buildings/Building.h"

namespace gameAPI
{
// A building that holds resources: the storages and the headquarters. Each
// storable resource is held as a double between 0 and the capacity of the
// level ("mining".<name>[level]."capacity"); a destroyed building stores
// nothing.
class BaseStorage : public Building
{
public:
    BaseStorage(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace) : Building(type, uid, starBase, isSpace)
    {
    }

    static int32_t getCapacity(int32_t type, int32_t level);
    static int32_t getInfo_am_capacity(int32_t type, int32_t level);
    // Resources per hour of a mine's level ("rph"), before the base's bonuses;
    // the level entry must exist ("attr.isValid()").
    static int32_t getRPH(int32_t type, int32_t level);

    virtual bool canStoreResource(int32_t resourceType) const = 0;
    virtual bool isMine() const { return false; }
    virtual bool isStorage() const { return true; }
    // -1 for a resource it cannot store.
    virtual double getResource(int32_t resourceType) const;
    // Adds a signed amount, the result clamped into 0..capacity; false, with
    // nothing changed, for a resource it cannot store or a result below 0.
    virtual bool addResource(int32_t resourceType, double amount);
    // 0, reported, for a resource it cannot store.
    virtual int32_t getResourceCapacity(int32_t resourceType) const;
    // Capacity minus what is held, truncated, within 0..capacity; -1,
    // reported, for a resource it cannot store.
    int32_t getFreeSpace(int32_t resourceType) const;
    // What an attacker can still take of a resource: the whole part of the
    // health percent of the lootable amount; -1, reported, for a resource it
    // cannot store.
    int32_t getResourceAvailableForLoot(int32_t resourceType) const;
    // The capacity of the level (for the headquarters the titan and energy one).
    int32_t getStorageCapacity() const { return mCapacity; }

    bool load(const game_logic::builds::Build* info) override;
    void updateLevelParams() override;
    bool applyHealthCoef(float coefficient) override;
    // What the attack may loot: a share of what is stored now.
    void updateLootableResources() override;
    // The store falls with the health, and what the fall frees is looted.
    bool makeDamage(double damage) override;
    int32_t getLootableResource(int32_t resourceType) const;

protected:
    double mResources[resources::numResourceTypes] = {};
    int32_t mCapacity = 0;
    // Loot: the whole stored amounts when a battle's loot was set up, and
    // what an attacker can take in total. Both stay 0 outside a battle.
    int32_t mBattleStartResources[resources::numResourceTypes] = {};
    int32_t mLootableResources[resources::numResourceTypes] = {};
    float mLootHealth = 0;  // the health at which the stored amounts were last scaled
};

class TitanStorage : public BaseStorage
{
public:
    using BaseStorage::BaseStorage;
    bool canStoreResource(int32_t resourceType) const override
    {
        return !isDestroyed() && resourceType == resources::titan;
    }
};

class EnergyStorage : public BaseStorage
{
public:
    using BaseStorage::BaseStorage;
    bool canStoreResource(int32_t resourceType) const override
    {
        return !isDestroyed() && resourceType == resources::energy;
    }
};

class AntimatterStorage : public BaseStorage
{
public:
    using BaseStorage::BaseStorage;
    bool canStoreResource(int32_t resourceType) const override
    {
        return !isDestroyed() && resourceType == resources::antimatter;
    }
};
}  // namespace gameAPI
