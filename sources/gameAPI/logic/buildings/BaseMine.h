#pragma once

#include "gameAPI/logic/buildings/BaseStorage.h"

namespace gameAPI
{
class MiningProcess;

// A building that fills its own store with one resource over time: the
// titan mines and the energy generators. On the own base a mine runs one
// mining process for its whole life (none while it upgrades, none in the
// other modes); the player collects the store into the storages, or buys a
// boost that multiplies the production for a while.
class BaseMine : public BaseStorage
{
public:
    using BaseStorage::BaseStorage;
    ~BaseMine() override;

    // The production multiplier of a resource from the base's bonuses: the
    // advisors' production factors, the corporation's mining bonus and the
    // resource's mini boost. Without those features, 1.
    static float getProductionCoef(const StarBase* starBase, int32_t resourceType);

    virtual int32_t getResourceType() const = 0;
    bool canStoreResource(int32_t resourceType) const override
    {
        return !isDestroyed() && resourceType == getResourceType();
    }
    bool isMine() const override { return true; }
    bool isStorage() const override { return false; }

    // The storage's, then the level's rate; on the own base the mining
    // process once the mine is not upgrading.
    void updateLevelParams() override;
    // The storage's, then the running boost of the record.
    bool load(const game_logic::builds::Build* info) override;

    // The whole waiting amount.
    int32_t getCollected() const;
    // Moves what waits, as far as the base's storages have room, and tells
    // the server ("mine_collect_resources"); false when less than one waits
    // or the storages take nothing.
    bool collectResources();
    // Fills the store to the capacity and tells the server ("fill_generator").
    bool fillResources();

    // Whether the level offers a boost ("production_boosts").
    bool isBoostAvailable() const;
    // Not boosting, not upgrading, a boost for the level, a mining process
    // and the crystals for it.
    bool canBoost() const;
    // Pays ("boost mine"), tells the server ("enable_boost") and starts the
    // boost of the level; the scripts hear "onMineBoostStarted".
    bool boost();
    // Ends the boost; the scripts hear "onMineBoostFinished".
    void stopBoost();
    // Seconds of the boost left; 0, reported, when not boosting.
    int32_t getBoostTimeRemained() const;

    int32_t getRPH() const { return mRPH; }
    bool isBoosting() const { return mBoosting; }
    float getBoostMiningCoef() const { return mBoostCoef; }
    MiningProcess* getMiningProcess() const { return mMiningProcess; }

protected:
    MiningProcess* mMiningProcess = nullptr;  // owned; null outside the own base and while upgrading
    int32_t mRPH = 0;                         // resources per hour of the level
    bool mBoosting = false;
    float mBoostCoef = 1.0f;  // production multiplier of the running boost
};

class TitanMine : public BaseMine
{
public:
    using BaseMine::BaseMine;
    int32_t getResourceType() const override { return resources::titan; }
};

class EnergyGenerator : public BaseMine
{
public:
    using BaseMine::BaseMine;
    int32_t getResourceType() const override { return resources::energy; }
};

// The variants built for antimatter behave as their plain classes.
class TitanMine_am : public TitanMine
{
public:
    using TitanMine::TitanMine;
};

class EnergyGenerator_am : public EnergyGenerator
{
public:
    using EnergyGenerator::EnergyGenerator;
};
}  // namespace gameAPI
