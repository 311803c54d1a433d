/*
 * Gives a replay something to call that costs next to nothing: the callbacks have empty bodies,
 * except onFinish(), which raises a flag the benchmark can read afterwards. Calls made through the
 * ReplayListener base are still virtual, so that dispatch stays in the measured time.
 */
#pragma once

// A replay listener that takes every operation and does nothing, so that a
// benchmark measures the stream's reading alone; it notes the end.
#include "gameAPI/logic/attack/AttackLog.h"

namespace qor_bench
{
// Each function is marked `override`, so a changed signature in ReplayListener stops the build
// here instead of leaving a function that is no longer called.
class EmptyReplayListener : public gameAPI::AttackLog::ReplayListener
{
public:
    void onSpawnUnit(int32_t, int32_t, int32_t) override {}
    void onSpawnReinforcement(int32_t, int32_t, int32_t) override {}
    void onSpawnMercenary(int32_t, int32_t, int32_t) override {}
    void onSpawnDailyUnit(int32_t, int32_t, int32_t) override {}
    void onCloneUnit(int32_t, int32_t, int32_t) override {}
    void onHitUnit(int32_t, int32_t) override {}
    void onRespawnUnit(int32_t) override {}
    void onAnabiosisUnit(int32_t) override {}
    void onDurabilityUnit(int32_t, bool) override {}
    void onDurabilityTower(int32_t, bool) override {}
    void onAbsorbDamageTower(int32_t) override {}
    void onAbsorbDamageUnit(int32_t) override {}
    void onReactivityUnit(int32_t, float) override {}
    void onReversibilityUnit(int32_t) override {}
    void onUnitAttack(int32_t) override {}
    // The positions and the int8_t data are borrowed from the caller; nothing is read or kept, so
    // they need not outlive the call.
    void onUnitMove(int32_t, const Vec2&, const Vec2&, const int8_t*, int32_t, float) override {}
    void onUnitTarget(int32_t, int32_t, int32_t) override {}
    void onUnitTargetCrit(int32_t) override {}
    void onTowerTargetCrit(int32_t, int32_t) override {}
    void onUnitStartBerserkEffect(int32_t) override {}
    void onTowerStartBerserkEffect(int32_t) override {}
    void onUnitStartQuantumEffect(int32_t) override {}
    void onUnitReflectDamage(int32_t, int32_t) override {}
    void onTowerReflectDamage(int32_t, int32_t) override {}
    void onTowerStartQuantumEffect(int32_t) override {}
    void onSetUnitShield(int32_t, bool) override {}
    void onRestoreHero(int32_t) override {}
    void onSpawnHero(int32_t, int32_t, int32_t) override {}
    void onDefenderSpawn(int32_t) override {}
    void onHitHero(int32_t, int32_t) override {}
    void onHeroAbility(int32_t, int32_t, float, float, float) override {}
    void onHeroGoToHeroPad(int32_t) override {}
    void onHealEffect(int32_t) override {}
    void onHitBuilding(int32_t, int32_t) override {}
    void onTowerTarget(int32_t, int32_t, bool) override {}
    void onTowerResetTarget(int32_t) override {}
    void onBattleTimer(float) override {}
    void onTechUse(int32_t, int32_t, int32_t, int32_t) override {}
    void onTechAction(int32_t, int32_t, bool) override {}
    void onTechUpdateBuff(int32_t, int32_t, int32_t, int32_t) override {}
    void onTechFinish(int32_t) override {}
    void onFinish() override { finished = true; }
    // Nothing in the class sets this back to false. An object used for a second replay must have
    // it cleared first, or the old end would pass for the new one.
    bool finished = false;
};
}  // namespace qor_bench
