/*
 * Translates mini boosts between three forms: the protocol's type number, the Key of kind and
 * parameter, and the name used in the config. The table kRows drives all three, and the readers go
 * from a key through its name to the config entry. load fills an object from a server record and
 * turns its level into the 1-based one getBoostValue expects.
 */
#include "gameAPI/logic/boosts/MiniBoost.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "tools/game_tools/GameTools.h"

#include "mini_boosts.pb.h"

namespace gameAPI
{
namespace
{
constexpr uint32_t kConfigMiniBoosts = 41;

struct ProtoRow
{
    const char* name;
    int32_t type;
    int32_t param;  // -1: the row writes the kind only
};
// By protocol type - 1.
const ProtoRow kRows[MiniBoost::kNumProtoTypes] = {
    {"ADDITIONAL_UNIT_PLACES", MiniBoost::mbpCapacity, -1},
    {"UNITS_HELICOPTER", MiniBoost::mbpHelicopters, -1},
    {"GRAB_TITAN", MiniBoost::mbpResourceSteal, 0},
    {"GRAB_ENERGY", MiniBoost::mbpResourceSteal, 1},
    {"PROD_TITAN", MiniBoost::mbpResourceProduce, 0},
    {"PROD_ENERGY", MiniBoost::mbpResourceProduce, 1},
    {"DAMAGE_SPACE_MARINE", MiniBoost::mbpDamageUnit, 0},
    {"DAMAGE_GRENADIER", MiniBoost::mbpDamageUnit, 1},
    {"DAMAGE_RAIDER", MiniBoost::mbpDamageUnit, 2},
    {"DAMAGE_LIGHT_ROBOT", MiniBoost::mbpDamageUnit, 3},
    {"DAMAGE_ROBOMINE", MiniBoost::mbpDamageUnit, 4},
    {"DAMAGE_HELICOPTER", MiniBoost::mbpDamageUnit, 5},
    {"DAMAGE_BUGGY", MiniBoost::mbpDamageUnit, 6},
    {"DEFENCE_PROTOPLASM_EMITTER", MiniBoost::mbpDamageUnit, 7},
    {"DAMAGE_BATTLECRUISER", MiniBoost::mbpDamageUnit, 8},
    {"DAMAGE_HEAVY_ROBOT", MiniBoost::mbpDamageUnit, 9},
    {"DAMAGE_GATTLING_TOWER", MiniBoost::mbpDamageBuild, 16},
    {"DAMAGE_ROCKET_LAUNCHER", MiniBoost::mbpDamageBuild, 17},
    {"DAMAGE_MULTIROCKET", MiniBoost::mbpDamageBuild, 18},
    {"DAMAGE_ANTIAIRCRAFT_TOWER", MiniBoost::mbpDamageBuild, 19},
    {"DAMAGE_TESLA_TOWER", MiniBoost::mbpDamageBuild, 20},
    {"DAMAGE_PLASMA_TOWER", MiniBoost::mbpDamageBuild, 21},
    {"ACCELERATION_UNIT_PROD_TIME", MiniBoost::mbpUnitRecreation, -1},
};

// For these kinds the parameter means nothing, so lookups match on the kind alone, and their rows
// carry -1.
bool kindOnly(int32_t type)
{
    return type == MiniBoost::mbpCapacity || type == MiniBoost::mbpHelicopters || type == MiniBoost::mbpUnitRecreation;
}

// The boost's entry of "mini_boosts"."boosts"; invalid for a key outside the table.
plist::Elem boostEntry(const MiniBoost::Key& key)
{
    const char* name = MiniBoost::getConfigName(key);
    if (!name)
        return {};
    return plist::getElem(plist::getElem(plist::Elem(config::getConfig(kConfigMiniBoosts)), "boosts"), name);
}

plist::Elem levelInfo(const MiniBoost::Key& key, int32_t index)
{
    // A negative index has to be caught before the unsigned cast; getBoostValue produces one for
    // level 0.
    if (index < 0)
        return {};
    return plist::getElemByIndex(plist::getElem(boostEntry(key), "level_info"), uint32_t(index));
}
}  // namespace

bool MiniBoost::fromProtoType(int32_t protoType, Key& key)
{
    if (!ZYR_CHECK_TEXT(protoType >= 1 && protoType <= kNumProtoTypes, "false"))
        return false;
    const ProtoRow& row = kRows[protoType - 1];
    key.type = row.type;
    // A kind without a parameter leaves key.param as the caller had it. Type 6 sets param 1, while
    // type 1 sets the kind only.
    if (!kindOnly(row.type))
        key.param = row.param;
    return true;
}

int32_t MiniBoost::toProtoType(const Key& key)
{
    // Reverse of fromProtoType: mbpResourceSteal with param 1 matches the row at index 3 and gives
    // 4. A known kind with an unlisted param is reported and gives -1.
    for (int32_t index = 0; index < kNumProtoTypes; ++index)
        if (kRows[index].type == key.type && (kindOnly(key.type) || kRows[index].param == key.param))
            return index + 1;
    ZYR_REPORT("false");
    return -1;
}

const char* MiniBoost::getConfigName(const Key& key)
{
    for (const ProtoRow& row : kRows)
        if (row.type == key.type && (kindOnly(key.type) || row.param == key.param))
            return row.name;
    return nullptr;
}

bool MiniBoost::isAttackSet(int32_t protoType)
{
    // By the table these are the capacity, helicopter and grab rows (1 to 4) and the unit damage
    // rows (7 to 16). The bounds are plain numbers, so a change to the table has to be repeated
    // here.
    return (protoType >= 1 && protoType <= 4) || (protoType >= 7 && protoType <= 16);
}

int32_t MiniBoost::getBoostDuration(const Key& key)
{
    const plist::Elem attr = plist::getElem(boostEntry(key), "duration");
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return int32_t(game_tools::parseConfigTimeStr(plist::getString(attr, "")));
}

int32_t MiniBoost::getBoostValue(const Key& key, int32_t level)
{
    // Levels count from 1 and the list from 0, so level 1 reads entry 0. getPrice takes the list
    // index itself and reports nothing when the entry is absent.
    const plist::Elem attr = plist::getElem(levelInfo(key, level - 1), "value");
    ZYR_CHECK_TEXT(attr, "attr.isValid()");
    return plist::getInt(attr, 0);
}

int32_t MiniBoost::getPrice(const Key& key, int32_t index)
{
    return plist::getInt(plist::getElem(levelInfo(key, index), "crystals_price"), 0);
}

int32_t MiniBoost::getMinHQLevel()
{
    return plist::getInt(plist::getElem(plist::Elem(config::getConfig(kConfigMiniBoosts)), "mini_boost_min_hq_level"),
                         1);
}

bool MiniBoost::load(const game_logic::mini_boosts::MiniBoost& record)
{
    Key key;
    // An unknown type returns before any member is written, so the object keeps its earlier state.
    if (!fromProtoType(int32_t(record.mini_boost_type()), key))
        return false;
    mKey = key;
    // The record counts levels from 0, so 0 is stored as 1. The test comes before the addition, so
    // a level of INT32_MAX or more is held at INT32_MAX instead of wrapping or turning negative;
    // the value is capped the same way without the added 1.
    mLevel = int32_t(record.level() < uint32_t(INT32_MAX) ? record.level() + 1 : uint32_t(INT32_MAX));
    mValue = int32_t(record.value() < uint32_t(INT32_MAX) ? record.value() : uint32_t(INT32_MAX));
    mEndTime = record.end_time();
    mValid = true;
    return true;
}
}  // namespace gameAPI
