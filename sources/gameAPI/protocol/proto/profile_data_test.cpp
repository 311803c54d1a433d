/*
 * Checks how the generated profile messages behave on the wire: which fields gate a parse, what
 * the defaults are, and which bytes come out. Inputs are built by hand with WireWriter, so field
 * numbers and varints are fixed here independently of the generated serialiser. Most checks run
 * through tables of InitCase, which a shared template parses twice, once without and once with the
 * required-field check. Several tables are then wrapped into a complete profile and run again, to
 * show that an incomplete nested record also fails the root. The remaining tests compare hex
 * dumps, probe enum fields with values outside their sets, and finish with a large round trip and
 * death tests for the checked setters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "profile_data.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace profile = game_logic::profile_data;

namespace
{
// Builds a player record that the tables accept as complete. Field 1 alone is not enough: the case
// "incomplete player info" sends just the name and expects a refusal. Field 8 is sent as 0 because
// proto2 presence depends on the tag being there, not on the value.
WireWriter player(const char* name)
{
    return WireWriter().bytes(1, name).varint(2, 900).varint(3, 4).varint(4, 1500).varint(8, 0);
}

// Both coordinates are sent because a half position is refused, as the space tile case with x
// alone shows. The building, garbage, decoration and phantom records embed this same constant.
const WireWriter kPosition = WireWriter().varint(1, 10).varint(2, 12);

// The four required fields of the profile, in number order, leaving out `skip`.
WireWriter profileRequired(uint32_t skip = 0, const WireWriter& starBase = WireWriter().varint(1, 7))
{
    // Field numbers start at 1, so the default `skip` of 0 leaves nothing out. The mode test
    // passes 9 to get a profile that lacks exactly its mode. Callers append further fields to the
    // returned writer; where bytes are compared, these must have higher numbers to stay in the
    // order the serialiser uses.
    WireWriter w;
    if (skip != 1)
        w.bytes(1, "pl-1");
    if (skip != 3)
        w.message(3, player("Owner"));
    // The caller can replace the star base, complete or not. With the default, the record is just
    // 08 07, a last uid of 7, which already satisfies it.
    if (skip != 4)
        w.message(4, starBase);
    if (skip != 9)
        w.varint(9, 1);
    return w;
}

// One row of an initialisation table. The label is streamed into each assertion, since the loop in
// the helper would otherwise not tell which input failed.
struct InitCase
{
    std::string label;
    WireWriter input;
    // The expected answer for IsInitialized after a partial parse and also for the return value of
    // a checked parse. The two must agree, so one flag serves both.
    bool initialised;
};

// Each input parsed partially gives `initialised`; so does a checked parse.
template <class T>
void expectInitialisation(const std::vector<InitCase>& cases)
{
    // A fatal failure inside this function returns from the function, not from the calling test,
    // so the cases after a malformed input are skipped while the caller carries on.
    for (const InitCase& c : cases)
    {
        T message;
        // The partial parse skips the required-field check, so a false result here means the bytes
        // themselves are malformed. That keeps a mistake in a hand-built input apart from a field
        // that was left out on purpose.
        ASSERT_TRUE(message.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(message.IsInitialized(), c.initialised) << c.label;
        // A checked parse of an incomplete message logs an error through protobuf. The capture is
        // created before that parse and lives until the end of the iteration, so expected errors
        // are collected case by case.
        qor_test::ProtobufLogCapture log;
        // A fresh message is used, so the result owes nothing to the partial parse above.
        EXPECT_EQ(T().ParseFromString(c.input.str()), c.initialised) << c.label;
    }
}

// ---- star base record ----------------------------------------------------

TEST(StarBase, FieldsAreWrittenInNumberOrderWithTwoByteTagsFromSixteenOn)
{
    // The name is the proto package joined with dots and the message name, unlike the C++ spelling
    // with colons. Protobuf puts it into its parse errors, as the mode test further down shows.
    EXPECT_EQ(profile::StarBase().GetTypeName(), "game_logic.profile_data.StarBase");
    EXPECT_EQ(profile::StarBasePreset().GetTypeName(), "game_logic.profile_data.StarBasePreset");
    EXPECT_EQ(profile::SpaceMap().GetTypeName(), "game_logic.profile_data.SpaceMap");
    EXPECT_EQ(profile::Drone().GetTypeName(), "game_logic.profile_data.Drone");

    profile::StarBase base;
    base.set_last_uid(7);
    // The tag byte is the field number shifted left by three plus the wire type: field 1 as a
    // varint gives 08, followed by the value 07.
    EXPECT_EQ(hex(base.SerializeAsString()), "08 07");
    // The setters below run out of number order on purpose. The expected dump is still sorted by
    // field number, so the order of the calls has no influence on the bytes.
    base.set_is_space_base(true);
    base.set_space_value(3);
    base.mutable_artifact_protections()->set_amplifying_points(2);
    base.add_space_tiles()->set_uid(4);
    base.add_purchased_backgrounds(1);
    base.set_background_id(2);
    base.set_other_value(9);
    // 300 needs two varint bytes. Its low seven bits are 44, sent as ac with the continuation bit
    // set, and the remaining 2 follows, so field 8 reads 40 ac 02.
    base.set_next_action_number(300);
    base.set_star_port_uid(5);
    base.set_extra_flag(true);
    base.set_extra_value(6);
    // The pointer refers to an element owned by the star base, so filling it changes the message
    // directly and nothing has to be added back or freed.
    auto* phantom = base.add_phantom_objects();
    phantom->set_uid(8);
    phantom->mutable_position()->set_x(1);
    phantom->mutable_position()->set_y(2);
    phantom->set_phantom_type(game_logic::phantom_objects::PhantomObjectType(1));
    base.mutable_player_modules()->set_reset_counter(1);
    // Field 15 still fits a one-byte tag: 15 * 8 + 2 is 122, or 7a. Field 16 gives 130, which
    // passes 127 and becomes 82 01. The length 0a after it covers the phantom's ten bytes: uid, a
    // nested position of four bytes with its header, and type.
    EXPECT_EQ(hex(base.SerializeAsString()),
              "08 07 28 06 30 01 38 05 40 ac 02 48 09 50 02 70 01 7a 02 48 01 "
              "82 01 0a 08 08 12 04 08 01 10 02 18 01 8a 01 02 08 04 90 01 03 98 01 01 a2 01 02 10 02");

    profile::Drone drone;
    drone.set_uid(5);
    // The uid of a drone is field 2, hence the tag 10. Setting it leaves the end time absent,
    // which the next check confirms.
    EXPECT_EQ(hex(drone.SerializeAsString()), "10 05");
    EXPECT_FALSE(drone.has_end_time());
}

// The same field number can arrive as separate varints under tag 70 (14 * 8 + 0) or as one
// length-delimited block under tag 72 (14 * 8 + 2). A parser has to accept both, even mixed in one
// message, and append the values in the order they arrive.
TEST(StarBase, PurchasedBackgroundsAreReadInEitherFormAndWrittenOnePerTag)
{
    const struct
    {
        const char* label;
        // The packed inputs pass their length explicitly, so the number of bytes does not depend
        // on finding a terminator. In 72 02 01 03, the 02 is the byte length of the block, not the
        // number of values.
        std::string input;
        std::vector<uint32_t> values;
    } cases[] = {
        {"unpacked", "\x70\x01\x70\x03", {1, 3}},
        {"packed", std::string("\x72\x02\x01\x03", 4), {1, 3}},
        {"packed then unpacked", std::string("\x72\x02\x01\x03\x70\x05", 6), {1, 3, 5}},
        {"unpacked then packed", std::string("\x70\x05\x72\x02\x01\x03", 6), {5, 1, 3}},
    };
    for (const auto& c : cases)
    {
        profile::StarBase base;
        // These inputs carry no last uid, so a checked parse would refuse them. Partial parsing
        // and partial serialising keep the test about the repeated field alone.
        ASSERT_TRUE(base.ParsePartialFromString(c.input)) << c.label;
        EXPECT_EQ(std::vector<uint32_t>(base.purchased_backgrounds().begin(), base.purchased_backgrounds().end()),
                  c.values)
            << c.label;
        // The expected bytes use one tag per value whatever the input form was. For the values 5,
        // 1, 3 they are 70 05 70 01 70 03, so the arrival order survives and the packing does not.
        std::string expected;
        for (uint32_t v : c.values)
            expected += WireWriter().varint(14, v).str();
        EXPECT_EQ(hex(base.SerializePartialAsString()), hex(expected)) << c.label;
    }
}

// Starts from complete records and removes one field at a time, so that a refusal can be traced to
// that field. The whole table is then repeated inside a profile.
TEST(StarBase, ItsIdCounterAndItsObjectsGateItAndTheProfile)
{
    // A complete building: uid, position, type, a fourth field and the level. The level is sent as
    // 0 and still counts as present; the case without it is refused.
    const WireWriter build = WireWriter().varint(1, 11).message(2, kPosition).varint(3, 1).varint(4, 1).varint(5, 0);
    // Garbage needs its crystal count in field 7 as well. The failing case repeats this record up
    // to field 6 and stops there.
    const WireWriter garbage = WireWriter()
                                   .varint(1, 12)
                                   .message(2, kPosition)
                                   .varint(3, 1)
                                   .varint(4, 1)
                                   .varint(5, 1)
                                   .varint(6, 0)
                                   .varint(7, 5);
    const WireWriter decoration = WireWriter().varint(1, 13).message(2, kPosition).varint(3, 1);
    const WireWriter phantom = WireWriter().varint(1, 14).message(2, kPosition).varint(3, 1);
    // The cases copy this constant before appending, so the objects added for one case do not leak
    // into the next.
    const WireWriter withUid = WireWriter().varint(1, 7);
    // The case without a last uid carries a complete building and a valid flag, so the missing
    // counter is the sole reason for its refusal. The last case sends nested records that are
    // empty inside and expects success, because modules and artifact protections do not take part
    // in the check.
    std::vector<InitCase> cases = {
        {"last uid alone", withUid, true},
        {"without last uid", WireWriter().message(2, build).varint(19, 1), false},
        {"complete objects",
         WireWriter(withUid)
             .message(2, build)
             .message(3, garbage)
             .message(4, decoration)
             .message(16, phantom)
             .message(17, WireWriter().varint(1, 3)),
         true},
        {"building without level",
         WireWriter(withUid).message(2, WireWriter().varint(1, 11).message(2, kPosition).varint(3, 1).varint(4, 1)),
         false},
        {"garbage without crystals",
         WireWriter(withUid).message(
             3, WireWriter().varint(1, 12).message(2, kPosition).varint(3, 1).varint(4, 1).varint(5, 1).varint(6, 0)),
         false},
        {"decoration without type", WireWriter(withUid).message(4, WireWriter().varint(1, 13).message(2, kPosition)),
         false},
        {"phantom without position", WireWriter(withUid).message(16, WireWriter().varint(1, 14).varint(3, 1)), false},
        {"space tile with half a position",
         WireWriter(withUid).message(17, WireWriter().message(2, WireWriter().varint(1, 1))), false},
        {"modules and protections are not asked",
         WireWriter(withUid)
             .message(15, WireWriter().message(3, WireWriter()))
             .message(20, WireWriter().message(1, WireWriter())),
         true},
    };
    expectInitialisation<profile::StarBase>(cases);

    // The nine cases become eighteen profile cases, since a star base can sit in two places of the
    // profile.
    std::vector<InitCase> profiles;
    for (const InitCase& c : cases)
    {
        // Here the case input replaces the profile's own star base in field 4, so an incomplete
        // one leaves a required field present but unfinished.
        profiles.push_back({"star base: " + c.label, profileRequired(0, c.input), c.initialised});
        // Here field 4 keeps its valid default and the case input goes to field 97. The space base
        // may be absent, but once it is present its own required fields count.
        profiles.push_back({"space base: " + c.label, profileRequired().message(97, c.input), c.initialised});
    }
    expectInitialisation<profile::ProfileData>(profiles);

    // The unset records read as empty records of their types.
    profile::StarBase base;
    // Comparing addresses shows more than comparing contents: the getter of an unset record
    // returns the shared default instance and does not create a record in the star base.
    EXPECT_EQ(&base.player_modules(), &game_logic::modules::PlayerModules::default_instance());
    EXPECT_EQ(&base.artifact_protections(), &game_logic::artifact_protection::ArtifactProtections::default_instance());
    EXPECT_EQ(base.player_modules().modules_size(), 0);
}

TEST(StarBase, PresetsSpaceMapsAndDrones)
{
    profile::StarBasePreset preset;
    // An empty preset writes no bytes and is still complete, as it has no required field of its
    // own. The table below shows that objects placed in it are checked.
    EXPECT_EQ(preset.SerializeAsString(), "");
    EXPECT_TRUE(preset.IsInitialized());
    expectInitialisation<profile::StarBasePreset>({
        {"complete",
         WireWriter()
             .message(1, WireWriter().varint(1, 4).message(2, kPosition).varint(3, 1))
             .message(2, WireWriter().varint(1, 5).message(2, kPosition).varint(3, 2)),
         true},
        {"placement without type", WireWriter().message(1, WireWriter().varint(1, 4).message(2, kPosition)), false},
        {"decoration without position", WireWriter().message(2, WireWriter().varint(1, 5).varint(3, 2)), false},
    });

    // The six fields are written in ascending order so that the serialised map can be compared
    // with this input byte for byte.
    const WireWriter entry = WireWriter()
                                 .bytes(1, "p-9")
                                 .varint(2, 1700003600)
                                 .varint(3, 4000)
                                 .bytes(4, "m-1")
                                 .bytes(5, "Nine")
                                 .varint(6, 0);
    profile::SpaceMap map;
    ASSERT_TRUE(map.ParseFromString(entry.str()));
    EXPECT_EQ(map.player_id(), "p-9");
    EXPECT_EQ(map.expire_time(), 1700003600u);
    EXPECT_EQ(map.antimatter_count(), 4000u);
    EXPECT_EQ(map.match_id(), "m-1");
    EXPECT_EQ(map.player_name(), "Nine");
    // The flag was sent as 0, so it is present and false at once. Presence is what makes the
    // serialiser write it again, and the round trip below relies on that.
    EXPECT_TRUE(map.has_is_seen());
    EXPECT_FALSE(map.is_seen());
    EXPECT_EQ(hex(map.SerializeAsString()), hex(entry.str()));
    // A map or drone without any field is complete, so neither can make a message that contains it
    // fail.
    EXPECT_TRUE(profile::SpaceMap().IsInitialized());
    EXPECT_TRUE(profile::Drone().IsInitialized());
}

// ---- side records ----------------------------------------------------------

TEST(SideRecords, TheKeyValueStoreUsesATwoByteTag)
{
    profile::KeyValueStorage store;
    store.add_key_values()->set_key("k");
    // Field 16 as a nested record is tagged 82 01. The length 03 covers the pair, which is 0a 01
    // 6b: field 1, one byte, the letter k.
    EXPECT_EQ(hex(store.SerializeAsString()), "82 01 03 0a 01 6b");

    // Field 16 arrives here as a varint although it is declared as a record. The parser does not
    // fail on the wrong wire type; it keeps the bytes as an unknown field and writes them back as
    // 80 01 03, while the list of pairs stays empty.
    profile::KeyValueStorage wrongType;
    ASSERT_TRUE(wrongType.ParseFromString(WireWriter().varint(16, 3).str()));
    EXPECT_EQ(wrongType.key_values_size(), 0);
    EXPECT_EQ(hex(wrongType.SerializeAsString()), "80 01 03");

    // A pair needs its key but not its value. The first value holds a zero byte and passes its
    // length explicitly, since a plain literal would end at that byte. In the failing case the
    // first pair is valid, so it is the second element that decides.
    expectInitialisation<profile::KeyValueStorage>({
        {"pairs with keys",
         WireWriter()
             .message(16, WireWriter().bytes(1, "profileServer").bytes(2, std::string("\0\1", 2)))
             .message(16, WireWriter().bytes(1, "b")),
         true},
        {"pair without key",
         WireWriter().message(16, WireWriter().bytes(1, "a")).message(16, WireWriter().bytes(2, "v")), false},
    });
}

TEST(SideRecords, EachRecordChecksOnlyWhatItRequires)
{
    // A complete adviser of four fields, used for both the premium and the special kind. The
    // failing cases leave out field 4 for one and field 2 for the other.
    const WireWriter adviser = WireWriter().varint(1, 1).varint(2, 2).varint(3, 0).varint(4, 3);
    const WireWriter resource = WireWriter().varint(1, 2).varint(2, 10);
    // Name, data and md5 must be present but may be empty: the complete case sends an empty md5
    // and passes. Leaving out the tag is what fails, not a missing value.
    expectInitialisation<profile::Config>({
        {"complete", WireWriter().bytes(1, "buildings").bytes(2, "<plist/>").bytes(3, "").varint(4, 1).bytes(5, "x"),
         true},
        {"without md5", WireWriter().bytes(1, "buildings").bytes(2, "<plist/>"), false},
        {"without data", WireWriter().bytes(1, "buildings").bytes(3, "00"), false},
        {"without name", WireWriter().bytes(2, "").bytes(3, "00"), false},
    });
    // The name is required, and both resource lists are checked element by element for their type.
    // The two failing resource cases use fields 2 and 3 in turn, so neither list can hide behind
    // the other.
    expectInitialisation<profile::CompanyMission>({
        {"name alone", WireWriter().bytes(1, "singleplayer01"), true},
        {"complete resources",
         WireWriter().bytes(1, "singleplayer02").message(2, resource).message(3, resource).varint(4, 1).varint(5, 3),
         true},
        {"without name", WireWriter().varint(4, 1), false},
        {"resource without type", WireWriter().bytes(1, "s").message(2, WireWriter().varint(2, 1)), false},
        {"other resource without type", WireWriter().bytes(1, "s").message(3, WireWriter().varint(2, 1)), false},
    });
    expectInitialisation<profile::ProfileAdvisers>({
        {"empty", WireWriter(), true},
        {"both advisers", WireWriter().message(5, adviser).message(6, adviser), true},
        {"premium adviser without amount", WireWriter().message(5, WireWriter().varint(1, 1).varint(2, 2).varint(3, 0)),
         false},
        {"special adviser without id", WireWriter().message(6, WireWriter().varint(1, 1).varint(3, 0).varint(4, 3)),
         false},
    });
    // The reward item sits two levels down, in field 1 of the record in field 3. Its missing kind
    // still makes the outermost message incomplete, because the check descends through present
    // records.
    expectInitialisation<profile::PlayerVipLevel>({
        {"level and rewards",
         WireWriter().varint(1, 3).varint(2, 70).message(
             3, WireWriter().message(1, WireWriter().varint(2, 1).varint(3, 50))),
         true},
        {"reward item without kind", WireWriter().message(3, WireWriter().message(1, WireWriter().varint(3, 50))),
         false},
    });
    // The flag is sent as 0 and satisfies the requirement. In the failing case the module is
    // present but empty, which would be fine by itself, so the missing flag decides.
    expectInitialisation<profile::ARGameState>({
        {"flag", WireWriter().varint(1, 0).message(2, WireWriter().varint(5, 2)), true},
        {"without flag", WireWriter().message(2, WireWriter()), false},
    });
    EXPECT_TRUE(profile::CorporationTutorial().IsInitialized());
    EXPECT_TRUE(profile::AuthorizationSpecialOffer().IsInitialized());
    // Reading an unset adviser or module gives the shared default instance of its type, so callers
    // may read without testing for presence first.
    EXPECT_EQ(&profile::ProfileAdvisers().premium_adviser(), &game_logic::advisers::PremiumAdviser::default_instance());
    EXPECT_EQ(&profile::ARGameState().reward_module(), &game_logic::modules::Module::default_instance());

    // The profile asks every record of these kinds.
    expectInitialisation<profile::ProfileData>({
        {"config without md5", profileRequired().message(8, WireWriter().bytes(1, "buildings").bytes(2, "")), false},
        {"mission without name", profileRequired().message(14, WireWriter().varint(5, 1)), false},
        {"incomplete adviser", profileRequired().message(6, WireWriter().message(5, WireWriter())), false},
        {"pair without key", profileRequired().message(40, WireWriter().message(16, WireWriter())), false},
        {"state without flag", profileRequired().message(71, WireWriter()), false},
        {"vip reward without kind",
         profileRequired().message(110, WireWriter().message(3, WireWriter().message(1, WireWriter()))), false},
        {"tutorial flags and offer",
         profileRequired().message(70, WireWriter().varint(1, 1)).message(91, WireWriter().varint(2, 0).varint(3, 600)),
         true},
    });
}

// Names are spelled out in full instead of being derived from the class, so renaming a message or
// moving its package shows up here.
TEST(SideRecords, TypeNames)
{
    EXPECT_EQ(profile::Config().GetTypeName(), "game_logic.profile_data.Config");
    EXPECT_EQ(profile::ProfileAdvisers().GetTypeName(), "game_logic.profile_data.ProfileAdvisers");
    EXPECT_EQ(profile::PlayerVipLevel().GetTypeName(), "game_logic.profile_data.PlayerVipLevel");
    EXPECT_EQ(profile::KeyValue().GetTypeName(), "game_logic.profile_data.KeyValue");
    EXPECT_EQ(profile::KeyValueStorage().GetTypeName(), "game_logic.profile_data.KeyValueStorage");
    EXPECT_EQ(profile::CompanyMission().GetTypeName(), "game_logic.profile_data.CompanyMission");
    EXPECT_EQ(profile::CorporationTutorial().GetTypeName(), "game_logic.profile_data.CorporationTutorial");
    EXPECT_EQ(profile::ARGameState().GetTypeName(), "game_logic.profile_data.ARGameState");
    EXPECT_EQ(profile::AuthorizationSpecialOffer().GetTypeName(), "game_logic.profile_data.AuthorizationSpecialOffer");
    EXPECT_EQ(profile::CorporationInfo().GetTypeName(), "game_logic.profile_data.CorporationInfo");
    EXPECT_EQ(profile::GuestModeData().GetTypeName(), "game_logic.profile_data.GuestModeData");
    EXPECT_EQ(profile::AttackStarPortData().GetTypeName(), "game_logic.profile_data.AttackStarPortData");
    EXPECT_EQ(profile::GrabResourcePercent().GetTypeName(), "game_logic.profile_data.GrabResourcePercent");
    EXPECT_EQ(profile::WarStarBase().GetTypeName(), "game_logic.profile_data.WarStarBase");
    EXPECT_EQ(profile::AttackModeData().GetTypeName(), "game_logic.profile_data.AttackModeData");
    EXPECT_EQ(profile::ReplayModeData().GetTypeName(), "game_logic.profile_data.ReplayModeData");
    EXPECT_EQ(profile::Revenge().GetTypeName(), "game_logic.profile_data.Revenge");
    EXPECT_EQ(profile::ProfileData().GetTypeName(), "game_logic.profile_data.ProfileData");
}

// ---- attack and guest data -------------------------------------------------

WireWriter attackRequired()
{
    // The smallest attack data that counts as complete: player info in field 1 and headquarters
    // level in field 5. A new writer is returned on each call, so the cases can append to it
    // freely.
    return WireWriter().message(1, player("Attacker")).varint(5, 9);
}

TEST(AttackModeData, TwoFlagsDefaultToTrueWithoutPresence)
{
    profile::AttackModeData data;
    // The first pass looks at a new message. Its end sets both flags to false and clears the
    // message, so the second pass proves that Clear restores true and does not simply zero the
    // fields.
    for (const char* when : {"new", "cleared"})
    {
        EXPECT_EQ(data.SerializePartialAsString(), "") << when;
        // The field itself is called has_next, so has_next() reads its value and has_has_next()
        // tells whether it was set. On an untouched message the first is true and the second
        // false.
        EXPECT_TRUE(data.has_next()) << when;
        EXPECT_TRUE(data.timer_enabled()) << when;
        EXPECT_FALSE(data.has_has_next()) << when;
        EXPECT_FALSE(data.has_timer_enabled()) << when;
        EXPECT_FALSE(data.can_search_other()) << when;
        EXPECT_FALSE(data.allow_empty_star_port()) << when;
        data.set_has_next(false);
        data.set_timer_enabled(false);
        data.Clear();
    }
    // The flag is set to the value it would have by default, and it is written nevertheless: an
    // explicit value counts as present. Field 24 gives 24 * 8 = 192, encoded as c0 01.
    data.set_has_next(true);
    EXPECT_EQ(hex(data.SerializePartialAsString()), "c0 01 01");
    data.set_timer_enabled(false);
    // Field 27 gives 216, encoded as d8 01, and the value 00 is written since false was set
    // explicitly. Without these two bytes a reader would fall back to true.
    EXPECT_EQ(hex(data.SerializePartialAsString()), "c0 01 01 d8 01 00");
}

TEST(AttackModeData, StarsTablesAreReadPackedAndWrittenUnpacked)
{
    profile::AttackModeData data;
    // Tag 5a is field 11 and tag 62 is field 12, both length-delimited with two values each. On
    // output they turn into the varint tags 58 and 60, repeated for each value.
    ASSERT_TRUE(data.ParsePartialFromString(std::string("\x5a\x02\x03\x04\x62\x02\x07\x08", 8)));
    EXPECT_EQ(std::vector<int>(data.trophies_by_stars().begin(), data.trophies_by_stars().end()),
              (std::vector<int>{3, 4}));
    EXPECT_EQ(hex(data.SerializePartialAsString()), "58 03 58 04 60 07 60 08");

    profile::AttackModeData negative;
    negative.add_trophies_by_stars(-1);
    // A negative 32-bit value is extended to 64 bits before encoding, which takes ten varint
    // bytes: nine times ff and a final 01. Five bytes would not be the standard form.
    EXPECT_EQ(hex(negative.SerializePartialAsString()), "58 ff ff ff ff ff ff ff ff ff 01");

    profile::AttackStarPortData port;
    port.set_star_port_uid(5);
    port.set_units_capacity(20);
    EXPECT_EQ(hex(port.SerializeAsString()), "08 05 10 14");
    profile::WarStarBase war;
    war.set_destroy_percent(100);
    war.set_is_selected(true);
    EXPECT_EQ(hex(war.SerializeAsString()), "08 64 10 01");
    // The finished port is copied into the list, so its earlier dump of four bytes reappears after
    // the tag 92 01 (field 18) and the length 04.
    profile::AttackModeData holder;
    *holder.add_star_ports() = port;
    EXPECT_EQ(hex(holder.SerializePartialAsString()), "92 01 04 08 05 10 14");
}

TEST(AttackModeData, PresentRecordsWithRequiredFieldsAreAsked)
{
    // A corporation as the attack data expects it. The variant after it drops field 6, the player
    // position, and is used for the attacker's corporation here and for the profile's own one
    // below.
    const WireWriter corporation =
        WireWriter().bytes(1, "c-1").bytes(2, "Corp").varint(3, 2).varint(5, 300).bytes(6, "leader");
    const WireWriter corporationWithoutPosition =
        WireWriter().bytes(1, "c-1").bytes(2, "Corp").varint(3, 2).varint(5, 300);
    const WireWriter unit = WireWriter().varint(1, 1).varint(2, 5).varint(3, 1);
    // The unit without its count goes through all five army fields in turn, 2, 3, 14, 28 and 31.
    // Each field has its own failing case, so an omitted check on one list would be noticed.
    const WireWriter unitWithoutCount = WireWriter().varint(1, 1).varint(3, 1);
    // A massacre base needs both fields, the first being valid as 0. The failing cases send field
    // 1 alone.
    const WireWriter massacreBase = WireWriter().varint(1, 0).varint(2, 1);
    // Apart from the cases about the required fields themselves, the rows extend attackRequired(),
    // so the appended record decides the result. An empty record may pass or fail depending on its
    // type: the massacre records in 34 and 35 hold just lists and pass, while the debug group in
    // 37 has a requirement of its own and fails.
    std::vector<InitCase> cases = {
        {"required fields", attackRequired(), true},
        {"without player info", WireWriter().varint(5, 9), false},
        {"without hq level", WireWriter().message(1, player("A")), false},
        {"incomplete player info", WireWriter().message(1, WireWriter().bytes(1, "A")).varint(5, 9), false},
        {"star port", attackRequired().message(18, WireWriter().varint(1, 5).varint(2, 20)), true},
        {"star port without capacity", attackRequired().message(18, WireWriter().varint(1, 5)), false},
        {"corporation", attackRequired().message(9, corporation), true},
        {"corporation without position", attackRequired().message(9, corporationWithoutPosition), false},
        {"all armies",
         attackRequired().message(2, unit).message(3, unit).message(14, unit).message(28, unit).message(31, unit),
         true},
        {"unit without count", attackRequired().message(2, unitWithoutCount), false},
        {"reinforcement without count", attackRequired().message(3, unitWithoutCount), false},
        {"mercenary without count", attackRequired().message(14, unitWithoutCount), false},
        {"daily unit without count", attackRequired().message(28, unitWithoutCount), false},
        {"technology without count", attackRequired().message(31, unitWithoutCount), false},
        {"mini boost without end", attackRequired().message(29, WireWriter().varint(1, 1).varint(2, 0).varint(3, 5)),
         false},
        {"war base", attackRequired().message(30, WireWriter().varint(1, 40).varint(2, 0)), true},
        {"war base without selection", attackRequired().message(30, WireWriter().varint(1, 40)), false},
        {"tutorial without step", attackRequired().message(13, WireWriter().varint(2, 1)), false},
        {"adviser without amount", attackRequired().message(15, WireWriter().varint(1, 1).varint(2, 2).varint(3, 0)),
         false},
        {"special adviser without amount",
         attackRequired().message(36, WireWriter().varint(1, 1).varint(2, 2).varint(3, 0)), false},
        {"empty massacre records", attackRequired().message(34, WireWriter()).message(35, WireWriter()), true},
        {"corporation massacre base without selection",
         attackRequired().message(34, WireWriter().message(1, WireWriter().varint(1, 0))), false},
        {"player massacre base without selection",
         attackRequired().message(35, WireWriter().message(1, WireWriter().varint(1, 0))), false},
        {"complete massacre bases",
         attackRequired()
             .message(34, WireWriter().message(1, massacreBase))
             .message(35, WireWriter().message(1, massacreBase)),
         true},
        {"empty debug group", attackRequired().message(37, WireWriter()), false},
        {"heroes, modules and loot are not asked",
         attackRequired()
             .message(32, WireWriter().varint(2, 3))
             .message(17, WireWriter().message(3, WireWriter()))
             .message(19, WireWriter().varint(1, 50)),
         true},
    };
    expectInitialisation<profile::AttackModeData>(cases);

    // The same inputs are run again as field 11 of an otherwise valid profile, with the same
    // expected result, since the profile descends into attack data that is present.
    std::vector<InitCase> profiles;
    for (const InitCase& c : cases)
        profiles.push_back({"attack data: " + c.label, profileRequired().message(11, c.input), c.initialised});
    profiles.push_back(
        {"own corporation without position", profileRequired().message(18, corporationWithoutPosition), false});
    // Guest data needs player info. With it the profile passes, and an empty guest record makes
    // the profile fail although leaving guest data out altogether would be allowed.
    profiles.push_back({"guest data", profileRequired().message(10, WireWriter().message(1, player("Guest"))), true});
    profiles.push_back({"empty guest data", profileRequired().message(10, WireWriter()), false});
    expectInitialisation<profile::ProfileData>(profiles);
    EXPECT_TRUE(profile::GrabResourcePercent().IsInitialized());
}

// ---- replay and revenge ----------------------------------------------------

TEST(ReplayModeData, TheMatchTypeDefaultsToBaseAndRefusesOtherValues)
{
    // On a new message the match type already reads as base without being present, so nothing is
    // written for it. The message is not yet complete at this point; it is once the setters below
    // have run.
    profile::ReplayModeData replay;
    EXPECT_EQ(replay.match_type(), game_logic::pvp_match::MATCH_BASE);
    EXPECT_FALSE(replay.has_match_type());
    EXPECT_EQ(replay.SerializePartialAsString(), "");
    EXPECT_FALSE(replay.IsInitialized());
    replay.set_replay_data(std::string("\x01\x02\x03", 3));
    replay.set_match_type(game_logic::pvp_match::MATCH_DUEL);
    EXPECT_TRUE(replay.IsInitialized());
    // The replay bytes come first with their length 03, then tag 18 for field 3 and the value 2
    // for a duel.
    EXPECT_EQ(hex(replay.SerializeAsString()), "0a 03 01 02 03 18 02");
    replay.Clear();
    EXPECT_EQ(replay.match_type(), game_logic::pvp_match::MATCH_BASE);
    EXPECT_FALSE(replay.has_match_type());

    using R = profile::ReplayModeData;
    // The 3 is the field number, matching tag 18 above. The figures 1 and 5 bound the accepted
    // values, and the last argument is what the getter falls back to when the field is unset.
    qor_test::expectEnumFieldRange({"ReplayModeData.match_type", qor_test::makeMessage<R>(),
                                    qor_test::hasOf(&R::has_match_type), qor_test::getOf(&R::match_type), 3, 1, 5,
                                    game_logic::pvp_match::MATCH_BASE});

    // Tag 12 is field 2 in packed form, with two bytes of values. They come back under tag 10, one
    // per value. Parsing replaces the former content, so nothing from the earlier steps is left.
    ASSERT_TRUE(replay.ParsePartialFromString(std::string("\x12\x02\x05\x06", 4)));
    EXPECT_EQ(std::vector<int>(replay.extra_values().begin(), replay.extra_values().end()), (std::vector<int>{5, 6}));
    EXPECT_EQ(hex(replay.SerializePartialAsString()), "10 05 10 06");
}

TEST(Revenge, PresentMatchesAreAskedAndTheTrophyTableIsWrittenOnePerTag)
{
    // A complete match without field 1, its id; the passing case below shows that this field may
    // be absent. The variant after it lacks field 5, the stars.
    const WireWriter match = WireWriter()
                                 .varint(2, 1)
                                 .message(3, player("A"))
                                 .message(4, player("D"))
                                 .varint(5, 1)
                                 .varint(6, 2)
                                 .varint(7, 3)
                                 .varint(8, 0);
    const WireWriter matchWithoutStars = WireWriter()
                                             .varint(2, 1)
                                             .message(3, player("A"))
                                             .message(4, player("D"))
                                             .varint(6, 2)
                                             .varint(7, 3)
                                             .varint(8, 0);
    // The last case holds a grade that its enum does not contain. Such a value does not break the
    // parse: it is set aside as unknown, and the rating stays acceptable without a grade.
    const std::vector<InitCase> cases = {
        {"empty", WireWriter(), true},
        {"both matches", WireWriter().message(5, match).message(10, match), true},
        {"incomplete attack match", WireWriter().message(10, matchWithoutStars), false},
        {"incomplete best match", WireWriter().message(5, matchWithoutStars), false},
        {"rating with a grade outside its set", WireWriter().message(9, WireWriter().varint(1, 15)), true},
    };
    expectInitialisation<profile::Revenge>(cases);
    std::vector<InitCase> profiles;
    for (const InitCase& c : cases)
        profiles.push_back({"revenge: " + c.label, profileRequired().message(66, c.input), c.initialised});
    profiles.push_back({"last space defence without stars", profileRequired().message(105, matchWithoutStars), false});
    // The first entry is complete and the second is not, so the check has to go through the list
    // beyond its first element to refuse this profile.
    profiles.push_back(
        {"match list entry without stars", profileRequired().message(23, match).message(23, matchWithoutStars), false});
    expectInitialisation<profile::ProfileData>(profiles);

    profile::Revenge revenge;
    EXPECT_FALSE(revenge.is_active());
    // One message mixes both forms of field 3: 1a 03 introduces a packed block with 10, 20 and 30,
    // and 18 28 adds 40 as a single varint. The output is uniform, with tag 18 before each of the
    // four values.
    ASSERT_TRUE(revenge.ParseFromString(std::string("\x1a\x03\x0a\x14\x1e\x18\x28", 7)));
    EXPECT_EQ(std::vector<uint32_t>(revenge.trophies_by_result().begin(), revenge.trophies_by_result().end()),
              (std::vector<uint32_t>{10, 20, 30, 40}));
    EXPECT_EQ(hex(revenge.SerializeAsString()), "18 0a 18 14 18 1e 18 28");
}

// ---- the profile root ------------------------------------------------------

void expectRootDefaults(const profile::ProfileData& p, const char* when)
{
    // The getters return the declared defaults, several of which are not zero: ten missions and
    // four flags that are true. Code that reads the profile sees these values when a sender leaves
    // the fields out.
    EXPECT_EQ(p.mode(), profile::MODE_OWN) << when;
    EXPECT_EQ(p.num_missions_for_multiplayer(), 10u) << when;
    EXPECT_EQ(p.duel_status(), game_logic::pvp_duel::DUEL_STATUS_NO) << when;
    EXPECT_TRUE(p.is_visible()) << when;
    EXPECT_TRUE(p.is_allowed()) << when;
    EXPECT_TRUE(p.is_available()) << when;
    EXPECT_TRUE(p.video_speedup_from_first_rank()) << when;
    // The ten presence tests are joined, so one failure covers the group and does not say which
    // field was set. All of them must be false even though the getters above return non-zero
    // values.
    EXPECT_FALSE(p.has_mode() || p.has_num_missions_for_multiplayer() || p.has_duel_status() || p.has_is_visible() ||
                 p.has_is_allowed() || p.has_is_available() || p.has_video_speedup_from_first_rank() ||
                 p.has_star_base() || p.has_player_id() || p.has_is_marked_account())
        << when;
    // Defaults are not written. On a cleared profile the empty output also proves that unknown
    // fields were dropped, as they would be serialised otherwise.
    EXPECT_EQ(p.SerializePartialAsString(), "") << when;
}

TEST(ProfileData, ANewOrClearedProfileReadsItsDefaultsAndWritesNothing)
{
    profile::ProfileData p;
    expectRootDefaults(p, "new");
    // Fields with a default receive a different value here, so that Clear has something to undo.
    // Field 2 is not part of the message and ends up among the unknown fields, which Clear must
    // drop as well.
    ASSERT_TRUE(p.ParseFromString(profileRequired()
                                      .varint(20, 0)
                                      .varint(28, 0)
                                      .varint(29, 3)
                                      .varint(35, 4)
                                      .varint(50, 0)
                                      .varint(95, 0)
                                      .varint(1000, 1)
                                      .varint(2, 5)
                                      .str()));
    EXPECT_EQ(p.num_missions_for_multiplayer(), 3u);
    EXPECT_FALSE(p.video_speedup_from_first_rank());
    p.Clear();
    expectRootDefaults(p, "cleared");
}

TEST(ProfileData, FieldThousandComesAfterTheOtherFieldsAndBeforeTheUnknownOnes)
{
    profile::ProfileData p;
    // The input puts field 1000 and the unknown field 2 first, ahead of the required ones. The
    // parser takes fields in any order, so the order of the output is the serialiser's own.
    ASSERT_TRUE(
        p.ParseFromString(WireWriter().varint(1000, 1).varint(2, 5).raw(profileRequired().str()).varint(123, 2).str()));
    EXPECT_TRUE(p.is_marked_account());
    // 1000 * 8 is 8000: the low seven bits give c0 with the continuation bit, and 62 remains,
    // which is 3e. The unknown field 2, 10 05, comes last in spite of its low number, because
    // unknown bytes are appended after the known fields.
    EXPECT_EQ(hex(p.SerializeAsString()), hex(profileRequired().varint(123, 2).str() + "\xc0\x3e\x01" + "\x10\x05"));

    profile::ProfileData marked;
    marked.set_is_marked_account(true);
    EXPECT_EQ(hex(marked.SerializePartialAsString()), "c0 3e 01");
}

TEST(ProfileData, AModeOutsideTheSetLeavesTheProfileWithoutMode)
{
    using P = profile::ProfileData;
    // Mode is field 9 and accepts 1 to 10, duel status is field 35 and accepts 1 to 5. The values
    // just outside reappear in this suite: 11 in the parse below and 6 in the death tests.
    qor_test::expectEnumFieldRange({"ProfileData.mode", qor_test::makeMessage<P>(), qor_test::hasOf(&P::has_mode),
                                    qor_test::getOf(&P::mode), 9, 1, 10, profile::MODE_OWN});
    qor_test::expectEnumFieldRange({"ProfileData.duel_status", qor_test::makeMessage<P>(),
                                    qor_test::hasOf(&P::has_duel_status), qor_test::getOf(&P::duel_status), 35, 1, 5,
                                    game_logic::pvp_duel::DUEL_STATUS_NO});

    // A profile that lacks only its mode. Field 1000 is included so that the leftover bytes can be
    // shown to follow even the highest known field.
    const std::string withoutMode = profileRequired(9).varint(1000, 1).str();
    profile::ProfileData p;
    qor_test::ProtobufLogCapture log;
    // The appended 48 0b is field 9 with the value 11. The enum does not contain 11, so the value
    // is set aside as unknown, the required mode counts as missing and the checked parse returns
    // false. The joined string is a temporary that lives until the call has finished, which keeps
    // the pointer valid.
    EXPECT_FALSE(p.ParseFromArray((withoutMode + "\x48\x0b").data(), static_cast<int>(withoutMode.size() + 2)));
    EXPECT_FALSE(p.has_mode());
    EXPECT_EQ(p.mode(), profile::MODE_OWN);
    // Exactly one error is logged, and it cannot name the missing field because lite messages
    // carry no descriptors.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message,
              "Can't parse message of type \"game_logic.profile_data.ProfileData\" because it is missing required "
              "fields: (cannot determine missing fields for lite message)");
    // A failed checked parse does not empty the message. What was read is still there, including
    // the rejected mode value behind the known fields, so a partial serialisation loses nothing.
    EXPECT_EQ(hex(p.SerializePartialAsString()), hex(withoutMode + "\x48\x0b"));
}

TEST(ProfileData, RepeatedScalarsAreReadPackedAndWrittenOnePerTag)
{
    // Two encodings of the same three lists. Fields 15 and 33 hold enum values and field 87 plain
    // numbers; 23 is written as 17 in hex and 300 as ac 02.
    const std::string perTag =
        WireWriter().varint(15, 1).varint(15, 3).varint(33, 0).varint(33, 23).varint(87, 7).varint(87, 300).str();
    // The lengths are explicit because the block for field 33 starts with a zero byte, at which a
    // plain literal would end.
    const std::string packed = WireWriter()
                                   .bytes(15, std::string("\x01\x03", 2))
                                   .bytes(33, std::string("\x00\x17", 2))
                                   .bytes(87, std::string("\x07\xac\x02", 3))
                                   .str();
    for (const std::string& input : {perTag, packed})
    {
        profile::ProfileData p;
        ASSERT_TRUE(p.ParsePartialFromString(input));
        ASSERT_EQ(p.available_developer_actions_size(), 2);
        EXPECT_EQ(p.available_developer_actions(1), profile::MANAGE_MISSION);
        ASSERT_EQ(p.not_applied_rewards_size(), 2);
        EXPECT_EQ(p.not_applied_rewards(0), game_logic::rewards::RewardEventType(0));
        EXPECT_EQ(p.not_applied_rewards(1), game_logic::rewards::RewardEventType(23));
        EXPECT_EQ(std::vector<uint32_t>(p.gdpr_agreement_ids().begin(), p.gdpr_agreement_ids().end()),
                  (std::vector<uint32_t>{7, 300}));
        // Both inputs lead to the one-tag-per-value form, so for the packed one the output differs
        // from the input in bytes but not in content.
        EXPECT_EQ(hex(p.SerializePartialAsString()), hex(perTag));
    }

    // Values outside a set stay behind the known fields.
    profile::ProfileData p;
    // Field 15 arrives as a packed block with 2 and 4, of which only 2 belongs to the enum. The 4
    // is taken out of the block and kept under a tag of its own, 78 04, after the accepted 78 02.
    // The 24 in field 33 is kept as 88 02 18, and that list stays empty.
    ASSERT_TRUE(p.ParsePartialFromString(WireWriter().bytes(15, std::string("\x02\x04", 2)).varint(33, 24).str()));
    EXPECT_EQ(p.available_developer_actions_size(), 1);
    EXPECT_EQ(p.not_applied_rewards_size(), 0);
    EXPECT_EQ(hex(p.SerializePartialAsString()), "78 02 78 04 88 02 18");
}

TEST(ProfileData, TwoStarBasesMerge)
{
    profile::ProfileData p;
    // A second occurrence of a singular record is merged into the first, not put in its place. The
    // last uid appears in both, so the later 9 wins over 7; the action number 40 survives from the
    // first and background 2 comes from the second.
    ASSERT_TRUE(p.ParseFromString(profileRequired(0, WireWriter().varint(1, 7).varint(8, 40))
                                      .message(4, WireWriter().varint(1, 9).varint(10, 2))
                                      .str()));
    EXPECT_EQ(p.star_base().last_uid(), 9u);
    EXPECT_EQ(p.star_base().next_action_number(), 40u);
    EXPECT_EQ(p.star_base().background_id(), 2u);
}

// A hand-written profile: the required fields, a sample of the others up to
// field 1000, an attack set-up, a star base with objects and a match.
TEST(ProfileData, AHandWrittenProfileParsesFieldByField)
{
    // The upgrade process nests two records deep, so that its total time of 60 checks the descent.
    // Type 10 is read back below as the star port.
    const WireWriter building =
        WireWriter()
            .varint(1, 21)
            .message(2, kPosition)
            .varint(3, 10)
            .varint(4, 1)
            .varint(5, 3)
            .message(7, WireWriter().message(1, WireWriter().varint(2, 10).varint(3, 60).varint(4, 1700000050)));
    // The values fit together: the star port uid 21 is that of the building, the current
    // background 3 is also the purchased one, and the counter 40 lies above the object uids 21 to
    // 23.
    const WireWriter starBase = WireWriter()
                                    .varint(1, 40)
                                    .message(2, building)
                                    .message(3, WireWriter()
                                                    .varint(1, 22)
                                                    .message(2, kPosition)
                                                    .varint(3, 2)
                                                    .varint(4, 1)
                                                    .varint(5, 3)
                                                    .varint(6, 1)
                                                    .varint(7, 8))
                                    .message(4, WireWriter().varint(1, 23).message(2, kPosition).varint(3, 4))
                                    .varint(7, 21)
                                    .varint(8, 512)
                                    .varint(10, 3)
                                    .varint(14, 3)
                                    .varint(19, 0);
    // Fields 24 and 27 are sent as 0 to override the two flags that default to true. Field 11
    // occurs twice with one value each, which is the form the serialiser writes, so the final byte
    // comparison can hold.
    const WireWriter attack = WireWriter()
                                  .message(1, player("Attacker"))
                                  .message(2, WireWriter().varint(1, 1).varint(2, 5).varint(3, 1).varint(4, 21))
                                  .varint(5, 9)
                                  .bytes(6, "qs-1")
                                  .message(9, WireWriter()
                                                  .bytes(1, "c-1")
                                                  .bytes(2, "Corp")
                                                  .varint(3, 0)
                                                  .varint(5, 300)
                                                  .bytes(6, "leader")
                                                  .varint(9, 1)
                                                  .varint(10, 70))
                                  .varint(11, 0)
                                  .varint(11, 5)
                                  .message(18, WireWriter().varint(1, 21).varint(2, 30).varint(3, 1700000100))
                                  .message(19, WireWriter().varint(1, 20).varint(2, 40))
                                  .varint(20, 100)
                                  .varint(21, 280)
                                  .varint(24, 0)
                                  .varint(27, 0)
                                  .message(30, WireWriter().varint(1, 100).varint(2, 1))
                                  .varint(33, 1);
    // The trophies are negative, and the cast extends -20 to 64 bits so that the varint takes the
    // ten bytes protobuf itself would write. Field 46 holds 2 to the power of 33, which would be
    // lost in a 32-bit field.
    const WireWriter match = WireWriter()
                                 .bytes(1, "m-9")
                                 .varint(2, 1700000200)
                                 .message(3, player("Attacker"))
                                 .message(4, player("Owner"))
                                 .varint(5, 3)
                                 .varint(6, static_cast<uint64_t>(int64_t{-20}))
                                 .varint(7, 100)
                                 .varint(8, 1)
                                 .varint(46, 1ull << 33);
    // Fields stand in ascending order, here and in the nested records, and repeated values have a
    // tag each. The comparison at the end of the test depends on it: a field added out of order
    // would parse well and still fail there. The match appears twice, in the match list and inside
    // the revenge record.
    const WireWriter known =
        WireWriter()
            .bytes(1, "pl-1")
            .message(3, player("Owner"))
            .message(4, starBase)
            .message(8, WireWriter().bytes(1, "buildings").bytes(2, "<plist/>").bytes(3, "0123"))
            .varint(9, 3)
            .message(11, attack)
            .varint(15, 1)
            .bytes(16, "c-1")
            .varint(17, 2000)
            .varint(20, 0)
            .message(23, match)
            .varint(29, 4)
            .varint(33, 2)
            .varint(35, 4)
            .message(40, WireWriter().message(16, WireWriter().bytes(1, "profileServerMD5").bytes(2, "abc")))
            .message(66, WireWriter().varint(1, 1).varint(2, 1700086400).message(10, match).varint(11, 2))
            .varint(86, 1)
            .varint(87, 12)
            .bytes(89, "someone@example.invalid")
            .varint(94, 0)
            .message(97, WireWriter().varint(1, 5).varint(19, 1))
            .message(102, WireWriter().bytes(1, "p-7").varint(6, 0))
            .varint(106, static_cast<uint64_t>(int64_t{-1}))
            .message(110, WireWriter().varint(1, 2).varint(2, 30))
            .varint(122, 1)
            .varint(123, static_cast<uint64_t>(int64_t{-1}))
            .varint(1000, 1);
    profile::ProfileData p;
    qor_test::ProtobufLogCapture log;
    // If str() returns a temporary, it lives until the end of this expression, and the parser
    // copies what it needs, so the message does not depend on the buffer afterwards.
    ASSERT_TRUE(p.ParseFromArray(known.str().data(), known.size()));
    // The capture was set up before the parse, so an empty list shows that protobuf reported
    // nothing about this input.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(p.player_id(), "pl-1");
    EXPECT_EQ(p.player_info().name(), "Owner");
    const profile::StarBase& base = p.star_base();
    EXPECT_EQ(base.last_uid(), 40u);
    ASSERT_EQ(base.buildings_size(), 1);
    EXPECT_EQ(base.buildings(0).uid(), 21u);
    EXPECT_EQ(base.buildings(0).type(), game_logic::builds::btStarPort);
    EXPECT_EQ(base.buildings(0).upgrade_process().process_data().total_time(), 60u);
    EXPECT_EQ(base.garbage(0).crystals_count(), 8u);
    EXPECT_EQ(base.decorations(0).uid(), 23u);
    EXPECT_EQ(base.star_port_uid(), 21u);
    EXPECT_EQ(base.next_action_number(), 512u);
    EXPECT_EQ(base.background_id(), 3u);
    EXPECT_EQ(base.purchased_backgrounds(0), 3u);
    // Sent as 0, so the flag is present and false. The space base in field 97 carries the same
    // flag as 1, and both are read to show that the two star bases are kept apart.
    EXPECT_TRUE(base.has_is_space_base());
    EXPECT_FALSE(base.is_space_base());
    EXPECT_EQ(p.configs(0).md5(), "0123");
    EXPECT_EQ(p.mode(), profile::MODE_ATTACK);
    const profile::AttackModeData& a = p.attack_mode_data();
    EXPECT_EQ(a.player_info().name(), "Attacker");
    EXPECT_EQ(a.units(0).star_port_uid(), 21u);
    EXPECT_EQ(a.hq_level(), 9u);
    EXPECT_EQ(a.query_session(), "qs-1");
    EXPECT_EQ(a.corporation_info().level(), 0u);
    EXPECT_EQ(a.corporation_info().player_position(), "leader");
    EXPECT_TRUE(a.corporation_info().is_in_war());
    EXPECT_EQ(a.corporation_info().war_points(), 70u);
    EXPECT_EQ(a.trophies_by_stars(1), 5);
    EXPECT_EQ(a.star_ports(0).units_capacity(), 30u);
    EXPECT_EQ(a.star_ports(0).mercenaries_cooldown_end_time(), 1700000100u);
    EXPECT_EQ(a.grab_resource_percent().mine_percent(), 40u);
    // The start is 100 and the end 280, so the difference of 180 checks both fields and that they
    // have not changed places.
    EXPECT_EQ(a.battle_end_time() - a.battle_start_time(), 180u);
    // False for these two can only come from the explicit zeros in the input, as an absent field
    // would read as true.
    EXPECT_FALSE(a.has_next());
    EXPECT_FALSE(a.timer_enabled());
    EXPECT_TRUE(a.war_star_bases(0).is_selected());
    EXPECT_TRUE(a.allow_empty_star_port());
    EXPECT_EQ(p.available_developer_actions(0), profile::MANAGE_OWN_STAR_BASE);
    EXPECT_EQ(p.corporation_id(), "c-1");
    EXPECT_EQ(p.actions_send_interval(), 2000u);
    EXPECT_FALSE(p.is_visible());
    ASSERT_EQ(p.pvp_matches_size(), 1);
    EXPECT_EQ(p.pvp_matches(0).num_trophies(), -20);
    // A truncation to 32 bits would give 0 here, so the check shows that the power is kept in 64
    // bits.
    EXPECT_EQ(p.pvp_matches(0).star_base_power(), 1ull << 33);
    EXPECT_EQ(p.num_missions_for_multiplayer(), 4u);
    EXPECT_EQ(p.not_applied_rewards(0), game_logic::rewards::RewardEventType(2));
    EXPECT_EQ(p.duel_status(), game_logic::pvp_duel::DUEL_STATUS_STARTED);
    EXPECT_EQ(p.key_value_storage().key_values(0).value(), "abc");
    EXPECT_EQ(p.revenge().attack_match().match_id(), "m-9");
    EXPECT_EQ(p.revenge().num_new_logs(), 2u);
    EXPECT_TRUE(p.gdpr_required());
    EXPECT_EQ(p.gdpr_agreement_ids(0), 12u);
    EXPECT_EQ(p.email(), "someone@example.invalid");
    // The value equals what an unset numeric field would give, so the presence test is the one
    // that proves the field was read.
    EXPECT_TRUE(p.has_video_ads_enabled());
    EXPECT_EQ(p.video_ads_enabled(), 0);
    EXPECT_TRUE(p.space_star_base().is_space_base());
    EXPECT_EQ(p.space_maps(0).player_id(), "p-7");
    EXPECT_EQ(p.antimatter_for_grab_count(), -1);
    EXPECT_EQ(p.vip_level().exp(), 30u);
    EXPECT_TRUE(p.is_payer());
    EXPECT_EQ(p.ads_segment(), -1);
    EXPECT_TRUE(p.is_marked_account());
    // Byte equality covers the fields that have no check of their own above, and it also shows
    // that none of them was treated as unknown and moved to the end.
    EXPECT_EQ(hex(p.SerializeAsString()), hex(known.str()));
}

using ProfileDataDeathTest = ::testing::Test;

// The suite name ends in DeathTest, which makes googletest run it ahead of the other suites. The
// parser sets aside a value outside an enum, whereas the setters assert on it, so these checks
// need a build with assertions enabled. Each statement runs in a child process and its error
// output is matched against the pattern.
TEST_F(ProfileDataDeathTest, CheckedAccessorsAssertTheirSets)
{
    // 4 is the first value above the set, the same one that the packed parse set aside. The
    // pattern asks for the source file, the setter and the failed condition, so a crash elsewhere
    // would not satisfy it.
    EXPECT_DEATH(profile::ProfileData().add_available_developer_actions(profile::DeveloperAvailableAction(4)),
                 "profile_data\\.pb.*add_available_developer_actions.*::game_logic::profile_data::"
                 "DeveloperAvailableAction_IsValid\\(value\\)");
    EXPECT_DEATH(profile::ProfileData().add_not_applied_rewards(game_logic::rewards::RewardEventType(24)),
                 "add_not_applied_rewards.*::game_logic::rewards::RewardEventType_IsValid\\(value\\)");
    EXPECT_DEATH(profile::ProfileData().set_duel_status(game_logic::pvp_duel::DuelStatus(6)),
                 "set_duel_status.*::game_logic::pvp_duel::DuelStatus_IsValid\\(value\\)");
    // Zero lies below the lowest match type, while the other three checks go above the top of
    // their sets. Code that casts a zero-initialised number to this enum would hit this assertion.
    EXPECT_DEATH(profile::ReplayModeData().set_match_type(game_logic::pvp_match::MatchType(0)),
                 "set_match_type.*::game_logic::pvp_match::MatchType_IsValid\\(value\\)");
}
}  // namespace
