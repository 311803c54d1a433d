// Behaviour that every generated message shares, shown on the small records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common.pb.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "heroes.pb.h"
#include "processes.pb.h"
#include "resources.pb.h"
#include "space_tile.pb.h"
#include "technology.pb.h"
#include "testing/LogCapture.h"
#include "units.pb.h"

using qor_test::hex;
using qor_test::WireWriter;

namespace
{
// A complete ProcessData: fields 2, 3, 4.
WireWriter processClock()
{
    // Passed time 10, total time 60 and end time 1000. The test of unknown fields expects these
    // bytes at the front of its output, so its scattered input has to carry the same three values.
    return WireWriter().varint(2, 10).varint(3, 60).varint(4, 1000);
}

// Works through the MessageLite base class alone, so the names and the copies come from virtual
// calls on the real type.
TEST(MessageFrame, TypeNamesArePackageAndMessage)
{
    using namespace game_logic;
    struct Case
    {
        std::unique_ptr<google::protobuf::MessageLite> message;
        const char* name;
    };
    Case cases[] = {
        {std::make_unique<common::Position>(), "game_logic.common.Position"},
        {std::make_unique<common::CorporationLogo>(), "game_logic.common.CorporationLogo"},
        {std::make_unique<common::Counter>(), "game_logic.common.Counter"},
        {std::make_unique<resources::Resource>(), "game_logic.resources.Resource"},
        {std::make_unique<resources::ResourceMaxCount>(), "game_logic.resources.ResourceMaxCount"},
        {std::make_unique<resources::ResourceWithoutStorage>(), "game_logic.resources.ResourceWithoutStorage"},
        {std::make_unique<resources::ResourceWithoutStorageContainer>(),
         "game_logic.resources.ResourceWithoutStorageContainer"},
        {std::make_unique<processes::ProcessData>(), "game_logic.processes.ProcessData"},
        {std::make_unique<space_tile::BuildProcess>(), "game_logic.space_tile.BuildProcess"},
        {std::make_unique<space_tile::SpaceTile>(), "game_logic.space_tile.SpaceTile"},
        {std::make_unique<units::Units>(), "game_logic.units.Units"},
        {std::make_unique<units::UnitLevel>(), "game_logic.units.UnitLevel"},
        {std::make_unique<units::UnitAttack>(), "game_logic.units.UnitAttack"},
        {std::make_unique<units::DebugUnitsAttackGroup>(), "game_logic.units.DebugUnitsAttackGroup"},
        {std::make_unique<technology::Technology>(), "game_logic.technology.Technology"},
        {std::make_unique<technology::TechnologyLevel>(), "game_logic.technology.TechnologyLevel"},
        {std::make_unique<technology::TechnologyAttack>(), "game_logic.technology.TechnologyAttack"},
        {std::make_unique<technology::DebugTechnologyAttackGroup>(),
         "game_logic.technology.DebugTechnologyAttackGroup"},
        {std::make_unique<heroes::Hero>(), "game_logic.heroes.Hero"},
        {std::make_unique<heroes::HeroClones>(), "game_logic.heroes.HeroClones"},
        {std::make_unique<heroes::HeroAttack>(), "game_logic.heroes.HeroAttack"},
        {std::make_unique<heroes::HeroDefender>(), "game_logic.heroes.HeroDefender"},
        {std::make_unique<heroes::HeroCard>(), "game_logic.heroes.HeroCard"},
        {std::make_unique<heroes::DebugHeroesAttackGroup>(), "game_logic.heroes.DebugHeroesAttackGroup"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), c.name);
        // New() makes an empty message of the same dynamic type and hands it to the caller, hence
        // the unique_ptr around it.
        std::unique_ptr<google::protobuf::MessageLite> copy(c.message->New());
        EXPECT_EQ(copy->GetTypeName(), c.name);
        // A fresh message writes nothing: defaults are not sent, and the partial serialiser does
        // not object to required fields that are unset.
        EXPECT_EQ(c.message->SerializePartialAsString(), "") << c.name;
    }
}

