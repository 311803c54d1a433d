/*
 * Checks the reward messages against hand-built wire bytes: required fields, enum ranges,
 * defaults, unknown fields and the exact order of output. WireWriter input goes through the
 * generated parser, then accessors, IsInitialized and hex dumps of the serialised form are
 * compared with the expected result. The first group covers event records on their own; the second
 * covers items and whole rewards, where such records are nested and one missing required field
 * fails the outermost parse. The shared logo and item builders must stay valid, since the failure
 * cases count on a single cause.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "rewards.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace rewards = game_logic::rewards;
namespace kinds = game_logic::reward_item_types;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

// A logo with fields 1, 3 and 4 set. The records that embed it need the logo to be present, but
// its own fields may be left out: other cases pass an empty logo message and still count as
// complete.
const WireWriter kLogo = WireWriter().varint(1, 2).varint(3, 4).bytes(4, "#102030");

// Writes the kind as field 2 and the count as field 3 of a reward item. Nothing is checked here,
// so item(16, 5) yields well-formed bytes with a kind that the record rejects. Callers append
// further fields to the returned writer, for example .varint(7, 5) for an artifact type.
WireWriter item(uint64_t type, uint64_t count)
{
    return WireWriter().varint(2, type).varint(3, count);
}

// --- Event infos -----------------------------------------------------------

TEST(RewardEventInfos, OnlyTheThreeRecordsWithRequiredFieldsStartUninitialised)
{
    struct Case
    {
        // Holding the messages through MessageLite lets one table mix types. The unique_ptr owns
        // the message and makes Case non-copyable, so the loop has to take its elements by
        // reference.
        std::unique_ptr<google::protobuf::MessageLite> message;
        const char* name;
        // False when the type itself has a required field. A type that merely holds a list of such
        // elements is true, since an empty list has no element to fail: MassacreInfo is false,
        // MassacreEventInfo is true.
        bool initialisedWhenEmpty;
    };
    Case cases[] = {
        {std::make_unique<rewards::ChipsRemoveEventInfo>(), "ChipsRemoveEventInfo", true},
        {std::make_unique<rewards::CorporationWarEventInfo>(), "CorporationWarEventInfo", true},
        {std::make_unique<rewards::CorporationMassacreInfo>(), "CorporationMassacreInfo", false},
        {std::make_unique<rewards::CorporationMassacreEventInfo>(), "CorporationMassacreEventInfo", true},
        {std::make_unique<rewards::MassacreInfo>(), "MassacreInfo", false},
        {std::make_unique<rewards::MassacreEventInfo>(), "MassacreEventInfo", true},
        {std::make_unique<rewards::StrongestTopRewardCheckpoint>(), "StrongestTopRewardCheckpoint", true},
        {std::make_unique<rewards::StrongestTopEventInfo>(), "StrongestTopEventInfo", true},
        {std::make_unique<rewards::WarEventInfo>(), "WarEventInfo", true},
        {std::make_unique<rewards::CompensationEventInfo>(), "CompensationEventInfo", true},
        {std::make_unique<rewards::MonetizerEventInfo>(), "MonetizerEventInfo", true},
        {std::make_unique<rewards::RateGameEventInfo>(), "RateGameEventInfo", true},
        {std::make_unique<rewards::ValuableCargoEventInfo>(), "ValuableCargoEventInfo", true},
        {std::make_unique<rewards::PVPDuelTournamentEventInfo>(), "PVPDuelTournamentEventInfo", true},
        {std::make_unique<rewards::PVPDuelEventInfo>(), "PVPDuelEventInfo", true},
        {std::make_unique<rewards::CorporationLeagueEventInfo>(), "CorporationLeagueEventInfo", false},
        {std::make_unique<rewards::HeroCardReward>(), "HeroCardReward", true},
        {std::make_unique<rewards::ItemSafeReward>(), "ItemSafeReward", false},
        {std::make_unique<rewards::RewardItem>(), "RewardItem", false},
        {std::make_unique<rewards::PlayerReward>(), "PlayerReward", false},
        {std::make_unique<rewards::PlayerRewards>(), "PlayerRewards", true},
        {std::make_unique<rewards::RewardForChooseOfferItem>(), "RewardForChooseOfferItem", true},
        {std::make_unique<rewards::RewardForChooseOffer>(), "RewardForChooseOffer", true},
        {std::make_unique<rewards::EventReward>(), "EventReward", true},
        {std::make_unique<rewards::VipLevelReward>(), "VipLevelReward", true},
    };
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.rewards.") + c.name);
        EXPECT_EQ(c.message->ParseFromString(""), c.initialisedWhenEmpty) << c.name;
        EXPECT_TRUE(c.message->ParsePartialFromString("")) << c.name;
        EXPECT_EQ(c.message->IsInitialized(), c.initialisedWhenEmpty) << c.name;
    }
}

TEST(RewardEventInfos, RequiredFieldsOfTheListElementsGateTheirLists)
{
    const WireWriter corp = WireWriter().varint(1, 900).bytes(2, "Stars").message(3, kLogo).bytes(4, "c1");
    const WireWriter player = WireWriter().varint(1, 50).bytes(2, "Ann");
    struct Case
    {
        const char* label;
        std::unique_ptr<google::protobuf::MessageLite> message;
        WireWriter input;
        bool initialised;
    };
    // The check on a container descends into its list elements, and one bad element is enough: the
    // second corporation or player fails although the first is complete. Presence counts, not the
    // value, so the complete league passes with value_2 at 0, an empty text_3 and an empty logo.
    // For the chip with tier 4 the number lies outside the enum, goes to the unknown fields and
    // leaves the required tier absent.
    Case cases[] = {
        {"corporations complete", std::make_unique<rewards::CorporationMassacreEventInfo>(),
         WireWriter().varint(2, 1).message(5, corp).message(5, corp), true},
        {"corporation without logo", std::make_unique<rewards::CorporationMassacreEventInfo>(),
         WireWriter().message(5, corp).message(5, WireWriter().varint(1, 9).bytes(2, "X")), false},
        {"corporation without name", std::make_unique<rewards::CorporationMassacreEventInfo>(),
         WireWriter().message(5, WireWriter().varint(1, 9).message(3, kLogo)), false},
        {"corporation without damage", std::make_unique<rewards::CorporationMassacreEventInfo>(),
         WireWriter().message(5, WireWriter().bytes(2, "X").message(3, kLogo)), false},
        {"first player alone", std::make_unique<rewards::MassacreEventInfo>(), WireWriter().message(3, player), true},
        {"second player without name", std::make_unique<rewards::MassacreEventInfo>(),
         WireWriter().message(3, player).message(3, WireWriter().varint(1, 20).bytes(3, "t")), false},
        {"player without damage", std::make_unique<rewards::MassacreEventInfo>(),
         WireWriter().message(3, WireWriter().bytes(2, "Bo")), false},
        {"chips with tiers", std::make_unique<rewards::ChipsRemoveEventInfo>(),
         WireWriter().message(1, WireWriter().varint(1, 1).varint(2, 3)).message(1, WireWriter().varint(1, 3)), true},
        {"chip with tier 4", std::make_unique<rewards::ChipsRemoveEventInfo>(),
         WireWriter().message(1, WireWriter().varint(1, 1)).message(1, WireWriter().varint(1, 4).varint(2, 3)), false},
        {"chip without tier", std::make_unique<rewards::ChipsRemoveEventInfo>(),
         WireWriter().message(1, WireWriter().varint(2, 3)), false},
        {"league complete", std::make_unique<rewards::CorporationLeagueEventInfo>(),
         WireWriter().varint(1, 3).varint(2, 0).bytes(3, "").message(4, WireWriter()), true},
        {"league without logo", std::make_unique<rewards::CorporationLeagueEventInfo>(),
         WireWriter().varint(1, 3).varint(2, 0).bytes(3, "t").bytes(5, "u"), false},
        {"league without text_3", std::make_unique<rewards::CorporationLeagueEventInfo>(),
         WireWriter().varint(1, 3).varint(2, 0).message(4, kLogo), false},
        {"league without value_2", std::make_unique<rewards::CorporationLeagueEventInfo>(),
         WireWriter().varint(1, 3).bytes(3, "t").message(4, kLogo), false},
        {"league without place", std::make_unique<rewards::CorporationLeagueEventInfo>(),
         WireWriter().varint(2, 0).bytes(3, "t").message(4, kLogo), false},
    };
    for (Case& c : cases)
    {
        // ParseFromString would return false both for broken bytes and for absent required fields.
        // Parsing partially first proves that the bytes are well formed, so IsInitialized answers
        // for the required fields alone.
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
    }
}

TEST(RewardEventInfos, ListsAndTheirElementsReadInWireOrder)
{
    const WireWriter corp = WireWriter().varint(1, 900).bytes(2, "Stars").message(3, kLogo).bytes(4, "c1");
    rewards::CorporationMassacreEventInfo corpInfo;
    // Parsing appends the entries of repeated field 5 in the order they arrive, which gives index
    // 0 and 1 below. The second entry has an empty logo: enough for the required check, and its
    // shape then reads 0.
    ASSERT_TRUE(
        corpInfo.ParseFromString(WireWriter()
                                     .varint(1, 11)
                                     .varint(2, 2)
                                     .varint(3, 4000)
                                     .message(5, corp)
                                     .message(5, WireWriter().varint(1, 1).bytes(2, "B").message(3, WireWriter()))
                                     .str()));
    EXPECT_EQ(corpInfo.value_1(), 11u);
    EXPECT_EQ(corpInfo.place(), 2u);
    EXPECT_EQ(corpInfo.player_damage(), 4000u);
    ASSERT_EQ(corpInfo.corporations_size(), 2);
    EXPECT_EQ(corpInfo.corporations(0).name(), "Stars");
    EXPECT_EQ(corpInfo.corporations(0).logo().bg_color(), "#102030");
    EXPECT_EQ(corpInfo.corporations(0).corporation_id(), "c1");
    EXPECT_EQ(corpInfo.corporations(1).logo().shape(), 0u);

    rewards::MassacreEventInfo massacre;
    ASSERT_TRUE(massacre.ParseFromString(
        WireWriter()
            .varint(1, 7)
            .varint(2, 321)
            .message(3, WireWriter().varint(1, 5).bytes(2, "Ann").bytes(3, "x").message(9, WireWriter().varint(1, 60)))
            .message(3, WireWriter().varint(1, 4).bytes(2, "Bo"))
            .str()));
    EXPECT_EQ(massacre.place(), 7u);
    ASSERT_EQ(massacre.players_size(), 2);
    EXPECT_EQ(massacre.players(0).text_3(), "x");
    EXPECT_EQ(massacre.players(0).player_rating_info().grade(), game_logic::ratings::FirstSergeant);
    // Reading an absent submessage yields a shared default instance and does not create one in the
    // player, so the grade is the enum default while the record stays unset.
    EXPECT_FALSE(massacre.players(1).has_player_rating_info());
    EXPECT_EQ(massacre.players(1).player_rating_info().grade(), game_logic::ratings::PrivateSoldier);

    rewards::StrongestTopEventInfo top;
    ASSERT_TRUE(top.ParseFromString(WireWriter()
                                        .message(1, WireWriter().bytes(1, "2024-05-01").varint(2, 3))
                                        .message(1, WireWriter().varint(2, 1))
                                        .str()));
    ASSERT_EQ(top.checkpoints_size(), 2);
    EXPECT_EQ(top.checkpoints(0).date(), "2024-05-01");
    EXPECT_EQ(top.checkpoints(1).position(), 1u);

    // Empty lists count zero.
    EXPECT_EQ(rewards::CorporationMassacreEventInfo().corporations_size(), 0);
    EXPECT_EQ(rewards::MassacreEventInfo().players_size(), 0);
    EXPECT_EQ(rewards::StrongestTopEventInfo().checkpoints_size(), 0);
    EXPECT_EQ(rewards::ChipsRemoveEventInfo().chips_size(), 0);
}

TEST(RewardEventInfos, UndeclaredNumbersAreKeptAndWrittenBackLast)
{
    struct Case
    {
        const char* label;
        std::unique_ptr<google::protobuf::MessageLite> message;
        // Fields must be listed in ascending number order, since the expected output joins these
        // bytes as they stand.
        WireWriter known;
        // Bytes for which the message type has no matching field. They are compared verbatim, so
        // their order here is the order expected back.
        WireWriter unknown;
    };
    // A declared number with the wrong wire type is treated like an undeclared one: WarEventInfo
    // reads place as a varint, so field 2 sent as fixed32 is kept among the unknown fields. The
    // massacre player case covers varint, length-delimited, fixed64 and fixed32 forms in one run
    // of numbers.
    Case cases[] = {
        {"corporation massacre field 4", std::make_unique<rewards::CorporationMassacreEventInfo>(),
         WireWriter().varint(3, 8), WireWriter().varint(4, 1)},
        {"compensation field 1", std::make_unique<rewards::CompensationEventInfo>(),
         WireWriter().bytes(2, "Sorry").bytes(3, "Gift"), WireWriter().bytes(1, "t")},
        {"monetizer field 1", std::make_unique<rewards::MonetizerEventInfo>(), WireWriter().bytes(3, "b"),
         WireWriter().varint(1, 2)},
        {"rate game field 1", std::make_unique<rewards::RateGameEventInfo>(), WireWriter().bytes(2, "Thanks"),
         WireWriter().bytes(1, "t")},
        {"valuable cargo field 1", std::make_unique<rewards::ValuableCargoEventInfo>(),
         WireWriter().bytes(2, "a").bytes(3, "b"), WireWriter().fixed32(1, 5)},
        {"massacre player fields 4 to 8", std::make_unique<rewards::MassacreInfo>(),
         WireWriter().varint(1, 1).bytes(2, "A"),
         WireWriter().varint(4, 1).bytes(5, "e").fixed64(6, 6).varint(7, 7).fixed32(8, 8)},
        {"war with a fixed32 place", std::make_unique<rewards::WarEventInfo>(), WireWriter().varint(3, 12),
         WireWriter().fixed32(2, 4)},
        {"duel field 4", std::make_unique<rewards::PVPDuelEventInfo>(), WireWriter().varint(1, 1).varint(2, 5),
         WireWriter().varint(4, 9)},
    };
    for (Case& c : cases)
    {
        // Unknown bytes go in first so that merely echoing the input would not pass. Serialising
        // writes the known fields, then the unknown ones, which turns 20 01 18 08 into 18 08 20 01
        // for the first case.
        ASSERT_TRUE(c.message->ParseFromString(c.unknown.str() + c.known.str())) << c.label;
        EXPECT_EQ(hex(c.message->SerializeAsString()), hex(c.known.str() + c.unknown.str())) << c.label;
    }
}

TEST(RewardEventInfos, SignedAndBoolFieldsKeepTheirWireForms)
{
    rewards::WarEventInfo war;
    // A negative signed value is sign-extended to 64 bits before encoding, so -3 takes ten bytes:
    // fd, eight times ff, then 01. Place is unsigned, and 0xffffffff takes five bytes, ff ff ff ff
    // 0f.
    ASSERT_TRUE(war.ParseFromString(WireWriter()
                                        .varint(1, static_cast<uint64_t>(int64_t{-3}))
                                        .varint(2, 0xffffffffu)
                                        .varint(3, 9)
                                        .bytes(4, "corp")
                                        .str()));
    EXPECT_EQ(war.reward_group(), -3);
    EXPECT_EQ(war.place(), 0xffffffffu);
    EXPECT_EQ(war.corporation_id(), "corp");
    EXPECT_EQ(hex(war.SerializeAsString()),
              "08 fd ff ff ff ff ff ff ff ff 01 10 ff ff ff ff 0f 18 09 22 04 63 6f 72 70");

    rewards::PVPDuelEventInfo duel;
    // A bool takes any nonzero varint as true and is written back as 1. The value 2^35 has its low
    // 32 bits clear, so a reader that cut the number to 32 bits first would see false.
    ASSERT_TRUE(duel.ParseFromString(WireWriter().varint(1, 2).varint(3, uint64_t{1} << 35).str()));
    EXPECT_TRUE(duel.flag_1());
    EXPECT_TRUE(duel.flag_3());
    EXPECT_EQ(hex(duel.SerializeAsString()), "08 01 18 01");
}

// --- Reward records --------------------------------------------------------

TEST(RewardRecords, EnumFieldsStoreTheirRangeAndKeepTheRestAsUnknown)
{
    using Item = rewards::RewardItem;
    // A row gives the label, the message, its presence and value accessors, the field number, the
    // lowest and highest accepted enum number, and the value read when the field is unset. Take
    // item_type: field 2, 0 to 15, ANTIMATTER. When an enum gains a value at its end, the upper
    // bound here has to move with it, and a new first value changes the default.
    const qor_test::EnumFieldCase cases[] = {
        {"RewardItem.visualization_type", makeMessage<Item>(), hasOf(&Item::has_visualization_type),
         getOf(&Item::visualization_type), 1, 0, 3, rewards::NO_CHEST},
        {"RewardItem.item_type", makeMessage<Item>(), hasOf(&Item::has_item_type), getOf(&Item::item_type), 2, 0, 15,
         kinds::ANTIMATTER},
        {"RewardItem.mini_boost", makeMessage<Item>(), hasOf(&Item::has_mini_boost), getOf(&Item::mini_boost), 5, 1, 23,
         1},
        {"RewardItem.artifact_type", makeMessage<Item>(), hasOf(&Item::has_artifact_type), getOf(&Item::artifact_type),
         7, 1, 22, 1},
        {"RewardItem.hero_clone", makeMessage<Item>(), hasOf(&Item::has_hero_clone), getOf(&Item::hero_clone), 9, 1, 3,
         1},
        {"RewardItem.resources_without_storage_type", makeMessage<Item>(),
         hasOf(&Item::has_resources_without_storage_type), getOf(&Item::resources_without_storage_type), 12, 1, 53, 1},
        {"RewardItem.random_item_safe_type", makeMessage<Item>(), hasOf(&Item::has_random_item_safe_type),
         getOf(&Item::random_item_safe_type), 14, 1, 25, kinds::RANDOM_HERO_ARTIFACT_SET},
        {"ItemSafeReward.safe_type", makeMessage<rewards::ItemSafeReward>(),
         hasOf(&rewards::ItemSafeReward::has_safe_type), getOf(&rewards::ItemSafeReward::safe_type), 1, 1, 2,
         kinds::RED_CRYSTALS},
        {"HeroCardReward.hero_cards_type", makeMessage<rewards::HeroCardReward>(),
         hasOf(&rewards::HeroCardReward::has_hero_cards_type), getOf(&rewards::HeroCardReward::hero_cards_type), 1, 1,
         3, 1},
        {"PlayerReward.event_type", makeMessage<rewards::PlayerReward>(), hasOf(&rewards::PlayerReward::has_event_type),
         getOf(&rewards::PlayerReward::event_type), 9, 0, 23, rewards::COMPENSATION},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    EXPECT_EQ(rewards::CORPORATION_LEAGUE_REWARD, 21);
    EXPECT_EQ(rewards::REWARD_EVENT_TYPE_23, 23);
    EXPECT_EQ(rewards::BRONZE_CHEST, 3);

    // A required kind outside its set leaves the record uninitialised.
    rewards::RewardItem rejected;
    // The highest kind is 15, so 16 is stored as an unknown field and item_type stays unset. The
    // safe below behaves alike with kind 3, above its limit of 2, even though its count is given.
    ASSERT_TRUE(rejected.ParsePartialFromString(item(16, 5).str()));
    EXPECT_FALSE(rejected.IsInitialized());
    rewards::ItemSafeReward safe;
    ASSERT_TRUE(safe.ParsePartialFromString(WireWriter().varint(1, 3).varint(2, 1).str()));
    EXPECT_FALSE(safe.IsInitialized());
}

TEST(RewardRecords, AnItemWithOnlyItsKindReadsTheDefaults)
{
    rewards::RewardItem only;
    // Kind is the single required field of an item: count is left out and the full parse still
    // succeeds. For the enums that start at 1, such as mini_boost and hero_clone, the default is
    // that first value, so reading a valid value does not prove that the field was sent.
    ASSERT_TRUE(only.ParseFromString(WireWriter().varint(2, 9).str()));
    EXPECT_EQ(only.item_type(), kinds::DRONES);
    EXPECT_EQ(only.count(), 0u);
    EXPECT_EQ(only.visualization_type(), rewards::NO_CHEST);
    EXPECT_EQ(only.mini_boost(), game_logic::mini_boosts::ADDITIONAL_UNIT_PLACES);
    EXPECT_EQ(only.artifact_type(), game_logic::modules::RESURRECTION);
    EXPECT_EQ(only.hero_clone(), game_logic::heroes::TANK);
    EXPECT_EQ(only.resources_without_storage_type(), game_logic::resources::HEADQUARTERS_CARD);
    EXPECT_EQ(only.random_item_safe_type(), kinds::RANDOM_HERO_ARTIFACT_SET);
    EXPECT_EQ(only.drones_duration(), "");
    EXPECT_FALSE(only.absolute_count());
    EXPECT_EQ(only.artifact_level(), 0u);
    EXPECT_FALSE(only.has_module());
    EXPECT_EQ(only.module().level(), 0u);
    EXPECT_EQ(only.hero_card().hero_cards_type(), game_logic::heroes::TANK);
    EXPECT_FALSE(only.hero_card().is_random());
    EXPECT_EQ(only.item_safe_reward().safe_type(), kinds::RED_CRYSTALS);
    EXPECT_EQ(only.item_safe_reward().count(), 0u);
}

// Every field of a reward item, written by hand with the high numbers first.
TEST(RewardRecords, AnItemReadsEveryFieldAndIsWrittenInFieldOrder)
{
    const WireWriter module = WireWriter().varint(1, 30).varint(2, 3).varint(3, 4).varint(4, 2).varint(5, 1);
    // Field order on the wire is free for a parser, and the reversed input proves that reading
    // does not depend on it. Several enum values sit at the top of their range: 25, 53 and 23.
    const WireWriter input = WireWriter()
                                 .varint(14, 25)
                                 .message(13, WireWriter().varint(1, 2).varint(2, 6))
                                 .varint(12, 53)
                                 .varint(11, 1)
                                 .varint(10, 3)
                                 .varint(9, 2)
                                 .message(8, WireWriter().varint(1, 3).varint(2, 1))
                                 .varint(7, 17)
                                 .bytes(6, "1d2h")
                                 .varint(5, 23)
                                 .message(4, module)
                                 .varint(3, 250)
                                 .varint(2, 14)
                                 .varint(1, 2);
    rewards::RewardItem reward;
    ASSERT_TRUE(reward.ParseFromString(input.str()));
    EXPECT_EQ(reward.visualization_type(), rewards::SILVER_CHEST);
    EXPECT_EQ(reward.item_type(), kinds::ITEM_SAFE);
    EXPECT_EQ(reward.count(), 250u);
    EXPECT_EQ(reward.module().module_type(), game_logic::modules::HERO_KILLER_ATTACK);
    EXPECT_EQ(reward.module().tier_type(), game_logic::modules::LEGENDARY);
    EXPECT_EQ(reward.module().level(), 4u);
    ASSERT_EQ(reward.module().attributes_size(), 1);
    EXPECT_TRUE(reward.module().is_random());
    EXPECT_EQ(reward.mini_boost(), 23);
    EXPECT_EQ(reward.drones_duration(), "1d2h");
    EXPECT_EQ(reward.artifact_type(), game_logic::modules::TOWERS_DURABILITY);
    EXPECT_EQ(reward.hero_card().hero_cards_type(), 3);
    EXPECT_TRUE(reward.hero_card().is_random());
    EXPECT_EQ(reward.hero_clone(), 2);
    EXPECT_EQ(reward.artifact_level(), 3u);
    EXPECT_TRUE(reward.absolute_count());
    EXPECT_EQ(reward.resources_without_storage_type(), 53);
    EXPECT_EQ(reward.item_safe_reward().safe_type(), kinds::FREE_TRAINING);
    EXPECT_EQ(reward.item_safe_reward().count(), 6u);
    EXPECT_EQ(reward.random_item_safe_type(), kinds::RANDOM_ARTIFACT_SET);
    // Output runs from field 1 to 14 whatever the input order. The count 250 needs two bytes: its
    // low seven bits, 122, with the continuation bit give fa, and the rest gives 01. Tags follow
    // number * 8 + wire type, so the item safe at 13 starts with 6a. The module has five two-byte
    // fields, hence the length 0a after tag 22.
    EXPECT_EQ(hex(reward.SerializeAsString()), "08 02 10 0e 18 fa 01 22 0a 08 1e 10 03 18 04 20 02 28 01 "
                                               "28 17 32 04 31 64 32 68 38 11 42 04 08 03 10 01 48 02 "
                                               "50 03 58 01 60 35 6a 04 08 02 10 06 70 19");
}

// Builds a reward that holds complete examples of several nested records with required fields:
// item, chip, corporation, player and league. It is the good neighbour in the failure cases and
// the base for truncation, so it has to parse by itself. If it lost a required field, those
// failures would no longer point at the case under test.
WireWriter completeReward()
{
    const WireWriter corp = WireWriter().varint(1, 1).bytes(2, "C").message(3, kLogo);
    return WireWriter()
        .varint(1, 4242)
        .message(4, item(1, 500))
        .varint(9, 17)
        .message(10, WireWriter().message(1, WireWriter().varint(1, 2).varint(2, 3)))
        .message(25, WireWriter().varint(2, 1).message(5, corp))
        .message(26, WireWriter().message(3, WireWriter().varint(1, 2).bytes(2, "P")))
        .message(28, WireWriter().varint(1, 1).varint(2, 2).bytes(3, "t").message(4, kLogo));
}

TEST(RewardRecords, AMissingRequiredFieldAnywhereFailsTheRewardsAnswer)
{
    const WireWriter corp = WireWriter().varint(1, 1).bytes(2, "C").message(3, kLogo);
    struct Case
    {
        const char* label;
        WireWriter reward;
    };
    // Except in the first row, reward_id is given so that it cannot be the cause. Requirements are
    // checked as deep as the nesting goes: in the module row the item has its kind, but its module
    // has no level, and that fails the whole list. Rows with kind 16, safe kind 3 or tier 4 do
    // send the field, yet the rejected number leaves it unset.
    const Case cases[] = {
        {"without reward_id", WireWriter().message(4, item(1, 5))},
        {"item without item_type", WireWriter().varint(1, 1).message(4, WireWriter().varint(3, 5))},
        {"item kind 16", WireWriter().varint(1, 1).message(4, item(16, 5))},
        {"second item without item_type",
         WireWriter().varint(1, 1).message(4, item(1, 5)).message(4, WireWriter().varint(3, 5))},
        {"item safe without count",
         WireWriter().varint(1, 1).message(4, item(14, 1).message(13, WireWriter().varint(1, 1)))},
        {"item safe of kind 3",
         WireWriter().varint(1, 1).message(4, item(14, 1).message(13, WireWriter().varint(1, 3).varint(2, 1)))},
        {"module without level",
         WireWriter().varint(1, 1).message(4, item(6, 1).message(4, WireWriter().varint(1, 3).varint(2, 1)))},
        {"chips removal with tier 4",
         WireWriter().varint(1, 1).message(10, WireWriter().message(1, WireWriter().varint(1, 4)))},
        {"corporation massacre entry without logo",
         WireWriter().varint(1, 1).message(25, WireWriter().message(5, WireWriter().varint(1, 1).bytes(2, "C")))},
        {"massacre player without name",
         WireWriter().varint(1, 1).message(
             26,
             WireWriter().message(3, WireWriter().varint(1, 2).bytes(2, "P")).message(3, WireWriter().varint(1, 2)))},
        {"corporation league without logo",
         WireWriter().varint(1, 1).message(28, WireWriter().varint(1, 1).varint(2, 2).bytes(3, "t"))},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        // Emptied per case, so that the count of one line below belongs to this parse and not to
        // an earlier one.
        log.clear();
        const std::string body = WireWriter().message(1, completeReward()).message(1, c.reward).str();
        rewards::PlayerRewards list;
        EXPECT_FALSE(list.ParseFromArray(body.data(), static_cast<int>(body.size()))) << c.label;
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        // The check runs once on the outermost message, so the line names PlayerRewards even when
        // the gap is several levels down.
        EXPECT_NE(log.lines()[0].message.find("\"game_logic.rewards.PlayerRewards\""), std::string::npos)
            << log.lines()[0].message;
        EXPECT_NE(log.lines()[0].message.find("missing required fields"), std::string::npos) << c.label;
    }

    // The complete reward alone, and one with only an id, pass.
    log.clear();
    // The second reward shows that reward_id is the one required field of the record itself;
    // items, event type and event records may be absent.
    const std::string body = WireWriter().message(1, completeReward()).message(1, WireWriter().varint(1, 7)).str();
    rewards::PlayerRewards list;
    ASSERT_TRUE(list.ParseFromArray(body.data(), static_cast<int>(body.size())));
    ASSERT_EQ(list.rewards_size(), 2);
    EXPECT_EQ(list.rewards(0).reward_id(), 4242u);
    EXPECT_EQ(list.rewards(0).event_type(), rewards::CORPORATION_MASSACRE_REWARD);
    EXPECT_EQ(list.rewards(0).items(0).item_type(), kinds::CRYSTALS);
    EXPECT_EQ(list.rewards(0).corporation_league_event_info().place(), 1u);
    EXPECT_EQ(list.rewards(1).items_size(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(RewardRecords, ZeroBytesAreAnEmptyRewardsList)
{
    rewards::PlayerRewards list;
    // The list starts non-empty to show that parsing clears the message first. If it merged
    // instead, the reward with id 3 would survive the empty input.
    list.add_rewards()->set_reward_id(3);
    ASSERT_TRUE(list.ParseFromArray("", 0));
    EXPECT_EQ(list.rewards_size(), 0);

    // Malformed bodies fail.
    const std::string full = WireWriter().message(1, completeReward()).str();
    // Dropping the last byte leaves the outer length prefix promising one byte more than there is.
    EXPECT_FALSE(list.ParseFromString(full.substr(0, full.size() - 1)));
    // Tag 0a announces field 1 with 5 bytes, but one follows.
    EXPECT_FALSE(list.ParseFromString(std::string("\x0a\x05\x08", 3)));
    // The explicit length matters: built from the literal alone, the string would end at the zero
    // byte, be empty and parse successfully.
    EXPECT_FALSE(list.ParseFromString(std::string("\x00", 1)));  // field number 0
}

// A whole player reward, hand-written: every declared field, with the
// undeclared numbers 2, 3, 5 to 8 and 13 in between.
TEST(RewardRecords, APlayerRewardRoundTripsWithTwoByteTagsFrom16)
{
    // The numbers come in varint, length-delimited, fixed32 and fixed64 form. They are sent ahead
    // of the known fields, so the output order has to come from the serialiser.
    const WireWriter undeclared =
        WireWriter().varint(2, 1).bytes(3, "x").varint(5, 5).varint(6, 6).fixed32(7, 7).fixed64(8, 8).varint(13, 13);
    // The rows must stay in ascending field order, because the expected output starts with these
    // bytes unchanged. Many event records here carry just one or two values, while the league at
    // 28 needs place, value_2, text_3 and logo even if they are zero or empty.
    const WireWriter known = WireWriter()
                                 .varint(1, 77)
                                 .message(4, item(1, 100))
                                 .message(4, item(11, 5).message(8, WireWriter().varint(1, 2)))
                                 .varint(9, 2)
                                 .message(10, WireWriter().message(1, WireWriter().varint(1, 2).varint(2, 9)))
                                 .message(11, WireWriter().varint(2, 40).varint(3, 70))
                                 .message(12, WireWriter().varint(1, 3).varint(2, 1))
                                 .message(14, WireWriter().varint(1, 1).varint(3, 5))
                                 .message(15, WireWriter().varint(3, 2).bytes(6, "g"))
                                 .varint(16, 1)
                                 .varint(17, 1700000000)
                                 .message(18, WireWriter().varint(2, 4))
                                 .message(19, WireWriter().bytes(2, "T").bytes(3, "D"))
                                 .message(20, WireWriter().bytes(2, "m"))
                                 .message(21, WireWriter().bytes(2, "R"))
                                 .message(22, WireWriter().bytes(3, "v"))
                                 .message(23, WireWriter().varint(1, 8))
                                 .message(24, WireWriter().varint(2, 9))
                                 .message(25, WireWriter().varint(2, 3))
                                 .message(26, WireWriter().varint(1, 6))
                                 .message(27, WireWriter().message(1, WireWriter().varint(2, 2)))
                                 .message(28, WireWriter().varint(1, 5).varint(2, 0).bytes(3, "").message(4, kLogo));
    rewards::PlayerReward reward;
    ASSERT_TRUE(reward.ParseFromString(undeclared.str() + known.str()));
    EXPECT_EQ(reward.reward_id(), 77u);
    ASSERT_EQ(reward.items_size(), 2);
    EXPECT_EQ(reward.items(1).hero_card().hero_cards_type(), game_logic::heroes::TANK + 1);
    EXPECT_EQ(reward.event_type(), rewards::TOURNAMENT_REWARD);
    EXPECT_EQ(reward.chips_remove_event_info().chips(0).count(), 9u);
    EXPECT_EQ(reward.ratings_season_event_info().medals(), 40u);
    EXPECT_EQ(reward.corporation_war_event_info().player_place(), 3u);
    EXPECT_EQ(reward.league_tournament_event_info().league(), 5u);
    EXPECT_EQ(reward.tournament_reward_event_info().win_criteria(), game_logic::tournaments::WIN_CRITERIA_2);
    EXPECT_TRUE(reward.claimed());
    EXPECT_EQ(reward.add_timestamp(), 1700000000u);
    EXPECT_EQ(reward.war_event_info().place(), 4u);
    EXPECT_EQ(reward.compensation_event_info().description(), "D");
    EXPECT_EQ(reward.monetizer_event_info().text_2(), "m");
    EXPECT_EQ(reward.rate_game_event_info().title(), "R");
    EXPECT_EQ(reward.valuable_cargo_event_info().text_3(), "v");
    EXPECT_EQ(reward.pvp_duel_tournament_event_info().value_1(), 8u);
    EXPECT_EQ(reward.pvp_duel_event_info().value_2(), 9u);
    EXPECT_EQ(reward.corporation_massacre_event_info().place(), 3u);
    EXPECT_EQ(reward.massacre_event_info().place(), 6u);
    EXPECT_EQ(reward.strongest_top_info().checkpoints(0).position(), 2u);
    EXPECT_EQ(reward.corporation_league_event_info().place(), 5u);
    // The undeclared fields end up after field 28, in the order they arrived, rather than back in
    // their numeric gaps.
    EXPECT_EQ(hex(reward.SerializeAsString()), hex(known.str() + undeclared.str()));

    // 15 is the last one-byte tag; 16 and 28 take two.
    rewards::PlayerReward flags;
    flags.set_reward_id(1);
    // Calling mutable_ marks the submessage as present even if nothing is set in it, so it is
    // written as a tag and a zero length (7a 00).
    flags.mutable_tournament_reward_event_info();
    flags.set_claimed(true);
    flags.mutable_corporation_league_event_info()->set_place(0);
    // Tags are number * 8 + wire type in varint form. Field 15 gives 122 (7a); field 16 gives 128,
    // which no longer fits seven bits and becomes 80 01; field 28 gives 226, or e2 01. The partial
    // call is needed because the league lacks value_2, text_3 and logo.
    EXPECT_EQ(hex(flags.SerializePartialAsString()), "08 01 7a 00 80 01 01 e2 01 02 08 00");
}

TEST(RewardRecords, OffersAndEventStepsKeepEverythingTheyHold)
{
    // Two choices of different depth: an artifact item with an explicit cost of 0 and the
    // collected flag, then a module item with a cost of 50. The module includes its level, because
    // without it the outer parse would fail.
    const WireWriter offer =
        WireWriter()
            .message(1, WireWriter().message(1, item(10, 1).varint(7, 5)).varint(2, 0).varint(3, 1))
            .message(1, WireWriter()
                            .message(1, item(6, 1).message(4, WireWriter().varint(1, 2).varint(2, 2).varint(3, 1)))
                            .varint(2, 50))
            .varint(2, 3600)
            .varint(3, 1700003600);
    rewards::EventReward step;
    // The step holds a direct item and an offer at the same time; setting one does not displace
    // the other, as it would in a oneof.
    ASSERT_TRUE(step.ParseFromString(
        WireWriter().message(1, item(0, 900)).varint(2, 0).varint(3, 1200).varint(4, 1).message(5, offer).str()));
    EXPECT_TRUE(step.has_reward_item());
    EXPECT_TRUE(step.has_reward_for_choose_offer());
    EXPECT_EQ(step.reward_item().count(), 900u);
    EXPECT_EQ(step.points(), 1200u);
    EXPECT_TRUE(step.highlighted());
    const rewards::RewardForChooseOffer& choose = step.reward_for_choose_offer();
    ASSERT_EQ(choose.items_size(), 2);
    EXPECT_EQ(choose.items(0).reward_item().artifact_type(), game_logic::modules::QUANTUM);
    EXPECT_TRUE(choose.items(0).collected());
    EXPECT_EQ(choose.items(1).cost(), 50u);
    EXPECT_EQ(choose.duration(), 3600u);
    EXPECT_EQ(choose.expired_timestamp(), 1700003600u);

    // Copies keep both, and a choice with an incomplete module fails its step.
    rewards::EventReward copy;
    // Comparing the serialised bytes covers the whole tree, including values with no accessor
    // check above, such as the 0 in field 2 of the step.
    copy.CopyFrom(step);
    EXPECT_EQ(copy.SerializeAsString(), step.SerializeAsString());
    // The empty module sits four levels below the step (offer, choice, item, module) and lacks its
    // required level, so the check has to descend through them to find the gap.
    const WireWriter badChoice = WireWriter().message(1, WireWriter().message(1, item(6, 1).message(4, WireWriter())));
    EXPECT_FALSE(copy.ParseFromString(WireWriter().message(5, badChoice).str()));

    rewards::VipLevelReward vip;
    ASSERT_TRUE(vip.ParseFromString(WireWriter().message(1, item(1, 10)).message(1, item(13, 2).varint(12, 4)).str()));
    ASSERT_EQ(vip.items_size(), 2);
    EXPECT_EQ(vip.items(1).resources_without_storage_type(), 4);
    // The item has a count but no kind, which is enough to refuse the whole list.
    EXPECT_FALSE(vip.ParseFromString(WireWriter().message(1, WireWriter().varint(3, 10)).str()));
}
}  // namespace
