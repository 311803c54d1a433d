/*
 * Checks the wire format of Garbage, Decoration, PhantomObject, Shield and MiniBoost, and the type
 * names of these and related generated messages. Small helpers assemble input by hand with
 * WireWriter, field number by field number, so a renumbered field shows even if the generated
 * reader and writer still agree with each other. The tests parse that input or fill messages
 * through setters, then compare accessors, presence, IsInitialized and the bytes written back.
 * Rows of the tables carry a label that names the failing case. Every test builds its own
 * messages, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "builds.pb.h"
#include "decorations.pb.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "garbage.pb.h"
#include "mini_boosts.pb.h"
#include "phantom_objects.pb.h"
#include "research_unlocks.pb.h"
#include "shield.pb.h"
#include "unlocks.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
using Message = google::protobuf::MessageLite;
namespace garbage = game_logic::garbage;
namespace decorations = game_logic::decorations;
namespace phantom_objects = game_logic::phantom_objects;
namespace shield = game_logic::shield;
namespace mini_boosts = game_logic::mini_boosts;

namespace
{
WireWriter position(uint64_t x, uint64_t y)
{
    return WireWriter().varint(1, x).varint(2, y);
}

// Passed time 10 is in field 2, total time 60 in field 3 and the end in field 4. Field 1 is left
// out and the clock still counts as complete, as the "complete removal" row below shows.
WireWriter clock(uint32_t end)
{
    return WireWriter().varint(2, 10).varint(3, 60).varint(4, end);
}

// The fields 1 to 7 of a Garbage, leaving out field `omit`.
WireWriter garbageFields(uint32_t omit = 0)
{
    // The writer appends in place, so these steps must stay in ascending field order: the first
    // test compares the bytes with serializer output, which is sorted by number. An `omit` of 0
    // drops nothing, since field numbers start at 1.
    WireWriter fields;
    if (omit != 1)
        fields.varint(1, 21);
    if (omit != 2)
        fields.message(2, position(12, 30));
    if (omit != 3)
        fields.varint(3, garbage::SATELLITE3);
    if (omit != 4)
        fields.varint(4, 9);
    if (omit != 5)
        fields.varint(5, 7);
    if (omit != 6)
        fields.varint(6, 1);
    if (omit != 7)
        fields.varint(7, 15);
    return fields;
}

TEST(GarbageMessage, DecodesAHandWrittenRecord)
{
    // Field 8 nests twice: the removal process holds the clock as its own field 1, so the end 5000
    // is reached through remove_process().process_data().
    const std::string input = garbageFields().message(8, WireWriter().message(1, clock(5000))).str();
    garbage::Garbage piece;
    ASSERT_TRUE(piece.ParseFromString(input));
    EXPECT_EQ(piece.uid(), 21u);
    EXPECT_EQ(piece.position().x(), 12);
    EXPECT_EQ(piece.position().y(), 30);
    EXPECT_EQ(piece.garbage_type(), garbage::SATELLITE3);
    EXPECT_EQ(piece.sprite(), 9u);
    EXPECT_EQ(piece.decal(), 7u);
    EXPECT_TRUE(piece.player_see());
    EXPECT_EQ(piece.crystals_count(), 15u);
    EXPECT_EQ(piece.remove_process().process_data().passed_time(), 10u);
    EXPECT_EQ(piece.remove_process().process_data().total_time(), 60u);
    EXPECT_EQ(piece.remove_process().process_data().end_time(), 5000u);
    // The bytes match exactly because the input was already in number order, with shortest varints
    // and nothing unknown in it. Hex makes a mismatch readable.
    EXPECT_EQ(hex(piece.SerializeAsString()), hex(input));
}

TEST(GarbageMessage, InitialisedWithFieldsOneToSevenAndACompleteClock)
{
    struct Case
    {
        const char* label;
        WireWriter input;
        bool initialised;
    };
    // Some rows drop a field and append a replacement, which puts field 2 after field 7. That is
    // harmless, as the parser takes any order and no bytes are compared here. The removal rows
    // show that the check descends: field 8 may be absent, but once present it needs a clock, and
    // that clock needs its end.
    const Case cases[] = {
        {"fields 1 to 7", garbageFields(), true},
        {"without uid", garbageFields(1), false},
        {"without position", garbageFields(2), false},
        {"without kind", garbageFields(3), false},
        {"without sprite", garbageFields(4), false},
        {"without decal", garbageFields(5), false},
        {"without player_see", garbageFields(6), false},
        {"without crystals", garbageFields(7), false},
        {"position without x", garbageFields(2).message(2, WireWriter().varint(2, 1)), false},
        {"empty removal", garbageFields().message(8, WireWriter()), false},
        {"removal clock without end",
         garbageFields().message(8, WireWriter().message(1, WireWriter().varint(2, 1).varint(3, 2))), false},
        {"complete removal", garbageFields().message(8, WireWriter().message(1, clock(1))), true},
    };
    for (const Case& c : cases)
    {
        garbage::Garbage piece;
        // A partial parse skips the required-field check, so incomplete input gets through and
        // IsInitialized can be judged on its own.
        ASSERT_TRUE(piece.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(piece.IsInitialized(), c.initialised) << c.label;
    }
    EXPECT_FALSE(garbage::RemoveGarbageProcess().IsInitialized());
}

TEST(BaseObjectMessages, RequiredFieldsDecideInitialisation)
{
    struct Case
    {
        const char* label;
        // Held by the lite base class, so one table can mix message types.
        std::unique_ptr<Message> message;
        WireWriter input;
        bool initialised;
    };
    // Presence counts, not value: the zero coordinates and the shield flag of 0 are on the wire
    // and therefore set. The rows also separate required from optional fields: a phantom is
    // complete without field 4 and a shield without fields 3 to 5, but a mini boost needs field 4.
    Case cases[] = {
        {"decoration, all three", std::make_unique<decorations::Decoration>(),
         WireWriter().varint(1, 1).message(2, position(0, 0)).varint(3, 2), true},
        {"decoration, no kind", std::make_unique<decorations::Decoration>(),
         WireWriter().varint(1, 1).message(2, position(0, 0)), false},
        {"decoration, position without y", std::make_unique<decorations::Decoration>(),
         WireWriter().varint(1, 1).message(2, WireWriter().varint(1, 0)).varint(3, 2), false},
        {"phantom, no drone", std::make_unique<phantom_objects::PhantomObject>(),
         WireWriter().varint(1, 1).message(2, position(0, 0)).varint(3, 6), true},
        {"phantom, no position", std::make_unique<phantom_objects::PhantomObject>(),
         WireWriter().varint(1, 1).varint(3, 6).varint(4, 2), false},
        {"shield, kind and flag", std::make_unique<shield::Shield>(), WireWriter().varint(1, 2).varint(2, 0), true},
        {"shield, no flag", std::make_unique<shield::Shield>(), WireWriter().varint(1, 2).varint(3, 5).varint(4, 9),
         false},
        {"mini boost, all four", std::make_unique<mini_boosts::MiniBoost>(),
         WireWriter().varint(1, 3).varint(2, 0).varint(3, 10).varint(4, 99), true},
        {"mini boost, no end", std::make_unique<mini_boosts::MiniBoost>(),
         WireWriter().varint(1, 3).varint(2, 0).varint(3, 10), false},
    };
    for (Case& c : cases)
    {
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
    }
}

TEST(BaseObjectMessages, WriteTheirFieldsInNumberOrder)
{
    // For each of the four records the setters run from the highest field number down to the
    // lowest, so ascending output can only come from the serializer.
    decorations::Decoration decoration;
    decoration.set_decoration_type(decorations::DEC_OLD_SPACESHIP);
    decoration.mutable_position()->set_x(4);
    decoration.mutable_position()->set_y(5);
    decoration.set_uid(300);

    phantom_objects::PhantomObject phantom;
    phantom.set_drone_uid(77);
    phantom.set_phantom_type(phantom_objects::DRON_POD);
    phantom.mutable_position()->set_x(1);
    phantom.mutable_position()->set_y(2);
    phantom.set_uid(12);

    shield::Shield guard;
    guard.set_reload_time(600);
    guard.set_end_time(7200);
    guard.set_start_time(3600);
    guard.set_is_active(true);
    guard.set_shield_type(shield::AFTER_BATTLE);

    mini_boosts::MiniBoost boost;
    boost.set_end_time(1000);
    boost.set_value(25);
    // An explicit 0 marks the field as present, so it is written as 10 00 and not dropped as a
    // default.
    boost.set_level(0);
    boost.set_mini_boost_type(mini_boosts::ACCELERATION_UNIT_PROD_TIME);

    struct Case
    {
        const char* label;
        // A reference, so the records above have to outlive the table.
        const Message& message;
        WireWriter expected;
    };
    // Enum values are spelled as literals, such as 28 for DEC_OLD_SPACESHIP and 4 for
    // AFTER_BATTLE. A renumbered enumerator then fails here, while its symbolic name would
    // silently follow the change.
    const Case cases[] = {
        {"decoration", decoration, WireWriter().varint(1, 300).message(2, position(4, 5)).varint(3, 28)},
        {"phantom", phantom, WireWriter().varint(1, 12).message(2, position(1, 2)).varint(3, 6).varint(4, 77)},
        {"shield", guard, WireWriter().varint(1, 4).varint(2, 1).varint(3, 3600).varint(4, 7200).varint(5, 600)},
        {"mini boost", boost, WireWriter().varint(1, 23).varint(2, 0).varint(3, 25).varint(4, 1000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.message.SerializeAsString()), hex(c.expected.str())) << c.label;
}

// The times are unsigned 32-bit: the largest value takes five bytes and
// comes back whole, and an end before the start is carried as it is.
TEST(BaseObjectMessages, TimesAreUnsigned32Bit)
{
    const uint32_t top = 0xffffffffu;
    shield::Shield guard;
    ASSERT_TRUE(guard.ParseFromString(
        WireWriter().varint(1, 1).varint(2, 1).varint(3, 500).varint(4, 100).varint(5, top).str()));
    EXPECT_EQ(guard.start_time(), 500u);
    EXPECT_EQ(guard.end_time(), 100u);
    EXPECT_EQ(guard.reload_time(), top);
    // A tag is the field number times 8 plus the wire type, 0 for a varint, so field 3 gives 18.
    // The start 500 is 3 * 128 + 116, written low group first: f4 is 116 with the continuation
    // bit, then 03. The top value fills four groups of seven bits, and the last four bits make 0f.
    EXPECT_EQ(hex(guard.SerializeAsString()), "08 01 10 01 18 f4 03 20 64 28 ff ff ff ff 0f");

    mini_boosts::MiniBoost boost;
    ASSERT_TRUE(boost.ParseFromString(WireWriter().varint(1, 1).varint(2, top).varint(3, top).varint(4, top).str()));
    EXPECT_EQ(boost.level(), top);
    EXPECT_EQ(boost.end_time(), top);
    // The kind takes a tag byte and a value byte; the other three fields take a tag byte and five
    // value bytes each, so the total is 2 + 18 = 20.
    EXPECT_EQ(boost.ByteSizeLong(), 2u + 3u * 6u);
}

// For each enumeration: the first and the last value are stored, the next
// one and 0 are kept as unknown under the field's tag and written back, and
// the record, whose required kind is then absent, is not initialised.
TEST(BaseObjectMessages, EnumerationsStoreExactlyTheirRange)
{
    struct Kind
    {
        const char* label;
        std::function<std::unique_ptr<Message>()> make;
        WireWriter others;  // every other required field, in number order
        uint32_t field;
        int last;
        // Presence and value together, as a plain int, so five different enum types fit one
        // signature. The cast inside relies on `make` in the same row creating that very type.
        std::function<std::pair<bool, int>(const Message&)> read;
    };
    // Fits decorations and phantoms alike: both have the uid in field 1, the position in field 2
    // and the kind in field 3.
    const WireWriter placed = WireWriter().varint(1, 2).message(2, position(3, 4));
    // When an enumerator is added at the end, `last` here and the bound in
    // ValidityTestsCoverExactlyTheRanges have to move together.
    const Kind kinds[] = {
        {"GarbageType", [] { return std::make_unique<garbage::Garbage>(); }, garbageFields(3), 3, 20,
         [](const Message& m) {
             const auto& g = static_cast<const garbage::Garbage&>(m);
             return std::make_pair(g.has_garbage_type(), int{g.garbage_type()});
         }},
        {"DecorationType", [] { return std::make_unique<decorations::Decoration>(); }, placed, 3, 28,
         [](const Message& m) {
             const auto& d = static_cast<const decorations::Decoration&>(m);
             return std::make_pair(d.has_decoration_type(), int{d.decoration_type()});
         }},
        {"PhantomObjectType", [] { return std::make_unique<phantom_objects::PhantomObject>(); }, placed, 3, 6,
         [](const Message& m) {
             const auto& p = static_cast<const phantom_objects::PhantomObject&>(m);
             return std::make_pair(p.has_phantom_type(), int{p.phantom_type()});
         }},
        {"ShieldType", [] { return std::make_unique<shield::Shield>(); }, WireWriter().varint(2, 0), 1, 4,
         [](const Message& m) {
             const auto& s = static_cast<const shield::Shield&>(m);
             return std::make_pair(s.has_shield_type(), int{s.shield_type()});
         }},
        {"MiniBoostType", [] { return std::make_unique<mini_boosts::MiniBoost>(); },
         WireWriter().varint(2, 1).varint(3, 2).varint(4, 3), 1, 23,
         [](const Message& m) {
             const auto& b = static_cast<const mini_boosts::MiniBoost&>(m);
             return std::make_pair(b.has_mini_boost_type(), int{b.mini_boost_type()});
         }},
    };
    for (const Kind& k : kinds)
    {
        std::unique_ptr<Message> fresh = k.make();
        // Unset, the getter returns the default, which is 1 in all five enumerations.
        EXPECT_EQ(k.read(*fresh), std::make_pair(false, 1)) << k.label;
        for (int value : {1, k.last})
        {
            std::unique_ptr<Message> message = k.make();
            // The full parse also proves that `others` plus a valid kind makes a complete record.
            ASSERT_TRUE(message->ParseFromString(k.others.str() + WireWriter().varint(k.field, value).str()))
                << k.label << " " << value;
            EXPECT_EQ(k.read(*message), std::make_pair(true, value)) << k.label << " " << value;
            message->Clear();
            EXPECT_EQ(k.read(*message), std::make_pair(false, 1)) << k.label << " cleared";
        }
        for (int value : {k.last + 1, 0})
        {
            const std::string unknown = WireWriter().varint(k.field, static_cast<uint64_t>(value)).str();
            std::unique_ptr<Message> message = k.make();
            // The unknown field goes in first but is expected last, because preserved unknown
            // bytes are written after the known fields. For ShieldType and the value 5, the input
            // 08 05 10 00 comes back as 10 00 08 05. The parse has to be partial, since the
            // required kind is now missing.
            ASSERT_TRUE(message->ParsePartialFromString(unknown + k.others.str())) << k.label << " " << value;
            EXPECT_EQ(k.read(*message), std::make_pair(false, 1)) << k.label << " " << value;
            EXPECT_FALSE(message->IsInitialized()) << k.label << " " << value;
            EXPECT_EQ(hex(message->SerializePartialAsString()), hex(k.others.str() + unknown))
                << k.label << " " << value;
        }
    }
}

TEST(BaseObjectMessages, ValidityTestsCoverExactlyTheRanges)
{
    // Running from -1 to 30 crosses both edges of each range, as the largest upper bound is 28,
    // and would also reveal a gap inside one.
    for (int value = -1; value <= 30; ++value)
    {
        EXPECT_EQ(mini_boosts::MiniBoostType_IsValid(value), value >= 1 && value <= 23) << value;
        EXPECT_EQ(garbage::GarbageType_IsValid(value), value >= 1 && value <= 20) << value;
        EXPECT_EQ(decorations::DecorationType_IsValid(value), value >= 1 && value <= 28) << value;
        EXPECT_EQ(phantom_objects::PhantomObjectType_IsValid(value), value >= 1 && value <= 6) << value;
        EXPECT_EQ(shield::ShieldType_IsValid(value), value >= 1 && value <= 4) << value;
    }
    // Range checks cannot notice two enumerators trading numbers, so a few names are tied to their
    // values as well.
    EXPECT_EQ(garbage::FOREST_BIG_3, 20);
    EXPECT_EQ(decorations::DEC_ANCIENT_IDOL_1, 21);
    EXPECT_EQ(phantom_objects::ARMY, 4);
    EXPECT_EQ(mini_boosts::DEFENCE_PROTOPLASM_EMITTER, 14);
    EXPECT_EQ(mini_boosts::DAMAGE_GATTLING_TOWER, 17);
}

// The package of each file shows in its messages' type names.
TEST(BaseObjectMessages, TypeNamesCarryTheirFilesPackage)
{
    namespace builds = game_logic::builds;
    // The references bind to default instances, which last as long as the program, so the table
    // copies no message.
    const std::pair<const Message&, const char*> cases[] = {
        {builds::Build::default_instance(), "game_logic.builds.Build"},
        {builds::BuildPreset::default_instance(), "game_logic.builds.BuildPreset"},
        {builds::StarShip::default_instance(), "game_logic.builds.StarShip"},
        {builds::Boost::default_instance(), "game_logic.builds.Boost"},
        {builds::BuildUpgradeProcess::default_instance(), "game_logic.builds.BuildUpgradeProcess"},
        {builds::LimitedTimeProcess::default_instance(), "game_logic.builds.LimitedTimeProcess"},
        {builds::ProductionUnitProcess::default_instance(), "game_logic.builds.ProductionUnitProcess"},
        {builds::ResearchUnitProcess::default_instance(), "game_logic.builds.ResearchUnitProcess"},
        {builds::ResearchTechnologyProcess::default_instance(), "game_logic.builds.ResearchTechnologyProcess"},
        {builds::ResearchHeroProcess::default_instance(), "game_logic.builds.ResearchHeroProcess"},
        {builds::UpgradeStarShipProcess::default_instance(), "game_logic.builds.UpgradeStarShipProcess"},
        {builds::MineAntimatterProcess::default_instance(), "game_logic.builds.MineAntimatterProcess"},
        {builds::ProductionUnitTaskSpendResource::default_instance(),
         "game_logic.builds.ProductionUnitTaskSpendResource"},
        {builds::ProductionUnitTask::default_instance(), "game_logic.builds.ProductionUnitTask"},
        {builds::ProductionTechnologyProcess::default_instance(), "game_logic.builds.ProductionTechnologyProcess"},
        {builds::ProductionTechnologyTaskSpendResource::default_instance(),
         "game_logic.builds.ProductionTechnologyTaskSpendResource"},
        {builds::ProductionTechnologyTask::default_instance(), "game_logic.builds.ProductionTechnologyTask"},
        {builds::ResearchUnlockProcess::default_instance(), "game_logic.builds.ResearchUnlockProcess"},
        {garbage::RemoveGarbageProcess::default_instance(), "game_logic.garbage.RemoveGarbageProcess"},
        {garbage::Garbage::default_instance(), "game_logic.garbage.Garbage"},
        {decorations::Decoration::default_instance(), "game_logic.decorations.Decoration"},
        {phantom_objects::PhantomObject::default_instance(), "game_logic.phantom_objects.PhantomObject"},
        {shield::Shield::default_instance(), "game_logic.shield.Shield"},
        {mini_boosts::MiniBoost::default_instance(), "game_logic.mini_boosts.MiniBoost"},
        {game_logic::unlocks::Unlock::default_instance(), "game_logic.unlocks.Unlock"},
        {game_logic::research_unlocks::ResearchedUnlock::default_instance(),
         "game_logic.research_unlocks.ResearchedUnlock"},
    };
    for (const auto& [message, name] : cases)
        EXPECT_EQ(message.GetTypeName(), name);
}
}  // namespace
