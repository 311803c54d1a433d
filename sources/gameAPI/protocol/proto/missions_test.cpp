/*
 * Parses hand-built wire bytes into the generated mission messages and checks the values read, the
 * presence flags and the bytes written back. The one required field it exercises is the level of a
 * MissionLevel, so much of the code shows how a missing or out-of-range level fails a parse, also
 * from inside a Missions list. Values outside an enumeration and unknown field numbers must
 * survive a round trip. Each test builds its own messages, and the captured runtime log tells why
 * a parse was refused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "missions.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace missions = game_logic::missions;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

TEST(MissionMessages, TypeNamesAndOnlyALevelNeedsAField)
{
    struct Case
    {
        std::unique_ptr<google::protobuf::MessageLite> message;
        const char* name;
        bool initialisedWhenEmpty;
    };
    Case cases[] = {
        {std::make_unique<missions::Mission>(), "Mission", true},
        {std::make_unique<missions::MissionLevel>(), "MissionLevel", false},
        {std::make_unique<missions::Missions>(), "Missions", true},
        {std::make_unique<missions::UpgradeBuildMissionInfo>(), "UpgradeBuildMissionInfo", true},
        {std::make_unique<missions::EventMission>(), "EventMission", true},
        {std::make_unique<missions::EventMissionNotification>(), "EventMissionNotification", true},
    };
    // Takes in the line that the runtime logs when the empty MissionLevel is refused.
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.missions.") + c.name);
        // Empty input sets no field, so the result shows directly whether the type has a required
        // one.
        EXPECT_EQ(c.message->ParseFromString(""), c.initialisedWhenEmpty) << c.name;
    }
}

TEST(MissionMessages, EnumFieldsStoreTheirRangesAndKeepOtherValuesAsUnknown)
{
    // After the accessors come the field number and the lowest and highest value, so Mission.type
    // is field 1 with 1 to 11. The enumerator at the end is from the same set; MISSION_TYPE_1 and
    // btHeadquarters are also what the tests below read from fields that are not set.
    const qor_test::EnumFieldCase cases[] = {
        {"Mission.type", makeMessage<missions::Mission>(), hasOf(&missions::Mission::has_type),
         getOf(&missions::Mission::type), 1, 1, 11, missions::MISSION_TYPE_1},
        {"EventMission.type", makeMessage<missions::EventMission>(), hasOf(&missions::EventMission::has_type),
         getOf(&missions::EventMission::type), 1, 1, 11, missions::MISSION_TYPE_1},
        {"MissionLevel.level", makeMessage<missions::MissionLevel>(), hasOf(&missions::MissionLevel::has_level),
         getOf(&missions::MissionLevel::level), 1, 1, 3, missions::LEVEL_SIMPLE},
        {"EventMissionNotification.type", makeMessage<missions::EventMissionNotification>(),
         hasOf(&missions::EventMissionNotification::has_type), getOf(&missions::EventMissionNotification::type), 1, 1,
         2, missions::EVENT_MISSION_NOTIFICATION_1},
        {"UpgradeBuildMissionInfo.build_type", makeMessage<missions::UpgradeBuildMissionInfo>(),
         hasOf(&missions::UpgradeBuildMissionInfo::has_build_type),
         getOf(&missions::UpgradeBuildMissionInfo::build_type), 1, 1, 56, game_logic::builds::btHeadquarters},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    // Pins the numbers behind some names. They are what travels on the wire, and the tests below
    // write them as plain numbers and compare with the names, so renumbering would break both
    // sides.
    EXPECT_EQ(missions::MISSION_UPGRADE_BUILDING, 10);
    EXPECT_EQ(missions::MISSION_TOURNAMENT_PLACE, 7);
    EXPECT_EQ(missions::LEVEL_HARD, 3);
}

TEST(MissionMessages, TheAnswerNeedsTheLevelOfEveryEntry)
{
    struct Case
    {
        const char* label;
        WireWriter body;
        bool parses;
    };
    // Levels 0 and 4 lie outside 1 to 3 and go to the unknown fields, which leaves the required
    // level missing, just as if it had not been sent. Mission type 12 is outside its set as well,
    // but the type is not required, so that answer parses. In the two-entry row the first entry is
    // complete, which shows that one bad entry fails the whole list.
    const Case cases[] = {
        {"nothing", WireWriter(), true},
        {"levels 1 and 3", WireWriter().message(1, WireWriter().varint(1, 1)).message(1, WireWriter().varint(1, 3)),
         true},
        {"second entry without level",
         WireWriter().message(1, WireWriter().varint(1, 2)).message(1, WireWriter().varint(4, 50)), false},
        {"level 0", WireWriter().message(1, WireWriter().varint(1, 0)), false},
        {"level 4", WireWriter().message(1, WireWriter().varint(1, 4)), false},
        {"mission of type 12",
         WireWriter().message(1, WireWriter().varint(1, 1).message(2, WireWriter().varint(1, 12))), true},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        // Emptied for every case so that the count of one below belongs to this parse and not to
        // an earlier row.
        log.clear();
        missions::Missions answer;
        const std::string body = c.body.str();
        EXPECT_EQ(answer.ParseFromArray(body.data(), static_cast<int>(body.size())), c.parses) << c.label;
        if (!c.parses)
        {
            ASSERT_EQ(log.lines().size(), 1u) << c.label;
            // The level is missing in a nested entry, yet the text names Missions: the check
            // covers the whole tree, but it is reported for the message that was parsed.
            EXPECT_NE(log.lines()[0].message.find("\"game_logic.missions.Missions\" because it is missing required"),
                      std::string::npos);
        }
    }

    // A mission type outside the set stays unknown and reads the first type.
    missions::Missions answer;
    // Index 5 is the row with mission type 12. Rows inserted before it or reordered would make
    // this pick another body.
    ASSERT_TRUE(answer.ParseFromString(cases[5].body.str()));
    EXPECT_FALSE(answer.mission_levels(0).mission().has_type());
    EXPECT_EQ(answer.mission_levels(0).mission().type(), missions::MISSION_TYPE_1);
    // The unknown type is kept inside the nested mission that it came in, so it returns at the
    // same place and the bytes match the input.
    EXPECT_EQ(hex(answer.SerializeAsString()), hex(cases[5].body.str()));
}

TEST(MissionMessages, ALevelWithOnlyItsLevelReadsWaitingDefaults)
{
    missions::MissionLevel level;
    ASSERT_TRUE(level.ParseFromString(WireWriter().varint(1, 2).str()));
    EXPECT_EQ(level.level(), missions::LEVEL_MIDDLE);
    // Reading mission() or hero_cards() while they are unset gives default values and does not
    // create them. A caller that must tell a missing mission from one full of zeros has to ask
    // has_mission(), since required() is 0 in both cases.
    EXPECT_FALSE(level.has_mission());
    EXPECT_EQ(level.mission().required(), 0u);
    EXPECT_EQ(level.update_timestamp(), 0u);
    EXPECT_EQ(level.reward_crystals(), 0u);
    EXPECT_FALSE(level.is_new());
    EXPECT_FALSE(level.has_hero_cards());
    EXPECT_EQ(level.hero_cards().hero_type(), game_logic::heroes::TANK);
    EXPECT_EQ(level.hero_cards().count(), 0u);
}

// A complete level written by hand in reverse, and written back in field order.
TEST(MissionMessages, ALevelWithEveryFieldIsWrittenInFieldOrder)
{
    missions::MissionLevel level;
    level.set_level(missions::LEVEL_HARD);
    // The mutable_ call creates the sub-message and marks it as set. The level owns it, so the
    // pointer must not be deleted and is good only as long as the level keeps it.
    missions::Mission* mission = level.mutable_mission();
    mission->set_type(missions::MISSION_TOURNAMENT_PLACE);
    mission->set_counter(2);
    mission->set_required(5);
    mission->set_optional_target(10);
    mission->set_old_counter(1);
    level.set_update_timestamp(1700000000);
    level.set_reward_crystals(30);
    level.set_is_new(true);
    level.mutable_hero_cards()->set_hero_type(game_logic::heroes::HEALER);
    level.mutable_hero_cards()->set_count(4);
    // Fixed bytes instead of WireWriter, so the expectation does not rest on the helper. 12 0a
    // opens the mission with its 10 bytes, from 08 07 to 28 01. 18 is the tag of the timestamp,
    // and 80 e2 cf aa 06 is 1700000000 in groups of 7 bits, lowest first. 20 1e is the reward of
    // 30, 28 01 the new flag, and 32 04 opens the hero cards with 4 bytes.
    EXPECT_EQ(hex(level.SerializeAsString()),
              "08 03 12 0a 08 07 10 02 18 05 20 0a 28 01 18 80 e2 cf aa 06 20 1e 28 01 32 04 08 03 10 04");

    // The fields inside both sub-messages are reversed as well, so the order has to be restored at
    // each level of nesting.
    const std::string reversed =
        WireWriter()
            .message(6, WireWriter().varint(2, 4).varint(1, 3))
            .varint(5, 1)
            .varint(4, 30)
            .varint(3, 1700000000)
            .message(2, WireWriter().varint(5, 1).varint(4, 10).varint(3, 5).varint(2, 2).varint(1, 7))
            .varint(1, 3)
            .str();
    missions::MissionLevel back;
    ASSERT_TRUE(back.ParseFromString(reversed));
    EXPECT_EQ(back.SerializeAsString(), level.SerializeAsString());
    EXPECT_EQ(back.mission().optional_target(), 10u);
    EXPECT_EQ(back.mission().old_counter(), 1u);
}

TEST(MissionMessages, EventMissionsAndNoticesReadTheirFields)
{
    // Carries just type and counter, to show that the building info is optional and reads as
    // defaults when absent.
    missions::EventMission bare;
    ASSERT_TRUE(bare.ParseFromString(WireWriter().varint(1, 5).varint(2, 3).str()));
    EXPECT_EQ(bare.type(), missions::MISSION_TITAN);
    EXPECT_FALSE(bare.has_upgrade_build_mission_info());
    EXPECT_EQ(bare.upgrade_build_mission_info().build_type(), game_logic::builds::btHeadquarters);
    EXPECT_EQ(bare.upgrade_build_mission_info().build_level(), 0u);

    // Written in ascending field order, so the serialised mission can be compared with the input
    // itself.
    const std::string full = WireWriter()
                                 .varint(1, 10)
                                 .varint(2, 1)
                                 .varint(3, 3)
                                 .varint(4, 150)
                                 .varint(5, 0)
                                 .message(6, WireWriter().varint(1, 10).varint(2, 7))
                                 .varint(7, 1)
                                 .str();
    missions::EventMission mission;
    ASSERT_TRUE(mission.ParseFromString(full));
    EXPECT_EQ(mission.type(), missions::MISSION_UPGRADE_BUILDING);
    EXPECT_EQ(mission.counter(), 1u);
    EXPECT_EQ(mission.required(), 3u);
    EXPECT_EQ(mission.reward_points(), 150u);
    // Field 5 was sent with 0. Presence is tracked apart from the value, so the zero counts as set
    // and is written back.
    EXPECT_TRUE(mission.has_old_counter());
    EXPECT_EQ(mission.old_counter(), 0u);
    EXPECT_EQ(mission.upgrade_build_mission_info().build_type(), game_logic::builds::btStarPort);
    EXPECT_EQ(mission.upgrade_build_mission_info().build_level(), 7u);
    EXPECT_TRUE(mission.is_new());
    EXPECT_EQ(hex(mission.SerializeAsString()), hex(full));

    missions::EventMissionNotification notice;
    ASSERT_TRUE(notice.ParseFromString(WireWriter().varint(1, 2).varint(2, 9001).str()));
    EXPECT_EQ(notice.type(), missions::EVENT_MISSION_NOTIFICATION_2);
    EXPECT_EQ(notice.mission_id(), 9001u);

    // Unknown numbers are kept and written back after the known ones.
    ASSERT_TRUE(notice.ParseFromString(WireWriter().bytes(3, "x").varint(2, 1).str()));
    // The second parse cleared the notice first, so type 2 from the earlier input must not appear.
    // Field 3 arrived before field 2 but is written after it. The last check then cuts one byte
    // off the full mission, which leaves the tag of field 7 without its value.
    EXPECT_EQ(hex(notice.SerializeAsString()), hex(WireWriter().varint(2, 1).bytes(3, "x").str()));

    // Truncated input fails.
    EXPECT_FALSE(mission.ParseFromString(full.substr(0, full.size() - 1)));
}
}  // namespace
