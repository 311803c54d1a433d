/*
 * Checks the protobuf messages of the periodic event package against bytes written by hand. Inputs
 * are built with WireWriter from field numbers and values, parsed into a message, and judged by
 * the parse result, the getters and has_ methods, or the hex of what the message writes back.
 * Required fields decide whether a full parse succeeds, optional fields remember whether they were
 * set, and enum numbers outside the declared set survive as unknown fields. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "periodic_event.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace events = game_logic::periodic_event;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

TEST(PeriodicEventMessages, TypeNamesAndWhatAnEmptyRecordLacks)
{
    struct Case
    {
        std::unique_ptr<google::protobuf::MessageLite> message;
        const char* name;
        // Doubles as the expected result of ParseFromString, which reports failure when a required
        // field is missing even if the bytes are well formed. An empty string is a valid encoding,
        // so the result depends on required fields alone.
        bool initialisedWhenEmpty;
    };
    Case cases[] = {
        {std::make_unique<events::Title>(), "Title", false},
        {std::make_unique<events::Message>(), "Message", false},
        {std::make_unique<events::ModuleRewardInfo>(), "ModuleRewardInfo", false},
        {std::make_unique<events::PeriodicEvent>(), "PeriodicEvent", true},
        {std::make_unique<events::EventAttackInfo>(), "EventAttackInfo", true},
    };
    // Created before the loop because protobuf logs an error when a parse ends with required
    // fields missing, and three of these rows do so.
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.periodic_event.") + c.name);
        EXPECT_EQ(c.message->ParseFromString(""), c.initialisedWhenEmpty) << c.name;
    }
}

TEST(PeriodicEventMessages, AnEmptyEventReadsItsDeclaredDefaults)
{
    events::PeriodicEvent event;
    ASSERT_TRUE(event.ParseFromArray("", 0));
    EXPECT_EQ(event.preview_timestamp(), 0u);
    EXPECT_EQ(event.finish_timestamp(), 0u);
    EXPECT_FALSE(event.has_hq_level());
    EXPECT_EQ(event.titles_size(), 0);
    EXPECT_EQ(event.rewards_size(), 0);
    EXPECT_EQ(event.default_title().text(), "");
    EXPECT_FALSE(event.has_reward_type());
    EXPECT_EQ(event.reward_type(), game_logic::reward_item_types::ARTIFACT);
    EXPECT_EQ(event.artifact_type(), game_logic::modules::RESURRECTION);
    EXPECT_EQ(event.hero_type(), game_logic::heroes::TANK);
    // Reading through module_info() is allowed while the field is absent: the getter yields the
    // shared default ModuleRewardInfo and does not create one in the event. Required fields in it,
    // such as module_type, then read as their defaults too.
    EXPECT_EQ(event.module_info().module_type(), game_logic::modules::TOWER_GATLING);
    EXPECT_EQ(event.module_info().tier_type(), game_logic::modules::SIMPLE);

    events::EventAttackInfo attack;
    ASSERT_TRUE(attack.ParseFromArray("", 0));
    EXPECT_FALSE(attack.has_outcome());
    EXPECT_EQ(attack.outcome(), events::ATTACK_RESOURCES_GAINED);
    EXPECT_EQ(attack.attacker_names_size(), 0);
}

TEST(PeriodicEventMessages, EnumFieldsStoreTheirRangesAndKeepOtherValuesAsUnknown)
{
    using Event = events::PeriodicEvent;
    using Module = events::ModuleRewardInfo;
    // The three numbers in a row are the field number followed by the lowest and highest declared
    // value, and the last entry is the default. For PeriodicEvent.artifact_type, 13, 1, 22 means
    // field 13 with values 1 to 22, and RESURRECTION when unset.
    const qor_test::EnumFieldCase cases[] = {
        {"EventAttackInfo.outcome", makeMessage<events::EventAttackInfo>(),
         hasOf(&events::EventAttackInfo::has_outcome), getOf(&events::EventAttackInfo::outcome), 2, 1, 2,
         events::ATTACK_RESOURCES_GAINED},
        {"PeriodicEvent.artifact_type", makeMessage<Event>(), hasOf(&Event::has_artifact_type),
         getOf(&Event::artifact_type), 13, 1, 22, game_logic::modules::RESURRECTION},
        {"PeriodicEvent.hero_type", makeMessage<Event>(), hasOf(&Event::has_hero_type), getOf(&Event::hero_type), 14, 1,
         3, game_logic::heroes::TANK},
        {"PeriodicEvent.reward_type", makeMessage<Event>(), hasOf(&Event::has_reward_type), getOf(&Event::reward_type),
         15, 0, 15, game_logic::reward_item_types::ARTIFACT},
        {"ModuleRewardInfo.tier_type", makeMessage<Module>(), hasOf(&Module::has_tier_type), getOf(&Module::tier_type),
         2, 1, 3, game_logic::modules::SIMPLE},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);
    EXPECT_EQ(events::ATTACK_RESOURCES_LOST, 2);
}

TEST(PeriodicEventMessages, EveryTextAndRewardGatesTheEvent)
{
    struct Case
    {
        const char* label;
        WireWriter event;
        bool parses;
    };
    // Fields 7 and 8 hold single texts, 9 and 10 repeated ones, and a text needs its field 1. An
    // empty string satisfies that, because a tag with length 0 still marks the field as present.
    // Field 2 is a free string, so "klingon" passes. One incomplete element is enough to fail the
    // event, as the second title shows. In a module, fields 1 to 3 are required: a zero in field 3
    // counts, field 4 cannot stand in for it, and tier 4 lies outside 1 to 3, so it becomes an
    // unknown field and leaves tier_type unset.
    const Case cases[] = {
        {"texts with and without language",
         WireWriter()
             .message(7, WireWriter().bytes(1, "Event"))
             .message(8, WireWriter().bytes(1, ""))
             .message(9, WireWriter().bytes(1, "Событие").bytes(2, "russian"))
             .message(10, WireWriter().bytes(1, "x").bytes(2, "klingon")),
         true},
        {"default title without text", WireWriter().message(7, WireWriter().bytes(2, "english")), false},
        {"default message without text", WireWriter().message(8, WireWriter()), false},
        {"second title without text",
         WireWriter().message(9, WireWriter().bytes(1, "a")).message(9, WireWriter().bytes(2, "german")), false},
        {"message without text", WireWriter().message(10, WireWriter().bytes(2, "french")), false},
        {"complete module", WireWriter().message(16, WireWriter().varint(1, 3).varint(2, 2).varint(3, 0)), true},
        {"module without value_3", WireWriter().message(16, WireWriter().varint(1, 3).varint(2, 2).varint(4, 1)),
         false},
        {"module of tier 4", WireWriter().message(16, WireWriter().varint(1, 3).varint(2, 4).varint(3, 1)), false},
        {"module without module_type", WireWriter().message(16, WireWriter().varint(2, 1).varint(3, 1)), false},
        {"reward item", WireWriter().message(20, WireWriter().varint(2, 10).varint(3, 1)), true},
        {"reward without kind", WireWriter().message(20, WireWriter().varint(3, 1)), false},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        events::PeriodicEvent event;
        EXPECT_EQ(event.ParseFromString(c.event.str()), c.parses) << c.label;
    }

    // An attack report needs the kind of each resource.
    events::EventAttackInfo attack;
    EXPECT_TRUE(attack.ParseFromString(WireWriter().message(3, WireWriter().varint(1, 1).varint(2, 5)).str()));
    // ParseFromString clears the message first, so the resource read by the call above cannot
    // satisfy this one.
    EXPECT_FALSE(attack.ParseFromString(WireWriter().message(3, WireWriter().varint(2, 5)).str()));
}

// Every field of an event by hand: written back in field order 1 to 20, with
// two-byte tags from 16 on and the float in wire type 5.
TEST(PeriodicEventMessages, AnEventReadsEveryFieldAndIsWrittenInFieldOrder)
{
    // Fields are written in ascending number order because the serialised event is compared with
    // these same bytes at the end; moving a line would break that comparison even though parsing
    // would still work. 0x3f400000 is the bit pattern of the float 0.75, checked as
    // conversion_rate below.
    const WireWriter known = WireWriter()
                                 .varint(1, 1700000000)
                                 .varint(2, 1700003600)
                                 .varint(3, 1700600000)
                                 .varint(4, 1)
                                 .varint(5, 1)
                                 .varint(6, 12)
                                 .message(7, WireWriter().bytes(1, "Invasion"))
                                 .message(8, WireWriter().bytes(1, "Defend"))
                                 .message(9, WireWriter().bytes(1, "Invasion!").bytes(2, "english"))
                                 .message(9, WireWriter().bytes(1, "Invasion?").bytes(2, "german"))
                                 .message(10, WireWriter().bytes(1, "Défendez").bytes(2, "french"))
                                 .varint(11, 1)
                                 .fixed32(12, 0x3f400000)
                                 .varint(13, 22)
                                 .varint(14, 3)
                                 .varint(15, 1)
                                 .message(16, WireWriter().varint(1, 2).varint(2, 3).varint(3, 30).varint(4, 40))
                                 .varint(17, 17)
                                 .varint(18, 18)
                                 .varint(19, 4)
                                 .message(20, WireWriter().varint(2, 1).varint(3, 100))
                                 .message(20, WireWriter().varint(2, 10).varint(3, 1).varint(7, 3));
    events::PeriodicEvent event;
    ASSERT_TRUE(event.ParseFromString(known.str()));
    EXPECT_EQ(event.preview_timestamp(), 1700000000u);
    EXPECT_EQ(event.start_timestamp(), 1700003600u);
    EXPECT_EQ(event.finish_timestamp(), 1700600000u);
    EXPECT_TRUE(event.need_sign_about_event());
    EXPECT_TRUE(event.flag_5());
    EXPECT_EQ(event.hq_level(), 12u);
    EXPECT_EQ(event.default_title().text(), "Invasion");
    EXPECT_FALSE(event.default_title().has_language());
    EXPECT_EQ(event.default_message().text(), "Defend");
    ASSERT_EQ(event.titles_size(), 2);
    EXPECT_EQ(event.titles(1).language(), "german");
    EXPECT_EQ(event.messages(0).text(), "Défendez");
    EXPECT_TRUE(event.need_show_event_finished());
    EXPECT_EQ(event.conversion_rate(), 0.75f);
    EXPECT_EQ(event.artifact_type(), 22);
    EXPECT_EQ(event.hero_type(), game_logic::heroes::HEALER);
    EXPECT_TRUE(event.has_reward_type());
    EXPECT_EQ(event.reward_type(), game_logic::reward_item_types::CRYSTALS);
    EXPECT_EQ(event.module_info().tier_type(), game_logic::modules::LEGENDARY);
    EXPECT_EQ(event.module_info().value_3(), 30u);
    EXPECT_EQ(event.module_info().value_4(), 40u);
    EXPECT_EQ(event.value_17(), 17u);
    EXPECT_EQ(event.value_18(), 18u);
    EXPECT_EQ(event.rewards_hq_level(), 4u);
    ASSERT_EQ(event.rewards_size(), 2);
    EXPECT_EQ(event.rewards(1).artifact_type(), 3);
    // Covers what the getters above leave out, such as the first title and the language of the
    // message: a field lost, reordered or re-encoded would change the hex.
    EXPECT_EQ(hex(event.SerializeAsString()), hex(known.str()));

    // The tag bytes as they travel.
    events::PeriodicEvent tags;
    tags.set_conversion_rate(1.0f);
    tags.mutable_module_info();
    tags.set_value_17(1);
    tags.set_value_18(2);
    tags.set_rewards_hq_level(3);
    tags.add_rewards();
    // A tag is the field number times 8 plus the wire type. Field 12 as a float gives 12 * 8 + 5 =
    // 101, byte 65, followed by 1.0f in little-endian order. Field 16 with a nested record gives
    // 130, which no longer fits in seven bits and so becomes 82 01. The partial form is needed
    // because the empty module and the empty reward lack required fields.
    EXPECT_EQ(hex(tags.SerializePartialAsString()), "65 00 00 80 3f 82 01 00 88 01 01 90 01 02 98 01 03 a2 01 00");
}

TEST(PeriodicEventMessages, AnAttackReportReadsItsNamesResourcesAndNextAttack)
{
    const std::string input = WireWriter()
                                  .bytes(1, "Raider")
                                  .bytes(1, "Pirate")
                                  .varint(2, 2)
                                  .message(3, WireWriter().varint(1, 1).varint(2, 500))
                                  .message(3, WireWriter().varint(1, 2).varint(2, 300))
                                  .varint(4, 15)
                                  .varint(5, 0)
                                  .varint(6, 1700000000)
                                  .str();
    events::EventAttackInfo attack;
    ASSERT_TRUE(attack.ParseFromString(input));
    ASSERT_EQ(attack.attacker_names_size(), 2);
    EXPECT_EQ(attack.attacker_names(1), "Pirate");
    EXPECT_EQ(attack.outcome(), events::ATTACK_RESOURCES_LOST);
    ASSERT_EQ(attack.resources_size(), 2);
    EXPECT_EQ(attack.resources(1).count(), 300u);
    EXPECT_EQ(attack.next_attack_bonus(), 15u);
    EXPECT_TRUE(attack.has_next_attack_delay());
    EXPECT_EQ(attack.next_attack_delay(), 0u);  // carried as sent
    EXPECT_EQ(attack.next_attack_timestamp(), 1700000000u);
    EXPECT_EQ(hex(attack.SerializeAsString()), hex(input));

    // Outcome 3 is kept as unknown: no report, and written back.
    const std::string unknown = WireWriter().bytes(1, "Raider").varint(2, 3).str();
    ASSERT_TRUE(attack.ParseFromString(unknown));
    EXPECT_FALSE(attack.has_outcome());
    EXPECT_EQ(attack.outcome(), events::ATTACK_RESOURCES_GAINED);
    // Unknown fields are written after the known ones. Here the known name is field 1 and the
    // unknown outcome field 2, so the bytes come back in the order they arrived.
    EXPECT_EQ(hex(attack.SerializeAsString()), hex(unknown));
}
}  // namespace
