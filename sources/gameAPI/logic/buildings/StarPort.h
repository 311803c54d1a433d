#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/UnitProducer.h"

#include <cstdint>

namespace gameAPI
{
class MercenariesTimeProcess;
class StarPortShipUpgradeProcess;

// The building that houses the army (type 9, "star_port"): up to four ships
// whose places make the capacity of its unit store, a unit producer, and the
// mercenaries cooldown restored from the server. Ships are bought and
// levelled through timed upgrades with a drone, one at a time per port.
class StarPort : public Building
{
public:
    static constexpr uint32_t START_PORT_MAX_NUM_SHIPS = 4;

    struct Ship
    {
        int32_t level = 0;                                     // 0: being built by its first upgrade
        StarPortShipUpgradeProcess* upgradeProcess = nullptr;  // owned
    };

    StarPort(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace);
    // Destroys the ships' upgrades, the producer's queue and the cooldown.
    ~StarPort() override;

    bool hasDrone() const override;
    int32_t droneUID() const override;
    int32_t getBuildingType() const override { return buildings::btStarPort; }
    bool load(const game_logic::builds::Build* info) override;
    // A port reaching level 1 without ships gets its first ship free.
    bool onUpgradeProcessFinished(Process* upgradeProcess) override;

    UnitProducer& getUnitProducer() { return mUnitProducer; }
    const UnitProducer& getUnitProducer() const { return mUnitProducer; }

    // ---- Configuration ----
    static int32_t getShipsMaxCount(int32_t portLevel);
    static int32_t getShipMaxLevel();
    static int32_t getShipMaxLevelForUI();
    static int32_t getShipUpgradeMinStarPortLevel(int32_t shipLevel);
    static int32_t getShipUpgradeResourceType(int32_t shipLevel);
    static int32_t getShipCapacity(int32_t shipLevel);

    // ---- Ships ----
    int32_t getNumShips() const { return int32_t(mShips.size()); }
    int32_t getShipLevel(int32_t index) const;
    bool canShipBuild() const;
    bool buildShip();
    // A ship given by a bought offer, past the level's count but never past
    // START_PORT_MAX_NUM_SHIPS; no action is sent.
    bool addShip(int32_t level);
    bool canShipUpgrade(int32_t index) const;
    // A negative index buys a new ship.
    bool startShipUpgrade(int32_t index);
    bool cancelShipUpgrade(int32_t index);
    bool isShipUpgrading(int32_t index) const;
    float getShipUpgradeTime(int32_t index) const;
    float getShipUpgradeRemainedTime(int32_t index) const;
    bool isAnyShipUpgrading() const { return getUpgradingShipIndex() >= 0; }
    int32_t getUpgradingShipIndex() const;
    int32_t getAnyShipUpgradePercent() const;
    float getAnyShipUpgradeRemainedTime() const;
    bool canFinishShipUpgrade(int32_t index) const;
    int32_t getNumCrystalsForFinishShipUpgrade(int32_t index) const;
    bool finishShipUpgrade(int32_t index);
    // A bought offer's finish, without a player action.
    bool finishShipUpgradeByOffer(int32_t index);
    bool setShipLevel(int32_t index, int32_t level);
    bool onShipUpgradeProcessFinished(Process* upgradeProcess);
    // The ships' places, the capacity mini boost and the corporation's bonus.
    void recalcCapacity();

    // ---- Mercenaries ----
    float getTotalMercenariesProcessTime() const;
    float getRemainedMercenariesProcessTime() const;
    bool onMercenariesProcessFinished(Process* timeProcess);
    bool finishMercenariesProcessNow();
    bool hasMercenariesProcess() const { return mMercenariesProcess != nullptr; }

    int32_t getStartTime() const { return mUnitProducer.getStartTime(); }
    // Developer base only: the stored count of a type.
    bool dev_setUnits(int32_t unitType, int32_t count);

private:
    bool liveUpgrade(int32_t index) const;
    // Starts the upgrade of a ship with no process; false leaves it as it was.
    bool beginShipUpgrade(int32_t index);
    void sendShipAction(uint32_t action, int32_t index) const;

    SimpleArray<Ship, START_PORT_MAX_NUM_SHIPS> mShips;
    MercenariesTimeProcess* mMercenariesProcess = nullptr;  // owned
    UnitProducer mUnitProducer{this};
};
}  // namespace gameAPI
