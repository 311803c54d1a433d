/*
 * Checks the wire format and generated behaviour of the Build record and of the process, task and
 * payment records nested in it. Small builders compose hand-written input: buildHead gives the
 * required fields with one optionally missing, and fullBuild adds the rest in number order. The
 * tests parse such input and check accessors, required-field rules, unknown enum values, the bytes
 * written back, and how Swap, SwapElements and Clear treat contents and allocations. The last test
 * runs failing enum setters under a death check. Every test builds its own messages, so none
 * depends on another.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>

#include "builds.pb.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace builds = game_logic::builds;

namespace
{
uint32_t floatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// The signed parameters allow negative coordinates. Casting -1 gives 2^64 - 1, which takes ten
// bytes as a varint; protobuf encodes a negative int32 in the same way, and the BuildPreset check
// further down reads it back as -1.
WireWriter buildPosition(int64_t x, int64_t y)
{
    return WireWriter().varint(1, static_cast<uint64_t>(x)).varint(2, static_cast<uint64_t>(y));
}

// A complete clock; `end` tells the records apart.
WireWriter buildClock(uint32_t end)
{
    // Passed and total time are fixed at 1 and 2. Field 1 is left out, and the clock still counts
    // as complete.
    return WireWriter().varint(2, 1).varint(3, 2).varint(4, end);
}

// The required fields 1 to 5 of a Build, leaving out field `omit`.
WireWriter buildHead(uint32_t omit = 0, uint32_t type = builds::btStarPort)
{
    // An `omit` of 0 drops nothing, since field numbers start at 1. The steps must stay in
    // ascending order because fullBuild continues from this head and its bytes are compared with
    // serializer output.
    WireWriter head;
    if (omit != 1)
        head.varint(1, 11);
    if (omit != 2)
        head.message(2, buildPosition(5, 6));
    if (omit != 3)
        head.varint(3, type);
    if (omit != 4)
        head.varint(4, 2);
    // Level 0 is written out on purpose of presence: a field holding 0 is set, while omitting
    // field 5 leaves the record incomplete.
    if (omit != 5)
        head.varint(5, 0);
    return head;
}

// Every field of a Build once, in number order, with values that differ
// from field to field so that a transposed number shows.
WireWriter fullBuild()
{
    // The calls must stay in ascending order, because the decoding test expects the serializer to
    // reproduce these very bytes; numbers 16 and 27 do not occur. Each clock ends at a hundred
    // times the number of the field holding it, 700 in field 7 and 3100 in field 31, so a clock
    // read from the wrong process stands out. Layouts differ between similar records: a resource
    // in field 6 has its type first and its count second, while a payment inside the tasks of
    // fields 14 and 24 has them the other way round.
    return buildHead(0, builds::btGenerator_TT_am)
        .message(6, WireWriter().varint(1, 4).varint(2, 500))
        .message(7, WireWriter().message(1, buildClock(700)))
        .message(8, WireWriter().message(1, buildClock(800)).varint(2, 3))
        .message(9, WireWriter().message(1, buildClock(900)).varint(2, 10))
        .message(10, WireWriter().message(1, buildClock(1000)).varint(2, 2))
        .varint(11, 9)
        .message(12, WireWriter().varint(1, 1).varint(2, 3))
        .message(13, WireWriter().varint(1, 2).varint(2, 7))
        .message(14, WireWriter().varint(1, 4).varint(2, 3).message(3, WireWriter().varint(1, 100).varint(2, 2)))
        .message(15, WireWriter().varint(1, 1).varint(2, 5).varint(3, 4))
        .fixed32(17, floatBits(99.5f))
        .message(18, WireWriter().varint(1, 1000).varint(2, 100).varint(3, 40).fixed32(4, floatBits(1.5f)))
        .message(19, WireWriter().message(1, buildClock(1900)))
        .varint(20, 123456)
        .message(21, WireWriter().varint(1, 3).varint(2, 12))
        .message(22, WireWriter().message(1, buildClock(2200)).varint(2, 7))
        .message(23, WireWriter().varint(1, 1).varint(2, 6).varint(3, 13))
        .message(24, WireWriter().varint(1, 9).varint(2, 1).message(3, WireWriter().varint(1, 50).varint(2, 4)))
        .message(25, WireWriter().message(1, buildClock(2500)).varint(2, 8))
        .message(26, WireWriter().varint(1, 2).varint(2, 5))
        .message(28, WireWriter().varint(1, 3).varint(2, 1))
        .message(29, WireWriter().message(1, buildClock(2900)).varint(2, 2))
        .message(30, WireWriter().message(1, buildClock(3000)).varint(2, 1).varint(3, 38).varint(4, 2))
        .message(31, WireWriter().message(1, buildClock(3100)).varint(2, 3).varint(3, 77));
}

TEST(BuildMessage, WritesTheRecordOfSevenAtThreeFour)
{
    builds::Build build;
    // The setters run from field 5 down to field 1, and y before x, so the ascending output below
    // is the work of the serializer.
    build.set_level(2);
    build.set_state(0);
    build.set_type(builds::btHeadquarters);
    build.mutable_position()->set_y(4);
    build.mutable_position()->set_x(3);
    build.set_uid(7);
    // Read in pairs: 08 07 is the uid; 12 04 opens the position with a length of four bytes,
    // holding 08 03 for x and 10 04 for y; then 18 01 is the type, 20 00 the state and 28 02 the
    // level. The state of 0 was set explicitly, so it is written.
    EXPECT_EQ(hex(build.SerializeAsString()), "08 07 12 04 08 03 10 04 18 01 20 00 28 02");
}

TEST(BuildMessage, FieldsFromSeventeenOnTakeTwoByteTags)
{
    builds::Build build;
    build.set_mercenaries_end_time(5);
    build.set_health_percent(100.0f);
    // A tag is the field number times 8 plus the wire type, and one varint byte holds at most 127,
    // which field 15 still fits. Field 17 as a fixed32 gives 17 * 8 + 5 = 141, written 8d 01;
    // field 20 as a varint gives 160, written a0 01. The float 100 is 0x42c80000, stored low byte
    // first. The partial serializer is used because the required fields are absent.
    EXPECT_EQ(hex(build.SerializePartialAsString()), "8d 01 00 00 c8 42 a0 01 05");
}

TEST(BuildMessage, DecodesEveryFieldOfAHandWrittenRecord)
{
    const std::string input = fullBuild().str();
    builds::Build build;
    // A full parse, so it also confirms that the required fields are present in the build and in
    // each nested record that was sent.
    ASSERT_TRUE(build.ParseFromString(input));
    EXPECT_EQ(build.uid(), 11u);
    EXPECT_EQ(build.position().x(), 5);
    EXPECT_EQ(build.position().y(), 6);
    EXPECT_EQ(build.type(), builds::btGenerator_TT_am);
    EXPECT_EQ(build.state(), 2u);
    // An absent level would also read as 0, so the value alone proves nothing and presence is
    // checked first.
    EXPECT_TRUE(build.has_level());
    EXPECT_EQ(build.level(), 0u);
    // The size is asserted before element 0 is read, here and for the lists below, so that an
    // empty list ends the test and is not indexed out of bounds.
    ASSERT_EQ(build.resources_size(), 1);
    EXPECT_EQ(build.resources(0).type(), game_logic::resources::ANTIMATTER);
    EXPECT_EQ(build.resources(0).count(), 500u);
    EXPECT_EQ(build.upgrade_process().process_data().end_time(), 700u);
    EXPECT_EQ(build.production_unit_process().process_data().end_time(), 800u);
    EXPECT_EQ(build.production_unit_process().unit_type(), game_logic::units::RAIDER);
    EXPECT_EQ(build.research_unit_process().process_data().end_time(), 900u);
    EXPECT_EQ(build.research_unit_process().unit_type(), game_logic::units::HEAVY_ROBOT);
    EXPECT_EQ(build.upgrade_star_ship_process().process_data().end_time(), 1000u);
    EXPECT_EQ(build.upgrade_star_ship_process().star_ship_id(), 2u);
    EXPECT_EQ(build.counter(), 9u);
    ASSERT_EQ(build.star_ships_size(), 1);
    EXPECT_EQ(build.star_ships(0).id(), 1u);
    EXPECT_EQ(build.star_ships(0).level(), 3u);
    ASSERT_EQ(build.stored_units_size(), 1);
    EXPECT_EQ(build.stored_units(0).type(), game_logic::units::GRENADIER);
    EXPECT_EQ(build.stored_units(0).count(), 7u);
    ASSERT_EQ(build.production_unit_tasks_size(), 1);
    // Tasks nest two levels: the task is field 14 of the build, and its payments are a list in the
    // task's own field 3.
    const builds::ProductionUnitTask& unitTask = build.production_unit_tasks(0);
    EXPECT_EQ(unitTask.unit_type(), game_logic::units::LIGHT_ROBOT);
    EXPECT_EQ(unitTask.count(), 3u);
    ASSERT_EQ(unitTask.spend_resources_size(), 1);
    // In a payment, field 1 is the count and field 2 the type, so 100 and 2 read as 100 of ENERGY.
    // If the two numbers were exchanged, 100 would be no valid resource type and the parse above
    // would fail.
    EXPECT_EQ(unitTask.spend_resources(0).count(), 100u);
    EXPECT_EQ(unitTask.spend_resources(0).type(), game_logic::resources::ENERGY);
    ASSERT_EQ(build.unit_levels_size(), 1);
    // Level records carry the type in field 2 and the level in field 3. Their field 1 is not read
    // here; the byte comparison at the end covers it.
    EXPECT_EQ(build.unit_levels(0).type(), game_logic::units::ROBOMINE);
    EXPECT_EQ(build.unit_levels(0).level(), 4u);
    EXPECT_FLOAT_EQ(build.health_percent(), 99.5f);
    EXPECT_EQ(build.boost().start_time(), 1000u);
    EXPECT_EQ(build.boost().total_time(), 100u);
    EXPECT_EQ(build.boost().passed_time(), 40u);
    EXPECT_FLOAT_EQ(build.boost().coef(), 1.5f);
    EXPECT_EQ(build.limited_time_process().process_data().end_time(), 1900u);
    EXPECT_EQ(build.mercenaries_end_time(), 123456u);
    ASSERT_EQ(build.stored_technologies_size(), 1);
    EXPECT_EQ(build.stored_technologies(0).type(), game_logic::technology::EARTHQUAKE);
    EXPECT_EQ(build.stored_technologies(0).count(), 12u);
    EXPECT_EQ(build.research_technology_process().process_data().end_time(), 2200u);
    EXPECT_EQ(build.research_technology_process().technology_type(), game_logic::technology::TELEPORT);
    ASSERT_EQ(build.technology_levels_size(), 1);
    EXPECT_EQ(build.technology_levels(0).type(), game_logic::technology::NANO_HEAL);
    EXPECT_EQ(build.technology_levels(0).level(), 13u);
    ASSERT_EQ(build.production_technology_tasks_size(), 1);
    const builds::ProductionTechnologyTask& techTask = build.production_technology_tasks(0);
    EXPECT_EQ(techTask.technology_type(), game_logic::technology::DURTY_BOMB);
    EXPECT_EQ(techTask.count(), 1u);
    ASSERT_EQ(techTask.spend_resources_size(), 1);
    EXPECT_EQ(techTask.spend_resources(0).count(), 50u);
    EXPECT_EQ(techTask.spend_resources(0).type(), game_logic::resources::ANTIMATTER);
    EXPECT_EQ(build.production_technology_process().process_data().end_time(), 2500u);
    EXPECT_EQ(build.production_technology_process().technology_type(), game_logic::technology::ENERGY_SHIELD);
    ASSERT_EQ(build.heroes_size(), 1);
    // The hero's field 2, sent as 5, is likewise left to the byte comparison.
    EXPECT_EQ(build.heroes(0).hero_type(), game_logic::heroes::KILLER);
    EXPECT_EQ(build.hero_defender().hero_type(), game_logic::heroes::HEALER);
    EXPECT_EQ(build.hero_defender().value(), 1u);
    ASSERT_EQ(build.research_hero_processes_size(), 1);
    // The hero processes form a list, unlike the other processes, which are single fields, hence
    // the index.
    EXPECT_EQ(build.research_hero_processes(0).process_data().end_time(), 2900u);
    EXPECT_EQ(build.research_hero_processes(0).hero_type(), game_logic::heroes::KILLER);
    const builds::ResearchUnlockProcess& unlock = build.research_unlock_process();
    EXPECT_EQ(unlock.process_data().end_time(), 3000u);
    EXPECT_EQ(unlock.research_type(), 1u);
    EXPECT_EQ(unlock.target_type(), 38u);
    EXPECT_EQ(unlock.level(), 2u);
    EXPECT_EQ(build.mine_antimatter_process().process_data().end_time(), 3100u);
    EXPECT_EQ(build.mine_antimatter_process().level(), 3u);
    EXPECT_EQ(build.mine_antimatter_process().amount(), 77u);

    // Written back in number order, byte for byte.
    EXPECT_EQ(build.ByteSizeLong(), input.size());
    // Comparing bytes covers what the accessors above did not read, and a matching size alone
    // would not reveal two fields that had changed places.
    EXPECT_EQ(hex(build.SerializeAsString()), hex(input));
}

TEST(BuildMessage, APositionGivenTwiceHoldsTheMergeOfBoth)
{
    // Neither position is complete alone: the first holds just x = 8 and the second just y = 9.
    // They are also kept apart by other fields, so the parser has to come back to a message it has
    // already begun.
    const WireWriter input = WireWriter()
                                 .varint(1, 1)
                                 .message(2, WireWriter().varint(1, 8))
                                 .varint(3, builds::btWall)
                                 .varint(4, 0)
                                 .varint(5, 1)
                                 .message(2, WireWriter().varint(2, 9));
    builds::Build build;
    // The full parse succeeds because required fields are checked once, after the last byte, and
    // not after each piece. If the second position replaced the first, x would be lost and the
    // parse would fail.
    ASSERT_TRUE(build.ParseFromString(input.str()));
    EXPECT_EQ(build.position().x(), 8);
    EXPECT_EQ(build.position().y(), 9);
    EXPECT_TRUE(build.IsInitialized());
}

TEST(BuildMessage, InitialisationAsksEveryRecordButTheHeroes)
{
    struct Case
    {
        const char* label;
        WireWriter input;
        bool initialised;
    };
    // Has passed and total time but no end, which is enough to make any record holding it
    // incomplete.
    const WireWriter incompleteClock = WireWriter().varint(2, 1).varint(3, 2);
    // Each row after the first six adds one detail to a valid head, so that detail alone decides
    // the result. The nested records are optional, but once present they must be complete, down to
    // a payment inside a task. Three rows stay complete despite sparse contents: an unlock
    // research may be empty, though a clock inside it must be whole; an antimatter run may lack
    // its amount but not its level; and heroes or a defender of an unlisted type are accepted, as
    // their type is not required.
    const Case cases[] = {
        {"fields 1 to 5", buildHead(), true},
        {"without uid", buildHead(1), false},
        {"without position", buildHead(2), false},
        {"without type", buildHead(3), false},
        {"without state", buildHead(4), false},
        {"without level", buildHead(5), false},
        {"position without y", buildHead(2).message(2, WireWriter().varint(1, 1)), false},
        {"resource without type", buildHead().message(6, WireWriter().varint(2, 5)), false},
        {"empty upgrade process", buildHead().message(7, WireWriter()), false},
        {"unit production clock without end",
         buildHead().message(8, WireWriter().message(1, incompleteClock).varint(2, 1)), false},
        {"unit research without type", buildHead().message(9, WireWriter().message(1, buildClock(1))), false},
        {"ship upgrade without id", buildHead().message(10, WireWriter().message(1, buildClock(1))), false},
        {"ship without level", buildHead().message(12, WireWriter().varint(1, 1)), false},
        {"stored units without count", buildHead().message(13, WireWriter().varint(1, 1)), false},
        {"unit task without count", buildHead().message(14, WireWriter().varint(1, 1)), false},
        {"unit task with an incomplete payment",
         buildHead().message(14, WireWriter().varint(1, 1).varint(2, 1).message(3, WireWriter().varint(1, 5))), false},
        {"unit level without level", buildHead().message(15, WireWriter().varint(1, 1).varint(2, 1)), false},
        {"boost without coef", buildHead().message(18, WireWriter().varint(1, 1).varint(2, 2).varint(3, 3)), false},
        {"empty limited-time process", buildHead().message(19, WireWriter()), false},
        {"stored technology without count", buildHead().message(21, WireWriter().varint(1, 1)), false},
        {"technology research without type", buildHead().message(22, WireWriter().message(1, buildClock(1))), false},
        {"technology level without type", buildHead().message(23, WireWriter().varint(1, 1).varint(3, 1)), false},
        {"technology task without count", buildHead().message(24, WireWriter().varint(1, 1)), false},
        {"technology production without clock", buildHead().message(25, WireWriter().varint(2, 1)), false},
        {"hero level-up without type", buildHead().message(29, WireWriter().message(1, buildClock(1))), false},
        {"empty unlock research", buildHead().message(30, WireWriter()), true},
        {"unlock research with an incomplete clock", buildHead().message(30, WireWriter().message(1, incompleteClock)),
         false},
        {"antimatter run without level", buildHead().message(31, WireWriter().message(1, buildClock(1))), false},
        {"antimatter run without amount", buildHead().message(31, WireWriter().message(1, buildClock(1)).varint(2, 1)),
         true},
        {"heroes and defender of unknown type",
         buildHead().message(26, WireWriter().varint(1, 9)).message(28, WireWriter().varint(1, 9)), true},
    };
    for (const Case& c : cases)
    {
        builds::Build build;
        // Partial, because a full parse would reject the incomplete rows before IsInitialized
        // could be compared with the expectation.
        ASSERT_TRUE(build.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(build.IsInitialized(), c.initialised) << c.label;
    }
}

// Field 3 outside 1..56 is not stored: the default shows without presence,
// the record fails its check, and the bytes go back out after the known fields.
TEST(BuildMessage, TypeOutsideTheSetIsKeptAsUnknown)
{
    // Pairs a factory with a reader, so Build and BuildPreset go through the same loops. The
    // reader casts to the concrete type, which is right only while both functions in a row name
    // the same class.
    struct Holder
    {
        const char* label;
        std::function<std::unique_ptr<google::protobuf::MessageLite>()> make;
        std::function<std::pair<bool, int>(const google::protobuf::MessageLite&)> type;
    };
    const Holder holders[] = {
        {"Build", [] { return std::make_unique<builds::Build>(); },
         [](const google::protobuf::MessageLite& m) {
             const auto& b = static_cast<const builds::Build&>(m);
             return std::make_pair(b.has_type(), int{b.type()});
         }},
        {"BuildPreset", [] { return std::make_unique<builds::BuildPreset>(); },
         [](const google::protobuf::MessageLite& m) {
             const auto& b = static_cast<const builds::BuildPreset&>(m);
             return std::make_pair(b.has_type(), int{b.type()});
         }},
    };
    for (const Holder& h : holders)
    {
        // The values lie just below the range, just above it and at the top of 32 bits. Read as a
        // 32-bit int the last one is -1, yet the test expects the five bytes that were sent, not a
        // ten-byte form of -1.
        for (uint32_t value : {0u, 57u, 0xffffffffu})
        {
            // A BuildPreset needs just these two fields and a type, as the full parse after the
            // loops shows, so for it the unlisted type alone causes the failed check.
            const WireWriter known = WireWriter().varint(1, 3).message(2, buildPosition(1, 2));
            // A copy, since varint() appends in place and `known` is needed unchanged for the
            // expected bytes.
            WireWriter input = known;
            input.varint(3, value);
            std::unique_ptr<google::protobuf::MessageLite> message = h.make();
            ASSERT_TRUE(message->ParsePartialFromString(input.str())) << h.label << " " << value;
            // The getter falls back to the default, btHeadquarters, which is also a legal type.
            // Code that reads the type therefore has to ask has_type() to tell a real headquarters
            // from a value that was set aside.
            EXPECT_EQ(h.type(*message), std::make_pair(false, int{builds::btHeadquarters})) << h.label << " " << value;
            EXPECT_FALSE(message->IsInitialized()) << h.label << " " << value;
            EXPECT_EQ(hex(message->SerializePartialAsString()), hex(known.str() + WireWriter().varint(3, value).str()))
                << h.label << " " << value;
        }
        // The two ends of the range are stored normally. The other fields are left out, so the
        // parse is partial and only the type is examined.
        for (uint32_t value : {1u, 56u})
        {
            std::unique_ptr<google::protobuf::MessageLite> message = h.make();
            ASSERT_TRUE(message->ParsePartialFromString(WireWriter().varint(3, value).str()));
            EXPECT_EQ(h.type(*message), std::make_pair(true, static_cast<int>(value))) << h.label << " " << value;
        }
    }
    builds::BuildPreset preset;
    // The x of -1 arrives as a ten-byte varint and has to come back with its sign.
    ASSERT_TRUE(preset.ParseFromString(
        WireWriter().varint(1, 4).message(2, buildPosition(-1, 0)).varint(3, builds::btSpaceWall).str()));
    EXPECT_EQ(preset.type(), builds::btSpaceWall);
    EXPECT_EQ(preset.position().x(), -1);
}

TEST(BuildMessage, BuildTypeHoldsExactlyOneToFiftySix)
{
    // The loop begins below 1 and ends above 56, so both edges are crossed and a gap inside the
    // range would show.
    for (int value = -1; value <= 60; ++value)
        EXPECT_EQ(builds::BuildType_IsValid(value), value >= 1 && value <= 56) << value;
    EXPECT_EQ(builds::BuildType_MIN, builds::btHeadquarters);
    EXPECT_EQ(builds::BuildType_MAX, builds::btSpaceAmplifyingTower);
    // Pins two neighbouring values near the middle, as the range check cannot see enumerators that
    // trade numbers. The 38 is also the number fullBuild puts on the wire for its type.
    EXPECT_EQ(builds::btSpaceShuttle, 37);
    EXPECT_EQ(builds::btGenerator_TT_am, 38);
    EXPECT_EQ(builds::Build().type(), builds::btHeadquarters);
    EXPECT_EQ(builds::BuildPreset().type(), builds::btHeadquarters);
}

TEST(BuildMessage, SwapExchangesEverythingAndSelfSwapChangesNothing)
{
    builds::Build full;
    ASSERT_TRUE(full.ParseFromString(fullBuild().str()));
    // A record with an unknown field, an unknown type and fields `full` lacks.
    const std::string smallInput = WireWriter().varint(1, 99).varint(3, 0).varint(40, 5).str();
    // Its bytes are 08 63 for the uid 99, 18 00 for the type that is set aside, and c0 02 05 for
    // field 40, which Build does not define. The parse below must be partial, since position,
    // state and level are missing.
    builds::Build small;
    ASSERT_TRUE(small.ParsePartialFromString(smallInput));
    // Both encodings are taken before the swap, as afterwards neither object holds its old
    // contents.
    const std::string fullBytes = full.SerializeAsString();
    const std::string smallBytes = small.SerializePartialAsString();

    // The byte comparisons cover values, lists, nested records and the preserved unknown fields at
    // once. The presence checks that follow make sure the flags moved too: `full` now lacks a
    // position and a type, and `small` has become the complete record.
    full.Swap(&small);
    EXPECT_EQ(hex(full.SerializePartialAsString()), hex(smallBytes));
    EXPECT_EQ(hex(small.SerializePartialAsString()), hex(fullBytes));
    EXPECT_FALSE(full.has_position());
    EXPECT_FALSE(full.has_type());
    EXPECT_TRUE(small.has_research_unlock_process());
    EXPECT_FALSE(full.IsInitialized());
    EXPECT_TRUE(small.IsInitialized());

    // Swapping with itself must leave the object as it was; an exchange done by clearing one side
    // first would lose the data here.
    small.Swap(&small);
    EXPECT_EQ(hex(small.SerializeAsString()), hex(fullBytes));
}

TEST(BuildMessage, SwapElementsMovesWholeRecords)
{
    google::protobuf::RepeatedPtrField<builds::Build> list;
    const uint32_t uids[] = {5, 9, 3};
    // Each element carries its uid three ways: as field 1, tenfold as the level, and in field 50,
    // which Build does not define and therefore keeps as unknown. A swap that moved just part of a
    // record would leave these disagreeing.
    for (uint32_t uid : uids)
    {
        builds::Build* build = list.Add();
        ASSERT_TRUE(
            build->ParsePartialFromString(WireWriter().varint(1, uid).varint(5, uid * 10).varint(50, uid).str()));
    }
    // The address is remembered to show how the swap works: the list exchanges its pointers, so
    // the object itself stays where it was in memory and is found at index 2 afterwards. Pointers
    // held to elements thus follow the record and not the position in the list.
    const builds::Build* first = &list.Get(0);
    list.SwapElements(0, 2);
    EXPECT_EQ(&list.Get(2), first);
    EXPECT_EQ(list.Get(0).uid(), 3u);
    EXPECT_EQ(list.Get(2).uid(), 5u);
    // The uid 3 must still come with level 30 and field 50 holding 3, so the unknown part has
    // travelled with the known one.
    EXPECT_EQ(hex(list.Get(0).SerializePartialAsString()),
              hex(WireWriter().varint(1, 3).varint(5, 30).varint(50, 3).str()));
    EXPECT_EQ(hex(list.Get(2).SerializePartialAsString()),
              hex(WireWriter().varint(1, 5).varint(5, 50).varint(50, 5).str()));
}

TEST(BuildMessage, ClearRestoresTheEnumDefaultsAndKeepsAllocations)
{
    builds::Build build;
    ASSERT_TRUE(build.ParseFromString(fullBuild().str()));
    // Addresses of one nested record and one list element, kept to show below that Clear resets
    // these objects and does not free them.
    const builds::ProductionUnitProcess* unitProcess = &build.production_unit_process();
    const builds::ProductionUnitTask* task = &build.production_unit_tasks(0);

    build.Clear();
    // The partial form is needed because a cleared build lacks its required fields; an empty
    // result means that no unknown bytes remain either.
    EXPECT_EQ(build.SerializePartialAsString(), "");
    EXPECT_EQ(build.type(), builds::btHeadquarters);
    EXPECT_FALSE(build.has_type());
    EXPECT_FALSE(build.has_production_unit_process());
    EXPECT_EQ(build.production_unit_tasks_size(), 0);
    // The process now counts as absent, but its getter still returns the object allocated earlier,
    // reset to defaults. Before Clear it held RAIDER and an end of 800; now it reads SPACE_MARINE.
    EXPECT_EQ(&build.production_unit_process(), unitProcess);
    EXPECT_EQ(build.production_unit_process().unit_type(), game_logic::units::SPACE_MARINE);
    EXPECT_EQ(build.research_unit_process().unit_type(), game_logic::units::SPACE_MARINE);
    EXPECT_EQ(build.research_technology_process().technology_type(), game_logic::technology::ROCKET_STRIKE);
    EXPECT_EQ(build.production_technology_process().technology_type(), game_logic::technology::ROCKET_STRIKE);
    // In contrast to the types above, which fall back to the first enumerator, this one falls back
    // to 0.
    EXPECT_EQ(build.research_unlock_process().research_type(), 0u);

    // The list kept its cleared element, so adding one hands the same object back. It had held
    // LIGHT_ROBOT, a count of 3 and one payment; the next two checks make sure none of the type or
    // payments leaks into the new task.
    builds::ProductionUnitTask* reused = build.add_production_unit_tasks();
    EXPECT_EQ(reused, task);
    EXPECT_EQ(reused->unit_type(), game_logic::units::SPACE_MARINE);
    EXPECT_EQ(reused->spend_resources_size(), 0);

    // The same defaults must appear in elements taken from the other lists, including a payment
    // added to a task that was itself just added.
    builds::ResearchHeroProcess* heroProcess = build.add_research_hero_processes();
    EXPECT_EQ(heroProcess->hero_type(), game_logic::heroes::TANK);
    builds::ProductionTechnologyTask* techTask = build.add_production_technology_tasks();
    EXPECT_EQ(techTask->technology_type(), game_logic::technology::ROCKET_STRIKE);
    EXPECT_EQ(techTask->add_spend_resources()->type(), game_logic::resources::TITAN);
}

TEST(BuildProcessMessages, WriteTheUnitProductionClock)
{
    // The type is set before the clock, and the clock's fields from last to first, so the output
    // order does not follow the calls.
    builds::ProductionUnitProcess process;
    process.set_unit_type(game_logic::units::SPACE_MARINE);
    game_logic::processes::ProcessData* data = process.mutable_process_data();
    data->set_end_time(20);
    data->set_total_time(10);
    data->set_passed_time(5);
    // 0a 06 opens the clock as field 1 with six bytes: 10 05, 18 0a and 20 14 are 5 passed, 10 in
    // total and the end 20. The closing 10 01 is the unit type. The tag 10 occurs twice because
    // field 2 means passed time inside the clock and the type outside it.
    EXPECT_EQ(hex(process.SerializeAsString()), "0a 06 10 05 18 0a 20 14 10 01");
}

TEST(BuildProcessMessages, InitialisationFollowsTheRequiredFields)
{
    using Message = google::protobuf::MessageLite;
    struct Case
    {
        const char* label;
        std::unique_ptr<Message> message;
        WireWriter input;
        bool initialised;
    };
    // One input serves several classes, since they share a layout: the clock is field 1, and field
    // 2 holds a type, a ship id or a level, for which 1 is acceptable in each case.
    const WireWriter full = WireWriter().message(1, buildClock(9)).varint(2, 1);
    const WireWriter noClock = WireWriter().varint(2, 1);
    // This clock has passed time and nothing else, so the outer record has both its fields and
    // still fails through the nested one.
    const WireWriter badClock = WireWriter().message(1, WireWriter().varint(2, 1)).varint(2, 1);
    // The records are tried here on their own, without a Build around them. Mostly a clock and a
    // field 2 are both required; an unlock research needs nothing and an antimatter run can do
    // without its amount. A task is complete with no payments, but a payment that is present needs
    // both its count and its type.
    Case cases[] = {
        {"upgrade, empty", std::make_unique<builds::BuildUpgradeProcess>(), WireWriter(), false},
        {"upgrade, complete", std::make_unique<builds::BuildUpgradeProcess>(), WireWriter().message(1, buildClock(1)),
         true},
        {"limited time, incomplete clock", std::make_unique<builds::LimitedTimeProcess>(),
         WireWriter().message(1, WireWriter().varint(3, 1)), false},
        {"unit production, complete", std::make_unique<builds::ProductionUnitProcess>(), full, true},
        {"unit production, no clock", std::make_unique<builds::ProductionUnitProcess>(), noClock, false},
        {"unit research, incomplete clock", std::make_unique<builds::ResearchUnitProcess>(), badClock, false},
        {"unit research, no type", std::make_unique<builds::ResearchUnitProcess>(),
         WireWriter().message(1, buildClock(1)), false},
        {"technology research, complete", std::make_unique<builds::ResearchTechnologyProcess>(), full, true},
        {"technology production, no clock", std::make_unique<builds::ProductionTechnologyProcess>(), noClock, false},
        {"hero level-up, complete", std::make_unique<builds::ResearchHeroProcess>(), full, true},
        {"hero level-up, incomplete clock", std::make_unique<builds::ResearchHeroProcess>(), badClock, false},
        {"ship upgrade, complete", std::make_unique<builds::UpgradeStarShipProcess>(), full, true},
        {"ship upgrade, no id", std::make_unique<builds::UpgradeStarShipProcess>(),
         WireWriter().message(1, buildClock(1)), false},
        {"antimatter run, no amount", std::make_unique<builds::MineAntimatterProcess>(), full, true},
        {"antimatter run, no level", std::make_unique<builds::MineAntimatterProcess>(),
         WireWriter().message(1, buildClock(1)).varint(3, 4), false},
        {"unit payment, both", std::make_unique<builds::ProductionUnitTaskSpendResource>(),
         WireWriter().varint(1, 5).varint(2, 2), true},
        {"unit payment, no type", std::make_unique<builds::ProductionUnitTaskSpendResource>(),
         WireWriter().varint(1, 5), false},
        {"technology payment, no count", std::make_unique<builds::ProductionTechnologyTaskSpendResource>(),
         WireWriter().varint(2, 4), false},
        {"unit task, no payments", std::make_unique<builds::ProductionUnitTask>(),
         WireWriter().varint(1, 2).varint(2, 1), true},
        {"unit task, no count", std::make_unique<builds::ProductionUnitTask>(), WireWriter().varint(1, 2), false},
        {"technology task, incomplete payment", std::make_unique<builds::ProductionTechnologyTask>(),
         WireWriter().varint(1, 2).varint(2, 1).message(3, WireWriter().varint(1, 1)), false},
        {"technology task, complete payment", std::make_unique<builds::ProductionTechnologyTask>(),
         WireWriter().varint(1, 2).varint(2, 1).message(3, WireWriter().varint(1, 1).varint(2, 1)), true},
        {"unlock research, empty", std::make_unique<builds::ResearchUnlockProcess>(), WireWriter(), true},
        {"unlock research, incomplete clock", std::make_unique<builds::ResearchUnlockProcess>(),
         WireWriter().message(1, WireWriter().varint(2, 1)), false},
    };
    for (Case& c : cases)
    {
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
    }
    // An empty unlock research is valid, so the full serializer may be used, and it writes no
    // bytes at all.
    EXPECT_EQ(builds::ResearchUnlockProcess().SerializeAsString(), "");
}

// An enum value outside its set: the default shows without presence, the
// record is not initialised, and the value goes back out after the known fields.
TEST(BuildProcessMessages, EnumValuesOutsideTheirSetAreKeptAsUnknown)
{
    using Message = google::protobuf::MessageLite;
    struct Case
    {
        const char* label;
        std::unique_ptr<Message> message;
        WireWriter known;
        // The number that the enum has in this record: 1 in the tasks, 2 in the processes and
        // payments.
        uint32_t enumField;
        uint32_t value;
        // Gives presence and value as a plain int, so the various enum types fit one signature.
        std::function<std::pair<bool, int>(const Message&)> read;
    };
    // Together with a valid type this would be complete, so the missing type alone makes the check
    // fail.
    const WireWriter withClock = WireWriter().message(1, buildClock(3));
    // Units and technologies end at 10, so 11 is the first number past them, and 4 is the first
    // past the heroes. Resource types have a gap: 3 is refused although ENERGY is 2 and ANTIMATTER
    // is 4, so a simple check between smallest and largest would be wrong for them.
    Case cases[] = {
        {"unit task, 0", std::make_unique<builds::ProductionUnitTask>(), WireWriter().varint(2, 3), 1, 0,
         [](const Message& m) {
             const auto& t = static_cast<const builds::ProductionUnitTask&>(m);
             return std::make_pair(t.has_unit_type(), int{t.unit_type()});
         }},
        {"technology task, 11", std::make_unique<builds::ProductionTechnologyTask>(), WireWriter().varint(2, 3), 1, 11,
         [](const Message& m) {
             const auto& t = static_cast<const builds::ProductionTechnologyTask&>(m);
             return std::make_pair(t.has_technology_type(), int{t.technology_type()});
         }},
        {"unit production, 11", std::make_unique<builds::ProductionUnitProcess>(), withClock, 2, 11,
         [](const Message& m) {
             const auto& p = static_cast<const builds::ProductionUnitProcess&>(m);
             return std::make_pair(p.has_unit_type(), int{p.unit_type()});
         }},
        {"unit research, 0", std::make_unique<builds::ResearchUnitProcess>(), withClock, 2, 0,
         [](const Message& m) {
             const auto& p = static_cast<const builds::ResearchUnitProcess&>(m);
             return std::make_pair(p.has_unit_type(), int{p.unit_type()});
         }},
        {"technology research, 11", std::make_unique<builds::ResearchTechnologyProcess>(), withClock, 2, 11,
         [](const Message& m) {
             const auto& p = static_cast<const builds::ResearchTechnologyProcess&>(m);
             return std::make_pair(p.has_technology_type(), int{p.technology_type()});
         }},
        {"technology production, 0", std::make_unique<builds::ProductionTechnologyProcess>(), withClock, 2, 0,
         [](const Message& m) {
             const auto& p = static_cast<const builds::ProductionTechnologyProcess&>(m);
             return std::make_pair(p.has_technology_type(), int{p.technology_type()});
         }},
        {"hero level-up, 4", std::make_unique<builds::ResearchHeroProcess>(), withClock, 2, 4,
         [](const Message& m) {
             const auto& p = static_cast<const builds::ResearchHeroProcess&>(m);
             return std::make_pair(p.has_hero_type(), int{p.hero_type()});
         }},
        {"unit payment, 3", std::make_unique<builds::ProductionUnitTaskSpendResource>(), WireWriter().varint(1, 7), 2,
         3,
         [](const Message& m) {
             const auto& r = static_cast<const builds::ProductionUnitTaskSpendResource&>(m);
             return std::make_pair(r.has_type(), int{r.type()});
         }},
        {"technology payment, 5", std::make_unique<builds::ProductionTechnologyTaskSpendResource>(),
         WireWriter().varint(1, 7), 2, 5,
         [](const Message& m) {
             const auto& r = static_cast<const builds::ProductionTechnologyTaskSpendResource&>(m);
             return std::make_pair(r.has_type(), int{r.type()});
         }},
    };
    for (Case& c : cases)
    {
        // The refused value goes in ahead of the known fields, so its place at the end of the
        // output shows that it was kept apart and not merely copied in sequence. For "unit
        // payment, 3" the input 10 03 08 07 comes back as 08 07 10 03.
        const std::string unknown = WireWriter().varint(c.enumField, c.value).str();
        ASSERT_TRUE(c.message->ParsePartialFromString(unknown + c.known.str())) << c.label;
        // One expected pair suits each row, since the enum types used here all default to 1.
        EXPECT_EQ(c.read(*c.message), std::make_pair(false, 1)) << c.label;
        EXPECT_FALSE(c.message->IsInitialized()) << c.label;
        EXPECT_EQ(hex(c.message->SerializePartialAsString()), hex(c.known.str() + unknown)) << c.label;
    }
}

using BuildSettersDeathTest = ::testing::Test;

// The checked enum setters stop the program on a value outside the set.
TEST_F(BuildSettersDeathTest, EnumSettersAssertTheirSet)
{
    struct Case
    {
        const char* label;
        // The call is wrapped and deferred, because it must not run until EXPECT_DEATH has set up
        // the child process in which it may abort.
        std::function<void()> set;
        const char* assertion;
    };
    // Generated enums have int as their underlying type, so these casts keep the unlisted number
    // and hand it to the setter unchanged. The resource value 3 lies in the gap between ENERGY and
    // ANTIMATTER.
    const auto badUnit = static_cast<game_logic::units::UnitType>(11);
    const auto badTech = static_cast<game_logic::technology::TechnologyType>(0);
    const auto badHero = static_cast<game_logic::heroes::HeroType>(4);
    const auto badResource = static_cast<game_logic::resources::ResourcesType>(3);
    // The patterns are regular expressions, hence the escaped parentheses. They expect the
    // setter's name first and the text of the failed check after it, so a crash for another reason
    // does not pass.
    const char* unitCheck = "set_unit_type.*::game_logic::units::UnitType_IsValid\\(value\\)";
    const char* techCheck = "set_technology_type.*::game_logic::technology::TechnologyType_IsValid\\(value\\)";
    const char* resourceCheck = "set_type.*::game_logic::resources::ResourcesType_IsValid\\(value\\)";
    // The lambdas copy the bad values and act on temporary messages, so nothing carries over from
    // one row to the next.
    const Case cases[] = {
        {"ProductionUnitProcess", [=] { builds::ProductionUnitProcess().set_unit_type(badUnit); }, unitCheck},
        {"ResearchUnitProcess", [=] { builds::ResearchUnitProcess().set_unit_type(badUnit); }, unitCheck},
        {"ProductionUnitTask", [=] { builds::ProductionUnitTask().set_unit_type(badUnit); }, unitCheck},
        {"ResearchTechnologyProcess", [=] { builds::ResearchTechnologyProcess().set_technology_type(badTech); },
         techCheck},
        {"ProductionTechnologyProcess", [=] { builds::ProductionTechnologyProcess().set_technology_type(badTech); },
         techCheck},
        {"ProductionTechnologyTask", [=] { builds::ProductionTechnologyTask().set_technology_type(badTech); },
         techCheck},
        {"ResearchHeroProcess", [=] { builds::ResearchHeroProcess().set_hero_type(badHero); },
         "set_hero_type.*::game_logic::heroes::HeroType_IsValid\\(value\\)"},
        {"ProductionUnitTaskSpendResource", [=] { builds::ProductionUnitTaskSpendResource().set_type(badResource); },
         resourceCheck},
        {"ProductionTechnologyTaskSpendResource",
         [=] { builds::ProductionTechnologyTaskSpendResource().set_type(badResource); }, resourceCheck},
        {"Build", [] { builds::Build().set_type(static_cast<builds::BuildType>(57)); },
         "set_type.*::game_logic::builds::BuildType_IsValid\\(value\\)"},
    };
    // Each call dies in a child process while the test itself goes on to the next row. The message
    // on standard error has to match the pattern, not just the fact of dying.
    for (const Case& c : cases)
        EXPECT_DEATH(c.set(), c.assertion) << c.label;
}
}  // namespace
