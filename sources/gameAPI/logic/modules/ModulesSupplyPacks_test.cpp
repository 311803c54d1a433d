// The supply packs of the shop as the config describes them: a pack's
// fields, the kind of content of its slots and the tiers they can hold.
#include "gameAPI/logic/modules/ModulesSupplyPacks.h"

#include "gameAPI/logic/modules/ModulesFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace qor_test;
using gameAPI::Module;
using gameAPI::ModulesSupplyPacks;

// Builds the "supply_packs" config in memory with two packs: towers_pack sets every field the
// accessors read and has five slots of different kinds, while energy_pack has only a price, to
// show the defaults.
class ModulesSupplyPacksTest : public ModulesTest
{
protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        addConfig("supply_packs", [](plist::Elem root) {
            plist::Elem packs = plist::addDict(root, "module_packs");
            plist::Elem towers = plist::addDict(packs, "towers_pack");
            plist::addBool(towers, "visible", true);
            plist::addString(towers, "tier", "rare");
            plist::addInt(towers, "order", 4);
            plist::addInt(towers, "timestamp", 1700);
            plist::addString(towers, "module_type", "gatling");
            plist::addString(towers, "cost_resource", "crystals");
            plist::addInt(towers, "cost", 90);
            plist::Elem slots = plist::addArray(towers, "slots_info");
            // {module, hero_cards} chances, then {simple, rare, legendary} tier chances.
            struct Slot
            {
                int32_t module, heroCards;
                float simple, rare, legendary;
                // These say whether a table is written at all, so that a missing table and a table
                // full of zeros can be tested apart.
                bool content, tiers;
            };
            // By index: 0 can hold modules or cards, 1 holds modules but has no tier chance, 2
            // holds cards, 3 has zero content chances and no tier table, and 4 has neither table.
            // The cases of the last test follow this order.
            const Slot kSlots[] = {
                {60, 40, 0.7f, 0.3f, 0.0f, true, true}, {100, 0, 0.0f, 0.0f, 0.0f, true, true},
                {0, 100, 0.0f, 0.2f, 0.8f, true, true}, {0, 0, 0.0f, 0.0f, 0.0f, true, false},
                {0, 0, 0.0f, 0.0f, 0.0f, false, false},
            };
            for (const Slot& kind : kSlots)
            {
                // Array entries have no key, hence the null name.
                plist::Elem slot = plist::addDict(slots, nullptr);
                if (kind.content)
                {
                    plist::Elem content = plist::addDict(slot, "slot_content_chance");
                    plist::addInt(content, "module", kind.module);
                    plist::addInt(content, "hero_cards", kind.heroCards);
                }
                if (kind.tiers)
                {
                    plist::Elem tiers = plist::addDict(slot, "tier_type_chance");
                    plist::addFloat(tiers, "simple", kind.simple);
                    plist::addFloat(tiers, "rare", kind.rare);
                    plist::addFloat(tiers, "legendary", kind.legendary);
                }
                plist::Elem cards = plist::addDict(slot, "hero_cards_count");
                // The counts derive from the card chance by integer division: slot 2 with 100 gets
                // 5 to 10 cards, slot 0 with 40 gets 2 to 4.
                plist::addInt(cards, "min_val", kind.heroCards / 20);
                plist::addInt(cards, "max_val", kind.heroCards / 10);
            }
            // Added after towers_pack but expected at index 0, which proves that packs are listed
            // by name and not in the order they were added.
            plist::Elem plain = plist::addDict(packs, "energy_pack");
            plist::addString(plain, "cost_resource", "energy");
            plist::addInt(plain, "cost", 700);
        });
        // Loading comes after the config is complete. A fatal failure here makes the test
        // framework skip the test body.
        ASSERT_TRUE(load());
    }
};

