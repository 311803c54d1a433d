#pragma once

// The replay listener of the battle scripts: while it exists, every action
// the loaded base's replay stream plays reaches the battle object it names
// (a unit, tower, hero or hero pad logic, found by its uid) or a global
// script function of the battle scripts, and the towers take their targets
// and shots only from the stream. At most one exists, in one process-wide
// slot; the scripts make it at the replay's scene ready
// ("setupReplayListener") and remove it afterwards ("shutdownReplayListener"),
// and the stream's end removes it too. It holds no state of its own.
// Main thread only.

#include "gameAPI/logic/attack/AttackLog.h"

#include <cstdint>

namespace gameAPI
{
class AttackInfo;

class AttackListener : public AttackLog::ReplayListener
{
public:
    // Replaces the listener of the slot with a new one, attached to the
    // loaded base's stream (which refuses it, reported, outside its player
    // mode: it then exists uncalled), and sets the towers' replay flag.
    // Without a loaded base: the report, and nothing is made.
    static void setup();
    // Detaches the slot's listener from the loaded base's stream, deletes it
    // and clears the towers' replay flag; without a listener nothing happens.
    static void shutdown();
    // The slot's listener, or null.
    static AttackListener* get();

    // The scripts' listener lives in the slot (setup); one made here is the
    // maker's, and its stream's end does not touch the slot.
    AttackListener() = default;

    // The stream's operations, in its listener's order.
    void onSpawnUnit(int32_t group, int32_t x, int32_t y) override;
    void onSpawnReinforcement(int32_t group, int32_t x, int32_t y) override;
    void onSpawnMercenary(int32_t group, int32_t x, int32_t y) override;
    void onSpawnDailyUnit(int32_t group, int32_t x, int32_t y) override;
    void onCloneUnit(int32_t group, int32_t x, int32_t y) override;
    void onHitUnit(int32_t uid, int32_t percent) override;
    void onRespawnUnit(int32_t uid) override;
    void onAnabiosisUnit(int32_t uid) override;
    void onDurabilityUnit(int32_t uid, bool value) override;
    void onDurabilityTower(int32_t uid, bool value) override;
    void onAbsorbDamageTower(int32_t uid) override;
    void onAbsorbDamageUnit(int32_t uid) override;
    void onReactivityUnit(int32_t uid, float value) override;
    void onReversibilityUnit(int32_t uid) override;
    void onUnitAttack(int32_t uid) override;
    void onUnitMove(int32_t uid, const Vec2& position, const Vec2& destination, const int8_t* cells, int32_t pathLength,
                    float speed) override;
    void onUnitTarget(int32_t uid, int32_t targetKind, int32_t targetUid) override;
    void onUnitTargetCrit(int32_t uid) override;
    void onTowerTargetCrit(int32_t uid, int32_t value) override;
    void onUnitStartBerserkEffect(int32_t uid) override;
    void onTowerStartBerserkEffect(int32_t uid) override;
    void onUnitStartQuantumEffect(int32_t uid) override;
    void onUnitReflectDamage(int32_t uid, int32_t value) override;
    void onTowerReflectDamage(int32_t uid, int32_t value) override;
    void onTowerStartQuantumEffect(int32_t uid) override;
    void onSetUnitShield(int32_t uid, bool value) override;
    void onRestoreHero(int32_t heroType) override;
    void onSpawnHero(int32_t heroType, int32_t x, int32_t y) override;
    // The stream carries the defender's hero type: the pad of that type sends it.
    void onDefenderSpawn(int32_t heroType) override;
    void onHitHero(int32_t uid, int32_t percent) override;
    void onHeroAbility(int32_t uid, int32_t ability, float a, float b, float c) override;
    void onHeroGoToHeroPad(int32_t uid) override;
    void onHealEffect(int32_t uid) override;
    void onHitBuilding(int32_t uid, int32_t percent) override;
    void onTowerTarget(int32_t towerUid, int32_t targetUid, bool isUnit) override;
    // The towers record this before each shot: the tower fires once.
    void onTowerResetTarget(int32_t towerUid) override;
    void onBattleTimer(float remainingSeconds) override;
    void onTechUse(int32_t armyType, int32_t group, int32_t x, int32_t y) override;
    void onTechAction(int32_t kind, int32_t uid, bool value) override;
    void onTechUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c) override;
    void onTechFinish(int32_t uid) override;
    // Finishes the battle with an empty reason and removes the slot's listener.
    void onFinish() override;

private:
    // The attack session of the loaded base; null (reported) without one.
    static AttackInfo* attackInfo();
    // The spawn of a unit of army 0, 1 or 3: "spawnUnit" with its type.
    void spawnArmyUnit(int32_t armyType, int32_t group, int32_t x, int32_t y, const char* operation);
};

// The whole stream's trailer (code 14, the size of the bytes up to it and
// their MD5) against those bytes, with the stream's own log lines for a
// difference. The stream's end action stops the player before it reaches
// the trailer, so the listener's set-up checks it once, and the replay
// plays on whatever the answer.
bool checkReplayTrailer(const AttackLog& log);

// The buff type a technology action of `kind` adds or removes on a unit;
// -1 for the kinds that touch no unit buff.
int32_t replayTechBuffType(int32_t kind);

// Ends the battle technology logic that runs under `techUid`, when it still
// exists; false when none does. The one step of the listener that needs the
// technologies' registry: its body is where that registry's forced end is
// called.
bool forceEndReplayTechnology(int32_t techUid);
}  // namespace gameAPI

namespace lua_support
{
// "setupReplayListener" and "shutdownReplayListener", at their place in the
// export unit's function order.
void addReplayListenerFunctions();
}  // namespace lua_support
