#pragma once

#include <cstdint>

// The replay stream's vocabulary: one row per code byte, naming the payload
// the code carries (in stream order), the writer that records it, the
// listener operation that plays it, and the stream versions that changed it.
// The recorder's writers, the player's reader and the tests all read this
// one table, so a layout is stated once.
namespace gameAPI::attack_log
{
// The version the recorder writes. From 18 on the header holds the battle's
// remaining time at the first action; older streams hold the time elapsed.
constexpr uint8_t kVersion = 18;
constexpr uint8_t kRemainingTimeHeaderSince = 18;
// Streams above version 2 carry the battle timer (code 15).
constexpr uint8_t kTimerRecordedAbove = 2;

enum Code : uint8_t
{
    lcTimeMs,      // u16 milliseconds of stream time
    lcTimeMinute,  // 60 s of stream time
    lcSpawnUnit,
    lcSpawnReinforcement,
    lcSpawnMercenary,
    lcHitUnit,
    lcUnitAttack,
    lcUnitMove,
    lcUnitTarget,
    lcHitBuilding,
    lcTowerTarget,
    lcTowerResetTarget,
    lcFinish,
    lcSetUnitShield,
    lcTrailer,
    lcBattleTimer,
    lcSpawnDailyUnit,
    lcTechUse,
    lcTechAction,
    lcTechUpdateBuff,
    lcTechFinish,
    lcRespawnUnit,
    lcAnabiosisUnit,
    lcCloneUnit,
    lcUnitTargetCrit,
    lcUnitStartBerserkEffect,
    lcUnitStartQuantumEffect,
    lcDurabilityUnit,
    lcAbsorbDamageUnit,
    lcReactivityUnit,
    lcReversibilityUnit,
    lcUnitReflectDamage,
    lcSpawnHero,
    lcHitHero,
    lcHeroAbility,
    lcHeroGoToHeroPad,
    lcHealEffect,
    lcDefenderSpawn,
    lcDurabilityTower,
    lcTowerReflectDamage,
    lcAbsorbDamageTower,  // read and played; no battle event writes it
    lcTowerStartQuantumEffect,
    lcTowerTargetCrit,
    lcTowerStartBerserkEffect,
    lcRestoreHero,
    numLogActions,
};

// Payload field encodings, all little-endian.
enum Field : uint8_t
{
    fU8,
    fI8,
    fU16,
    fI16,
    fU32,
    fF32,
    fCells,  // the path of code 7: as many i8 x, i8 y pairs as the u16 before it says
    fMd5,    // the trailer's 32 hexadecimal digits and a zero byte
};

constexpr uint32_t kMaxFields = 8;

struct FieldSpec
{
    Field field;
    // The field exists from this stream version on; older streams lack the
    // bytes and read `absentValue` instead.
    uint8_t sinceVersion = 0;
    int32_t absentValue = 0;
};

struct CodeSpec
{
    const char* writer;    // the recorder's operation; null: no writer
    const char* listener;  // the listener operation; null: none
    uint8_t numFields;
    FieldSpec fields[kMaxFields];
};

inline constexpr CodeSpec kCodes[numLogActions] = {
    /* 0 */ {nullptr, nullptr, 1, {{fU16}}},
    /* 1 */ {nullptr, nullptr, 0, {}},
    /* 2 */ {"logSpawnUnit", "onSpawnUnit", 3, {{fU8}, {fI16}, {fI16}}},
    /* 3 */ {"logSpawnUnit", "onSpawnReinforcement", 3, {{fU8}, {fI16}, {fI16}}},
    /* 4 */ {"logSpawnUnit", "onSpawnMercenary", 3, {{fU8}, {fI16}, {fI16}}},
    /* 5 */ {"logHitUnit", "onHitUnit", 2, {{fU16}, {fI8}}},
    /* 6 */ {"logUnitAttack", "onUnitAttack", 1, {{fU16}}},
    /* 7 */ {"logUnitMove", "onUnitMove", 8, {{fU16}, {fF32}, {fF32}, {fF32}, {fF32}, {fU16}, {fU16}, {fCells}}},
    /* 8 */ {"logUnitTarget", "onUnitTarget", 3, {{fU16}, {fU8, 7, 1}, {fU16}}},
    /* 9 */ {"logHitBuilding", "onHitBuilding", 2, {{fU16}, {fI8}}},
    /* 10 */ {"logTowerTarget", "onTowerTarget", 3, {{fU16}, {fU16}, {fU8, 6, 1}}},
    /* 11 */ {"logTowerResetTarget", "onTowerResetTarget", 1, {{fU16}}},
    /* 12 */ {"stopRecording", "onFinish", 0, {}},
    /* 13 */ {"logSetUnitShield", "onSetUnitShield", 2, {{fU16}, {fU8}}},
    /* 14 */ {"stopRecording", nullptr, 2, {{fU32}, {fMd5}}},
    /* 15 */ {"logBattleTimer", "onBattleTimer", 1, {{fU16}}},
    /* 16 */ {"logSpawnUnit", "onSpawnDailyUnit", 3, {{fU8}, {fI16}, {fI16}}},
    /* 17 */ {"logTechUse", "onTechUse", 4, {{fU8}, {fU8}, {fI16}, {fI16}}},
    /* 18 */ {"logTechAction", "onTechAction", 3, {{fU8}, {fU16}, {fU8}}},
    /* 19 */ {"logTechUpdateBuff", "onTechUpdateBuff", 4, {{fU8}, {fU16}, {fU16}, {fU16}}},
    /* 20 */ {"logTechFinish", "onTechFinish", 1, {{fU16}}},
    /* 21 */ {"logRespawnUnit", "onRespawnUnit", 1, {{fU16}}},
    /* 22 */ {"logAnabiosisUnit", "onAnabiosisUnit", 1, {{fU16}}},
    /* 23 */ {"logSpawnUnit", "onCloneUnit", 3, {{fU8}, {fI16}, {fI16}}},
    /* 24 */ {"logUnitTargetCrit", "onUnitTargetCrit", 1, {{fU16}}},
    /* 25 */ {"logUnitStartBerserkEffect", "onUnitStartBerserkEffect", 1, {{fU16}}},
    /* 26 */ {"logUnitStartQuantumEffect", "onUnitStartQuantumEffect", 1, {{fU16}}},
    /* 27 */ {"logDurabilityUnit", "onDurabilityUnit", 2, {{fU16}, {fU8}}},
    /* 28 */ {"logAbsorbDamageUnit", "onAbsorbDamageUnit", 1, {{fU16}}},
    /* 29 */ {"logReactivityUnit", "onReactivityUnit", 2, {{fU16}, {fF32}}},
    /* 30 */ {"logReversibilityUnit", "onReversibilityUnit", 1, {{fU16}}},
    /* 31 */ {"logUnitReflectDamage", "onUnitReflectDamage", 2, {{fU16}, {fU16}}},
    /* 32 */ {"logSpawnHero", "onSpawnHero", 3, {{fU8}, {fI16}, {fI16}}},
    /* 33 */ {"logHitHero", "onHitHero", 2, {{fU16}, {fU8}}},
    /* 34 */ {"logHeroAbility", "onHeroAbility", 5, {{fU16}, {fU8}, {fF32}, {fF32}, {fF32}}},
    /* 35 */ {"logHeroGoToHeroPad", "onHeroGoToHeroPad", 1, {{fU16}}},
    /* 36 */ {"logHealEffect", "onHealEffect", 1, {{fU16}}},
    /* 37 */ {"logDefenderSpawn", "onDefenderSpawn", 1, {{fU16}}},
    /* 38 */ {"logDurabilityTower", "onDurabilityTower", 2, {{fU16}, {fU8}}},
    /* 39 */ {"logTowerReflectDamage", "onTowerReflectDamage", 2, {{fU16}, {fU16}}},
    /* 40 */ {nullptr, "onAbsorbDamageTower", 1, {{fU16}}},
    /* 41 */ {"logTowerStartQuantumEffect", "onTowerStartQuantumEffect", 1, {{fU16}}},
    /* 42 */ {"logTowerTargetCrit", "onTowerTargetCrit", 2, {{fU16}, {fU16}}},
    /* 43 */ {"logTowerStartBerserkEffect", "onTowerStartBerserkEffect", 1, {{fU16}}},
    /* 44 */ {"logRestoreHero", "onRestoreHero", 1, {{fU8}}},
};

// Bytes of a fixed-size field; 0 for the variable ones.
constexpr uint32_t fieldSize(Field field)
{
    switch (field)
    {
    case fU8:
    case fI8:
        return 1;
    case fU16:
    case fI16:
        return 2;
    case fU32:
    case fF32:
        return 4;
    case fMd5:
        return 33;
    case fCells:
        return 0;
    }
    return 0;
}
}  // namespace gameAPI::attack_log