// Known fields come out in ascending number order, then the unknown ones
// exactly as they came, whatever their numbers and wire types.
TEST(MessageFrame, UnknownFieldsAreKeptAndWrittenAfterTheKnownOnes)
{
    // The unknown numbers lie below and above the known 2, 3 and 4 and use different wire types,
    // so neither sorting by number nor handling just one wire type would pass.
    const WireWriter unknown20 = WireWriter().fixed32(20, 0xdeadbeef);
    const WireWriter unknown1 = WireWriter().varint(1, 300);
    const WireWriter unknown9 = WireWriter().bytes(9, "abc");
    // A group has no length prefix; it runs from its start tag to the end tag with the same
    // number. Everything between them, here field 1 with 7, has to be kept as one piece.
    const WireWriter group15 = WireWriter().tag(15, qor_test::wtStartGroup).varint(1, 7).tag(15, qor_test::wtEndGroup);
    const WireWriter unknown30 = WireWriter().fixed64(30, 0x0102030405060708ull);
    const WireWriter input = WireWriter()
                                 .raw(unknown20.str())
                                 .varint(4, 1000)
                                 .raw(unknown1.str())
                                 .varint(2, 10)
                                 .raw(unknown9.str())
                                 .raw(group15.str())
                                 .varint(3, 60)
                                 .raw(unknown30.str());

    game_logic::processes::ProcessData data;
    ASSERT_TRUE(data.ParseFromArray(input.str().data(), input.size()));
    EXPECT_EQ(data.passed_time(), 10u);
    EXPECT_EQ(data.total_time(), 60u);
    EXPECT_EQ(data.end_time(), 1000u);

    // The known fields are sorted into 2, 3, 4. The unknown ones keep their order of arrival, 20,
    // 1, 9, 15, 30, and are not sorted.
    const std::string expected =
        processClock().str() + unknown20.str() + unknown1.str() + unknown9.str() + group15.str() + unknown30.str();
    std::string out;
    ASSERT_TRUE(data.SerializeToString(&out));
    EXPECT_EQ(hex(out), hex(expected));
    // The computed size has to include the unknown bytes as well, since callers size their buffers
    // by it.
    EXPECT_EQ(data.ByteSizeLong(), out.size());
}

TEST(MessageFrame, KnownFieldWithWrongWireTypeIsKeptAsUnknown)
{
    // passed_time (2) arrives as fixed32, total_time (3) as a length-delimited field.
    const WireWriter wrong2 = WireWriter().fixed32(2, 5);
    // A singular number field does not take a length-delimited value, so the two bytes are not
    // read as numbers.
    const WireWriter wrong3 = WireWriter().bytes(3, "xy");
    const WireWriter input = WireWriter().raw(wrong2.str()).raw(wrong3.str()).varint(4, 9);

    game_logic::processes::ProcessData data;
    // Just field 4 ends up set, so a checked parse would return false here for the missing
    // required fields and hide that a wrong wire type is no parse error in itself.
    ASSERT_TRUE(data.ParsePartialFromArray(input.str().data(), input.size()));
    EXPECT_FALSE(data.has_passed_time());
    EXPECT_FALSE(data.has_total_time());
    EXPECT_TRUE(data.has_end_time());
    EXPECT_FALSE(data.IsInitialized());
    // Field 4 comes first although it arrived last, because 2 and 3 now count as unknown and
    // follow in the order they came.
    EXPECT_EQ(hex(data.SerializePartialAsString()), hex(WireWriter().varint(4, 9).str() + wrong2.str() + wrong3.str()));
}

TEST(MessageFrame, ParsingZeroBytesNeedsNoRequiredFields)
{
    // Zero bytes are a well-formed empty message. Whether the parse succeeds then depends on the
    // type: ProcessData has required fields and fails, Counter has none and passes.
    qor_test::ProtobufLogCapture log;

    game_logic::processes::ProcessData clock;
    EXPECT_FALSE(clock.ParseFromArray("", 0));
    ASSERT_EQ(log.lines().size(), 1u);
    // The whole text is compared. The lite runtime carries no field names to list, which is why
    // the message ends in the bracketed remark instead of naming the fields.
    EXPECT_EQ(log.lines()[0].message,
              "Can't parse message of type \"game_logic.processes.ProcessData\" because it is missing required "
              "fields: (cannot determine missing fields for lite message)");

    // Drops the line left by the ProcessData parse, so the final check speaks for Counter alone.
    log.clear();
    game_logic::common::Counter counter;
    // Given a value beforehand so that it becomes visible whether the parse wiped it.
    counter.set_count(3);
    EXPECT_TRUE(counter.ParseFromArray("", 0));
    EXPECT_FALSE(counter.has_count());  // ParseFromArray clears first
    EXPECT_TRUE(log.lines().empty());
}

