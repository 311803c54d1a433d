/*
 * Turns replay callbacks into lines of text and keeps them in the order they arrive. The overrides
 * pass their arguments to add, which converts them to double and hands them to addValues, where
 * the text is built and appended to calls. onUnitMove goes to addValues directly because the
 * number of its values depends on the path length. Nothing here empties calls, so an object used
 * for two replays holds the lines of both unless its user clears the public vector.
 */
#pragma once

// A replay listener that writes down every call as "name(arguments)", for
// tests and the replay stream's fuzz target.

#include "gameAPI/logic/attack/AttackLog.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qor_test
{
class RecordingListener : public gameAPI::AttackLog::ReplayListener
{
public:
    std::vector<std::string> calls;
    // Runs at onFinish: the attack session stops the player there.
    gameAPI::AttackLog* stopOnFinish = nullptr;

    // The calls other than the battle timer.
    std::vector<std::string> actions() const
    {
        // The result is a filtered copy in the original order; calls itself keeps the timer lines.
        std::vector<std::string> out;
        // rfind with start position 0 can only match at the beginning, so this is a prefix test.
        // The bracket in the prefix makes the whole name count, not just its first letters.
        for (const std::string& call : calls)
            if (call.rfind("onBattleTimer(", 0) != 0)
                out.push_back(call);
        return out;
    }

    void onSpawnUnit(int32_t g, int32_t x, int32_t y) override { add("onSpawnUnit", g, x, y); }
    void onSpawnReinforcement(int32_t g, int32_t x, int32_t y) override { add("onSpawnReinforcement", g, x, y); }
    void onSpawnMercenary(int32_t g, int32_t x, int32_t y) override { add("onSpawnMercenary", g, x, y); }
    void onSpawnDailyUnit(int32_t g, int32_t x, int32_t y) override { add("onSpawnDailyUnit", g, x, y); }
    void onCloneUnit(int32_t g, int32_t x, int32_t y) override { add("onCloneUnit", g, x, y); }
    void onHitUnit(int32_t uid, int32_t percent) override { add("onHitUnit", uid, percent); }
    void onRespawnUnit(int32_t uid) override { add("onRespawnUnit", uid); }
    void onAnabiosisUnit(int32_t uid) override { add("onAnabiosisUnit", uid); }
    void onDurabilityUnit(int32_t uid, bool v) override { add("onDurabilityUnit", uid, v); }
    void onDurabilityTower(int32_t uid, bool v) override { add("onDurabilityTower", uid, v); }
    void onAbsorbDamageTower(int32_t uid) override { add("onAbsorbDamageTower", uid); }
    void onAbsorbDamageUnit(int32_t uid) override { add("onAbsorbDamageUnit", uid); }
    void onReactivityUnit(int32_t uid, float v) override { add("onReactivityUnit", double(uid), v); }
    void onReversibilityUnit(int32_t uid) override { add("onReversibilityUnit", uid); }
    void onUnitAttack(int32_t uid) override { add("onUnitAttack", uid); }
    void onUnitMove(int32_t uid, const Vec2& position, const Vec2& destination, const int8_t* cells, int32_t length,
                    float speed) override
    {
        // uid needs its cast because a braced list refuses an implicit int to double conversion;
        // the float coordinates widen without one.
        std::vector<double> values{double(uid), position.x, position.y, destination.x, destination.y};
        // length counts cells and each cell takes two entries, so cells must hold 2 * length
        // values; with length 0 it is not read. Stored as double, an int8_t prints as a number and
        // not as a character. Uid 7 going from (1,2) to (3,4) over the one cell {5,6} at speed 0.5
        // gives "onUnitMove(7,1,2,3,4,5,6,1,0.5)".
        for (int32_t i = 0; i < 2 * length; ++i)
            values.push_back(cells[i]);
        values.push_back(length);
        values.push_back(speed);
        addValues("onUnitMove", values);
    }
    void onUnitTarget(int32_t uid, int32_t kind, int32_t target) override { add("onUnitTarget", uid, kind, target); }
    void onUnitTargetCrit(int32_t uid) override { add("onUnitTargetCrit", uid); }
    void onTowerTargetCrit(int32_t uid, int32_t v) override { add("onTowerTargetCrit", uid, v); }
    void onUnitStartBerserkEffect(int32_t uid) override { add("onUnitStartBerserkEffect", uid); }
    void onTowerStartBerserkEffect(int32_t uid) override { add("onTowerStartBerserkEffect", uid); }
    void onUnitStartQuantumEffect(int32_t uid) override { add("onUnitStartQuantumEffect", uid); }
    void onUnitReflectDamage(int32_t uid, int32_t v) override { add("onUnitReflectDamage", uid, v); }
    void onTowerReflectDamage(int32_t uid, int32_t v) override { add("onTowerReflectDamage", uid, v); }
    void onTowerStartQuantumEffect(int32_t uid) override { add("onTowerStartQuantumEffect", uid); }
    void onSetUnitShield(int32_t uid, bool v) override { add("onSetUnitShield", uid, v); }
    void onRestoreHero(int32_t type) override { add("onRestoreHero", type); }
    void onSpawnHero(int32_t type, int32_t x, int32_t y) override { add("onSpawnHero", type, x, y); }
    void onDefenderSpawn(int32_t type) override { add("onDefenderSpawn", type); }
    void onHitHero(int32_t uid, int32_t percent) override { add("onHitHero", uid, percent); }
    void onHeroAbility(int32_t uid, int32_t ability, float a, float b, float c) override
    {
        add("onHeroAbility", double(uid), double(ability), a, b, c);
    }
    void onHeroGoToHeroPad(int32_t uid) override { add("onHeroGoToHeroPad", uid); }
    void onHealEffect(int32_t uid) override { add("onHealEffect", uid); }
    void onHitBuilding(int32_t uid, int32_t percent) override { add("onHitBuilding", uid, percent); }
    void onTowerTarget(int32_t tower, int32_t target, bool isUnit) override
    {
        add("onTowerTarget", tower, target, isUnit);
    }
    void onTowerResetTarget(int32_t tower) override { add("onTowerResetTarget", tower); }
    void onBattleTimer(float remaining) override { add("onBattleTimer", remaining); }
    void onTechUse(int32_t army, int32_t group, int32_t x, int32_t y) override { add("onTechUse", army, group, x, y); }
    void onTechAction(int32_t kind, int32_t uid, bool v) override { add("onTechAction", kind, uid, v); }
    void onTechUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c) override
    {
        add("onTechUpdateBuff", kind, a, b, c);
    }
    void onTechFinish(int32_t uid) override { add("onTechFinish", uid); }
    void onFinish() override
    {
        // The line is written before the player is stopped, so the record ends with "onFinish()"
        // even if stopping has further effects. stopOnFinish is not owned and has to be alive at
        // this point.
        add("onFinish");
        if (stopOnFinish)
            stopOnFinish->stopPlaying();
    }

private:
    template <class... A>
    void add(const char* name, A... values)
    {
        addValues(name, std::vector<double>{double(values)...});
    }
    void addValues(const char* name, const std::vector<double>& values)
    {
        std::string call = std::string(name) + "(";
        for (size_t i = 0; i < values.size(); ++i)
        {
            char number[32];
            // The comma goes before each value but the first. %g keeps six significant digits and
            // drops trailing zeros, so 0.50 reads 0.5 and 1234567 reads 1.23457e+06; expected
            // strings have to be written the same way. Even the longest %g result with its comma
            // fits in the 32 bytes.
            snprintf(number, sizeof(number), "%s%g", i ? "," : "", values[i]);
            call += number;
        }
        calls.push_back(call + ")");
    }
};
}  // namespace qor_test
