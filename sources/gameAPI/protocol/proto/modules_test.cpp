/*
 * Checks the game_logic.modules protobuf messages against wire bytes that are written by hand, not
 * produced by the generated code. A typical test builds input with WireWriter, parses it, reads it
 * through the accessors and, where layout matters, compares the hex of the re-serialised message.
 * Two proto2 rules recur: an enum number outside its enum goes to the unknown fields and leaves
 * the field unset, and a message lacking a required field, even in a nested element, fails to
 * parse. ProtobufLogCapture holds the library's error lines for counting, so tests that parse
 * repeatedly clear it in between.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "modules.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace modules = game_logic::modules;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

TEST(ModuleMessages, EnumFieldsStoreTheirRangeAndKeepTheRestAsUnknown)
{
    // A row holds a label, a fresh message, the has and get accessors, the field number, and the
    // lowest and highest accepted value. ModuleReward.module_type, for example, is field 1 with
    // the range 1 to 35, and the required-field test below shows 36 being refused. The last entry
    // is what the unset field reads: later tests get SIMPLE from a module without a tier and 1
    // from an artifact without a hero kind.
    const qor_test::EnumFieldCase cases[] = {
        {"Module.module_type", makeMessage<modules::Module>(), hasOf(&modules::Module::has_module_type),
         getOf(&modules::Module::module_type), 3, 1, 35, modules::TOWER_GATLING},
        {"Module.tier_type", makeMessage<modules::Module>(), hasOf(&modules::Module::has_tier_type),
         getOf(&modules::Module::tier_type), 4, 1, 3, modules::SIMPLE},
        {"Chip.tier_type", makeMessage<modules::Chip>(), hasOf(&modules::Chip::has_tier_type),
         getOf(&modules::Chip::tier_type), 1, 1, 3, modules::SIMPLE},
        {"ModuleReward.module_type", makeMessage<modules::ModuleReward>(),
         hasOf(&modules::ModuleReward::has_module_type), getOf(&modules::ModuleReward::module_type), 1, 1, 35,
         modules::TOWER_GATLING},
        {"ModuleReward.tier_type", makeMessage<modules::ModuleReward>(), hasOf(&modules::ModuleReward::has_tier_type),
         getOf(&modules::ModuleReward::tier_type), 2, 1, 3, modules::SIMPLE},
        {"Artifact.artifact_type", makeMessage<modules::Artifact>(), hasOf(&modules::Artifact::has_artifact_type),
         getOf(&modules::Artifact::artifact_type), 2, 1, 22, modules::RESURRECTION},
        {"Artifact.units_type", makeMessage<modules::Artifact>(), hasOf(&modules::Artifact::has_units_type),
         getOf(&modules::Artifact::units_type), 3, 1, 10, 1},
        {"Artifact.hero_type", makeMessage<modules::Artifact>(), hasOf(&modules::Artifact::has_hero_type),
         getOf(&modules::Artifact::hero_type), 4, 1, 3, 1},
        {"Artifact.tower_type", makeMessage<modules::Artifact>(), hasOf(&modules::Artifact::has_tower_type),
         getOf(&modules::Artifact::tower_type), 9, 1, 56, 1},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    // These constants are pinned to their wire numbers. The first three equal upper bounds used in
    // the table (22, 35 and 3), so a renumbered enum is noticed here even if its range keeps the
    // same size.
    EXPECT_EQ(modules::TOWERS_REFLECTION, 22);
    EXPECT_EQ(modules::HERO_HEALER_SHIELD, 35);
    EXPECT_EQ(modules::LEGENDARY, 3);
    // Attributes are a repeated field with no has accessor, so they do not fit the table. Their
    // range is pinned by its last value, 13, and by the two numbers just outside it, 0 and 14.
    EXPECT_EQ(modules::MODULE_ATTRIBUTE_13, 13);
    EXPECT_FALSE(modules::ModuleAttribute_IsValid(0));
    EXPECT_FALSE(modules::ModuleAttribute_IsValid(14));
}

TEST(ModuleMessages, AttributesKeepValidElementsAndSendTheOthersToUnknown)
{
    // The same three values are encoded in both forms a parser must accept for a repeated enum.
    // The packed form is one length-delimited field 4 holding 01 0e 0d, and the unpacked form is
    // three separate varints with tag 4. The invalid 14 sits in the middle, so the test also shows
    // that parsing goes on after a rejected element.
    const std::string packedBody = qor_test::encodeVarint(1) + qor_test::encodeVarint(14) + qor_test::encodeVarint(13);
    const WireWriter unpacked = WireWriter().varint(4, 1).varint(4, 14).varint(4, 13);
    // Kind, tier and level are required in a ModuleReward. Without this head the parse would fail
    // before the attributes could be looked at.
    const WireWriter head = WireWriter().varint(1, 7).varint(2, 2).varint(3, 5);
    for (const WireWriter& list : {WireWriter().bytes(4, packedBody), unpacked})
    {
        modules::ModuleReward reward;
        // Field 5 follows the list so that the output order can be told apart from the input
        // order: the rejected 14 arrives before field 5 but is written after it.
        ASSERT_TRUE(reward.ParseFromString(WireWriter().raw(head.str()).raw(list.str()).varint(5, 1).str()));
        ASSERT_EQ(reward.attributes_size(), 2);
        EXPECT_EQ(reward.attributes(0), modules::MODULE_ATTRIBUTE_1);
        EXPECT_EQ(reward.attributes(1), modules::MODULE_ATTRIBUTE_13);
        // One tag per element, the known fields first, then the rejected 14.
        EXPECT_EQ(hex(reward.SerializeAsString()),
                  hex(WireWriter().raw(head.str()).varint(4, 1).varint(4, 13).varint(5, 1).varint(4, 14).str()));
    }

    // Each rejected element of a packed run becomes its own unpacked entry.
    const std::string mixed = qor_test::encodeVarint(0) + qor_test::encodeVarint(2) + qor_test::encodeVarint(99);
    // Here 0 and 99 are rejected and 2 is kept. The output therefore has field 4 with 2 among the
    // known fields, followed by 0 and 99 as unknown entries in the order they were read.
    modules::ModuleReward reward;
    ASSERT_TRUE(reward.ParseFromString(WireWriter().raw(head.str()).bytes(4, mixed).str()));
    ASSERT_EQ(reward.attributes_size(), 1);
    EXPECT_EQ(reward.attributes(0), modules::MODULE_ATTRIBUTE_2);
    EXPECT_EQ(hex(reward.SerializeAsString()),
              hex(WireWriter().raw(head.str()).varint(4, 2).varint(4, 0).varint(4, 99).str()));
}

TEST(ModuleMessages, ChipsAndModuleRewardsNeedTheirRequiredFields)
{
    // One table serves both message types, so the message is held through its MessageLite base.
    // The flag gives the expected result of the strict parse and of IsInitialized alike, and it
    // also decides how many log lines are expected.
    struct Case
    {
        const char* label;
        std::unique_ptr<google::protobuf::MessageLite> message;
        WireWriter input;
        bool initialised;
    };
    // Chip requires only its tier, and a reward requires kind, tier and level. Tiers 0 and 4 and
    // kind 36 are on the wire but outside their enums, so they count as missing. A level of 0 is
    // fine, because proto2 tracks presence and an explicit zero is a set field. The array is not
    // const, since the loop parses into the messages it holds.
    Case cases[] = {
        {"chip tier 1", std::make_unique<modules::Chip>(), WireWriter().varint(1, 1).varint(2, 4), true},
        {"chip tier 3", std::make_unique<modules::Chip>(), WireWriter().varint(1, 3), true},
        {"chip tier 0", std::make_unique<modules::Chip>(), WireWriter().varint(1, 0).varint(2, 4), false},
        {"chip tier 4", std::make_unique<modules::Chip>(), WireWriter().varint(1, 4), false},
        {"chip count only", std::make_unique<modules::Chip>(), WireWriter().varint(2, 4), false},
        {"reward complete", std::make_unique<modules::ModuleReward>(),
         WireWriter().varint(1, 35).varint(2, 3).varint(3, 0), true},
        {"reward without level", std::make_unique<modules::ModuleReward>(), WireWriter().varint(1, 35).varint(2, 3),
         false},
        {"reward without kind", std::make_unique<modules::ModuleReward>(), WireWriter().varint(2, 3).varint(3, 2),
         false},
        {"reward without tier", std::make_unique<modules::ModuleReward>(), WireWriter().varint(1, 3).varint(3, 2),
         false},
        {"reward with kind 36", std::make_unique<modules::ModuleReward>(),
         WireWriter().varint(1, 36).varint(2, 1).varint(3, 2), false},
    };
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        // Lines left by the previous row would be added to this row's count.
        log.clear();
        EXPECT_EQ(c.message->ParseFromString(c.input.str()), c.initialised) << c.label;
        // The partial parse starts from a cleared message and skips the required-field check, so
        // it succeeds for incomplete input too. That separates the two reasons a parse can fail:
        // the bytes are well formed in each row, and only the missing field is left for
        // IsInitialized to report.
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
        // The strict parse logs one line when a required field is missing, and the partial parse
        // adds none. The expected count is therefore 1 for an incomplete row, although the input
        // was parsed twice.
        EXPECT_EQ(log.lines().size(), c.initialised ? 0u : 1u) << c.label;
    }
}

TEST(ModuleMessages, EmptyAnswersParseAsEmptyMessages)
{
    qor_test::ProtobufLogCapture log;
    modules::PlayerModules inventory;
    // The message is filled first because parsing replaces the old content. Zero bytes are a valid
    // encoding of a message without required fields, so the call must succeed and also drop the
    // counter and the module set here.
    inventory.set_reset_counter(3);
    inventory.add_modules();
    ASSERT_TRUE(inventory.ParseFromArray("", 0));
    EXPECT_EQ(inventory.modules_size(), 0);
    EXPECT_EQ(inventory.artifacts_size(), 0);
    EXPECT_EQ(inventory.duplicate_artifacts_size(), 0);
    EXPECT_EQ(inventory.remaining_artifacts_size(), 0);
    EXPECT_EQ(inventory.hero_cards_size(), 0);
    EXPECT_EQ(inventory.reset_counter(), 0u);
    EXPECT_EQ(inventory.duplicate_artifacts_sum_level(), 0u);
    EXPECT_EQ(inventory.expiring_reset_timestamp(), 0u);
    EXPECT_EQ(inventory.sum_compensation_levels(), 0u);
    EXPECT_EQ(inventory.additional_compensation_artifacts(), 0u);
    EXPECT_FALSE(inventory.need_hud_notification());

    modules::BuyCardsSafeResponse safes;
    ASSERT_TRUE(safes.ParseFromArray("", 0));
    EXPECT_EQ(safes.cards_safes_size(), 0);

    modules::ResetArtifacts reset;
    ASSERT_TRUE(reset.ParseFromArray("", 0));
    EXPECT_EQ(reset.resources_size(), 0);
    // An absent sub-message can still be read: the accessor returns the default instance, whose
    // lists are empty and whose numbers are 0. Code that must tell an absent inventory from an
    // empty one has to ask has_inventory.
    EXPECT_FALSE(reset.has_inventory());
    EXPECT_EQ(reset.inventory().artifacts_size(), 0);

    modules::BuySupplyPackResponse bought;
    ASSERT_TRUE(bought.ParseFromArray("", 0));
    EXPECT_FALSE(bought.has_player_modules());
    EXPECT_EQ(bought.supply_pack_content().slots_size(), 0);

    modules::ModulesSummon summon;
    ASSERT_TRUE(summon.ParseFromArray("", 0));
    EXPECT_FALSE(summon.has_free_summons());
    EXPECT_EQ(summon.free_summons().count(), 0u);
    EXPECT_EQ(summon.free_summons().reset_time(), 0u);
    // None of the messages above has a required field at its top level, so five empty parses must
    // leave the log without a single line.
    EXPECT_TRUE(log.lines().empty());
}

TEST(ModuleMessages, AResetNeedsTheTypeOfEveryResource)
{
    // The inventory only sets field 9, the reset counter. It is enough to show that the second
    // field of the answer is read next to the resources.
    const WireWriter inventory = WireWriter().varint(9, 2);
    modules::ResetArtifacts reset;
    ASSERT_TRUE(reset.ParseFromString(
        WireWriter().message(1, WireWriter().varint(1, 4).varint(2, 500)).message(2, inventory).str()));
    ASSERT_EQ(reset.resources_size(), 1);
    EXPECT_EQ(reset.resources(0).count(), 500u);
    EXPECT_EQ(reset.inventory().reset_counter(), 2u);

    qor_test::ProtobufLogCapture log;
    // The first resource is complete and the second has a count but no type. One bad element is
    // enough to fail the whole answer, however valid the inventory after it is.
    const std::string untyped = WireWriter()
                                    .message(1, WireWriter().varint(1, 1).varint(2, 5))
                                    .message(1, WireWriter().varint(2, 500))
                                    .message(2, inventory)
                                    .str();
    EXPECT_FALSE(reset.ParseFromArray(untyped.data(), static_cast<int>(untyped.size())));
    ASSERT_EQ(log.lines().size(), 1u);
    // The error names the outermost message that was parsed, not the resource lacking its type.
    // Searching the log for the nested type would find nothing useful.
    EXPECT_NE(log.lines()[0].message.find("\"game_logic.modules.ResetArtifacts\""), std::string::npos)
        << log.lines()[0].message;
    EXPECT_NE(log.lines()[0].message.find("missing required fields"), std::string::npos);

    // A resource kind outside the resource set counts as missing as well.
    log.clear();
    EXPECT_FALSE(reset.ParseFromString(WireWriter().message(1, WireWriter().varint(1, 3)).str()));
    EXPECT_EQ(log.lines().size(), 1u);
}

// Every field of an artifact, written by hand in reverse order.
TEST(ModuleMessages, AnArtifactReadsEveryFieldAndIsWrittenInFieldOrder)
{
    // A parser must take fields in any order, while the serialiser writes them by ascending
    // number. Feeding them from 15 down to 2 makes the two orders differ, so the byte comparison
    // at the end really tests the writer.
    const WireWriter input = WireWriter()
                                 .varint(15, 2)
                                 .varint(11, 1700000000)
                                 .varint(10, 12)
                                 .varint(9, 56)
                                 .varint(8, 1)
                                 .varint(7, 1)
                                 .varint(5, 4)
                                 .varint(4, 3)
                                 .varint(3, 10)
                                 .varint(2, 22);
    modules::Artifact artifact;
    ASSERT_TRUE(artifact.ParseFromString(input.str()));
    EXPECT_EQ(artifact.artifact_type(), modules::TOWERS_REFLECTION);
    EXPECT_EQ(artifact.units_type(), 10);
    EXPECT_EQ(artifact.hero_type(), 3);
    EXPECT_EQ(artifact.level(), 4u);
    EXPECT_TRUE(artifact.flag_7());
    EXPECT_TRUE(artifact.upgrade_notification_seen());
    EXPECT_EQ(artifact.tower_type(), 56);
    EXPECT_EQ(artifact.parts_count(), 12u);
    EXPECT_EQ(artifact.upgrade_timestamp(), 1700000000u);
    EXPECT_EQ(artifact.not_seen_count(), 2u);
    // A varint tag is the field number times 8, so field 2 gives 10 and its value 22 is 16 in hex.
    // Field 9 gives 48 with 38 for 56, and field 15 gives 78, the last number whose tag fits in
    // one byte. The five bytes after 58 are 1700000000 in groups of seven bits, lowest group
    // first.
    EXPECT_EQ(hex(artifact.SerializeAsString()),
              "10 16 18 0a 20 03 28 04 38 01 40 01 48 38 50 0c 58 80 e2 cf aa 06 78 02");

    // Without a target the artifact reads the first kinds but holds none.
    modules::Artifact bare;
    ASSERT_TRUE(bare.ParseFromString(WireWriter().varint(2, 9).varint(5, 1).str()));
    EXPECT_EQ(bare.artifact_type(), modules::HEROES_DESTRUCTION);
    EXPECT_FALSE(bare.has_units_type());
    EXPECT_FALSE(bare.has_hero_type());
    EXPECT_FALSE(bare.has_tower_type());
    // The getter returns the enum's first value although has_hero_type is false just above.
    // Callers have to check the has accessor before they treat the kind as a real target.
    EXPECT_EQ(bare.hero_type(), 1);
}

TEST(ModuleMessages, AnInventoryRoundTripsWithItsUnknownFields)
{
    // Field 7 is sent as an explicit 0, as is field 5 of the artifact below. Both must come back
    // in the output, because a proto2 field that was set to its default is still written.
    const WireWriter module = WireWriter()
                                  .varint(3, 27)
                                  .varint(4, 2)
                                  .varint(5, 7)
                                  .varint(6, 1)
                                  .varint(7, 0)
                                  .varint(10, 1)
                                  .varint(13, 40)
                                  .varint(14, 1234)
                                  .varint(15, 41);
    const WireWriter artifact = WireWriter().varint(2, 1).varint(3, 2).varint(5, 0);
    // The fields are listed in ascending order, with repeated ones side by side, because that is
    // how the serialiser writes them. Any other order here would break the byte comparison even if
    // parsing were right.
    const WireWriter known = WireWriter()
                                 .message(3, module)
                                 .message(3, WireWriter().varint(3, 1))
                                 .message(6, artifact)
                                 .message(8, WireWriter().varint(1, 2).varint(2, 30))
                                 .varint(9, 1)
                                 .varint(10, 15)
                                 .varint(11, 99)
                                 .message(12, WireWriter().varint(2, 2))
                                 .message(13, WireWriter().varint(2, 6))
                                 .message(13, WireWriter().varint(2, 7))
                                 .varint(14, 8)
                                 .varint(15, 2)
                                 .varint(16, 1);
    // Neither number belongs to a field of PlayerModules. These bytes go in front of the known
    // ones in the input but come out behind them, so field 1 ends up after field 16.
    const WireWriter unknown = WireWriter().varint(1, 5).bytes(20, "x");
    modules::PlayerModules inventory;
    ASSERT_TRUE(inventory.ParseFromString(WireWriter().raw(unknown.str()).raw(known.str()).str()));
    ASSERT_EQ(inventory.modules_size(), 2);
    EXPECT_EQ(inventory.modules(0).module_type(), modules::HERO_TANK_ATTACK);
    EXPECT_EQ(inventory.modules(0).tier_type(), modules::RARE);
    EXPECT_EQ(inventory.modules(0).upgrade_timestamp(), 1234u);
    EXPECT_EQ(inventory.modules(0).not_seen_count(), 41u);
    // The second module on the wire has only its kind, so its tier is the default and not a value
    // that was sent.
    EXPECT_EQ(inventory.modules(1).tier_type(), modules::SIMPLE);
    EXPECT_EQ(inventory.artifacts(0).units_type(), 2);
    EXPECT_EQ(inventory.hero_cards(0).count(), 30u);
    EXPECT_EQ(inventory.duplicate_artifacts(0).artifact_type(), modules::CLONNING);
    EXPECT_EQ(inventory.remaining_artifacts_size(), 2);
    EXPECT_EQ(inventory.additional_compensation_artifacts(), 2u);
    EXPECT_TRUE(inventory.need_hud_notification());
    const std::string out = inventory.SerializeAsString();
    EXPECT_EQ(hex(out), hex(known.str() + unknown.str()));
    // Field 16 takes a two-byte tag.
    EXPECT_NE(hex(out).find("80 01 01"), std::string::npos);
}

TEST(ModuleMessages, SupplyPackSlotsKeepWhateverTheyHold)
{
    const WireWriter module = WireWriter().varint(3, 5).varint(4, 3);
    const WireWriter cards = WireWriter().varint(1, 3).varint(2, 10);
    // The three slots hold both members, neither, and only cards. An empty slot still takes two
    // bytes, 0a 00, and must keep its place, or the third slot would move to index 1.
    const WireWriter content = WireWriter()
                                   .message(1, WireWriter().message(1, module).message(2, cards))
                                   .message(1, WireWriter())
                                   .message(1, WireWriter().message(2, cards));
    modules::BuySupplyPackResponse bought;
    ASSERT_TRUE(
        bought.ParseFromString(WireWriter().message(1, WireWriter().message(3, module)).message(2, content).str()));
    EXPECT_EQ(bought.player_modules().modules(0).module_type(), modules::TOWER_TESLA);
    const modules::SupplyPackContent& slots = bought.supply_pack_content();
    ASSERT_EQ(slots.slots_size(), 3);
    // Both members are present at once, so a slot is not a choice between them. In a oneof, the
    // cards read second would have cleared the module.
    EXPECT_TRUE(slots.slots(0).has_module());
    EXPECT_TRUE(slots.slots(0).has_hero_cards());
    EXPECT_EQ(slots.slots(0).module().tier_type(), modules::LEGENDARY);
    EXPECT_FALSE(slots.slots(1).has_module());
    EXPECT_FALSE(slots.slots(1).has_hero_cards());
    EXPECT_EQ(slots.slots(2).hero_cards().count(), 10u);

    modules::PVPMatchRewardModules battle;
    // A module may consist of its kind alone, since Module has no required fields. The kinds are
    // sent as 16 and then 7, which shows that the list keeps wire order and is not sorted.
    ASSERT_TRUE(battle.ParseFromString(
        WireWriter().message(1, WireWriter().varint(3, 16)).message(1, WireWriter().varint(3, 7)).str()));
    ASSERT_EQ(battle.modules_size(), 2);
    EXPECT_EQ(battle.modules(0).module_type(), modules::UNIT_HEAVY_ROBOT);
    EXPECT_EQ(battle.modules(1).module_type(), modules::UNIT_MARINE);
}

TEST(ModuleMessages, CardsSafesAndFreeSummonsCarryTheirContents)
{
    const WireWriter safe = WireWriter()
                                .message(1, WireWriter().varint(1, 53).varint(2, 3))
                                .message(1, WireWriter().varint(1, 1).varint(2, 1));
    modules::BuyCardsSafeResponse bought;
    // The second safe is an empty message. It still counts as an element, so the list has two
    // entries, and the second has no resources.
    ASSERT_TRUE(bought.ParseFromString(WireWriter().message(1, safe).message(1, WireWriter()).str()));
    ASSERT_EQ(bought.cards_safes_size(), 2);
    ASSERT_EQ(bought.cards_safes(0).resources_size(), 2);
    EXPECT_EQ(bought.cards_safes(0).resources(0).type(), 53);
    EXPECT_EQ(bought.cards_safes(0).resources(1).count(), 1u);
    EXPECT_EQ(bought.cards_safes(1).resources_size(), 0);

    modules::ModulesSummon summon;
    ASSERT_TRUE(summon.ParseFromString(WireWriter().message(1, WireWriter().varint(1, 1).varint(2, 86400)).str()));
    EXPECT_TRUE(summon.has_free_summons());
    EXPECT_EQ(summon.free_summons().count(), 1u);
    EXPECT_EQ(summon.free_summons().reset_time(), 86400u);
}

TEST(ModuleMessages, TypeNamesAreQualifiedWithThePackage)
{
    // Entry i here belongs to entry i of the names array below, so both need the same order and
    // the same length. A message inserted before ModuleReward also shifts the indexes 6 and 7 used
    // in the loop.
    const std::unique_ptr<google::protobuf::MessageLite> messages[] = {
        std::make_unique<modules::Module>(),
        std::make_unique<modules::PlayerModules>(),
        std::make_unique<modules::SupplyPackSlot>(),
        std::make_unique<modules::SupplyPackContent>(),
        std::make_unique<modules::BuySupplyPackResponse>(),
        std::make_unique<modules::PVPMatchRewardModules>(),
        std::make_unique<modules::Chip>(),
        std::make_unique<modules::ModuleReward>(),
        std::make_unique<modules::Artifact>(),
        std::make_unique<modules::ResetArtifacts>(),
        std::make_unique<modules::CardsSafe>(),
        std::make_unique<modules::BuyCardsSafeResponse>(),
        std::make_unique<modules::ModulesSummon>(),
    };
    const char* names[] = {"Module",
                           "PlayerModules",
                           "SupplyPackSlot",
                           "SupplyPackContent",
                           "BuySupplyPackResponse",
                           "PVPMatchRewardModules",
                           "Chip",
                           "ModuleReward",
                           "Artifact",
                           "ResetArtifacts",
                           "CardsSafe",
                           "BuyCardsSafeResponse",
                           "ModulesSummon"};
    int i = 0;
    for (const auto& message : messages)
    {
        EXPECT_EQ(message->GetTypeName(), std::string("game_logic.modules.") + names[i]);
        // Only the two messages with required fields start uninitialised.
        const bool required = i == 6 || i == 7;
        // ResetArtifacts counts as initialised here although its resources have a required type.
        // The check covers only the elements that exist, and a new message has none.
        EXPECT_EQ(message->IsInitialized(), !required) << names[i];
        ++i;
    }
}
}  // namespace
