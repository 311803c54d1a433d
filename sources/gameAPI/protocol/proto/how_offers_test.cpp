/*
 * Exercises the shop messages, from single rewards up to a whole shop with offers, tabs and
 * discounts, using hand-encoded bytes. Small builder functions produce minimal complete records,
 * and the tests append to them or leave pieces out to reach one defect at a time. A required field
 * missing at any tested depth must fail the parse of the outermost message, and an enum number
 * outside its set counts as missing. Successful parses are checked through the getters, and the
 * larger ones are serialised again and compared byte for byte.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "how_offers.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace shop = game_logic::how_offers;
namespace offers = game_logic::special_offers;

namespace
{
using google::protobuf::MessageLite;

// These writers are built in the order they are defined, and the background embeds the image, so
// kImage has to stay first.
const WireWriter kImage = WireWriter().message(1, WireWriter().bytes(1, "png").bytes(2, "https://cdn.example/i"));
// Field 2 is the language, 1 being English. Leaving it out makes the background incomplete, which
// one of the failure cases relies on.
const WireWriter kBackground = WireWriter().message(1, kImage).varint(2, 1);
const WireWriter kName = WireWriter().bytes(1, "Starter pack").varint(2, 1);

// The four required fields of an offer.
WireWriter offerHead()
{
    return WireWriter().bytes(3, "com.example.starter").varint(4, 2).varint(6, 1700000000);
}

// Adds tab_uid (field 11) to the head. Keeping it separate lets a test send the head alone as an
// offer without a tab, or give the offer a different tab.
WireWriter completeOffer()
{
    return offerHead().bytes(11, "tab-1");
}

// Holds the required tab fields: title, order, icon, uid and the discount flag. Field 2, the
// localised titles, is optional and left out, so a case can append a faulty one.
WireWriter completeTab()
{
    return WireWriter().bytes(1, "Packs").varint(3, 1).message(4, kImage).bytes(5, "tab-1").varint(6, 0);
}

// Fields 1, 2 and 4 are the modules image, the sale tab icon and the shop image, all required. The
// skipped field 3 is the repeated background, which may be absent.
WireWriter completeDiscountContent()
{
    return WireWriter().message(1, kImage).message(2, kImage).message(4, kImage);
}

// The order of the numbers matters: field 2 is read as crystals_2 (90), field 3 as crystals (100)
// and field 4 as free_crystals (10).
WireWriter crystals()
{
    return WireWriter().bytes(1, "com.example.c100").varint(2, 90).varint(3, 100).varint(4, 10);
}

TEST(PlayerOfferMessages, TypeNamesAndWhatAnEmptyRecordLacks)
{
    struct Case
    {
        // Holding the base class lets one table cover eight unrelated message types, and the
        // unique_ptr frees them when the test ends.
        std::unique_ptr<MessageLite> message;
        const char* name;
        bool initialisedWhenEmpty;
    };
    Case cases[] = {
        {std::make_unique<shop::LocalizedContent>(), "LocalizedContent", true},
        {std::make_unique<shop::LocalizedDiscountContent>(), "LocalizedDiscountContent", false},
        {std::make_unique<shop::OffersTab>(), "OffersTab", false},
        {std::make_unique<shop::OfferReward>(), "OfferReward", false},
        {std::make_unique<shop::PlayerOffer>(), "PlayerOffer", false},
        {std::make_unique<shop::PlayerDiscountOffer>(), "PlayerDiscountOffer", false},
        {std::make_unique<shop::PlayerDiscountOffers>(), "PlayerDiscountOffers", false},
        {std::make_unique<shop::PlayerOffers>(), "PlayerOffers", true},
    };
    // Six of the eight types fail below and would log a missing-field error, so the capture has to
    // exist before the loop.
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.how_offers.") + c.name);
        // Empty input cannot be malformed, so the result depends only on whether the type has
        // required fields of its own. PlayerOffers passes because its lists and its discount
        // record may all be absent.
        EXPECT_EQ(c.message->ParseFromString(""), c.initialisedWhenEmpty) << c.name;
    }
}

// Whole shops, each one element away from a complete one.
TEST(PlayerOfferMessages, AMissingRequiredFieldAnywhereFailsTheShop)
{
    struct Case
    {
        const char* label;
        WireWriter shop;
        bool parses;
    };
    // Shared by the complete discount case. The failing discount cases spell out their own offer
    // so that one part can be left out.
    const WireWriter discountOffer = WireWriter().message(1, completeOffer()).message(2, crystals());
    // A failing row is meant to break one thing only, so that its label names the cause. For
    // example, language 16 is outside the language set, so the name's language is stored as
    // unknown, the required field counts as missing, and the failure travels up from name to offer
    // to shop. A row added here should start from the complete builders for the same reason.
    const Case cases[] = {
        {"complete offer and tab", WireWriter().message(1, completeOffer()).message(2, completeTab()), true},
        {"offer without purchase_product_key",
         WireWriter().message(1, WireWriter().varint(4, 1).varint(6, 1).bytes(11, "t")), false},
        {"offer without purchase_type", WireWriter().message(1, WireWriter().bytes(3, "p").varint(6, 1).bytes(11, "t")),
         false},
        {"offer with purchase_type 5",
         WireWriter().message(1, WireWriter().bytes(3, "p").varint(4, 5).varint(6, 1).bytes(11, "t")), false},
        {"offer without start_time", WireWriter().message(1, WireWriter().bytes(3, "p").varint(4, 1).bytes(11, "t")),
         false},
        {"offer without tab_uid", WireWriter().message(1, offerHead()), false},
        {"offer name without language",
         WireWriter().message(1, completeOffer().message(10, WireWriter().bytes(1, "n"))), false},
        {"offer name of language 16",
         WireWriter().message(1, completeOffer().message(10, WireWriter().bytes(1, "n").varint(2, 16))), false},
        {"offer reward without value", WireWriter().message(1, completeOffer().message(9, WireWriter().varint(2, 1))),
         false},
        {"offer reward item without kind",
         WireWriter().message(1, completeOffer().message(
                                     9, WireWriter().message(1, WireWriter().varint(3, 5)).varint(2, 0).varint(3, 0))),
         false},
        {"offer content with an incomplete background",
         WireWriter().message(1, completeOffer().message(2, WireWriter().message(2, WireWriter().message(1, kImage)))),
         false},
        {"offer content icon variant without url",
         WireWriter().message(1,
                              completeOffer().message(
                                  2, WireWriter().message(1, WireWriter().message(1, WireWriter().bytes(1, "png"))))),
         false},
        {"tab without title",
         WireWriter().message(2, WireWriter().varint(3, 1).message(4, kImage).bytes(5, "u").varint(6, 0)), false},
        {"tab without order",
         WireWriter().message(2, WireWriter().bytes(1, "T").message(4, kImage).bytes(5, "u").varint(6, 0)), false},
        {"tab without icon",
         WireWriter().message(2, WireWriter().bytes(1, "T").varint(3, 1).bytes(5, "u").varint(6, 0)), false},
        {"tab without uid",
         WireWriter().message(2, WireWriter().bytes(1, "T").varint(3, 1).message(4, kImage).varint(6, 0)), false},
        {"tab without is_discount",
         WireWriter().message(2, WireWriter().bytes(1, "T").varint(3, 1).message(4, kImage).bytes(5, "u")), false},
        {"tab title without text", WireWriter().message(2, completeTab().message(2, WireWriter().varint(2, 1))), false},
        {"complete discount offers",
         WireWriter().message(
             3, WireWriter().bytes(1, "sale").message(2, discountOffer).message(3, completeDiscountContent())),
         true},
        {"discount offers without discount_id",
         WireWriter().message(3, WireWriter().message(3, completeDiscountContent())), false},
        {"discount offers without content", WireWriter().message(3, WireWriter().bytes(1, "sale")), false},
        {"discount content without shop image",
         WireWriter().message(
             3, WireWriter().bytes(1, "s").message(3, WireWriter().message(1, kImage).message(2, kImage))),
         false},
        {"discount content without sale tab icon",
         WireWriter().message(
             3, WireWriter().bytes(1, "s").message(3, WireWriter().message(1, kImage).message(4, kImage))),
         false},
        {"discount content without modules image",
         WireWriter().message(
             3, WireWriter().bytes(1, "s").message(3, WireWriter().message(2, kImage).message(4, kImage))),
         false},
        {"discount content with an incomplete banner",
         WireWriter().message(
             3, WireWriter().bytes(1, "s").message(3, completeDiscountContent().message(3, WireWriter().varint(2, 1)))),
         false},
        {"discount offer without crystal info",
         WireWriter().message(3, WireWriter()
                                     .bytes(1, "s")
                                     .message(2, WireWriter().message(1, completeOffer()))
                                     .message(3, completeDiscountContent())),
         false},
        {"discount offer without offer",
         WireWriter().message(3, WireWriter()
                                     .bytes(1, "s")
                                     .message(2, WireWriter().message(2, crystals()))
                                     .message(3, completeDiscountContent())),
         false},
        {"discount offer with crystal info lacking crystals",
         WireWriter().message(
             3, WireWriter()
                    .bytes(1, "s")
                    .message(
                        2, WireWriter().message(1, completeOffer()).message(2, WireWriter().bytes(1, "k").varint(2, 1)))
                    .message(3, completeDiscountContent())),
         false},
        {"discount offer whose offer lacks tab_uid",
         WireWriter().message(3, WireWriter()
                                     .bytes(1, "s")
                                     .message(2, WireWriter().message(1, offerHead()).message(2, crystals()))
                                     .message(3, completeDiscountContent())),
         false},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        // One capture spans the whole loop, so without this the second failing case would already
        // see two lines.
        log.clear();
        shop::PlayerOffers offers;
        // The bytes need a named string, because ParseFromArray gets only a pointer and a length
        // and the temporary from str() would be gone by then.
        const std::string body = c.shop.str();
        EXPECT_EQ(offers.ParseFromArray(body.data(), static_cast<int>(body.size())), c.parses) << c.label;
        if (c.parses)
            continue;
        // The check must be an ASSERT, since the next statement indexes the first line and would
        // read past the end if nothing had been logged.
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        // The error names the outermost message even when the gap lies several levels down, and it
        // is reported once, not once per level.
        EXPECT_NE(log.lines()[0].message.find("\"game_logic.how_offers.PlayerOffers\" because it is missing required"),
                  std::string::npos)
            << log.lines()[0].message;
    }
}

TEST(PlayerOfferMessages, TheOfferTypeIsOptionalAndThePurchaseTypeIsRequired)
{
    using Offer = shop::PlayerOffer;
    // The numbers after the getters are the field number and the lowest and highest known value,
    // followed by the value read when the field is unset. Purchase types run from 1 to 4 in field
    // 4, offer types from 1 to 9 in field 15.
    const qor_test::EnumFieldCase cases[] = {
        {"PlayerOffer.purchase_type", qor_test::makeMessage<Offer>(), qor_test::hasOf(&Offer::has_purchase_type),
         qor_test::getOf(&Offer::purchase_type), 4, 1, 4, offers::ON_CRYSTALS},
        {"PlayerOffer.offer_type", qor_test::makeMessage<Offer>(), qor_test::hasOf(&Offer::has_offer_type),
         qor_test::getOf(&Offer::offer_type), 15, 1, 9, offers::CRYSTALS_DISCOUNT},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    // Offer type 10 is kept as unknown and the offer stays valid, reading 1.
    Offer offer;
    // Field 15 is already the last field here, so the output equals the input even though the
    // unknown value is written after the known fields. With a later known field in the input, the
    // bytes would come back in another order.
    const std::string typed = completeOffer().varint(15, 10).str();
    ASSERT_TRUE(offer.ParseFromString(typed));
    EXPECT_FALSE(offer.has_offer_type());
    EXPECT_EQ(offer.offer_type(), offers::CRYSTALS_DISCOUNT);
    EXPECT_EQ(hex(offer.SerializeAsString()), hex(typed));

    // Purchase type 5 leaves the offer without a required field.
    qor_test::ProtobufLogCapture log;
    // The same number-out-of-range situation as above, but on a required field: the 5 is set aside
    // as unknown, purchase_type stays unset and the parse fails.
    EXPECT_FALSE(offer.ParseFromString(WireWriter().bytes(3, "p").varint(4, 5).varint(6, 1).bytes(11, "t").str()));
    EXPECT_EQ(log.lines().size(), 1u);
}

// Every declared field of an offer by hand, with the unused number 5 first.
TEST(PlayerOfferMessages, AnOfferReadsEveryFieldAndKeepsItsUnusedNumber)
{
    // Negative numbers go through int64_t first so that they are sign-extended to 64 bits.
    // Protobuf writes -7 as the ten-byte varint of 0xFFFFFFFFFFFFFFF9, and a 32-bit cast would
    // yield shorter bytes that do not match the output.
    const WireWriter known =
        WireWriter()
            .varint(1, static_cast<uint64_t>(int64_t{-7}))
            .message(2, WireWriter().message(1, kImage).message(2, kBackground))
            .bytes(3, "com.example.starter")
            .varint(4, 2)
            .varint(6, 1700000000)
            .varint(7, 1700086400)
            .varint(8, 3)
            .message(9, WireWriter().message(1, WireWriter().varint(2, 1).varint(3, 500)).varint(2, 1).varint(3, 42))
            .message(10, kName)
            .message(10, WireWriter().bytes(1, "Набор").varint(2, 2))
            .bytes(11, "tab-1")
            .varint(12, 1)
            .varint(13, static_cast<uint64_t>(int64_t{-1}))
            .varint(14, static_cast<uint64_t>(int64_t{-3}))
            .varint(15, 7);
    // Sent as a length-delimited field, so the test also shows that unknown data other than
    // varints survives.
    const WireWriter unused = WireWriter().bytes(5, "five");
    shop::PlayerOffer offer;
    ASSERT_TRUE(offer.ParseFromString(unused.str() + known.str()));
    EXPECT_EQ(offer.offer_key(), -7);
    EXPECT_EQ(offer.content().hud_icon_url().hi_res_urls(0).url(), "https://cdn.example/i");
    EXPECT_EQ(offer.content().backgrounds(0).localisation(), localisations::ENGLISH);
    EXPECT_EQ(offer.purchase_product_key(), "com.example.starter");
    EXPECT_EQ(offer.purchase_type(), offers::INN_APP_PURCHASE);
    EXPECT_EQ(offer.start_time(), 1700000000u);
    EXPECT_EQ(offer.end_time(), 1700086400u);
    EXPECT_EQ(offer.available_count(), 3u);
    ASSERT_EQ(offer.reward().items_size(), 1);
    EXPECT_EQ(offer.reward().items(0).count(), 500u);
    EXPECT_TRUE(offer.reward().flag());
    EXPECT_EQ(offer.reward().value(), 42u);
    ASSERT_EQ(offer.localized_names_size(), 2);
    EXPECT_EQ(offer.localized_names(1).text(), "Набор");
    // The second name carries language 2 and non-ASCII text, which must come back unchanged and in
    // its original position in the list.
    EXPECT_EQ(offer.localized_names(1).localisation(), localisations::RUSSIAN);
    EXPECT_EQ(offer.tab_uid(), "tab-1");
    EXPECT_TRUE(offer.seen());
    EXPECT_EQ(offer.order(), -1);
    EXPECT_EQ(offer.forced_show_order(), -3);
    EXPECT_EQ(offer.offer_type(), offers::CRYSTALS_DISCOUNT_V2);
    // Known fields come first in number order and the stored field 5 follows, so the expected
    // halves are the reverse of the input.
    EXPECT_EQ(hex(offer.SerializeAsString()), hex(known.str() + unused.str()));

    // Only the required fields: the optional ones read zero and type 1.
    ASSERT_TRUE(offer.ParseFromString(completeOffer().str()));
    // Parsing clears the message first, so the end time of 1700086400 from the earlier parse must
    // not linger.
    EXPECT_EQ(offer.end_time(), 0u);
    EXPECT_EQ(offer.available_count(), 0u);
    EXPECT_FALSE(offer.has_content());
    EXPECT_FALSE(offer.has_reward());
    // Reading an unset sub-message returns an empty default instance and does not create one, so
    // this is valid although has_reward() is false.
    EXPECT_EQ(offer.reward().items_size(), 0);
    EXPECT_EQ(offer.offer_type(), offers::CRYSTALS_DISCOUNT);
}

TEST(PlayerOfferMessages, AnOfferRewardParsesAloneWithOrWithoutItems)
{
    qor_test::ProtobufLogCapture log;
    struct Case
    {
        const char* label;
        WireWriter body;
        bool parses;
    };
    // Flag and value are required but may be zero, while the item list may be empty. Item kind 16
    // is unknown, so the item lacks its required kind and takes the whole reward down with it.
    const Case cases[] = {
        {"flag and value only", WireWriter().varint(2, 0).varint(3, 0), true},
        {"two items",
         WireWriter()
             .message(1, WireWriter().varint(2, 1).varint(3, 10))
             .message(1, WireWriter().varint(2, 11).varint(3, 2))
             .varint(2, 1)
             .varint(3, 5),
         true},
        {"without flag", WireWriter().varint(3, 0), false},
        {"without value", WireWriter().varint(2, 1), false},
        {"item kind 16", WireWriter().message(1, WireWriter().varint(2, 16)).varint(2, 1).varint(3, 5), false},
        {"nothing", WireWriter(), false},
    };
    for (const Case& c : cases)
    {
        shop::OfferReward reward;
        const std::string body = c.body.str();
        EXPECT_EQ(reward.ParseFromArray(body.data(), static_cast<int>(body.size())), c.parses) << c.label;
    }
    shop::OfferReward reward;
    // Reuses the two-item row by its index, so rows must not be inserted ahead of it. Its second
    // item has kind 11, read as HERO_CARDS.
    ASSERT_TRUE(reward.ParseFromString(cases[1].body.str()));
    EXPECT_EQ(reward.items(1).item_type(), game_logic::reward_item_types::HERO_CARDS);
    EXPECT_EQ(reward.value(), 5u);
}

TEST(PlayerOfferMessages, AWholeShopReadsItsTabsOffersAndDiscounts)
{
    // Type 7 and the "+10%" text are appended to the minimal records. Both have higher field
    // numbers than what precedes them, which keeps the bytes in serialiser order.
    const WireWriter discountOffer =
        WireWriter().message(1, completeOffer().varint(15, 7)).message(2, crystals().bytes(5, "+10%"));
    // The final byte comparison needs fields in ascending order at all levels. That is why raw()
    // splices the encoded offer in behind its key, field 1, and why the tab and the discount
    // content are written out in full: appending field 2 or 3 to their builders would put it after
    // higher numbers. The second offer starts from the head because the complete offer is already
    // tied to tab-1.
    const WireWriter body =
        WireWriter()
            .message(1, WireWriter().varint(1, 11).raw(completeOffer().str()))
            .message(1, WireWriter().varint(1, 12).raw(offerHead().str()).bytes(11, "tab-2"))
            .message(2, WireWriter()
                            .bytes(1, "Packs")
                            .message(2, kName)
                            .varint(3, 1)
                            .message(4, kImage)
                            .bytes(5, "tab-1")
                            .varint(6, 0))
            .message(2, WireWriter().bytes(1, "Sale").varint(3, 0).message(4, kImage).bytes(5, "tab-2").varint(6, 1))
            .message(
                3,
                WireWriter()
                    .bytes(1, "sale-7")
                    .message(2, discountOffer)
                    .message(
                        3,
                        WireWriter().message(1, kImage).message(2, kImage).message(3, kBackground).message(4, kImage)));
    shop::PlayerOffers shopState;
    ASSERT_TRUE(shopState.ParseFromString(body.str()));
    ASSERT_EQ(shopState.offers_size(), 2);
    EXPECT_EQ(shopState.offers(0).offer_key(), 11);
    EXPECT_EQ(shopState.offers(1).tab_uid(), "tab-2");
    ASSERT_EQ(shopState.tabs_size(), 2);
    EXPECT_EQ(shopState.tabs(0).localized_titles(0).text(), "Starter pack");
    EXPECT_FALSE(shopState.tabs(0).is_discount());
    EXPECT_TRUE(shopState.tabs(1).is_discount());
    EXPECT_EQ(shopState.tabs(1).order(), 0u);
    // This reference points into shopState and is valid only until the message is parsed again
    // further down.
    const shop::PlayerDiscountOffers& sale = shopState.discount_offers();
    EXPECT_EQ(sale.discount_id(), "sale-7");
    ASSERT_EQ(sale.offers_size(), 1);
    EXPECT_EQ(sale.offers(0).offer().offer_type(), offers::CRYSTALS_DISCOUNT_V2);
    EXPECT_EQ(sale.offers(0).crystal_info().crystals(), 100u);
    EXPECT_EQ(sale.offers(0).crystal_info().free_crystals(), 10u);
    EXPECT_EQ(sale.offers(0).crystal_info().crystals_2(), 90u);
    EXPECT_EQ(sale.offers(0).crystal_info().profitability(), "+10%");
    EXPECT_EQ(sale.content().backgrounds_size(), 1);
    EXPECT_EQ(hex(shopState.SerializeAsString()), hex(body.str()));

    // An empty shop is valid and reads an empty discount record.
    ASSERT_TRUE(shopState.ParseFromArray("", 0));
    // The parse of zero bytes succeeds and also empties the shop, so the two offers read above are
    // gone.
    EXPECT_EQ(shopState.offers_size(), 0);
    EXPECT_FALSE(shopState.has_discount_offers());
    EXPECT_EQ(shopState.discount_offers().offers_size(), 0);
}
}  // namespace