// Required fields are checked after all input has been read. A false result therefore does not
// mean an untouched message: here the end time, field 4, is missing, while 10 and 60 are already
// stored.
TEST(MessageFrame, MissingRequiredFieldFailsTheParseButKeepsWhatWasRead)
{
    qor_test::ProtobufLogCapture log;
    const WireWriter input = WireWriter().varint(2, 10).varint(3, 60);
    game_logic::processes::ProcessData data;
    EXPECT_FALSE(data.ParseFromArray(input.str().data(), input.size()));
    EXPECT_EQ(data.passed_time(), 10u);
    EXPECT_EQ(data.total_time(), 60u);
    EXPECT_EQ(log.lines().size(), 1u);
}

// Counter parses even from zero bytes, so it has no required fields, and each false below is due
// to the broken bytes and not to something missing.
TEST(MessageFrame, MalformedInputFailsTheParse)
{
    struct Case
    {
        const char* label;
        std::string bytes;
    };
    // How the less obvious rows break: the zero byte is built with std::string(1, '\0') because a
    // "\0" literal read as a C string would be empty. The varint 300 under tag 1 is 08 ac 02, and
    // cutting it to two bytes leaves ac, whose top bit promises another byte. The length row
    // announces 5 bytes and supplies 2; its literal is split because "\x05ab" would be read as one
    // long hex escape. The fixed32 row keeps the tag and two of the four value bytes.
    const Case cases[] = {
        {"zero tag inside the data", WireWriter().varint(1, 1).raw(std::string(1, '\0')).varint(2, 2).str()},
        {"wire type 6", WireWriter().tag(5, qor_test::WireType(6)).raw("\x01").str()},
        {"wire type 7", WireWriter().tag(5, qor_test::WireType(7)).raw("\x01").str()},
        {"end group without a group", WireWriter().tag(5, qor_test::wtEndGroup).str()},
        {"truncated varint", WireWriter().varint(1, 300).str().substr(0, 2)},
        {"length beyond the input", WireWriter()
                                        .tag(9, qor_test::wtLengthDelimited)
                                        .raw("\x05"
                                             "ab")
                                        .str()},
        {"truncated fixed32", WireWriter().fixed32(9, 1).str().substr(0, 3)},
    };
    for (const Case& c : cases)
    {
        game_logic::common::Counter counter;
        EXPECT_FALSE(counter.ParseFromArray(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.label;
    }
}

// Unset required fields are simply not written by the partial serialisers;
// the checked ones stop on them (see the death tests below).
TEST(MessageFrame, PartialSerialisationOmitsUnsetRequiredFields)
{
    // The type is left unset and the count is set, so the output consists of field 2 alone: 10 is
    // its tag (2 << 3, wire type 0) and 05 the value. The size agrees with this shortened output
    // and does not reserve room for the missing type.
    game_logic::resources::Resource resource;
    resource.set_count(5);
    EXPECT_FALSE(resource.IsInitialized());
    std::string out;
    ASSERT_TRUE(resource.SerializePartialToString(&out));
    EXPECT_EQ(hex(out), "10 05");
    EXPECT_EQ(resource.ByteSizeLong(), out.size());
}

TEST(MessageFrame, SerializeToArrayRefusesASmallBuffer)
{
    game_logic::resources::Resource resource;
    resource.set_type(game_logic::resources::ENERGY);
    resource.set_count(300);
    // The message takes five bytes: 08 02 for the type, 10 for the tag of the count and ac 02 for
    // 300. The limit is the size argument and not the real array, so passing 4 is refused and
    // passing exactly 5 is enough.
    char buffer[8];
    EXPECT_FALSE(resource.SerializeToArray(buffer, 4));
    ASSERT_TRUE(resource.SerializeToArray(buffer, 5));
    EXPECT_EQ(hex(std::string(buffer, 5)), "08 02 10 ac 02");
}

TEST(MessageFrame, SubMessageSeenTwiceHoldsTheMergeOfBoth)
{
    // Field 2 occurs twice, first with just x and then with just y. The second occurrence is
    // merged into the first; if it replaced it, the 4 in x would be lost.
    const WireWriter input =
        WireWriter().varint(1, 77).message(2, WireWriter().varint(1, 4)).message(2, WireWriter().varint(2, 9));
    game_logic::space_tile::SpaceTile tile;
    ASSERT_TRUE(tile.ParseFromArray(input.str().data(), input.size()));
    EXPECT_EQ(tile.position().x(), 4);
    EXPECT_EQ(tile.position().y(), 9);
    EXPECT_TRUE(tile.IsInitialized());
}

TEST(MessageFrame, ClearRestoresDefaultsAndDropsUnknownFields)
{
    // Sets fields 5 to 8 besides the required three, plus field 40, which the message does not
    // know, so that Clear has something of each kind to remove.
    const WireWriter input = processClock().varint(5, 3).varint(6, 4).varint(7, 11).varint(8, 12).varint(40, 1);
    game_logic::processes::ProcessData data;
    ASSERT_TRUE(data.ParseFromArray(input.str().data(), input.size()));
    EXPECT_EQ(data.spend_resource_type(), game_logic::resources::ANTIMATTER);

    data.Clear();
    EXPECT_FALSE(data.has_passed_time() || data.has_total_time() || data.has_end_time() ||
                 data.has_spend_resource_count() || data.has_spend_resource_type() || data.has_start_time() ||
                 data.has_drone_uid());
    // The default of an enumeration field is an enumerator of its set, here TITAN, and not
    // necessarily 0. A getter after Clear thus returns a valid value, and just the has_ call tells
    // that nothing is set.
    EXPECT_EQ(data.spend_resource_type(), game_logic::resources::TITAN);
    EXPECT_EQ(data.passed_time(), 0u);
    // Empty output also proves that the unknown field 40 is gone, since it would have been
    // written.
    EXPECT_EQ(data.SerializePartialAsString(), "");

    // The same for a message that holds a list: its entries are dropped and the enumeration
    // returns to its default.
    game_logic::heroes::Hero hero;
    hero.add_clones()->set_clone_uid(1);
    hero.set_hero_type(game_logic::heroes::HEALER);
    hero.Clear();
    EXPECT_EQ(hero.clones_size(), 0);
    EXPECT_EQ(hero.hero_type(), game_logic::heroes::TANK);
}

TEST(MessageFrame, MergeCopiesSetFieldsAndAppendsLists)
{
    game_logic::heroes::DebugHeroesAttackGroup a;
    a.set_group_id(1);
    a.add_heroes()->set_level(2);
    // The group id of b stays unset, so the merge must leave the 1 in a alone instead of
    // overwriting it with a default.
    game_logic::heroes::DebugHeroesAttackGroup b;
    b.add_heroes()->set_level(3);
    a.MergeFrom(b);
    EXPECT_EQ(a.group_id(), 1u);
    // Lists are appended, not matched by entry: the hero of a keeps index 0 and the one from b
    // becomes index 1.
    ASSERT_EQ(a.heroes_size(), 2);
    EXPECT_EQ(a.heroes(1).level(), 3u);

    // Unlike a list, a singular sub-message is merged field by field, so x from one side and y
    // from the other end up in one position.
    game_logic::space_tile::SpaceTile into;
    into.mutable_position()->set_x(1);
    game_logic::space_tile::SpaceTile from;
    from.mutable_position()->set_y(2);
    // Takes its argument as a MessageLite reference, so the compiler does not check that both
    // sides have the same type; the caller has to see to that.
    into.CheckTypeAndMergeFrom(from);
    EXPECT_TRUE(into.IsInitialized());
    EXPECT_EQ(into.position().x(), 1);
    EXPECT_EQ(into.position().y(), 2);
}

// Every enumeration field accepts exactly its value set; anything else stays
// out of the field and is kept among the unknown fields exactly as it came
// (this runtime echoes the varint as read: a sign-extended -1 stays ten bytes).
struct EnumField
{
    const char* label;
    // Returns a new message that the caller owns.
    std::function<google::protobuf::MessageLite*()> make;
    // Tells whether the field under test is set. It expects a message of the type that make
    // creates in the same row.
    std::function<bool(const google::protobuf::MessageLite&)> has;
    uint32_t field;
    // Smallest and largest number of the set. The test walks from -1 to highest + 1, which covers
    // both edges.
    int32_t lowest;
    int32_t highest;
    // Needed besides the bounds because a set can have gaps: ResourcesType runs from 1 to 4
    // without 3.
    std::function<bool(int)> isValid;
};

// Wraps a has_ member function so that messages of different types fit into one table. The cast is
// unchecked, so T must be the type that maker creates in the same row; otherwise the behaviour is
// undefined.
template <class T>
std::function<bool(const google::protobuf::MessageLite&)> hasField(bool (T::*has)() const)
{
    return [has](const google::protobuf::MessageLite& m) { return (static_cast<const T&>(m).*has)(); };
}

// Makes the factory for a row. The raw pointer is owning, and the loop puts it into a unique_ptr
// at once.
template <class T>
std::function<google::protobuf::MessageLite*()> maker()
{
    return [] { return new T(); };
}

TEST(MessageFrame, EnumFieldsKeepValuesOutsideTheirSetAsUnknown)
{
    using namespace game_logic;
    // After the label and the two functions, the numbers in a row are the field number, the lowest
    // and the highest value. A message with two enumeration fields has two rows, as UnitLevel does
    // with fields 1 and 2.
    const EnumField fields[] = {
        {"Resource.type", maker<resources::Resource>(), hasField(&resources::Resource::has_type), 1, 1, 4,
         resources::ResourcesType_IsValid},
        {"ResourceMaxCount.type", maker<resources::ResourceMaxCount>(),
         hasField(&resources::ResourceMaxCount::has_type), 1, 1, 4, resources::ResourcesType_IsValid},
        {"ResourceWithoutStorage.type", maker<resources::ResourceWithoutStorage>(),
         hasField(&resources::ResourceWithoutStorage::has_type), 1, 1, 53,
         resources::ResourceTypeWithoutStorage_IsValid},
        {"ProcessData.spend_resource_type", maker<processes::ProcessData>(),
         hasField(&processes::ProcessData::has_spend_resource_type), 6, 1, 4, resources::ResourcesType_IsValid},
        {"Units.type", maker<units::Units>(), hasField(&units::Units::has_type), 1, 1, 10, units::UnitType_IsValid},
        {"UnitLevel.level_type", maker<units::UnitLevel>(), hasField(&units::UnitLevel::has_level_type), 1, 1, 3,
         units::UnitLevelType_IsValid},
        {"UnitLevel.type", maker<units::UnitLevel>(), hasField(&units::UnitLevel::has_type), 2, 1, 10,
         units::UnitType_IsValid},
        {"UnitAttack.type", maker<units::UnitAttack>(), hasField(&units::UnitAttack::has_type), 1, 1, 10,
         units::UnitType_IsValid},
        {"Technology.type", maker<technology::Technology>(), hasField(&technology::Technology::has_type), 1, 1, 10,
         technology::TechnologyType_IsValid},
        {"TechnologyLevel.level_type", maker<technology::TechnologyLevel>(),
         hasField(&technology::TechnologyLevel::has_level_type), 1, 1, 1, technology::TechnologyLevelType_IsValid},
        {"TechnologyLevel.type", maker<technology::TechnologyLevel>(), hasField(&technology::TechnologyLevel::has_type),
         2, 1, 10, technology::TechnologyType_IsValid},
        {"TechnologyAttack.type", maker<technology::TechnologyAttack>(),
         hasField(&technology::TechnologyAttack::has_type), 1, 1, 10, technology::TechnologyType_IsValid},
        {"Hero.hero_type", maker<heroes::Hero>(), hasField(&heroes::Hero::has_hero_type), 1, 1, 3,
         heroes::HeroType_IsValid},
        {"HeroClones.hero_type", maker<heroes::HeroClones>(), hasField(&heroes::HeroClones::has_hero_type), 2, 1, 3,
         heroes::HeroType_IsValid},
        {"HeroAttack.hero_type", maker<heroes::HeroAttack>(), hasField(&heroes::HeroAttack::has_hero_type), 1, 1, 3,
         heroes::HeroType_IsValid},
        {"HeroDefender.hero_type", maker<heroes::HeroDefender>(), hasField(&heroes::HeroDefender::has_hero_type), 1, 1,
         3, heroes::HeroType_IsValid},
        {"HeroCard.hero_type", maker<heroes::HeroCard>(), hasField(&heroes::HeroCard::has_hero_type), 1, 1, 3,
         heroes::HeroType_IsValid},
    };
    for (const EnumField& f : fields)
    {
        // For Resource.type this tries -1 to 5: 1, 2 and 4 are stored, while -1, 0, 3 and 5 must
        // end up among the unknown fields.
        for (int32_t value = -1; value <= f.highest + 1; ++value)
        {
            std::unique_ptr<google::protobuf::MessageLite> message(f.make());
            // Written as a 64-bit varint, as a sender of a negative int32 writes it.
            const WireWriter input = WireWriter().varint(f.field, static_cast<uint64_t>(static_cast<int64_t>(value)));
            // Partial, because the input holds this one field and some of the messages, such as
            // Resource, have others that are required. An enumeration value outside the set must
            // not fail the parse either.
            ASSERT_TRUE(message->ParsePartialFromArray(input.str().data(), input.size())) << f.label;
            const bool valid = value >= f.lowest && f.isValid(value);
            EXPECT_EQ(f.has(*message), valid) << f.label << " = " << value;
            if (!valid)
            {
                // The refused value was the whole input, so the output has to equal the input byte
                // for byte.
                EXPECT_EQ(hex(message->SerializePartialAsString()), hex(input.str())) << f.label << " = " << value;
            }
        }
    }

    // -1 sent in its unsigned 32-bit form comes back in that form.
    game_logic::heroes::HeroCard card;
    // Cut to 32 bits this is -1 again and so outside the set, but the varint has five bytes
    // instead of ten: four groups of 7 bits, then the last 4 bits as 0f. The echo has to keep this
    // short form and not widen it.
    ASSERT_TRUE(card.ParseFromString(WireWriter().varint(1, 0xffffffffu).str()));
    EXPECT_FALSE(card.has_hero_type());
    EXPECT_EQ(hex(card.SerializeAsString()), "08 ff ff ff ff 0f");
}

// The previous test takes its expectation from the IsValid functions themselves and would follow
// them if a set changed. Here the sets are written out by hand, so adding or removing an
// enumerator has to be matched here.
TEST(MessageFrame, ValiditySetsAreExact)
{
    using namespace game_logic;
    // Runs past 53, the largest number in any of these sets, and below 0, so that both ends are
    // tested for all of them.
    for (int v = -2; v <= 60; ++v)
    {
        EXPECT_EQ(resources::ResourcesType_IsValid(v), v == 1 || v == 2 || v == 4) << v;
        EXPECT_EQ(resources::ResourceTypeWithoutStorage_IsValid(v), v >= 1 && v <= 53) << v;
        EXPECT_EQ(units::UnitType_IsValid(v), v >= 1 && v <= 10) << v;
        EXPECT_EQ(units::UnitLevelType_IsValid(v), v >= 1 && v <= 3) << v;
        EXPECT_EQ(technology::TechnologyType_IsValid(v), v >= 1 && v <= 10) << v;
        EXPECT_EQ(technology::TechnologyLevelType_IsValid(v), v == 1) << v;
        EXPECT_EQ(heroes::HeroType_IsValid(v), v >= 1 && v <= 3) << v;
    }
}

// The runtime's fatal checks throw its FatalException after logging; in the
// program nothing catches it, so it ends there. The noexcept wrappers make
// that visible to the death tests.
using MessageFrameDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
// EXPECT_DEATH executes its statement in a child process, and the test program itself carries on.
TEST_F(MessageFrameDeathTest, MergingIntoItselfStops)
{
    game_logic::common::Position position;
    position.set_x(1);
    // An exception leaving a noexcept lambda calls std::terminate, which ends the child process.
    // Without noexcept the exception would reach EXPECT_DEATH, which counts a throw as a failure
    // and not as a death.
    auto mergeIntoItself = [&]() noexcept { position.MergeFrom(position); };
    // The pattern is a regular expression matched against the error output, hence the escaped
    // brackets.
    EXPECT_DEATH(mergeIntoItself(), "CHECK failed: \\(&from\\) != \\(_this\\)");
}

TEST_F(MessageFrameDeathTest, CheckedSerialisationStopsOnMissingRequiredFields)
{
    game_logic::resources::Resource resource;
    // Only the count is set, as in the partial serialisation test above; there the missing type
    // was left out quietly, here it is fatal.
    resource.set_count(5);
    auto serialise = [&]() noexcept { (void)resource.SerializeAsString(); };
    EXPECT_DEATH(serialise(), "Can't serialize message of type \"game_logic.resources.Resource\" because it is "
                              "missing required fields");
}

TEST_F(MessageFrameDeathTest, EnumSetterRefusesValuesOutsideTheSet)
{
    game_logic::resources::Resource resource;
    // 3 is the gap inside the resource set, and 4 below is one past the last hero type. The
    // generated setters check with assert, which aborts by itself, so no noexcept wrapper is
    // needed, and the expected text is the asserted expression. The deaths therefore depend on a
    // build in which assert is active.
    EXPECT_DEATH(resource.set_type(static_cast<game_logic::resources::ResourcesType>(3)),
                 "ResourcesType_IsValid\\(value\\)");
    game_logic::heroes::Hero hero;
    EXPECT_DEATH(hero.set_hero_type(static_cast<game_logic::heroes::HeroType>(4)), "HeroType_IsValid\\(value\\)");
}
}  // namespace