TEST_F(ModulesSupplyPacksTest, APacksFieldsAndTheirDefaults)
{
    EXPECT_EQ(ModulesSupplyPacks::getPacksCount(), 2);
    // Dictionaries keep their entries by name.
    EXPECT_STREQ(ModulesSupplyPacks::getPackName(0), "energy_pack");
    EXPECT_STREQ(ModulesSupplyPacks::getPackName(1), "towers_pack");
    EXPECT_TRUE(ModulesSupplyPacks::isPackVisible("towers_pack"));
    EXPECT_EQ(ModulesSupplyPacks::getPackTier("towers_pack"), Module::tRare);
    EXPECT_EQ(ModulesSupplyPacks::getPackOrder("towers_pack"), 4);
    EXPECT_EQ(ModulesSupplyPacks::getPackTimestamp("towers_pack"), 1700);
    EXPECT_STREQ(ModulesSupplyPacks::getPackModuleType("towers_pack"), "gatling");
    EXPECT_TRUE(ModulesSupplyPacks::isPackByCrystals("towers_pack"));
    EXPECT_EQ(ModulesSupplyPacks::getPackCost("towers_pack"), 90);
    EXPECT_EQ(ModulesSupplyPacks::getPackSlotsNum("towers_pack"), 5);
    EXPECT_EQ(ModulesSupplyPacks::getPackSlotHeroCardCountMin("towers_pack", 2), 5);
    EXPECT_EQ(ModulesSupplyPacks::getPackSlotHeroCardCountMax("towers_pack", 2), 10);

    // A pack without the optional keys.
    EXPECT_FALSE(ModulesSupplyPacks::isPackVisible("energy_pack"));
    EXPECT_EQ(ModulesSupplyPacks::getPackOrder("energy_pack"), 1);
    // Compared as a pointer, because a missing module type must give null and not an empty string.
    EXPECT_EQ(ModulesSupplyPacks::getPackModuleType("energy_pack"), nullptr);
    EXPECT_FALSE(ModulesSupplyPacks::isPackByCrystals("energy_pack"));
    EXPECT_EQ(ModulesSupplyPacks::getPackCostType("energy_pack"), resources::energy);
    EXPECT_EQ(ModulesSupplyPacks::getPackSlotsNum("energy_pack"), 0);
}

TEST_F(ModulesSupplyPacksTest, UnknownPacksAndTheCrystalsCostTypeAreReported)
{
    // Counts add up until clear(), which is why the second bad name below brings the first
    // expression to 2.
    zyr_test::AssertCapture reports;
    EXPECT_EQ(ModulesSupplyPacks::getPackCost("no_pack"), 0);
    EXPECT_EQ(reports.countExpression("attr.isValid()"), 1);
    EXPECT_EQ(reports.countExpression("packParams.isValid()"), 1);
    // A null name takes the same path as an unknown one and still gets the accessor's own default,
    // here 1.
    EXPECT_EQ(ModulesSupplyPacks::getPackOrder(nullptr), 1);
    EXPECT_EQ(reports.countExpression("attr.isValid()"), 2);
    // With two packs, 2 is the first index past the end.
    EXPECT_STREQ(ModulesSupplyPacks::getPackName(2), "");
    EXPECT_EQ(reports.countExpression("elem.isValid()"), 1);
    reports.clear();
    // This pack is priced in crystals, so it has no resource type to give and the call is
    // reported.
    EXPECT_EQ(ModulesSupplyPacks::getPackCostType("towers_pack"), resources::numResourceTypes);
    EXPECT_EQ(reports.countExpression("resType < resources::ResourceType::numResourceTypes"), 1);
    // Slots run from 0 to 4, so 5 is the first missing one.
    EXPECT_EQ(ModulesSupplyPacks::getPackSlotType("towers_pack", 5), ModulesSupplyPacks::numSlotTypes);
    EXPECT_EQ(reports.countExpression("index >= 0 && index < slotsArray.getNumElems()"), 1);
    // This pack has no slot array at all: slotOf() reports the array and stops before its index
    // check, then heroCardCount() reports the missing slot.
    EXPECT_EQ(ModulesSupplyPacks::getPackSlotHeroCardCountMax("energy_pack", 0), 0);
    EXPECT_EQ(reports.countExpression("slotsArray.isValid()"), 1);
    EXPECT_EQ(reports.countExpression("slotElem.isValid()"), 1);
}

TEST_F(ModulesSupplyPacksTest, SlotKindsAndTiersComeFromTheirChances)
{
    struct Case
    {
        int32_t slot, kind, rarest, simplest;
    };
    // Slot 0 has chances for simple and rare, slot 2 for rare and legendary, so each gives those
    // two as its limits. In slot 1 every tier chance is 0 and both searches keep their starting
    // values, simple and legendary. Slots 3 and 4 have no tier table and give simple for both.
    const Case cases[] = {
        {0, ModulesSupplyPacks::stMixed, Module::tRare, Module::tSimple},
        {1, ModulesSupplyPacks::stModule, Module::tSimple, Module::tLegendary},
        {2, ModulesSupplyPacks::stHeroCards, Module::tLegendary, Module::tRare},
        {3, ModulesSupplyPacks::numSlotTypes, Module::tSimple, Module::tSimple},
        {4, ModulesSupplyPacks::stModule, Module::tSimple, Module::tSimple},
    };
    for (const Case& c : cases)
    {
        // The slot number is added to the message, as the loop would otherwise not show which case
        // failed.
        EXPECT_EQ(ModulesSupplyPacks::getPackSlotType("towers_pack", c.slot), c.kind) << c.slot;
        EXPECT_EQ(ModulesSupplyPacks::getPackSlotRarestTier("towers_pack", c.slot), c.rarest) << c.slot;
        EXPECT_EQ(ModulesSupplyPacks::getPackSlotSimplestTier("towers_pack", c.slot), c.simplest) << c.slot;
    }
}
}  // namespace
