/*
 * Checks the special-offer and sync-action messages against hand-written wire bytes, in both
 * directions. Many tests are tables: `WireWriter` builds an input, a message parses it, and the
 * parse result, the getters or the reserialised hex are compared with the row. Expected bytes rely
 * on the serialiser writing declared fields in ascending number and undeclared ones after them.
 * Message objects are reused between inputs because a parse call empties the message first. Where
 * a failure is expected, a log capture collects the runtime's error lines, and some tests count
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "special_offers.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace offers = game_logic::special_offers;

namespace
{
using google::protobuf::MessageLite;
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

// The three constants nest: `kPng` is a format and address pair, `kImage` puts it in field 1, the
// high-resolution list, and `kBackground` pairs that image with localisation 2, RUSSIAN. Each is
// built from the one above, so their order must stay. Several tests assert this address, format
// and language, so changing them here means changing those expectations too.
const WireWriter kPng = WireWriter().bytes(1, "png").bytes(2, "https://cdn.example/a.png");
const WireWriter kImage = WireWriter().message(1, kPng);
const WireWriter kBackground = WireWriter().message(1, kImage).varint(2, 2);

// A complete building record: uid, position, type, state and level.
WireWriter completeBuild(uint64_t uid, uint64_t level)
{
    // Position is a nested message with two coordinates. State is written even though it is 0,
    // because a required field must be present on the wire whatever its value. Fields go out in
    // ascending number so that a parsed action holding this record serialises to the same bytes.
    return WireWriter()
        .varint(1, uid)
        .message(2, WireWriter().varint(1, 3).varint(2, 4))
        .varint(3, 10)
        .varint(4, 0)
        .varint(5, level);
}

// One field of a hand-written message: its bytes and whether it is required.
struct Piece
{
    WireWriter bytes;
    // When true, leaving this piece out must make the parse fail; when false, the parse must still
    // succeed.
    bool required;
};

// Concatenates the pieces in order, leaving out the one at index `skip`. The default SIZE_MAX
// matches no index, so `join(pieces)` gives the whole message, while `join(pieces, 1)` on three
// pieces gives pieces 0 and 2.
std::string join(const std::vector<Piece>& pieces, size_t skip = SIZE_MAX)
{
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (i != skip)
            out += pieces[i].bytes.str();
    return out;
}

// --- Names and required fields ----------------------------------------------

TEST(SpecialOfferMessages, TypeNamesKeepTheirSpellingAndOnlyRecordsWithoutRequiredFieldsStartValid)
{
    struct Case
    {
        // Each row owns its message, which makes `Case` move-only; the loop therefore has to take
        // the rows by reference.
        std::unique_ptr<MessageLite> message;
        const char* name;
        // Parsing zero bytes succeeds exactly when no required field exists, so this flag records
        // whether the type has one. Adding a required field to `SyncActions` or `ResourceUrl`
        // would flip their rows and make an empty answer or address record fail.
        bool initialisedWhenEmpty;
    };
    Case cases[] = {
        {std::make_unique<offers::FortuneJeckpotWinner>(), "FortuneJeckpotWinner", false},
        {std::make_unique<offers::SyncAction>(), "SyncAction", false},
        {std::make_unique<offers::SyncActions>(), "SyncActions", true},
        {std::make_unique<offers::ResourceUrlWithFormat>(), "ResourceUrlWithFormat", false},
        {std::make_unique<offers::ResourceUrl>(), "ResourceUrl", true},
        {std::make_unique<offers::LocalisedBackground>(), "LocalisedBackground", false},
        {std::make_unique<offers::LocalisedVideo>(), "LocalisedVideo", false},
        {std::make_unique<offers::PurchaseProductKeyToCrystals>(), "PurchaseProductKeyToCrystals", false},
        {std::make_unique<offers::SpecialOffer>(), "SpecialOffer", false},
        {std::make_unique<offers::SpecialOfferDiscount>(), "SpecialOfferDiscount", false},
        {std::make_unique<offers::WhellOfFortuneItem>(), "WhellOfFortuneItem", false},
        {std::make_unique<offers::SpectiaOfferFortune>(), "SpectiaOfferFortune", false},
        {std::make_unique<offers::SpecialOfferMonetizer>(), "SpecialOfferMonetizer", false},
        {std::make_unique<offers::SpecialOfferBuildings>(), "SpecialOfferBuildings", false},
    };
    // The rows that expect false make the runtime log an error on parsing, which the capture takes
    // in while it is in scope.
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.special_offers.") + c.name);
        EXPECT_EQ(c.message->ParseFromString(""), c.initialisedWhenEmpty) << c.name;
    }
}

// Each top-level offer parses complete and fails without any one of its
// required fields, with the runtime's missing-fields line naming it.
TEST(SpecialOfferMessages, EveryOfferKindNeedsEachOfItsRequiredFields)
{
    struct Case
    {
        const char* name;
        // Returns a new message that the caller owns; the loop puts it in a `unique_ptr` at once.
        std::function<MessageLite*()> make;
        std::vector<Piece> pieces;
    };
    // Pieces must be listed in ascending field number, since the whole is compared with what the
    // serialiser writes. The numbers differ between kinds: the type is field 4 in `SpecialOffer`
    // and `SpecialOfferBuildings` but field 1 in the other three. `SpecialOfferBuildings` also has
    // a required field 20 after an optional one, so required fields are not always the lowest
    // numbers.
    const Case cases[] = {
        {"SpecialOffer",
         makeMessage<offers::SpecialOffer>(),
         {{WireWriter().bytes(1, "offer-1"), true},
          {WireWriter().varint(2, 1700000000), true},
          {WireWriter().varint(3, 0), true},
          {WireWriter().varint(4, 2), true},
          {WireWriter().message(12, kBackground), false},
          {WireWriter().message(14, kImage), false}}},
        {"SpecialOfferDiscount",
         makeMessage<offers::SpecialOfferDiscount>(),
         {{WireWriter().varint(1, 7), true},
          {WireWriter().bytes(2, "d"), true},
          {WireWriter().varint(7, 99), true},
          {WireWriter().varint(8, 0), true},
          {WireWriter().bytes(10, "pack_1"), false},
          {WireWriter().message(11, WireWriter().bytes(1, "pack_1").varint(2, 5).varint(3, 100)), false}}},
        {"SpectiaOfferFortune",
         makeMessage<offers::SpectiaOfferFortune>(),
         {{WireWriter().varint(1, 3), true},
          {WireWriter().bytes(2, "f"), true},
          {WireWriter().varint(7, 99), true},
          {WireWriter().varint(8, 1), true},
          {WireWriter().message(10, WireWriter().message(1, WireWriter().varint(1, 7).varint(7, 50))), false}}},
        {"SpecialOfferMonetizer",
         makeMessage<offers::SpecialOfferMonetizer>(),
         {{WireWriter().varint(1, 4), true},
          {WireWriter().bytes(2, "m"), true},
          {WireWriter().varint(3, 99), true},
          {WireWriter().varint(4, 1), true},
          {WireWriter().varint(16, 30), false}}},
        {"SpecialOfferBuildings",
         makeMessage<offers::SpecialOfferBuildings>(),
         {{WireWriter().bytes(1, "b"), true},
          {WireWriter().varint(2, 99), true},
          {WireWriter().varint(3, 0), true},
          {WireWriter().varint(4, 5), true},
          {WireWriter().varint(11, 30), false},
          {WireWriter().varint(20, 4242), true}}},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        std::unique_ptr<MessageLite> message(c.make());
        // The complete message has to parse and round-trip first. Otherwise a failure in the loop
        // below could come from a bad piece and not from the missing one.
        const std::string whole = join(c.pieces);
        EXPECT_TRUE(message->ParseFromArray(whole.data(), static_cast<int>(whole.size()))) << c.name;
        EXPECT_EQ(hex(message->SerializeAsString()), hex(whole)) << c.name;
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            // Without this, lines from earlier omissions would add up and the count of one below
            // would fail at the second required piece.
            log.clear();
            const std::string body = join(c.pieces, i);
            // The parse empties the message before reading, so a required field left by the
            // previous input cannot hide the omission. For `SpecialOffer` with i = 1, the bytes of
            // field 2 are missing and the result must be false; with i = 4, the background is
            // missing and it must be true.
            EXPECT_EQ(message->ParseFromArray(body.data(), static_cast<int>(body.size())), !c.pieces[i].required)
                << c.name << " without " << hex(c.pieces[i].bytes.str());
            if (!c.pieces[i].required)
                continue;
            // ASSERT stops the test here if nothing was logged, because the next statement reads
            // `lines()[0]`.
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            // Lite messages carry no reflection data, so the runtime can name the message type but
            // not the field. The expected text is therefore the same for each missing piece of a
            // kind.
            EXPECT_EQ(log.lines()[0].message, std::string("Can't parse message of type \"game_logic.special_offers.") +
                                                  c.name +
                                                  "\" because it is missing required fields: (cannot "
                                                  "determine missing fields for lite message)");
        }
    }
}

TEST(SpecialOfferMessages, EmbeddedRecordsGateTheOfferThatHoldsThem)
{
    // Holds the four required fields of a basic offer, so the tail of each row alone decides
    // whether the parse succeeds.
    const std::string head = WireWriter().bytes(1, "k").varint(2, 1).varint(3, 1).varint(4, 2).str();
    struct Case
    {
        const char* label;
        WireWriter tail;
        bool parses;
    };
    // A required field missing deep inside an offer fails the offer as a whole. Language 16 fails
    // for the same reason: it is out of range, so it is kept as unknown and the required
    // localisation counts as absent, while 15, the last valid one, passes. The image rows show
    // that an image record may be empty, but each variant placed in it, whether in field 1, 2, 3
    // or 5, needs both its format and its address.
    const Case cases[] = {
        {"complete background and icon", WireWriter().message(12, kBackground).message(14, kImage), true},
        {"icon with no address at all", WireWriter().message(14, WireWriter()), true},
        {"background without localisation", WireWriter().message(12, WireWriter().message(1, kImage)), false},
        {"background without image", WireWriter().message(12, WireWriter().varint(2, 1)), false},
        {"background of language 16", WireWriter().message(12, WireWriter().message(1, kImage).varint(2, 16)), false},
        {"background of language 15", WireWriter().message(12, WireWriter().message(1, kImage).varint(2, 15)), true},
        {"video without zip", WireWriter().message(13, WireWriter().varint(2, 1)), false},
        {"video of language 0", WireWriter().message(13, WireWriter().message(1, WireWriter()).varint(2, 0)), false},
        {"icon variant without url", WireWriter().message(14, WireWriter().message(1, WireWriter().bytes(1, "png"))),
         false},
        {"shop image low-res variant without format",
         WireWriter().message(21, WireWriter().message(2, WireWriter().bytes(2, "u"))), false},
        {"shop image dds without url", WireWriter().message(21, WireWriter().message(3, WireWriter().bytes(1, "dds"))),
         false},
        {"shop image pvrtc complete",
         WireWriter().message(21, WireWriter().message(5, WireWriter().bytes(1, "pvr").bytes(2, "u"))), true},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        offers::SpecialOffer offer;
        EXPECT_EQ(offer.ParseFromString(head + c.tail.str()), c.parses) << c.label;
    }
}

// --- Enumerations ----------------------------------------------------------

TEST(SpecialOfferMessages, EnumFieldsStoreTheirRangesAndKeepOtherValuesAsUnknown)
{
    using Offer = offers::SpecialOffer;
    using Action = offers::SyncAction;
    using Discount = offers::SpecialOfferDiscount;
    using Fortune = offers::SpectiaOfferFortune;
    using Monetizer = offers::SpecialOfferMonetizer;
    using Buildings = offers::SpecialOfferBuildings;
    using Background = offers::LocalisedBackground;
    using Video = offers::LocalisedVideo;
    // The three numbers in a row are the field number, the lowest and the highest accepted value,
    // and the last entry is what the getter returns while the field is absent. For
    // `SpecialOffer.offer_type` that is field 4, values 1 to 9, and CRYSTALS_DISCOUNT. The same
    // enum appears as field 1 in the discount, fortune and monetizer kinds, so extending it means
    // changing the upper limit in five rows.
    const qor_test::EnumFieldCase cases[] = {
        {"SpecialOffer.offer_type", makeMessage<Offer>(), hasOf(&Offer::has_offer_type), getOf(&Offer::offer_type), 4,
         1, 9, offers::CRYSTALS_DISCOUNT},
        {"SpecialOffer.purchase_type", makeMessage<Offer>(), hasOf(&Offer::has_purchase_type),
         getOf(&Offer::purchase_type), 7, 1, 4, offers::ON_CRYSTALS},
        {"SyncAction.type", makeMessage<Action>(), hasOf(&Action::has_type), getOf(&Action::type), 1, 1, 19,
         offers::BUILD_ADD},
        {"SyncAction.unit_type", makeMessage<Action>(), hasOf(&Action::has_unit_type), getOf(&Action::unit_type), 12, 1,
         10, game_logic::units::SPACE_MARINE},
        {"SyncAction.hero_cards_type", makeMessage<Action>(), hasOf(&Action::has_hero_cards_type),
         getOf(&Action::hero_cards_type), 19, 1, 3, game_logic::heroes::TANK},
        {"LocalisedBackground.localisation", makeMessage<Background>(), hasOf(&Background::has_localisation),
         getOf(&Background::localisation), 2, 1, 15, localisations::ENGLISH},
        {"LocalisedVideo.localisation", makeMessage<Video>(), hasOf(&Video::has_localisation),
         getOf(&Video::localisation), 2, 1, 15, localisations::ENGLISH},
        {"SpecialOfferDiscount.offer_type", makeMessage<Discount>(), hasOf(&Discount::has_offer_type),
         getOf(&Discount::offer_type), 1, 1, 9, offers::CRYSTALS_DISCOUNT},
        {"SpecialOfferDiscount.background_type", makeMessage<Discount>(), hasOf(&Discount::has_background_type),
         getOf(&Discount::background_type), 13, 1, 3, offers::DEFAULT},
        {"SpectiaOfferFortune.offer_type", makeMessage<Fortune>(), hasOf(&Fortune::has_offer_type),
         getOf(&Fortune::offer_type), 1, 1, 9, offers::CRYSTALS_DISCOUNT},
        {"SpectiaOfferFortune.apply_type", makeMessage<Fortune>(), hasOf(&Fortune::has_apply_type),
         getOf(&Fortune::apply_type), 13, 1, 3, offers::FORTUNE_WITH_VIDEO},
        {"SpecialOfferMonetizer.offer_type", makeMessage<Monetizer>(), hasOf(&Monetizer::has_offer_type),
         getOf(&Monetizer::offer_type), 1, 1, 9, offers::CRYSTALS_DISCOUNT},
        {"SpecialOfferMonetizer.provider", makeMessage<Monetizer>(), hasOf(&Monetizer::has_provider),
         getOf(&Monetizer::provider), 9, 1, 3, offers::MONETIZER_PROVIDER_1},
        {"SpecialOfferBuildings.offer_type", makeMessage<Buildings>(), hasOf(&Buildings::has_offer_type),
         getOf(&Buildings::offer_type), 4, 1, 9, offers::CRYSTALS_DISCOUNT},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    // The table above gives just limits and defaults, so swapping two constants inside a range
    // would go unnoticed there. Only the number travels on the wire, and these lines pin names to
    // numbers.
    EXPECT_EQ(offers::TYPE_9, 9);
    EXPECT_EQ(offers::CRYSTALS_DISCOUNT_V2, 7);
    EXPECT_EQ(offers::FREE_GIFT, 4);
    EXPECT_EQ(offers::SURFACE_ADD, 19);
    EXPECT_EQ(offers::SYNC_ERROR, 14);
    EXPECT_EQ(offers::NEW_YEAR, 3);
    EXPECT_EQ(offers::FORTUNE_WITH_FORCE_VIDEO, 3);
    EXPECT_EQ(offers::MONETIZER_PROVIDER_3, 3);
}

// The library keeps a negative out-of-range value in the ten bytes it read.
TEST(SpecialOfferMessages, ANegativeOutOfRangeEnumComesBackAsTheTenBytesRead)
{
    // Enums are sent as varints sign-extended to 64 bits. At seven bits a byte, 64 bits take ten
    // bytes: -2 becomes fe, eight times ff, then 01, after the tag 38 for field 7. Shortening the
    // cast to 32 bits would give a different, five-byte input.
    const std::string input = WireWriter().varint(7, static_cast<uint64_t>(int64_t{-2})).str();
    offers::SpecialOffer offer;
    // The partial calls are needed because the input has none of the required fields; a full parse
    // would return false.
    ASSERT_TRUE(offer.ParsePartialFromString(input));
    EXPECT_FALSE(offer.has_purchase_type());
    EXPECT_EQ(hex(offer.SerializePartialAsString()), "38 fe ff ff ff ff ff ff ff ff 01");
}

TEST(SpecialOfferMessages, PurchaseTypeIsOptionalAndTheOfferTypeIsNot)
{
    // Stops before field 4, the required offer type, so that each parse below can supply its own.
    const std::string head = WireWriter().bytes(1, "k").varint(2, 1).varint(3, 1).str();
    offers::SpecialOffer offer;
    ASSERT_TRUE(offer.ParseFromString(head + WireWriter().varint(4, 2).str()));
    // An absent purchase type still reads as ON_CRYSTALS, so code that must tell "not sent" from
    // "sent as ON_CRYSTALS" has to ask `has_purchase_type`.
    EXPECT_FALSE(offer.has_purchase_type());
    EXPECT_EQ(offer.purchase_type(), offers::ON_CRYSTALS);
    EXPECT_EQ(offer.offer_type(), offers::CONSTRUCTOR);

    // Purchase type 5 is kept as unknown; the offer stays valid.
    ASSERT_TRUE(offer.ParseFromString(head + WireWriter().varint(4, 2).varint(7, 5).str()));
    EXPECT_EQ(offer.purchase_type(), offers::ON_CRYSTALS);
    // The output equals the input here because the unknown field 7 was already last; had it come
    // before field 4, it would have moved to the end.
    EXPECT_EQ(hex(offer.SerializeAsString()), hex(head + WireWriter().varint(4, 2).varint(7, 5).str()));

    qor_test::ProtobufLogCapture log;
    // 0 and 10 lie just outside 1 to 9. Unlike the purchase type above, a rejected offer type
    // leaves a required field unset, so the whole offer fails.
    for (const uint64_t type : {uint64_t{0}, uint64_t{10}})
        EXPECT_FALSE(offer.ParseFromString(head + WireWriter().varint(4, type).str())) << type;
    // One missing-fields line for each of the two failed parses.
    EXPECT_EQ(log.lines().size(), 2u);
}

// --- The timer flag and the two-byte tags ------------------------------------

TEST(SpecialOfferMessages, NeedShowTimerReadsTrueUntilAFalseArrives)
{
    struct Case
    {
        const char* name;
        std::function<MessageLite*()> make;
        // Presence and value are checked separately because the getter returns true both when the
        // flag is absent and when it was sent as true.
        std::function<bool(const MessageLite&)> has;
        std::function<bool(const MessageLite&)> get;
    };
    const Case cases[] = {
        {"SpecialOffer", makeMessage<offers::SpecialOffer>(), hasOf(&offers::SpecialOffer::has_need_show_timer),
         [](const MessageLite& m) { return static_cast<const offers::SpecialOffer&>(m).need_show_timer(); }},
        {"SpecialOfferDiscount", makeMessage<offers::SpecialOfferDiscount>(),
         hasOf(&offers::SpecialOfferDiscount::has_need_show_timer),
         [](const MessageLite& m) { return static_cast<const offers::SpecialOfferDiscount&>(m).need_show_timer(); }},
        {"SpectiaOfferFortune", makeMessage<offers::SpectiaOfferFortune>(),
         hasOf(&offers::SpectiaOfferFortune::has_need_show_timer),
         [](const MessageLite& m) { return static_cast<const offers::SpectiaOfferFortune&>(m).need_show_timer(); }},
        {"SpecialOfferMonetizer", makeMessage<offers::SpecialOfferMonetizer>(),
         hasOf(&offers::SpecialOfferMonetizer::has_need_show_timer),
         [](const MessageLite& m) { return static_cast<const offers::SpecialOfferMonetizer&>(m).need_show_timer(); }},
        {"SpecialOfferBuildings", makeMessage<offers::SpecialOfferBuildings>(),
         hasOf(&offers::SpecialOfferBuildings::has_need_show_timer),
         [](const MessageLite& m) { return static_cast<const offers::SpecialOfferBuildings&>(m).need_show_timer(); }},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<MessageLite> message(c.make());
        // An empty input leaves the flag unset, and the getter must then give its default, true. A
        // sender that leaves the field out therefore asks for the timer to be shown.
        ASSERT_TRUE(message->ParsePartialFromString(""));
        EXPECT_FALSE(c.has(*message)) << c.name;
        EXPECT_TRUE(c.get(*message)) << c.name;

        // Field 100 as a varint has the tag 100 * 8 = 800, written as a0 06: the low seven bits,
        // 20 hex, with the continuation bit set, then 6. The explicit length 3 is needed because
        // the value byte is zero and would otherwise end the string literal early.
        ASSERT_TRUE(message->ParsePartialFromString(std::string("\xa0\x06\x00", 3))) << c.name;
        EXPECT_TRUE(c.has(*message)) << c.name;
        EXPECT_FALSE(c.get(*message)) << c.name;
        // False differs from the default and was explicitly received, so it must be written out
        // again; dropping it would turn the timer back on for the next reader.
        EXPECT_EQ(hex(message->SerializePartialAsString()), "a0 06 00") << c.name;
    }
}

// A tag is the field number times eight plus the wire type, sent as a varint. Field 15 gives at
// most 127 and fits one byte; field 16 starts at 128 and needs two. For `sharing_url`, 16 * 8 + 2
// = 130 becomes 82 01, followed by length 01 and the letter 73.
TEST(SpecialOfferMessages, FieldsFromSixteenOnWriteTheirTwoByteTags)
{
    struct Case
    {
        const char* label;
        // Builds a fresh message, sets one field and serialises it, so the result holds that field
        // alone. The partial form is used because the required fields stay unset.
        std::function<std::string()> write;
        const char* bytes;
    };
    const Case cases[] = {
        {"SpecialOffer.sharing_url",
         [] {
             offers::SpecialOffer m;
             m.set_sharing_url("s");
             return m.SerializePartialAsString();
         },
         "82 01 01 73"},
        {"SpecialOffer.text_17",
         [] {
             offers::SpecialOffer m;
             m.set_text_17("t");
             return m.SerializePartialAsString();
         },
         "8a 01 01 74"},
        {"SpecialOffer.price_on_button",
         [] {
             offers::SpecialOffer m;
             m.set_price_on_button(true);
             return m.SerializePartialAsString();
         },
         "90 01 01"},
        {"SpecialOffer.flag_19",
         [] {
             offers::SpecialOffer m;
             m.set_flag_19(true);
             return m.SerializePartialAsString();
         },
         "98 01 01"},
        {"SpecialOffer.need_player_repeat_see",
         [] {
             offers::SpecialOffer m;
             m.set_need_player_repeat_see(true);
             return m.SerializePartialAsString();
         },
         "a0 01 01"},
        {"SpecialOffer.shop_image_url",
         [] {
             offers::SpecialOffer m;
             // Calling the mutable accessor is enough to mark the record present. It is written as
             // tag aa 01 with length 0, which a reader can tell from an absent image.
             m.mutable_shop_image_url();
             return m.SerializePartialAsString();
         },
         "aa 01 00"},
        {"SpecialOffer.profitability",
         [] {
             offers::SpecialOffer m;
             // Tag b2 01 for field 22, length 04, then the four ASCII characters; the percent sign
             // is plain data.
             m.set_profitability("+50%");
             return m.SerializePartialAsString();
         },
         "b2 01 04 2b 35 30 25"},
        {"SyncAction.jeckpot_winners",
         [] {
             offers::SyncAction m;
             // Appends a winner with none of its required fields. The partial serialiser still
             // writes it as an empty record, which a full parse would reject.
             m.add_jeckpot_winners();
             return m.SerializePartialAsString();
         },
         "82 01 00"},
        {"SyncAction.drone_uid",
         [] {
             offers::SyncAction m;
             // 300 shows a value that itself takes two bytes: 300 = 2 * 128 + 44, so the low part
             // 44 is sent with the continuation bit as ac, then 02. The tag before it is 17 * 8 =
             // 136, or 88 01.
             m.set_drone_uid(300);
             return m.SerializePartialAsString();
         },
         "88 01 ac 02"},
        {"SyncAction.drone_end_timestamp",
         [] {
             offers::SyncAction m;
             m.set_drone_end_timestamp(1);
             return m.SerializePartialAsString();
         },
         "90 01 01"},
        {"SyncAction.hero_cards_type",
         [] {
             offers::SyncAction m;
             // HEALER is 3, the highest card type, so the value byte is 03 after the tag 98 01 for
             // field 19.
             m.set_hero_cards_type(game_logic::heroes::HEALER);
             return m.SerializePartialAsString();
         },
         "98 01 03"},
        {"SyncAction.hero_cards_count",
         [] {
             offers::SyncAction m;
             m.set_hero_cards_count(2);
             return m.SerializePartialAsString();
         },
         "a0 01 02"},
        {"SyncAction.surface_type",
         [] {
             offers::SyncAction m;
             m.set_surface_type(7);
             return m.SerializePartialAsString();
         },
         "a8 01 07"},
        {"SpecialOfferMonetizer.crystals_reward",
         [] {
             offers::SpecialOfferMonetizer m;
             m.set_crystals_reward(5);
             return m.SerializePartialAsString();
         },
         "80 01 05"},
        {"SpecialOfferMonetizer.text_17",
         [] {
             offers::SpecialOfferMonetizer m;
             // Assigning an empty string still sets presence, so a tag and a zero length are
             // written where an untouched field would write nothing.
             m.set_text_17("");
             return m.SerializePartialAsString();
         },
         "8a 01 00"},
        {"SpecialOfferMonetizer.guideline",
         [] {
             offers::SpecialOfferMonetizer m;
             m.set_guideline("g");
             return m.SerializePartialAsString();
         },
         "92 01 01 67"},
        {"SpecialOfferMonetizer.disabled",
         [] {
             offers::SpecialOfferMonetizer m;
             m.set_disabled(true);
             return m.SerializePartialAsString();
         },
         "98 01 01"},
        {"SpecialOfferMonetizer.need_player_repeat_see",
         [] {
             offers::SpecialOfferMonetizer m;
             m.set_need_player_repeat_see(true);
             return m.SerializePartialAsString();
         },
         "a0 01 01"},
        {"SpecialOfferDiscount.need_player_repeat_see",
         [] {
             offers::SpecialOfferDiscount m;
             m.set_need_player_repeat_see(true);
             return m.SerializePartialAsString();
         },
         "a0 01 01"},
        {"SpectiaOfferFortune.need_player_repeat_see",
         [] {
             offers::SpectiaOfferFortune m;
             m.set_need_player_repeat_see(true);
             return m.SerializePartialAsString();
         },
         "a0 01 01"},
        {"SpecialOfferBuildings.flag_18",
         [] {
             offers::SpecialOfferBuildings m;
             m.set_flag_18(true);
             return m.SerializePartialAsString();
         },
         "90 01 01"},
        {"SpecialOfferBuildings.building_uid",
         [] {
             offers::SpecialOfferBuildings m;
             // Field 20 holds the building's uid in this kind, under the same tag a0 01 that the
             // other four kinds use for `need_player_repeat_see`. Bytes of one kind read as
             // another would therefore parse into the wrong meaning without an error.
             m.set_building_uid(1);
             return m.SerializePartialAsString();
         },
         "a0 01 01"},
        {"SpecialOfferBuildings.building_level",
         [] {
             offers::SpecialOfferBuildings m;
             m.set_building_level(9);
             return m.SerializePartialAsString();
         },
         "a8 01 09"},
        {"SpecialOfferBuildings.need_player_repeat_see",
         [] {
             offers::SpecialOfferBuildings m;
             // Because field 20 is taken by the uid, the repeat flag is field 22 here: 22 * 8 =
             // 176, or b0 01.
             m.set_need_player_repeat_see(true);
             return m.SerializePartialAsString();
         },
         "b0 01 01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.write()), c.bytes) << c.label;
}

// --- The basic offer as a whole --------------------------------------------

// Every declared field of a basic offer by hand, with undeclared number 6 and
// one from the gap before 100 in between.
TEST(SpecialOfferMessages, ABasicOfferReadsEveryFieldAndKeepsNumbersItDoesNotDeclare)
{
    // Fields are listed in ascending number so that this text can serve as the first part of the
    // expected output. Field 12 appears twice because backgrounds are a repeated field; the second
    // has an empty image and language 1, to show that the entries stay separate and in order.
    const WireWriter known = WireWriter()
                                 .bytes(1, "spring")
                                 .varint(2, 1700000000)
                                 .varint(3, 1)
                                 .varint(4, 2)
                                 .varint(5, 1)
                                 .varint(7, 2)
                                 .bytes(8, "com.example.pack")
                                 .varint(9, 250)
                                 .varint(10, 10)
                                 .varint(11, 11)
                                 .message(12, kBackground)
                                 .message(12, WireWriter().message(1, WireWriter()).varint(2, 1))
                                 .message(13, WireWriter().message(1, kImage).varint(2, 3))
                                 .message(14, kImage)
                                 .varint(15, 86400)
                                 .bytes(16, "https://share.example/x")
                                 .bytes(17, "seventeen")
                                 .varint(18, 1)
                                 .varint(19, 1)
                                 .varint(20, 1)
                                 .message(21, WireWriter().message(2, kPng).varint(6, 64).varint(7, 32))
                                 .bytes(22, "x2")
                                 .varint(100, 0);
    // Number 6 lies between declared fields and 50 in the gap between 22 and 100. Both wire types
    // are used, a varint and a byte string, since each has its own way of being skipped and kept.
    const WireWriter undeclared = WireWriter().varint(6, 1).bytes(50, "gap");
    offers::SpecialOffer offer;
    // The undeclared fields are sent first on purpose. If they were sent last, the output
    // comparison at the end could not show that they move behind the declared ones.
    ASSERT_TRUE(offer.ParseFromString(undeclared.str() + known.str()));
    EXPECT_EQ(offer.offer_key(), "spring");
    EXPECT_EQ(offer.expired_timestamp(), 1700000000u);
    EXPECT_TRUE(offer.player_see());
    EXPECT_EQ(offer.offer_type(), offers::CONSTRUCTOR);
    EXPECT_TRUE(offer.need_show_video());
    EXPECT_EQ(offer.purchase_type(), offers::INN_APP_PURCHASE);
    EXPECT_EQ(offer.purchase_product_key(), "com.example.pack");
    EXPECT_EQ(offer.crystals_price(), 250u);
    EXPECT_EQ(offer.value_10(), 10u);
    EXPECT_EQ(offer.value_11(), 11u);
    ASSERT_EQ(offer.backgrounds_size(), 2);
    EXPECT_EQ(offer.backgrounds(0).localisation(), localisations::RUSSIAN);
    // Follows the nesting of `kBackground`: background, image, first high-resolution variant,
    // address.
    EXPECT_EQ(offer.backgrounds(0).image_url().hi_res_urls(0).url(), "https://cdn.example/a.png");
    EXPECT_EQ(offer.backgrounds(1).image_url().hi_res_urls_size(), 0);
    ASSERT_EQ(offer.videos_size(), 1);
    EXPECT_EQ(offer.videos(0).localisation(), localisations::GERMAN);
    EXPECT_EQ(offer.videos(0).zip_url().hi_res_urls(0).format(), "png");
    EXPECT_EQ(offer.hud_icon_url().hi_res_urls(0).format(), "png");
    EXPECT_EQ(offer.duration(), 86400u);
    EXPECT_EQ(offer.sharing_url(), "https://share.example/x");
    EXPECT_EQ(offer.text_17(), "seventeen");
    EXPECT_TRUE(offer.price_on_button());
    EXPECT_TRUE(offer.flag_19());
    EXPECT_TRUE(offer.need_player_repeat_see());
    // The shop image was given `kPng` directly under field 2, so the variant has to turn up in the
    // low-resolution list and not in the high-resolution one that `kImage` fills.
    EXPECT_EQ(offer.shop_image_url().low_res_urls(0).url(), "https://cdn.example/a.png");
    EXPECT_EQ(offer.shop_image_url().width(), 64);
    EXPECT_EQ(offer.shop_image_url().height(), 32);
    EXPECT_EQ(offer.profitability(), "x2");
    EXPECT_FALSE(offer.need_show_timer());
    // Declared fields come out in their number order and the undeclared bytes follow, in the order
    // they arrived. An older client can thus pass on fields it has no name for without losing
    // them.
    EXPECT_EQ(hex(offer.SerializeAsString()), hex(known.str() + undeclared.str()));

    // Copies carry the kept numbers too.
    offers::SpecialOffer copy(offer);
    // Copying must take the unknown bytes along with the declared fields; comparing getters would
    // not reveal their loss, but comparing the serialised strings does.
    EXPECT_EQ(copy.SerializeAsString(), offer.SerializeAsString());
}

TEST(SpecialOfferMessages, AnAddressRecordNeedsNothingAndKeepsItsSignedSizes)
{
    offers::ResourceUrl url;
    ASSERT_TRUE(url.ParseFromString(""));
    EXPECT_EQ(url.width(), 0);
    EXPECT_FALSE(url.has_dds());
    // The getter of an absent nested record returns a shared default instance, so its address
    // reads as empty without a presence check and without creating the record.
    EXPECT_EQ(url.dds().url(), "");

    // The sizes take the two ends of interest: -1, sent as a sign-extended ten-byte varint, and
    // 0x7fffffff, the largest 32-bit signed number. Reading the width back as -1 shows that the
    // sign survives the cut to 32 bits.
    const std::string input = WireWriter()
                                  .message(3, WireWriter().bytes(1, "dds").bytes(2, "d"))
                                  .message(4, WireWriter().bytes(1, "etc2").bytes(2, "e"))
                                  .varint(6, static_cast<uint64_t>(int64_t{-1}))
                                  .varint(7, 0x7fffffff)
                                  .str();
    ASSERT_TRUE(url.ParseFromString(input));
    EXPECT_EQ(url.dds().url(), "d");
    EXPECT_EQ(url.etc2().format(), "etc2");
    EXPECT_EQ(url.width(), -1);
    EXPECT_EQ(url.height(), 0x7fffffff);
    EXPECT_EQ(hex(url.SerializeAsString()), hex(input));

    offers::ResourceUrl negative;
    // Here the setter and not the input produces the negative value. The tag is 30 for field 6,
    // and -5 goes out as fb, eight times ff, then 01. A zigzag-encoded field would need a single
    // byte, so switching the field to that encoding would break existing senders.
    negative.set_width(-5);
    EXPECT_EQ(hex(negative.SerializeAsString()), "30 fb ff ff ff ff ff ff ff ff 01");
}

// --- Sync actions ----------------------------------------------------------

TEST(SyncActionMessages, AnswerValidityFollowsEveryAction)
{
    // All four fields of a winner are required; the rows below each leave out one of them to show
    // that the whole answer then fails.
    const WireWriter winner = WireWriter().varint(1, 1700000000).varint(2, 5000).bytes(3, "Ann").bytes(4, "p1");
    struct Case
    {
        const char* label;
        WireWriter body;
        bool parses;
    };
    // The validity of an answer is that of its weakest action. In the row for type 20 a valid
    // action comes first, yet the answer fails, since 20 is above the last type, 19, and the
    // required type counts as missing. In "action without type" the 20 sits in field 7, the count,
    // where it is harmless but cannot stand in for the type. Nested records follow their own
    // rules: a resource needs its kind and a building its level, while an empty module is
    // complete.
    const Case cases[] = {
        {"no actions", WireWriter(), true},
        {"jackpot without winners", WireWriter().message(1, WireWriter().varint(1, 15).varint(7, 100)), true},
        {"jackpot with a winner", WireWriter().message(1, WireWriter().varint(1, 15).message(16, winner)), true},
        {"winner without id",
         WireWriter().message(
             1, WireWriter().varint(1, 15).message(16, WireWriter().varint(1, 1).varint(2, 2).bytes(3, "n"))),
         false},
        {"winner without name",
         WireWriter().message(
             1, WireWriter().varint(1, 15).message(16, WireWriter().varint(1, 1).varint(2, 2).bytes(4, "i"))),
         false},
        {"winner without reward_value",
         WireWriter().message(
             1, WireWriter().varint(1, 15).message(16, WireWriter().varint(1, 1).bytes(3, "n").bytes(4, "i"))),
         false},
        {"winner without timestamp",
         WireWriter().message(
             1, WireWriter().varint(1, 15).message(16, WireWriter().varint(2, 1).bytes(3, "n").bytes(4, "i"))),
         false},
        {"action of type 20", WireWriter().message(1, WireWriter().varint(1, 7)).message(1, WireWriter().varint(1, 20)),
         false},
        {"action of type 0", WireWriter().message(1, WireWriter().varint(1, 0)), false},
        {"action without type", WireWriter().message(1, WireWriter().varint(7, 20)), false},
        {"complete building", WireWriter().message(1, WireWriter().varint(1, 1).message(2, completeBuild(12, 1))),
         true},
        {"building without level",
         WireWriter().message(
             1, WireWriter().varint(1, 2).message(2, WireWriter()
                                                         .varint(1, 12)
                                                         .message(2, WireWriter().varint(1, 0).varint(2, 0))
                                                         .varint(3, 10)
                                                         .varint(4, 0))),
         false},
        {"resource with kind",
         WireWriter().message(1, WireWriter().varint(1, 9).message(6, WireWriter().varint(1, 2).varint(2, 900))), true},
        {"resource without kind",
         WireWriter().message(1, WireWriter().varint(1, 9).message(6, WireWriter().varint(2, 900))), false},
        {"empty module", WireWriter().message(1, WireWriter().varint(1, 4).message(9, WireWriter())), true},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        // The capture outlives the rows, so it is emptied to make the count below belong to this
        // row alone.
        log.clear();
        offers::SyncActions answer;
        const std::string body = c.body.str();
        EXPECT_EQ(answer.ParseFromArray(body.data(), static_cast<int>(body.size())), c.parses) << c.label;
        // However deep the missing field lies, the check is reported once, for the outermost
        // message that was parsed, so a failed answer logs one line and a valid one logs nothing.
        EXPECT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.label;
    }
}

// Every declared field of a sync action by hand, with the undeclared numbers 4
// and 5 first, as the middle action of an answer.
TEST(SyncActionMessages, AnActionReadsEveryFieldInListOrderAndWritesThemInFieldOrder)
{
    // A player name with a leading zero byte and bytes that are not valid UTF-8: c3 announces a
    // two-byte character that "(" cannot continue. The explicit length 5 keeps the constructor
    // from stopping at the zero. The name must come back byte for byte, with no cut and no
    // replacement.
    const std::string name("\x00\xff\xc3(A", 5);
    const WireWriter winner = WireWriter().varint(1, 1700000000).varint(2, 5000).bytes(3, name).bytes(4, "p1");
    // Values are chosen to differ between neighbouring fields, so that a mix-up of two numbers
    // shows in the getters. The error text looks like a printf format and must be carried as plain
    // characters. The second winner has empty strings, which still satisfy the required name and
    // id because both are present.
    const WireWriter known = WireWriter()
                                 .varint(1, 15)
                                 .message(2, completeBuild(12, 3))
                                 .varint(3, 77)
                                 .message(6, WireWriter().varint(1, 4).varint(2, 900))
                                 .varint(7, 1000)
                                 .varint(8, 1700001000)
                                 .message(9, WireWriter().varint(3, 2).varint(4, 3).varint(5, 6))
                                 .varint(10, 1)
                                 .varint(11, 4)
                                 .varint(12, 10)
                                 .varint(13, 7)
                                 .varint(14, 14)
                                 .bytes(15, "%s%n")
                                 .message(16, winner)
                                 .message(16, WireWriter().varint(1, 1).varint(2, 2).bytes(3, "").bytes(4, ""))
                                 .varint(17, 901)
                                 .varint(18, 1700002000)
                                 .varint(19, 2)
                                 .varint(20, 25)
                                 .varint(21, 3);
    const WireWriter undeclared = WireWriter().varint(4, 4).bytes(5, "five");
    offers::SyncActions answer;
    // The full action sits between two small ones, so the test also shows that its length is
    // honoured and that the actions keep their order. `raw` splices the undeclared fields in front
    // of the declared ones inside the same record.
    const std::string body = WireWriter()
                                 .message(1, WireWriter().varint(1, 6).varint(7, 50))
                                 .message(1, WireWriter().raw(undeclared.str()).raw(known.str()))
                                 .message(1, WireWriter().varint(1, 5))
                                 .str();
    ASSERT_TRUE(answer.ParseFromArray(body.data(), static_cast<int>(body.size())));
    ASSERT_EQ(answer.actions_size(), 3);
    EXPECT_EQ(answer.actions(0).type(), offers::ANTIMATTER_ADD);
    EXPECT_EQ(answer.actions(0).count(), 50u);
    EXPECT_EQ(answer.actions(2).type(), offers::MODULE_UPDATE);
    // Refers into `answer`, which owns the action; parsing into `answer` again would invalidate
    // it.
    const offers::SyncAction& action = answer.actions(1);
    EXPECT_EQ(action.type(), offers::CRYSTALS_JECKPOT_ADD);
    EXPECT_EQ(action.build().uid(), 12u);
    EXPECT_EQ(action.build().level(), 3u);
    EXPECT_EQ(action.garbage_uid(), 77u);
    EXPECT_EQ(action.resource().type(), game_logic::resources::ResourcesType(4));
    EXPECT_EQ(action.resource().count(), 900u);
    EXPECT_EQ(action.count(), 1000u);
    EXPECT_EQ(action.end_timestamp(), 1700001000u);
    EXPECT_EQ(action.module().tier_type(), game_logic::modules::LEGENDARY);
    EXPECT_EQ(action.module().level(), 6u);
    EXPECT_EQ(action.ship_index(), 1u);
    EXPECT_EQ(action.ship_level(), 4u);
    EXPECT_EQ(action.unit_type(), game_logic::units::HEAVY_ROBOT);
    EXPECT_EQ(action.unit_level(), 7u);
    EXPECT_EQ(action.value_14(), 14u);
    EXPECT_EQ(action.error(), "%s%n");
    ASSERT_EQ(action.jeckpot_winners_size(), 2);
    EXPECT_EQ(action.jeckpot_winners(0).timestamp(), 1700000000u);
    EXPECT_EQ(action.jeckpot_winners(0).reward_value(), 5000u);
    EXPECT_EQ(action.jeckpot_winners(0).name(), name);
    EXPECT_EQ(action.jeckpot_winners(0).id(), "p1");
    EXPECT_EQ(action.jeckpot_winners(1).name(), "");
    EXPECT_EQ(action.drone_uid(), 901u);
    EXPECT_EQ(action.drone_end_timestamp(), 1700002000u);
    EXPECT_EQ(action.hero_cards_type(), game_logic::heroes::KILLER);
    EXPECT_EQ(action.hero_cards_count(), 25u);
    EXPECT_EQ(action.surface_type(), 3u);
    // The action is serialised on its own, without the tag and length it had inside the answer,
    // which is why it can be compared with its field bytes directly.
    EXPECT_EQ(hex(action.SerializeAsString()), hex(known.str() + undeclared.str()));
}

// --- The other offer kinds -------------------------------------------------

TEST(OfferKindMessages, AWheelNeedsTheSyncActionOfEveryItemButNoItems)
{
    // Supplies the four required fields of a wheel, 1, 2, 7 and 8, so the items in field 10 decide
    // the result.
    const std::string head = WireWriter().varint(1, 3).bytes(2, "w").varint(7, 1).varint(8, 0).str();
    struct Case
    {
        const char* label;
        WireWriter items;
        bool parses;
    };
    // Items may be missing altogether, but one that is present needs a sync action with a valid
    // type. In the third row the first item is complete and the second has just a value, which is
    // enough to fail the wheel. In the last row the failure lies two levels down: type 20 is out
    // of range, so the action lacks its type.
    const Case cases[] = {
        {"no items", WireWriter(), true},
        {"two items",
         WireWriter()
             .message(10, WireWriter().message(1, WireWriter().varint(1, 7).varint(7, 10)))
             .message(10, WireWriter().message(1, WireWriter().varint(1, 15))),
         true},
        {"item without sync action",
         WireWriter()
             .message(10, WireWriter().message(1, WireWriter().varint(1, 7)))
             .message(10, WireWriter().fixed32(2, 0x3fc00000)),
         false},
        {"item whose action has type 20", WireWriter().message(10, WireWriter().message(1, WireWriter().varint(1, 20))),
         false},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        offers::SpectiaOfferFortune fortune;
        EXPECT_EQ(fortune.ParseFromString(head + c.items.str()), c.parses) << c.label;
    }

    // An item's value is a four-byte float with wire type 5.
    offers::WhellOfFortuneItem item;
    // The expected bytes are 0a 02 for field 1 with length 2, 08 07 for type CRYSTALS_ADD, and 15
    // for field 2 with wire type 5 (2 * 8 + 5 = 21). 1.5 is 3fc00000 as a float, sent lowest byte
    // first as 00 00 c0 3f.
    item.mutable_sync_action()->set_type(offers::CRYSTALS_ADD);
    item.set_value(1.5f);
    EXPECT_EQ(hex(item.SerializeAsString()), "0a 02 08 07 15 00 00 c0 3f");
    offers::WhellOfFortuneItem back;
    ASSERT_TRUE(back.ParseFromString(item.SerializeAsString()));
    EXPECT_EQ(back.value(), 1.5f);
    // The same number sent as a varint is another wire type: kept, not read.
    ASSERT_TRUE(back.ParseFromString(WireWriter().message(1, WireWriter().varint(1, 7)).varint(2, 3).str()));
    EXPECT_FALSE(back.has_value());
    EXPECT_EQ(hex(back.SerializeAsString()), "0a 02 08 07 10 03");
}

TEST(OfferKindMessages, EachKindReadsItsFieldsAndItsDefaults)
{
    // Fills the discount kind nearly completely. Field numbers do not carry over from the basic
    // offer: duration is field 3 here but 15 there, and backgrounds are field 5 here but 12 there.
    offers::SpecialOfferDiscount discount;
    ASSERT_TRUE(discount.ParseFromString(
        WireWriter()
            .varint(1, 7)
            .bytes(2, "d2")
            .varint(3, 3600)
            .message(4, kImage)
            .message(5, kBackground)
            .message(6, WireWriter().message(1, kImage).varint(2, 1))
            .varint(7, 99)
            .varint(8, 1)
            .varint(9, 1)
            .bytes(10, "pack_1")
            .bytes(10, "pack_2")
            .message(11, WireWriter().bytes(1, "pack_1").varint(2, 5).varint(3, 100).varint(4, 20).bytes(5, "+20%"))
            .message(11, WireWriter().bytes(1, "pack_2").varint(2, 6).varint(3, 200))
            .varint(12, 1)
            .varint(13, 3)
            .varint(20, 1)
            .str()));
    EXPECT_EQ(discount.offer_type(), offers::CRYSTALS_DISCOUNT_V2);
    EXPECT_EQ(discount.duration(), 3600u);
    EXPECT_EQ(discount.backgrounds(0).localisation(), localisations::RUSSIAN);
    EXPECT_EQ(discount.videos_size(), 1);
    EXPECT_TRUE(discount.need_show_video());
    ASSERT_EQ(discount.purchase_product_keys_size(), 2);
    EXPECT_EQ(discount.purchase_product_keys(1), "pack_2");
    ASSERT_EQ(discount.purchase_product_key_to_crystals_size(), 2);
    // Mind the names: `crystals_2` is field 2 of the entry and `crystals` is field 3, so the first
    // entry reads 5 and 100 in that order.
    EXPECT_EQ(discount.purchase_product_key_to_crystals(0).crystals_2(), 5u);
    EXPECT_EQ(discount.purchase_product_key_to_crystals(0).crystals(), 100u);
    EXPECT_EQ(discount.purchase_product_key_to_crystals(0).free_crystals(), 20u);
    EXPECT_EQ(discount.purchase_product_key_to_crystals(0).profitability(), "+20%");
    // The second entry leaves out field 4, and an absent optional number reads as 0 without
    // touching the first entry's 20.
    EXPECT_EQ(discount.purchase_product_key_to_crystals(1).free_crystals(), 0u);
    EXPECT_TRUE(discount.keep_after_purchase());
    EXPECT_EQ(discount.background_type(), offers::NEW_YEAR);
    EXPECT_TRUE(discount.need_player_repeat_see());
    // Field 100 was not sent, so this is the default and not a received value.
    EXPECT_TRUE(discount.need_show_timer());

    // A product entry without its crystals fails the second generation.
    qor_test::ProtobufLogCapture log;
    // The four required fields of the discount itself are present, so the failure can come only
    // from the entry in field 11, which lacks its field 3.
    EXPECT_FALSE(discount.ParseFromString(WireWriter()
                                              .varint(1, 7)
                                              .bytes(2, "d2")
                                              .varint(7, 99)
                                              .varint(8, 1)
                                              .message(11, WireWriter().bytes(1, "pack_1").varint(2, 5))
                                              .str()));

    // The monetizer has two icons: field 13 is a plain address string and field 14 an image
    // record. `disabled` is field 19, a number that means `flag_19` in the basic offer.
    offers::SpecialOfferMonetizer monetizer;
    ASSERT_TRUE(monetizer.ParseFromString(WireWriter()
                                              .varint(1, 4)
                                              .bytes(2, "m")
                                              .varint(3, 99)
                                              .varint(4, 1)
                                              .varint(9, 2)
                                              .bytes(10, "https://provider.example/go")
                                              .bytes(11, "Title")
                                              .bytes(12, "Description")
                                              .bytes(13, "https://provider.example/icon.png")
                                              .message(14, kImage)
                                              .varint(15, 60)
                                              .varint(16, 40)
                                              .bytes(18, "Do this")
                                              .varint(19, 1)
                                              .str()));
    EXPECT_EQ(monetizer.provider(), offers::MONETIZER_PROVIDER_2);
    EXPECT_EQ(monetizer.open_url(), "https://provider.example/go");
    EXPECT_EQ(monetizer.name(), "Title");
    EXPECT_EQ(monetizer.description(), "Description");
    EXPECT_EQ(monetizer.icon_url(), "https://provider.example/icon.png");
    EXPECT_EQ(monetizer.duration(), 60u);
    EXPECT_EQ(monetizer.crystals_reward(), 40u);
    EXPECT_EQ(monetizer.guideline(), "Do this");
    EXPECT_TRUE(monetizer.disabled());

    offers::SpecialOfferBuildings buildings;
    // The smallest valid buildings offer: fields 1 to 4 and the building's uid in field 20. The
    // optional level and discount are left out so that their zero defaults can be checked below.
    ASSERT_TRUE(buildings.ParseFromString(
        WireWriter().bytes(1, "b").varint(2, 9).varint(3, 0).varint(4, 5).varint(20, 4242).str()));
    EXPECT_EQ(buildings.building_uid(), 4242u);
    // A level of 0 from the getter does not say that the building has level 0; presence has to be
    // asked for separately.
    EXPECT_FALSE(buildings.has_building_level());
    EXPECT_EQ(buildings.building_level(), 0u);
    EXPECT_EQ(buildings.discount_percent(), 0u);
    // The same object is parsed again, this time with the optional fields filled in. The required
    // ones must be repeated, because nothing from the first parse remains.
    ASSERT_TRUE(buildings.ParseFromString(WireWriter()
                                              .bytes(1, "b")
                                              .varint(2, 9)
                                              .varint(3, 0)
                                              .varint(4, 5)
                                              .varint(5, 1)
                                              .varint(9, 9)
                                              .varint(11, 150)
                                              .varint(15, 30)
                                              .varint(20, 1)
                                              .varint(21, 4)
                                              .str()));
    EXPECT_TRUE(buildings.flag_5());
    EXPECT_EQ(buildings.value_9(), 9u);
    EXPECT_EQ(buildings.discount_percent(), 150u);  // carried as sent
    EXPECT_EQ(buildings.duration(), 30u);
    EXPECT_EQ(buildings.building_level(), 4u);
}

TEST(OfferKindMessages, NumbersAKindDoesNotDeclareAreKeptAndWrittenBack)
{
    struct Case
    {
        const char* label;
        std::function<MessageLite*()> make;
        // Holds at least the required fields of the kind, in ascending number, because it also
        // forms the first part of the expected output.
        WireWriter known;
        WireWriter unknown;
    };
    // Each undeclared number is a gap in that kind's own numbering, though other kinds may declare
    // it: 5 is `need_show_video` in the basic offer but has no field in the monetizer. Declaring
    // one of these numbers later makes its row lose its purpose, and another gap has to be chosen.
    const Case cases[] = {
        {"monetizer field 5", makeMessage<offers::SpecialOfferMonetizer>(),
         WireWriter().varint(1, 4).bytes(2, "m").varint(3, 1).varint(4, 0), WireWriter().varint(5, 1)},
        {"discount field 14", makeMessage<offers::SpecialOfferDiscount>(),
         WireWriter().varint(1, 1).bytes(2, "d").varint(7, 1).varint(8, 0), WireWriter().varint(14, 1)},
        {"fortune field 15", makeMessage<offers::SpectiaOfferFortune>(),
         WireWriter().varint(1, 3).bytes(2, "f").varint(7, 1).varint(8, 0), WireWriter().bytes(15, "x")},
        {"buildings field 19", makeMessage<offers::SpecialOfferBuildings>(),
         WireWriter().bytes(1, "b").varint(2, 1).varint(3, 0).varint(4, 5).varint(20, 1), WireWriter().varint(19, 1)},
        {"basic offer field 6", makeMessage<offers::SpecialOffer>(),
         WireWriter().bytes(1, "k").varint(2, 1).varint(3, 0).varint(4, 2), WireWriter().varint(6, 1)},
        {"sync action field 4", makeMessage<offers::SyncAction>(), WireWriter().varint(1, 3).varint(3, 5),
         WireWriter().varint(4, 8)},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<MessageLite> message(c.make());
        // The unknown part goes in first, so a message that kept the arrival order would fail the
        // comparison that follows.
        ASSERT_TRUE(message->ParseFromString(c.unknown.str() + c.known.str())) << c.label;
        // The buildings row shows the rule best: field 19 is lower than the declared field 20, yet
        // it is written after it, because unknown bytes are appended as a block and not sorted in.
        EXPECT_EQ(hex(message->SerializeAsString()), hex(c.known.str() + c.unknown.str())) << c.label;
    }
}

TEST(OfferKindMessages, MalformedAnswersFail)
{
    // A valid offer serves as the base, so that each failure below comes from the damage done to
    // it and not from a missing field.
    const std::string whole = WireWriter().bytes(1, "k").varint(2, 1).varint(3, 0).varint(4, 2).str();
    offers::SpecialOffer offer;
    ASSERT_TRUE(offer.ParseFromString(whole));
    // The last two bytes are 20 02, the tag and value of field 4. Cutting one leaves a tag with no
    // value, which is a broken encoding and not merely an absent field.
    EXPECT_FALSE(offer.ParseFromString(whole.substr(0, whole.size() - 1)));
    // 72 is field 14 with a length (14 * 8 + 2 = 114). It announces five bytes, but a single one
    // follows, so the parser must stop and not read beyond the input.
    EXPECT_FALSE(offer.ParseFromString(whole + std::string("\x72\x05\x08", 3)));  // length past the end
    offers::SyncActions actions;
    // A zero byte decodes as tag 0, whose field number 0 is not allowed. Such input fails outright
    // and is not kept as an unknown field. The explicit length 1 is needed, as the literal alone
    // would give an empty string, which is a valid answer.
    EXPECT_FALSE(actions.ParseFromString(std::string("\x00", 1)));  // field number 0
}
}  // namespace
