/*
 * Pins the numbers, names and accepted ranges of the reward kind enums, and the values that unset
 * enum fields read in the reward records. The numbers travel on the wire, so renumbering a value
 * would change the meaning of existing messages. The first two tests walk tables of cases; the
 * third reads untouched records.
 */
#include <gtest/gtest.h>

#include <climits>

#include "reward_item_types.pb.h"
#include "rewards.pb.h"

namespace kinds = game_logic::reward_item_types;

namespace
{
TEST(RewardItemKinds, ValidityFunctionsAcceptExactlyTheirRanges)
{
    struct Case
    {
        const char* label;
        bool (*isValid)(int);
        int lowest;
        int highest;
    };
    const Case cases[] = {
        {"RewardItemType", kinds::RewardItemType_IsValid, 0, 15},
        {"ItemSafeType", kinds::ItemSafeType_IsValid, 1, 2},
        {"RandomItemSafeType", kinds::RandomItemSafeType_IsValid, 1, 25},
    };
    for (const Case& c : cases)
    {
        // The loop runs past both ends of the ranges: for 1 to 25 it expects false at 0 and at 26.
        // The extremes below catch a check that narrows or wraps its argument.
        for (int value = -3; value <= 40; ++value)
            EXPECT_EQ(c.isValid(value), value >= c.lowest && value <= c.highest) << c.label << " " << value;
        EXPECT_FALSE(c.isValid(INT_MIN)) << c.label;
        EXPECT_FALSE(c.isValid(INT_MAX)) << c.label;
    }
}

TEST(RewardItemKinds, ValuesCarryTheirNumbers)
{
    struct Case
    {
        int value;
        int number;
        const std::string& name;
        const char* expected;
    };
    const Case cases[] = {
        {kinds::ANTIMATTER, 0, kinds::RewardItemType_Name(kinds::ANTIMATTER), "ANTIMATTER"},
        {kinds::CRYSTALS, 1, kinds::RewardItemType_Name(kinds::CRYSTALS), "CRYSTALS"},
        {kinds::MODULE, 6, kinds::RewardItemType_Name(kinds::MODULE), "MODULE"},
        {kinds::RESOURCE_WITHOUT_STORAGE, 13, kinds::RewardItemType_Name(kinds::RESOURCE_WITHOUT_STORAGE),
         "RESOURCE_WITHOUT_STORAGE"},
        {kinds::RANDOM_ITEM_SAFE, 15, kinds::RewardItemType_Name(kinds::RANDOM_ITEM_SAFE), "RANDOM_ITEM_SAFE"},
        {kinds::FREE_TRAINING, 2, kinds::ItemSafeType_Name(kinds::FREE_TRAINING), "FREE_TRAINING"},
        {kinds::COMMON_RANDOM_UNIT_MODULE_SET, 15, kinds::RandomItemSafeType_Name(kinds::COMMON_RANDOM_UNIT_MODULE_SET),
         "COMMON_RANDOM_UNIT_MODULE_SET"},
        {kinds::RANDOM_ARTIFACT_SET, 25, kinds::RandomItemSafeType_Name(kinds::RANDOM_ARTIFACT_SET),
         "RANDOM_ARTIFACT_SET"},
    };
    for (const Case& c : cases)
    {
        // The expected numbers are literals, so an edit that shifts the enum fails here even
        // though the names still match.
        EXPECT_EQ(c.value, c.number) << c.expected;
        EXPECT_EQ(c.name, c.expected);
    }
}

TEST(RewardItemKinds, AbsentFieldsReadTheFirstValue)
{
    const game_logic::rewards::RewardItem item;
    EXPECT_EQ(item.item_type(), kinds::ANTIMATTER);
    // An unset enum field reads its first declared value, which need not be zero: item_type reads
    // 0, but this one reads 1.
    EXPECT_EQ(item.random_item_safe_type(), kinds::RANDOM_HERO_ARTIFACT_SET);
    EXPECT_EQ(game_logic::rewards::ItemSafeReward().safe_type(), kinds::RED_CRYSTALS);
    EXPECT_EQ(kinds::RED_CRYSTALS, 1);
    EXPECT_EQ(kinds::RANDOM_HERO_ARTIFACT_SET, 1);
}
}  // namespace
