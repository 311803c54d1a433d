#pragma once

#include <cstdint>

namespace game_logic::mini_boosts
{
class MiniBoost;
}

namespace gameAPI
{
// A mini boost: a boosted parameter and its target, bought for crystals for
// a configured time ("mini_boosts"). The key is the pair (kind, sub-key):
// the sub-key is the resource for steal and production, the unit type for
// unit damage, the tower type for tower damage, and -1 otherwise.
class MiniBoost
{
public:
    enum ParamType : int32_t
    {
        mbpCapacity,
        mbpHelicopters,
        mbpResourceSteal,
        mbpResourceProduce,
        mbpDamageUnit,
        mbpDamageBuild,
        mbpUnitRecreation,
        numMiniBoostParamTypes,
    };
    struct Key
    {
        int32_t type = numMiniBoostParamTypes;
        int32_t param = -1;
        bool operator==(const Key& other) const { return type == other.type && param == other.param; }
    };
    // The protocol's types run from 1 to 23.
    static constexpr int32_t kNumProtoTypes = 23;

    // The key of a protocol type; types 1, 2 and 23 write only the kind.
    // False, reported, for any other value.
    static bool fromProtoType(int32_t protoType, Key& key);
    // -1, reported, for a key not in the table; kinds 0, 1 and 6 ignore the sub-key.
    static int32_t toProtoType(const Key& key);
    // The configuration name of a key ("PROD_TITAN", ...); null outside the table.
    static const char* getConfigName(const Key& key);
    // What an attacker brings: unit places, helicopters, loot and unit damage.
    static bool isAttackSet(int32_t protoType);

    // Seconds of "duration"; reported ("attr.isValid()") without an entry.
    static int32_t getBoostDuration(const Key& key);
    // "value" of a level counted from 1; reported without one.
    static int32_t getBoostValue(const Key& key, int32_t level);
    // "crystals_price" of level_info[index], 0 without one.
    static int32_t getPrice(const Key& key, int32_t index);
    static int32_t getMinHQLevel();

    MiniBoost() = default;
    MiniBoost(const Key& key, int32_t level, int32_t value, uint32_t endTime)
        : mKey(key), mLevel(level), mValue(value), mEndTime(endTime), mValid(true)
    {
    }
    // False, reported, for a record of an unknown type.
    bool load(const game_logic::mini_boosts::MiniBoost& record);

    const Key& getKey() const { return mKey; }
    int32_t getLevel() const { return mLevel; }
    int32_t getValue() const { return mValue; }
    uint32_t getEndTime() const { return mEndTime; }
    void setEndTime(uint32_t endTime) { mEndTime = endTime; }
    bool isValid() const { return mValid; }

private:
    Key mKey;
    int32_t mLevel = 1;
    int32_t mValue = 0;     // a percentage, or unit places for the capacity
    uint32_t mEndTime = 0;  // server seconds
    bool mValid = false;
};
}  // namespace gameAPI
