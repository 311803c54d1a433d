/*
 * Checks the messages that describe a debug attack group and its lists of units, heroes,
 * technologies, modules and artifacts. Hand-built wire bytes are parsed, the results are read
 * through accessors, and the serialised form is compared with the bytes expected. The tests cover
 * which fields an entry cannot do without, what happens to enum values outside their sets, the
 * order of written fields, and the match between three debug entries and their battle
 * counterparts. A bad value in a required field makes its entry incomplete, and that in turn makes
 * the whole group incomplete.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debug_mode_attack.pb.h"
#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "heroes.pb.h"
#include "technology.pb.h"
#include "units.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace debug_attack = game_logic::debug_mode_attack;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

TEST(DebugAttackMessages, AGroupNeedsItsNumberAndKindAndCompleteEntries)
{
    // The one expected flag serves both the initialised check after a partial parse and the return
    // value of the full parse.
    struct Case
    {
        const char* label;
        WireWriter input;
        bool initialised;
    };
    // These entries carry the fields their types insist on, and the unit leaves out value_4, which
    // is optional. The cases below remove or spoil one field at a time, so a failure points at
    // that field.
    const WireWriter unit = WireWriter().varint(1, 3).varint(2, 20).varint(3, 5);
    const WireWriter technology = WireWriter().varint(1, 7).varint(2, 1).varint(3, 2);
    const WireWriter module = WireWriter().varint(1, 12).varint(2, 4).varint(3, 2);
    const WireWriter artifact = WireWriter().varint(1, 9).varint(2, 3);
    // The smallest complete group: value_1 is 5 and the kind is 1. Cases extend a copy of it, so
    // any incompleteness there comes from the added entry.
    const WireWriter head = WireWriter().varint(1, 5).varint(2, 1);
    // Whether a bad enum value matters depends on the field. Unit type 11 in a unit leaves a
    // required field unset, so the group is incomplete; the same 11 in field 3 of an artifact is
    // set aside too, but that field is optional and the group stays complete. A hero entry has no
    // required fields, so an empty one passes.
    const Case cases[] = {
        {"number and kind, empty lists", head, true},
        {"without number", WireWriter().varint(2, 1), false},
        {"without kind", WireWriter().varint(1, 5), false},
        {"kind 3", WireWriter().varint(1, 5).varint(2, 3), false},
        {"complete entries",
         WireWriter(head)
             .message(3, unit)
             .message(4, WireWriter())
             .message(5, technology)
             .message(6, module)
             .message(7, artifact),
         true},
        {"empty hero entry", WireWriter(head).message(4, WireWriter()), true},
        {"unit without value_3", WireWriter(head).message(3, WireWriter().varint(1, 3).varint(2, 20)), false},
        {"unit of type 11", WireWriter(head).message(3, WireWriter().varint(2, 20).varint(3, 5).varint(1, 11)), false},
        {"unit without value_4 is complete", WireWriter(head).message(3, unit), true},
        {"technology without value_2", WireWriter(head).message(5, WireWriter().varint(1, 7).varint(3, 2)), false},
        {"technology of type 0", WireWriter(head).message(5, WireWriter().varint(2, 1).varint(3, 2).varint(1, 0)),
         false},
        {"module without tier", WireWriter(head).message(6, WireWriter().varint(1, 12).varint(2, 4)), false},
        {"module of tier 4", WireWriter(head).message(6, WireWriter().varint(1, 12).varint(2, 4).varint(3, 4)), false},
        {"module of type 36", WireWriter(head).message(6, WireWriter().varint(2, 4).varint(3, 1).varint(1, 36)), false},
        {"artifact without value_2", WireWriter(head).message(7, WireWriter().varint(1, 9)), false},
        {"artifact of type 23", WireWriter(head).message(7, WireWriter().varint(2, 1).varint(1, 23)), false},
        {"artifact with an unknown unit type", WireWriter(head).message(7, WireWriter(artifact).varint(3, 11)), true},
    };
    for (const Case& c : cases)
    {
        debug_attack::DebugAttackGroup group;
        ASSERT_TRUE(group.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(group.IsInitialized(), c.initialised) << c.label;
        // Keeps the errors logged by the refused parses; it has to exist before the full parse
        // runs.
        qor_test::ProtobufLogCapture log;
        // The group already holds the partial result, but the parse clears it first, so list
        // entries are not doubled. On a false return the parsed content remains, which is what the
        // next check serialises.
        EXPECT_EQ(group.ParseFromString(c.input.str()), c.initialised) << c.label;
        // A rejected value is kept and written after the known fields; the
        // inputs send it last, so everything comes back byte for byte.
        EXPECT_EQ(hex(group.SerializePartialAsString()), hex(c.input.str())) << c.label;
    }
}

TEST(DebugAttackMessages, EnumFieldsKeepOnlyTheirValuesAndReadTheFirstOtherwise)
{
    // After the accessors come the field number, the lowest and highest accepted value, and the
    // value read when unset. The group kind is the one set here that starts at 0, so for it 0 is a
    // real value, while for the others 0 is out of range.
    const qor_test::EnumFieldCase cases[] = {
        {"group kind", makeMessage<debug_attack::DebugAttackGroup>(),
         hasOf(&debug_attack::DebugAttackGroup::has_value_2), getOf(&debug_attack::DebugAttackGroup::value_2), 2, 0, 2,
         debug_attack::DEBUG_ATTACK_GROUP_KIND_0},
        {"unit type", makeMessage<debug_attack::UnitAttack>(), hasOf(&debug_attack::UnitAttack::has_type),
         getOf(&debug_attack::UnitAttack::type), 1, 1, 10, 1},
        {"hero type", makeMessage<debug_attack::HeroAttack>(), hasOf(&debug_attack::HeroAttack::has_hero_type),
         getOf(&debug_attack::HeroAttack::hero_type), 1, 1, 3, 1},
        {"technology type", makeMessage<debug_attack::TechnologyAttack>(),
         hasOf(&debug_attack::TechnologyAttack::has_type), getOf(&debug_attack::TechnologyAttack::type), 1, 1, 10, 1},
        {"module type", makeMessage<debug_attack::ModuleAttack>(), hasOf(&debug_attack::ModuleAttack::has_module_type),
         getOf(&debug_attack::ModuleAttack::module_type), 1, 1, 35, 1},
        {"module tier", makeMessage<debug_attack::ModuleAttack>(), hasOf(&debug_attack::ModuleAttack::has_tier),
         getOf(&debug_attack::ModuleAttack::tier), 3, 1, 3, 1},
        {"artifact type", makeMessage<debug_attack::ArtifactAttack>(),
         hasOf(&debug_attack::ArtifactAttack::has_artifact_type), getOf(&debug_attack::ArtifactAttack::artifact_type),
         1, 1, 22, 1},
        {"artifact unit type", makeMessage<debug_attack::ArtifactAttack>(),
         hasOf(&debug_attack::ArtifactAttack::has_unit_type), getOf(&debug_attack::ArtifactAttack::unit_type), 3, 1, 10,
         1},
        {"artifact hero type", makeMessage<debug_attack::ArtifactAttack>(),
         hasOf(&debug_attack::ArtifactAttack::has_hero_type), getOf(&debug_attack::ArtifactAttack::hero_type), 4, 1, 3,
         1},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);
}

TEST(DebugAttackMessages, AnArtifactWithoutItsOwnerTypesReadsTheFirstOfBoth)
{
    debug_attack::ArtifactAttack artifact;
    // Only the two required fields are sent, artifact type 17 and value_2 of 6, and that is enough
    // for a full parse.
    ASSERT_TRUE(artifact.ParseFromString(WireWriter().varint(1, 17).varint(2, 6).str()));
    EXPECT_EQ(artifact.artifact_type(), game_logic::modules::TOWERS_DURABILITY);
    EXPECT_EQ(artifact.value_2(), 6u);
    // The getters below return real-looking types for fields that were never sent, so only the
    // has_ methods tell an artifact with no owner type from one for SPACE_MARINE or TANK.
    EXPECT_FALSE(artifact.has_unit_type());
    EXPECT_FALSE(artifact.has_hero_type());
    EXPECT_EQ(artifact.unit_type(), game_logic::units::SPACE_MARINE);
    EXPECT_EQ(artifact.hero_type(), game_logic::heroes::TANK);

    debug_attack::HeroAttack hero;
    // Empty input is a valid hero, since none of its fields is required, and each field then reads
    // as its default.
    ASSERT_TRUE(hero.ParseFromString(""));
    EXPECT_EQ(hero.hero_type(), game_logic::heroes::TANK);
    EXPECT_EQ(hero.value_6(), 0u);
}

TEST(DebugAttackMessages, AGroupIsWrittenInFieldOrderThenItsUnknownFields)
{
    // The leading type numbers of these entries, 10, 3, 10, 35 and 22, are the highest their sets
    // accept, so they also show that the upper ends survive a parse.
    const WireWriter unit = WireWriter().varint(1, 10).varint(2, 2).varint(3, 9).varint(4, 4001);
    const WireWriter hero =
        WireWriter().varint(1, 3).varint(2, 12).varint(3, 2).varint(4, 1700000000).varint(5, 1).varint(6, 8);
    const WireWriter technology = WireWriter().varint(1, 10).varint(2, 3).varint(3, 4);
    const WireWriter module = WireWriter().varint(1, 35).varint(2, 7).varint(3, 3);
    const WireWriter artifact = WireWriter().varint(1, 22).varint(2, 1).varint(3, 6).varint(4, 2);
    // The fields run from the highest list down to value_1, with the unrecognised field 9 in
    // between, so matching the expected bytes requires real reordering and not a copy of the
    // input.
    const WireWriter input = WireWriter()
                                 .message(7, artifact)
                                 .message(6, module)
                                 .varint(9, 1)
                                 .message(5, technology)
                                 .message(4, hero)
                                 .message(3, unit)
                                 .message(3, WireWriter().varint(1, 1).varint(2, 30).varint(3, 1))
                                 .varint(2, 2)
                                 .varint(1, 77);
    debug_attack::DebugAttackGroup group;
    ASSERT_TRUE(group.ParseFromString(input.str()));
    EXPECT_EQ(group.value_1(), 77u);
    EXPECT_EQ(group.value_2(), debug_attack::DEBUG_ATTACK_GROUP_KIND_2);
    ASSERT_EQ(group.units_size(), 2);
    // The unit sent first stays first: fields are sorted by number, but elements of one list keep
    // their arrival order.
    EXPECT_EQ(group.units(0).type(), game_logic::units::HEAVY_ROBOT);
    EXPECT_EQ(group.units(0).value_4(), 4001u);
    EXPECT_EQ(group.heroes(0).hero_type(), game_logic::heroes::HEALER);
    EXPECT_EQ(group.heroes(0).value_4(), 1700000000u);
    EXPECT_EQ(group.technologies(0).type(), game_logic::technology::HACKING);
    EXPECT_EQ(group.modules(0).module_type(), game_logic::modules::HERO_HEALER_SHIELD);
    EXPECT_EQ(group.modules(0).tier(), game_logic::modules::LEGENDARY);
    EXPECT_EQ(group.artifacts(0).artifact_type(), game_logic::modules::TOWERS_REFLECTION);
    EXPECT_EQ(group.artifacts(0).unit_type(), game_logic::units::HELICOPTER);
    EXPECT_EQ(group.artifacts(0).hero_type(), game_logic::heroes::KILLER);

    // Known fields come in ascending number, the two units in the order they were sent, and field
    // 9 last, because unknown fields are appended after the known ones.
    const std::string expected = WireWriter()
                                     .varint(1, 77)
                                     .varint(2, 2)
                                     .message(3, unit)
                                     .message(3, WireWriter().varint(1, 1).varint(2, 30).varint(3, 1))
                                     .message(4, hero)
                                     .message(5, technology)
                                     .message(6, module)
                                     .message(7, artifact)
                                     .varint(9, 1)
                                     .str();
    EXPECT_EQ(hex(group.SerializeAsString()), hex(expected));
}

TEST(DebugAttackMessages, EntriesAreTheirOwnTypesWithTheWireFormOfTheBattleEntries)
{
    const std::pair<std::unique_ptr<google::protobuf::MessageLite>, const char*> cases[] = {
        {std::make_unique<debug_attack::DebugAttackGroup>(), "DebugAttackGroup"},
        {std::make_unique<debug_attack::UnitAttack>(), "UnitAttack"},
        {std::make_unique<debug_attack::HeroAttack>(), "HeroAttack"},
        {std::make_unique<debug_attack::TechnologyAttack>(), "TechnologyAttack"},
        {std::make_unique<debug_attack::ModuleAttack>(), "ModuleAttack"},
        {std::make_unique<debug_attack::ArtifactAttack>(), "ArtifactAttack"},
    };
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message->GetTypeName(), std::string("game_logic.debug_mode_attack.") + name);
    // Both types share the short name UnitAttack, so the package part is what keeps them apart.
    EXPECT_NE(debug_attack::UnitAttack().GetTypeName(), game_logic::units::UnitAttack().GetTypeName());

    // The same bytes mean the same entry to both.
    struct WireCase
    {
        std::unique_ptr<google::protobuf::MessageLite> debug;
        std::unique_ptr<google::protobuf::MessageLite> battle;
        WireWriter input;
    };
    // The inputs use values that are valid for both sides and list their fields in ascending
    // order, so neither message has a reason to rearrange them.
    WireCase wireCases[] = {
        {std::make_unique<debug_attack::UnitAttack>(), std::make_unique<game_logic::units::UnitAttack>(),
         WireWriter().varint(1, 4).varint(2, 15).varint(3, 3).varint(4, 2001)},
        {std::make_unique<debug_attack::HeroAttack>(), std::make_unique<game_logic::heroes::HeroAttack>(),
         WireWriter().varint(1, 2).varint(2, 5).varint(3, 1).varint(4, 9).varint(5, 2).varint(6, 3)},
        {std::make_unique<debug_attack::TechnologyAttack>(),
         std::make_unique<game_logic::technology::TechnologyAttack>(),
         WireWriter().varint(1, 5).varint(2, 2).varint(3, 7)},
    };
    for (WireCase& c : wireCases)
    {
        // Each side must accept the bytes before their outputs are compared; otherwise two equally
        // empty messages could agree.
        ASSERT_TRUE(c.debug->ParseFromString(c.input.str())) << c.debug->GetTypeName();
        ASSERT_TRUE(c.battle->ParseFromString(c.input.str())) << c.battle->GetTypeName();
        EXPECT_EQ(hex(c.debug->SerializeAsString()), hex(c.battle->SerializeAsString()));
        // Agreement between the two is not enough by itself, as both could drop the same field;
        // comparing with the input rules that out.
        EXPECT_EQ(hex(c.debug->SerializeAsString()), hex(c.input.str()));
    }
}
}  // namespace
