// The seven special-offer slots against the loopback server's sample game:
// loading with pictures, the server's paths per kind, the purchases of each
// kind (through the store double and the receipt check for the discounts),
// the applied sync actions and the failures that restart the game.
#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"

#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/ShopOffers/testing/ShopFixture.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "core/Vary.h"

#include "special_offers.pb.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::SpecialOffers;
namespace so = game_logic::special_offers;

// Builds the receipt text "receipt:<product>:<transaction>:<hex>", where the hex is the
// HMAC-SHA256 of "<product>:<transaction>". For product dblCrys1200 and transaction 31 the signed
// text is "dblCrys1200:31", followed by 64 hex digits for the 32 digest bytes. The signature
// covers the product and the transaction together, so changing either one needs a new signature.
std::string signedOfferReceipt(const std::string& product, uint64_t transaction)
{
    const std::string key = "qor-store-double-receipts";
    const std::string text = product + ":" + std::to_string(transaction);
    // The buffer has room for the longest digest OpenSSL can produce. HMAC() reports the number of
    // bytes it wrote in length, and only that many are turned into hex.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        // The high half of the byte goes first and the digits are lower case: 0x3a becomes "3a".
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return "receipt:" + text + ":" + hex;
}

// The platform hooks are plain function pointers with no context argument, so what they record has
// to live at namespace scope. SetUp clears it, because the process may run several tests one after
// another.
std::vector<std::string> gOpened;
void recordOpenURL(const char* url)
{
    // A null address is kept as an empty entry, so the call is still counted and no std::string is
    // built from a null pointer.
    gOpened.push_back(url ? url : "");
}

// The last share request. A callback that is not null is the sign that the request has arrived,
// which is what the sharing test waits for.
struct Share
{
    std::string link, message;
    platform::SocialCallback callback = nullptr;
};
Share gShare;
// Stands in for the platform's share dialog. It copies the texts, so they outlive the caller's
// buffers, and keeps the callback instead of calling it. The test can then look at the purchase
// while it is in flight and decide itself when and how the share ends.
int32_t recordShare(const char* link, const char* message, platform::SocialCallback callback)
{
    gShare = {link ? link : "", message ? message : "", callback};
    return 1;
}

// Puts the offer slots on top of the sample server with every outside service replaced by a
// recorder or a double. A test usually calls installOffers() first, acts on a slot(), pumps until
// the server's transcript or the script journal shows the effect, and then compares the two. The
// journal holds what the scripts were told, the transcript what the server was asked.
class SpecialOffersGameServerTest : public SampleServerTest
{
protected:
    // The order matters here: the base SetUp comes before the scripts, and the Lua state must
    // exist before the loader table is defined in it at the end. An ASSERT that fails in here
    // marks the test as failed and keeps its body from running.
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        SampleServerTest::SetUp();
        startScripts({"vip", "massacre", "corp_massacre", "mini_boosts", "modules", "buildings", "mining", "heroes",
                      "pvp_duel", "special_offers", "advisor_premium", "star_port", "star_port_ship", "units",
                      "buildings_crystals", "resource_crystals"});
        // The shopStore functions are plain functions, so the store object of the running test is
        // published through this pointer. It must be reset before mStore is destroyed, which
        // TearDown does.
        gShopStore = &mStore;
        platform::setStartPurchase(shopStoreStart);
        platform::setConsumePurchase(shopStoreConsume);
        platform::setRequestProductInfo(shopStoreInfo);
        platform::setIsNetworkReachable(shopReachable);
        platform::setOpenURL(recordOpenURL);
        platform::setSocialShare(recordShare);
        gOpened.clear();
        gShare = Share();
        // A purchase cache left on disk by an earlier test would carry its state into this one,
        // while the store helpers below wait for the purchase queue to run empty.
        file::remove(file::stDocuments, "purchaseCache.plist");
        loadDataConfigsAs(config::kConfigPurchases, "purchases.plist");
        gameserver::installFileArea(mServer);
        image_loader::init();
        // The sample scripts' content list: only the titan storage is missing.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), R"(
            lua_resource_loader = { missing = {} }
            function lua_resource_loader.hasResourcesForBuilding(name, level)
                return not lua_resource_loader.missing[name]
            end
        )"),
                  0);
    }
    // Undoes SetUp roughly backwards. The image loader stops first and the hooks are cleared while
    // the game still stands, then the base class takes the game down. The store pointer and the
    // view go last, so both are still there during the base TearDown.
    void TearDown() override
    {
        image_loader::shutdown();
        platform::setStartPurchase(nullptr);
        platform::setConsumePurchase(nullptr);
        platform::setRequestProductInfo(nullptr);
        platform::setIsNetworkReachable(nullptr);
        platform::setOpenURL(nullptr);
        platform::setSocialShare(nullptr);
        SampleServerTest::TearDown();
        gShopStore = nullptr;
        mView.reset();
    }
    void frames(int count)
    {
        // The condition is false for the first count checks and true at the next one, so frames(5)
        // ends at the sixth check. It is used where nothing is expected to happen: a wrong request
        // or log line gets some frames to show up before the test looks for it.
        int n = 0;
        pumpUntil([&] { return ++n > count; });
    }
    // The journal so far, kept.
    static std::string peekJournal()
    {
        // Joins the journal table without emptying it, so this can be polled from a pumpUntil()
        // condition and the test can still take the whole journal afterwards. Being static, it can
        // be called from lambdas that capture nothing.
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "return table.concat(journal, '; ')");
        // The text behind lua_tostring() belongs to Lua and may go once its value leaves the
        // stack, so it is copied before lua_settop() clears the stack. A result that is no string
        // gives an empty text.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return text;
    }
    // The data folder's config file as the config at `index`.
    void loadDataConfigsAs(uint32_t index, const char* file)
    {
        std::ifstream in(qor_test::dataPath("configs/") + file, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration. A file that cannot be opened gives empty bytes.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        plist::Element* root = plist::load(bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(index, root, config::MD5Text()));
        // The event takes a set of configs with one bit for each index, so index 3 gives 8. The 1
        // is widened before the shift, since an int would overflow for the higher indexes. The
        // mask is a local passed by address and is valid only for the duration of the fireEvent()
        // call.
        uint64_t mask = uint64_t(1) << index;
        event::fireEvent(EVENT_CONFIGS_APPLIED, &mask);
    }
    // Looks the slot up in the current star base at every call, so after a restart it gives the
    // new base's slot. The result is dereferenced without a check: a base must be installed and
    // kind must be from 0 to SOT_END - 1.
    SpecialOffers& slot(int32_t kind) { return *SpecialOffers::of(gameAPI::profile::getStarBase(), kind); }
    // The sample base with every slot's pictures arrived.
    gameAPI::StarBase* installOffers(const std::string& scenario = std::string())
    {
        // The scenario is text for the sample server, one directive to a line, and an empty one
        // leaves the sample game as it is. A null return means that either the base did not load
        // or the pictures did not arrive in time, so callers assert on it before touching a slot.
        gameAPI::StarBase* base = install(scenario);
        if (!base)
            return nullptr;
        const bool settled = pumpUntil([this] {
            for (int32_t kind = 0; kind < SpecialOffers::SOT_END; ++kind)
            {
                // A picture counts as pending while its callback is set and its material is not.
                // Pictures an offer does not use have no callback and do not hold up the wait, and
                // a slot without an offer counts as settled.
                const SpecialOffers::OfferInfo* offer = slot(kind).getOffer();
                if (offer && ((offer->mButtonCallback && !offer->buttonMaterial) ||
                              (offer->mBackgroundCallback && !offer->backgroundMaterial) ||
                              (offer->mShopImageCallback && !offer->shopImageMaterial)))
                    return false;
            }
            return true;
        });
        // Loading tells the scripts things as well. Dropping those lines here lets a test compare
        // the journal exactly with what its own steps caused.
        takeJournal();
        return settled ? base : nullptr;
    }
    std::vector<std::string> offersTranscript() const
    {
        // The prefix lets through the folders of all kinds, such as special_offer_fortune/ and
        // special_offer_discount/. The buy paths outside those folders and the receipt check have
        // to be named one by one. A new path without the prefix stays invisible to these tests
        // until it is added here.
        return transcriptOf([](const std::string& name) {
            return name.starts_with("special_offer") || name == "start_buy_offer" || name == "cancel_buy_offer" ||
                   name == "discount_start_buy_offer" || name == "discount_cancel_buy_offer" || name == "check_receipt";
        });
    }
    // Waits until the transcript holds `count` lines of the offers' paths.
    bool transcriptReaches(size_t count)
    {
        // The wait also ends when there are more lines than asked for, so a surplus request is
        // caught only by comparing the transcript or its size afterwards.
        return pumpUntil([&] { return offersTranscript().size() >= count; });
    }
    // Plays the store's side of a successful purchase: it reports the product as bought, waits
    // while the receipt is dealt with, and then confirms the consumption if the game asked for
    // one. It returns once the purchase queue is empty. The purchase must already have reached the
    // store, hence the check of the callback.
    void storeCharges(const std::string& product, const std::string& receipt)
    {
        ASSERT_NE(mStore.callback, nullptr);
        // The result only points into product and receipt. Both are owned by the caller and
        // outlive the two callbacks made with it.
        purchase::StoreResult result;
        result.status = purchase::ssPurchased;
        result.product = product.c_str();
        result.itemName = product.c_str();
        result.receipt = reinterpret_cast<const uint8_t*>(receipt.data());
        result.receiptLength = uint32_t(receipt.size());
        // The callback is taken out before it is called, because handling the result can lead to a
        // consume request that puts a new callback into the store. Clearing the field afterwards
        // would wipe that one.
        const platform::ResultCallback callback = mStore.callback;
        mStore.callback = nullptr;
        const size_t consumed = mStore.consumed.size();
        callback(1, &result);
        // There are two ways on from here: the queue empties without any consumption, or the store
        // is asked to consume, which shows as one more entry than was counted before the callback.
        // The count is taken beforehand so that earlier consumptions do not end the wait.
        ASSERT_TRUE(pumpUntil([&] { return purchase::queueSize() == 0 || mStore.consumed.size() > consumed; }));
        if (mStore.consumed.size() > consumed)
        {
            result.status = purchase::ssConsumed;
            const platform::ResultCallback consume = mStore.callback;
            mStore.callback = nullptr;
            consume(1, &result);
        }
        ASSERT_TRUE(pumpUntil([] { return purchase::queueSize() == 0; }));
    }
    // The declined counterpart of storeCharges(). There is no receipt and nothing to consume, so
    // one callback is enough before the queue empties.
    void storeFails(const std::string& product)
    {
        ASSERT_NE(mStore.callback, nullptr);
        purchase::StoreResult result;
        result.status = purchase::ssFailed;
        result.product = product.c_str();
        result.itemName = product.c_str();
        const platform::ResultCallback callback = mStore.callback;
        mStore.callback = nullptr;
        callback(1, &result);
        ASSERT_TRUE(pumpUntil([] { return purchase::queueSize() == 0; }));
    }

    // A purchase of the slot that the store declines: the server hears the
    // cancel in the slot's folder and the scripts hear of the failure.
    void failStorePurchase(const char* scenario, int32_t kind, const char* product, const char* cancel)
    {
        // Runs the whole declined purchase, from the start through the store's refusal to the
        // server's cancel. The kind and the expected cancel line are parameters because the
        // discount and the in-app offer report the cancel on different paths and with different
        // fields.
        ASSERT_NE(installOffers(scenario), nullptr);
        SpecialOffers& s = slot(kind);
        ASSERT_NE(s.getOffer(), nullptr);
        s.startPurchase(product, false);
        ASSERT_TRUE(pumpUntil([&] { return mStore.callback != nullptr; }));
        storeFails(product);
        // The first line is the server's answer to the start of the purchase, the second the
        // cancel, so the cancel is the last one. The script's message may come some frames later
        // and is waited for separately.
        ASSERT_TRUE(transcriptReaches(2));
        EXPECT_EQ(offersTranscript().back(), cancel);
        ASSERT_TRUE(pumpUntil([] { return peekJournal().find("onSpecialOfferPurchaseFailed") != std::string::npos; }));
        EXPECT_NE(s.getOffer(), nullptr);  // the offer stays for another try
    }
    // The wheel's spin whose "apply_offer" the scenario spoils restarts the game.
    void applyRestarts(const char* scenario)
    {
        // Shared by the two failing answers below. The wheel is used because its purchase goes
        // straight to "apply_offer", with no store and no price in between.
        ASSERT_NE(installOffers(scenario), nullptr);
        // The generation is read before the spin, since a restart changes it. Comparing numbers
        // avoids comparing base pointers, and the old base must not be touched once the wait is
        // over.
        const uint32_t generation = gameAPI::profile::getStarBaseGeneration();
        slot(SpecialOffers::SOT_WHELL_OF_FORTUNE).startPurchase(nullptr, false);
        // The restart releases the base.
        ASSERT_TRUE(pumpUntil([&] { return gameAPI::profile::getStarBaseGeneration() != generation; }));
        // This is the ending that both failure lines share. Each caller then checks its full line,
        // which tells a failed request from an answer that does not parse.
        EXPECT_TRUE(mLogLines.contains("response is mBuyRequestHandle.")) << mLogLines.text();
    }

    std::shared_ptr<mtl::FrameState> mView;
    // Holds the started and consumed products and the callback of the request in progress. While
    // the callback is set, the store is waiting for the test to answer through storeCharges() or
    // storeFails().
    FakeShopStore mStore;
};

TEST_F(SpecialOffersGameServerTest, TheSevenSlotsLoadTheProfilesOffersWithTheirPictures)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    // The three picture flags say which materials must be there and, just as strictly, which must
    // be absent. The wheel and the V2 discount are active without a background, while a later test
    // shows a first-version discount without one to be inactive.
    struct Case
    {
        int32_t kind;
        const char* key;
        bool button, background, shop;
        bool active;
    };
    const Case cases[] = {
        {SpecialOffers::SOT_CRYSTALS_DISCOUNT, "so_discount", false, true, false, true},
        {SpecialOffers::SOT_CONSTRUCTOR, "so_crystals", true, true, true, true},
        {SpecialOffers::SOT_WHELL_OF_FORTUNE, "so_fortune", true, false, false, true},
        {SpecialOffers::SOT_MONETIZER, "so_monetizer", true, true, false, true},
        {SpecialOffers::SOT_BUILDINGS, "so_finish_now", true, true, false, true},
        {SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2, "so_discount_v2", true, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        SpecialOffers& s = slot(c.kind);
        EXPECT_EQ(s.getType(), c.kind);
        ASSERT_NE(s.getOffer(), nullptr);
        EXPECT_STREQ(s.getOfferName(), c.key);
        EXPECT_EQ(s.getButtonMaterial() != nullptr, c.button);
        EXPECT_EQ(s.getBackgroundMaterial() != nullptr, c.background);
        EXPECT_EQ(s.getShopImageMaterial() != nullptr, c.shop);
        EXPECT_EQ(s.isOfferActive(), c.active);
        // Unseen: the time left is the duration, no timer yet.
        EXPECT_EQ(s.getOfferTimeLeft(), s.getOfferDuration());
        EXPECT_FALSE(s.needShowTimer());
    }
    // The seventh slot gets no offer from the sample profile. It is checked apart from the table,
    // because the loop needs an offer to read.
    EXPECT_EQ(slot(SpecialOffers::SOT_DLC_OFFER).getOffer(), nullptr);
    EXPECT_FALSE(slot(SpecialOffers::SOT_DLC_OFFER).isOfferActive());
    // The button's material name carries the offer's key, so_crystals here, so offers with
    // different keys do not share a name. The monetizer's background goes by a fixed name instead.
    EXPECT_STREQ(slot(SpecialOffers::SOT_CONSTRUCTOR).getOffer()->mButtonMaterialName.c_str(),
                 "OffersButtonso_crystals1");
    // The jpg variant of the button is passed over for the png.
    EXPECT_NE(std::string(slot(SpecialOffers::SOT_CONSTRUCTOR).getButtonMaterial()).find("ild/"), std::string::npos);
    EXPECT_STREQ(slot(SpecialOffers::SOT_MONETIZER).getOffer()->mBackgroundMaterialName.c_str(), "MonetizerIcon");
    // Nothing is asked of the server by loading.
    EXPECT_TRUE(offersTranscript().empty());
}

TEST_F(SpecialOffersGameServerTest, TheContentOfEachKindReadsAsSentAndTheAccessorsAnswerTheirDefaults)
{
    ASSERT_NE(installOffers(), nullptr);
    const SpecialOffers& discount = slot(SpecialOffers::SOT_CRYSTALS_DISCOUNT);
    EXPECT_STREQ(discount.getPurchase(0), "dblCrys500");
    EXPECT_STREQ(discount.getPurchase(2), "dblCrys2500");
    EXPECT_EQ(discount.getPurchaseCrystals(1, true), 0u);
    // The discount has three purchases, 0 to 2, so index 3 is the first one past the end. It gives
    // null and a log line instead of reading beyond the list.
    EXPECT_EQ(discount.getPurchase(3), nullptr);
    EXPECT_TRUE(mLogLines.contains("getPurchase():wrong purchase index - 3."));
    EXPECT_EQ(discount.getDiscountBackgroundType(), SpecialOffers::DBT_RAMADAN);

    const SpecialOffers& v2 = slot(SpecialOffers::SOT_CRYSTALS_DISCOUNT_V2);
    // The flag chooses between two counts of the same purchase, 5000 with true and 6500 with
    // false. For dblCrys14000 the free part is 4000, which leaves 10000 of the total, and 4000 on
    // 10000 is the "+40%" of its profitability text.
    EXPECT_EQ(v2.getPurchaseCrystalsV2("dblCrys6500", true), 5000u);
    EXPECT_EQ(v2.getPurchaseCrystalsV2("dblCrys6500", false), 6500u);
    EXPECT_EQ(v2.getPurchaseFreeCrystalsV2("dblCrys14000"), 4000u);
    EXPECT_STREQ(v2.getPurchaseProfitabilityV2("dblCrys14000"), "+40%");
    EXPECT_EQ(v2.getPurchaseBonusPercentV2("dblCrys6500"), 0u);
    EXPECT_EQ(v2.getPurchaseV2("dblCrys650"), nullptr);  // a prefix is no match
    EXPECT_TRUE(mLogLines.contains("getPurchaseV2():wrong purchase name - dblCrys650."));
    // The log line for this one names getPurchaseCrystals() without the V2, so the expected text
    // has to be spelled that way.
    EXPECT_EQ(v2.getPurchaseCrystalsV2("nothing", true), 0u);
    EXPECT_TRUE(mLogLines.contains("getPurchaseCrystals():wrong purchase name - nothing."));

    const SpecialOffers& fortune = slot(SpecialOffers::SOT_WHELL_OF_FORTUNE);
    EXPECT_EQ(fortune.getFortuneApplyType(), SpecialOffers::fatFree);
    ASSERT_EQ(fortune.getFortuneItemsNum(), 4);
    struct Item
    {
        int32_t type, resource;
        uint32_t count;
        int32_t tier;
    };
    // The columns follow the four accessors read in the loop. The module item has no resource of
    // its own and reads as 3, the same answer an index past the end gets below. The items that are
    // no modules read as tier 3.
    const Item items[] = {{SpecialOffers::satCrystalsAdd, 3, 25, 3},
                          {SpecialOffers::satSetResourcesCount, 2, 300, 3},
                          {SpecialOffers::satModuleAdd, 3, 0, 0},
                          {SpecialOffers::satCrystalsJeckpotAdd, 3, 1000, 3}};
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(fortune.getFortuneItemType(i), items[i].type);
        EXPECT_EQ(fortune.getFortuneItemResourceType(i), items[i].resource);
        EXPECT_EQ(fortune.getFortuneItemCount(i), items[i].count);
        EXPECT_EQ(fortune.getFortuneItemModuleTier(i), items[i].tier);
    }
    // An index out of range gives numSyncActionTypes, which is one past the real types and reaches
    // the scripts as 19.
    EXPECT_EQ(fortune.getFortuneItemType(-1), SpecialOffers::numSyncActionTypes);
    EXPECT_EQ(fortune.getFortuneItemResourceType(4), 3);
    ASSERT_EQ(fortune.getJackpotWinnersNum(), 2);
    // The "%s" is part of the player's name and has to come through untouched, which shows that
    // the name is handled as text and not as a format.
    EXPECT_STREQ(fortune.getJackpotWinnerName(0), "Nova %s");
    EXPECT_STREQ(fortune.getJackpotWinnerId(1), "p-23");
    EXPECT_EQ(fortune.getJackpotWinnerRewardValue(1), 800u);
    EXPECT_EQ(fortune.getJackpotWinnerTimestamp(0), 1700000000u);

    const SpecialOffers& monetizer = slot(SpecialOffers::SOT_MONETIZER);
    EXPECT_STREQ(monetizer.getMonetizerName(), "Offer wall");
    EXPECT_STREQ(monetizer.getMonetizerGuideline(), "Reach level 5");
    EXPECT_EQ(monetizer.getMonetizerCrystalsReward(), 60u);

    const SpecialOffers& buildings = slot(SpecialOffers::SOT_BUILDINGS);
    // UID 1 is the headquarters, which the finish-now test finds upgrading from level 1. The 25
    // percent is where that test's factor of 0.75 comes from.
    EXPECT_EQ(buildings.getBuildingsBuildingUID(), 1u);
    EXPECT_EQ(buildings.getBuildingsBuildingLevel(), 1);
    EXPECT_EQ(buildings.getBuildingsDiscountPercent(), 25);

    const SpecialOffers& offer = slot(SpecialOffers::SOT_CONSTRUCTOR);
    EXPECT_EQ(offer.getPurchaseType(), SpecialOffers::PT_ON_CRYSTALS);
    EXPECT_EQ(offer.crystalsCountForBuy(), 40);
    // An offer paid in crystals has no store product. The accessor answers with an empty string
    // rather than null, so callers can use it as text.
    EXPECT_STREQ(offer.getInAppProductName(), "");
    EXPECT_TRUE(offer.isPriceOnButton());
    EXPECT_STREQ(offer.getProfitability(), "x3");

    // Without an offer: the defaults and their lines.
    const SpecialOffers& empty = slot(SpecialOffers::SOT_DLC_OFFER);
    // The time left is -1 and not 0, which keeps a missing offer apart from one whose time has run
    // out. Counts and enums answer with their end values, materials with null and names with an
    // empty string.
    EXPECT_EQ(empty.getOfferTimeLeft(), -1);
    EXPECT_TRUE(mLogLines.contains("getOfferTimeLeft(): mOffer is NULL."));
    EXPECT_EQ(empty.getPurchaseType(), SpecialOffers::PT_END);
    EXPECT_EQ(empty.getFortuneApplyType(), SpecialOffers::numFortuneApplyType);
    EXPECT_EQ(empty.getButtonMaterial(), nullptr);
    EXPECT_TRUE(mLogLines.contains("getButtonMaterial():mOffer or mOffer->buttonMaterial is NULL."));
    EXPECT_STREQ(empty.getOfferName(), "");
}

TEST_F(SpecialOffersGameServerTest, AnOfferOfAnotherSlotAnInvalidTypeOrAnIncompleteMessageLeavesTheSlot)
{
    ASSERT_NE(installOffers(), nullptr);
    SpecialOffers& discount = slot(SpecialOffers::SOT_CRYSTALS_DISCOUNT);
    // A complete discount message with nothing optional in it, neither purchases nor a background.
    // Each case below copies it and spoils one thing, so a refusal can have only that cause.
    so::SpecialOfferDiscount base;
    base.set_offer_type(so::CRYSTALS_DISCOUNT);
    base.set_offer_key("so_other");
    base.set_expired_timestamp(0);
    base.set_player_see(false);
    struct Case
    {
        const char* what;
        so::Type type;
        bool complete;
        const char* line;
    };
    // The numbers in the log are the message's own types, which are not the slot kinds: the V2
    // discount is type 7 in a message, while the scripts reach its slot as 6. The incomplete
    // message has no expected line, so only the unchanged slot is checked for it.
    const Case cases[] = {
        {"another slot's type", so::CRYSTALS_DISCOUNT_V2, true, "setupOffer(): wrong offer type '7'."},
        {"a type of no slot", so::SHOP_OFFER, true, "setupOffer(): incorrect offer type '8'."},
        {"an incomplete message", so::CRYSTALS_DISCOUNT, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        so::SpecialOfferDiscount message = base;
        message.set_offer_type(c.type);
        if (!c.complete)
            message.clear_player_see();
        mLogLines.clear();
        discount.setupOfferDiscount(message);
        EXPECT_STREQ(discount.getOfferName(), "so_discount");
        EXPECT_NE(discount.getBackgroundMaterial(), nullptr);
        if (c.line)
        {
            EXPECT_TRUE(mLogLines.contains(c.line)) << mLogLines.text();
        }
    }
    // None of the three refused messages may tell the scripts anything, which also shows that no
    // offer was replaced and put back along the way.
    EXPECT_EQ(takeJournal(), "");

    // The running offer's own key again: ignored, its pictures kept.
    so::SpecialOfferDiscount same = base;
    // The message has the running offer's key but no purchases and no picture. Had it been taken,
    // getPurchase(0) would be null and the background gone, so the checks below tell ignoring it
    // from reloading it.
    same.set_offer_key("so_discount");
    const Material* picture = discount.getOffer()->backgroundMaterial;
    discount.setupOfferDiscount(same);
    EXPECT_EQ(discount.getOffer()->backgroundMaterial, picture);
    EXPECT_EQ(discount.getPurchase(0) != nullptr, true);

    // Another key replaces it, and the scripts hear of it.
    discount.setupOfferDiscount(base);
    EXPECT_STREQ(discount.getOfferName(), "so_other");
    // The popup of the old offer is closed before the scripts are told of the change. The message
    // brought no background, so the new offer is in the slot but not active.
    EXPECT_EQ(takeJournal(), "onCloseOfferPopup; onChangeOffer 0");
    EXPECT_FALSE(discount.isOfferActive());  // no background sent
    EXPECT_TRUE(mLogLines.contains("setupOffer(): background url is empty."));
}

TEST_F(SpecialOffersGameServerTest, SeeingAnOfferStartsItsTimerAndTheServersEndTimeIsTaken)
{
    ASSERT_NE(installOffers(), nullptr);
    SpecialOffers& fortune = slot(SpecialOffers::SOT_WHELL_OF_FORTUNE);
    fortune.setPlayerSee();
    EXPECT_TRUE(fortune.isPlayerSee());
    EXPECT_TRUE(fortune.needShowTimer());
    // The wheel's offer lasts 86400 seconds, one day. Seeing it starts the countdown, and the
    // lower bound leaves two seconds for the clock to move on during the test.
    const int32_t left = fortune.getOfferTimeLeft();
    EXPECT_GE(left, 86400 - 2);
    EXPECT_LE(left, 86400);
    ASSERT_TRUE(transcriptReaches(1));
    EXPECT_EQ(offersTranscript(), std::vector<std::string>{"special_offer_fortune/set_current_player_see"});
    // The transcript shows only that the request went out. These frames let the answer with the
    // end time come in, since before that the missing log line would prove nothing.
    frames(5);
    EXPECT_FALSE(mLogLines.contains("cannot set expired timestamp"));
    // Seen already: nothing more is sent.
    fortune.setPlayerSee();
    frames(5);
    EXPECT_EQ(offersTranscript().size(), 1u);
    // Seen again is a player action with the offer type, once.
    SpecialOffers& offer = slot(SpecialOffers::SOT_CONSTRUCTOR);
    // The sample profile does not ask for a repeated view, so the flag is set by hand, past the
    // const that getOffer() gives its callers. Two calls and one transcript line show that the
    // first call uses the flag up.
    const_cast<SpecialOffers::OfferInfo*>(offer.getOffer())->mIsNeedPlayerRepeatSee = true;
    offer.setPlayerRepeatSee();
    offer.setPlayerRepeatSee();
    // This goes out as a player action rather than a request of its own, so the queued actions
    // must be flushed before the transcript shows it. The offer_type=i:2 in the line is the
    // constructor's type in messages.
    ASSERT_TRUE(flushed());
    EXPECT_EQ(transcriptOf([](const std::string& name) { return name == "special_offer_player_repeat_see"; }),
              std::vector<std::string>{"special_offer_player_repeat_see offer_type=i:2"});
}

TEST_F(SpecialOffersGameServerTest, EachKindBuysAsItsPurchaseTypeSays)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    // Aimed at the energy generator, which is not upgrading, the finish-now
    // offer spends and sends nothing.
    SpecialOffers& finishNow = slot(SpecialOffers::SOT_BUILDINGS);
    ASSERT_NE(finishNow.getOffer(), nullptr);
    // The sample offer aims at the headquarters, which is upgrading. Pointing it at building 7
    // makes the case where there is nothing to finish.
    const_cast<SpecialOffers::OfferInfo*>(finishNow.getOffer())->mBuildingUID = 7;
    const int32_t before = base->getCrystals();
    finishNow.startPurchase(nullptr, false);
    frames(5);
    EXPECT_EQ(base->getCrystals(), before);
    EXPECT_TRUE(offersTranscript().empty());

    // The crystals offer spends its price and applies with the flag; the
    // wheel and the monetizer apply at once, the monetizer's address opened.
    slot(SpecialOffers::SOT_CONSTRUCTOR).startPurchase(nullptr, true);
    slot(SpecialOffers::SOT_WHELL_OF_FORTUNE).startPurchase(nullptr, false);
    slot(SpecialOffers::SOT_MONETIZER).startPurchase(nullptr, false);
    // This is checked before any frame is pumped, so the address has to be opened right inside
    // startPurchase() and not when the server answers.
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://offers.example.invalid/wall?player=1"});
    // An unknown purchase name of a discount sends nothing.
    slot(SpecialOffers::SOT_CRYSTALS_DISCOUNT).startPurchase("dblCrys50", false);
    EXPECT_TRUE(mLogLines.contains("startPurchase(): incorrect purchase name 'dblCrys50'."));
    ASSERT_TRUE(transcriptReaches(3));
    ASSERT_TRUE(pumpUntil([&] { return slot(SpecialOffers::SOT_MONETIZER).getOffer() == nullptr; }));
    frames(5);
    std::vector<std::string> transcript = offersTranscript();
    // The three requests belong to different slots and their order is not part of what is tested,
    // so the lines are sorted before the comparison. The flag shows as the raw byte 1, and only on
    // the offer that was started with true.
    std::sort(transcript.begin(), transcript.end());
    EXPECT_EQ(transcript, (std::vector<std::string>{
                              "special_offer/apply_offer offer_key=s:so_crystals start_by_offer_with_auto_popup=s:\x01",
                              "special_offer_fortune/apply_offer offer_key=s:so_fortune",
                              "special_offer_monetizer/apply_offer offer_key=s:so_monetizer",
                          }));
    // The constructor's slot empties once its answer is handled, so the balance may be read after
    // this. Its change is -40 + 500 + 25 + 60, a gain of 545.
    ASSERT_TRUE(pumpUntil([&] { return slot(SpecialOffers::SOT_CONSTRUCTOR).getOffer() == nullptr; }));
    // The crystals: price spent, then the answers' crystals (500, 25, 60).
    EXPECT_EQ(base->getCrystals(), before - 40 + 500 + 25 + 60);
    const std::string journal = takeJournal();
    EXPECT_NE(journal.find("onSpecialOfferStartApply"), std::string::npos);
    // The script hears the action's type, here 6 for added crystals, then the count of 25. The two
    // -1 stand for arguments this action does not use.
    EXPECT_NE(journal.find("onOfferRewardAction 6 25 -1 -1"), std::string::npos) << journal;
    // The wheel stays after its spin; the bought offer is gone.
    EXPECT_NE(slot(SpecialOffers::SOT_WHELL_OF_FORTUNE).getOffer(), nullptr);
}

TEST_F(SpecialOffersGameServerTest, ASharingOfferIsPaidByTheShareAndAppliedWithItsPostId)
{
    ASSERT_NE(installOffers("special_offer_constructor so_sharing\n"), nullptr);
    SpecialOffers& offer = slot(SpecialOffers::SOT_CONSTRUCTOR);
    ASSERT_STREQ(offer.getOfferName(), "so_sharing");
    // No background is expected of a sharing offer.
    EXPECT_TRUE(offer.isOfferActive());
    // The text given to startPurchase() becomes the share's message for this kind of offer instead
    // of a product name. The second call comes while the first is still in flight and must not
    // lead to a second request.
    offer.startPurchase("Join me", false);
    offer.startPurchase("Join me", false);
    EXPECT_TRUE(mLogLines.contains("startPurchase(): purchase already started."));
    ASSERT_TRUE(pumpUntil([] { return gShare.callback != nullptr; }));
    EXPECT_EQ(gShare.link, "https://share.example.invalid/so");
    EXPECT_EQ(gShare.message, "Join me");
    // The share's answer arrives as a property list, and its post_id is what the apply request
    // must carry as shared_post_id.
    const std::string answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>post_id</key><string>post-9</string></dict></plist>\n";
    gShare.callback(true, reinterpret_cast<const uint8_t*>(answer.data()), uint32_t(answer.size()));
    ASSERT_TRUE(transcriptReaches(2));
    // The start is announced first and the offer is applied only after the share has succeeded, so
    // the order of these lines matters and they are not sorted.
    EXPECT_EQ(offersTranscript(),
              (std::vector<std::string>{"start_buy_offer offer_key=s:so_sharing",
                                        "special_offer/apply_offer offer_key=s:so_sharing shared_post_id=s:post-9"}));
    // Once the base is gone the completion does nothing.
    const platform::SocialCallback late = gShare.callback;
    // The base is released while the completion is still outstanding. Calling it afterwards must
    // not reach into the old base, and it must also cope with a failure that brings no data and a
    // length of zero.
    gameAPI::profile::shutdown();
    late(false, nullptr, 0);
}

TEST_F(SpecialOffersGameServerTest, AMonetizerAddressThatIsNoWebAddressIsNotOpened)
{
    ASSERT_NE(installOffers(), nullptr);
    SpecialOffers& monetizer = slot(SpecialOffers::SOT_MONETIZER);
    so::SpecialOfferMonetizer message;
    message.set_offer_type(so::MONETIZER);
    // The key differs from the running so_monetizer, since a message with the running offer's key
    // would be ignored.
    message.set_offer_key("so_local");
    message.set_expired_timestamp(0);
    message.set_player_see(false);
    message.set_open_url("file:///etc/passwd");
    message.set_provider(so::MONETIZER_PROVIDER_2);
    message.set_crystals_reward(60);
    message.set_disabled(true);
    monetizer.setupOfferMonetizer(message);
    EXPECT_FALSE(monetizer.isOfferActive());                // disabled by its message
    EXPECT_EQ(monetizer.getMonetizerCrystalsReward(), 0u);  // only the first provider pays
    // Neither being disabled nor having an address that is refused stops the purchase: the offer
    // is still applied at the server, and only the opening of the address is left out.
    monetizer.startPurchase(nullptr, false);
    EXPECT_TRUE(gOpened.empty());
    EXPECT_TRUE(mLogLines.contains("the monetizer address is no web address"));
    ASSERT_TRUE(transcriptReaches(1));
    EXPECT_EQ(offersTranscript()[0], "special_offer_monetizer/apply_offer offer_key=s:so_local");
}

TEST_F(SpecialOffersGameServerTest, AFinishNowOfferFinishesTheUpgradingBuildingAtItsDiscount)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    // The headquarters of the test profile is upgrading to level 2.
    gameAPI::Building* headquarters = base->getBuildingByUID(1);
    ASSERT_NE(headquarters, nullptr);
    ASSERT_TRUE(headquarters->isUpgrading());
    // The crystals are added so that the price can be paid whatever it is. Both the price and the
    // balance are read after this, so the addition does not enter the comparison.
    base->addCrystals(100000, "test");
    const int32_t price = headquarters->getNumCrystalsForFinishUpgrade();
    // With a price of zero the comparison below would hold without anything having been spent.
    ASSERT_GT(price, 0);
    const int32_t crystals = base->getCrystals();
    slot(SpecialOffers::SOT_BUILDINGS).startPurchase(nullptr, false);
    // Three quarters of the price, rounded to the nearest whole crystal by adding a half and
    // cutting off the rest: a price of 10 gives 7.5 + 0.5 = 8. fmaf() rounds only once, so the
    // test has to use the same operation to agree at the edges.
    EXPECT_EQ(crystals - base->getCrystals(), int32_t(std::fmaf(float(price), 0.75f, 0.5f)));
    // No frame has been pumped since the purchase, so the building is finished locally at once and
    // the server is told afterwards.
    EXPECT_FALSE(headquarters->isUpgrading());
    EXPECT_EQ(headquarters->getLevel(), 2);
    ASSERT_TRUE(transcriptReaches(1));
    EXPECT_EQ(offersTranscript()[0], "special_offer_buildings/apply_offer offer_key=s:so_finish_now");
}

TEST_F(SpecialOffersGameServerTest, ADiscountIsBoughtThroughTheStoreAndAppliedAfterTheReceiptCheck)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    SpecialOffers& discount = slot(SpecialOffers::SOT_CRYSTALS_DISCOUNT);
    EXPECT_FALSE(discount.isValidPurchase("dblCrys120"));  // a prefix
    EXPECT_TRUE(discount.isValidPurchase("dblCrys1200"));
    const int32_t crystals = base->getCrystals();
    discount.startPurchase("dblCrys1200", false);
    // The name is held while the server is asked to start the purchase and is empty again once the
    // purchase has been handed to the store, as the check after the wait shows.
    EXPECT_STREQ(discount.getStartBuyName(), "dblCrys1200");
    // A second start while the first is in flight is refused.
    discount.startPurchase("dblCrys500", false);
    // The discounts log this line without a space after the colon, while the sharing offer's line
    // has one. The two expected texts must stay different.
    EXPECT_TRUE(mLogLines.contains("startPurchase():purchase already started."));
    ASSERT_TRUE(pumpUntil([&] { return mStore.callback != nullptr; }));
    EXPECT_STREQ(discount.getStartBuyName(), "");
    EXPECT_EQ(mStore.started, std::vector<std::string>{"dblCrys1200"});
    storeCharges("dblCrys1200", signedOfferReceipt("dblCrys1200", 31));
    ASSERT_TRUE(pumpUntil([&] { return discount.getOffer() == nullptr; }));
    const std::vector<std::string> transcript = offersTranscript();
    // Each step waits for the one before it: the server's start, the receipt check, then the
    // apply. The lines are therefore compared in order and not sorted.
    ASSERT_EQ(transcript.size(), 3u);
    // The flag is false and shows as a single zero byte. It is appended as a string of length one,
    // because a zero inside the literal would end the text there and be lost.
    EXPECT_EQ(transcript[0], std::string("special_offer_discount/start_buy_offer offer_key=s:so_discount "
                                         "purchase_product_key=s:dblCrys1200 start_by_offer_with_auto_popup=s:") +
                                 std::string(1, '\0'));
    EXPECT_EQ(transcript[1], "check_receipt product_id=s:dblCrys1200 transaction=s:31 verdict=s:valid");
    EXPECT_EQ(transcript[2], "special_offer_discount/apply_offer offer_key=s:so_discount");
    // The amount comes from the action in the apply answer, 500 here, and not from the number in
    // the product's name.
    EXPECT_EQ(base->getCrystals(), crystals + 500);
    EXPECT_NE(takeJournal().find("onOfferRewardAction 6 500 -1 -1"), std::string::npos);
}

// A purchase of the slot that the store declines: the server hears the cancel in the slot's folder.
TEST_F(SpecialOffersGameServerTest, ADeclinedDiscountPurchaseCancelsWithTheReasonOnly)
{
    failStorePurchase("", SpecialOffers::SOT_CRYSTALS_DISCOUNT, "dblCrys500",
                      "special_offer_discount/cancel_buy_offer reason=s:common reason");
}

TEST_F(SpecialOffersGameServerTest, ADeclinedInAppOfferCancelsWithItsProduct)
{
    // The scenario puts an offer with a store product into the constructor's slot. Its cancel goes
    // to the plain path without a folder and names the product, whereas the discount's cancel
    // above has a folder and only the reason.
    failStorePurchase("special_offer_constructor so_in_app\n", SpecialOffers::SOT_CONSTRUCTOR, "special_offer_1",
                      "cancel_buy_offer purchase_product_key=s:special_offer_1 reason=s:common reason");
}

TEST_F(SpecialOffersGameServerTest, TheOfferSlotsSyncActionsChangeTheBaseAndAreEachTold)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    // The casts are not checked at run time, so UIDs 46 and 47 of the sample base must stay star
    // ports.
    gameAPI::StarPort* second = static_cast<gameAPI::StarPort*>(base->getBuildingByUID(47));
    gameAPI::StarPort* first = static_cast<gameAPI::StarPort*>(base->getBuildingByUID(46));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    // The starting values are read before the purchase and the results compared as differences
    // where they can be, so the test does not depend on the sample profile's exact counts.
    const int32_t ships = second->getNumShips();
    const int32_t drones = base->getDrones().getAdditionalDronesCount();
    const int32_t crystals = base->getCrystals();
    // The garbage must be there beforehand, or finding it gone afterwards would prove nothing.
    ASSERT_NE(base->getGarbageByUID(32), nullptr);
    // This one purchase brings a whole list of actions, and the slot empties only when the answer
    // has been handled. All the checks that follow can then read the base directly.
    slot(SpecialOffers::SOT_CONSTRUCTOR).startPurchase(nullptr, false);
    ASSERT_TRUE(pumpUntil([&] { return slot(SpecialOffers::SOT_CONSTRUCTOR).getOffer() == nullptr; }));
    EXPECT_EQ(base->getCrystals(), crystals - 40 + 500);
    EXPECT_EQ(base->getBuildingByUID(3)->getLevel(), 2);
    ASSERT_NE(base->getBuildingByUID(900), nullptr);
    EXPECT_EQ(base->getGarbageByUID(32), nullptr);
    EXPECT_EQ(second->getNumShips(), ships + 1);
    EXPECT_EQ(first->getShipLevel(0), 2);
    // Only a lower bound is checked, because the advisor's time keeps running down while the test
    // works.
    EXPECT_GT(base->getPremiumAdvisor().getAdvisorTimeLeft(), 7000);
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), drones + 1);
    EXPECT_TRUE(base->getSurfaces().isPurchased(2));
    const std::string journal = takeJournal();
    // Each line has the action's type first and then its subject. "1 3" is the upgrade of building
    // 3, "0 900" the new building 900, and "10 47" and "11 46" the new and the upgraded ship with
    // their ports.
    for (const char* told :
         {"onOfferRewardAction 6 500 -1 -1", "onOfferRewardAction 1 3 -1 -1", "onOfferRewardAction 0 900 -1 -1",
          "onGarbageRemoved 32", "onOfferRewardAction 2 -1 -1 -1", "onOfferRewardAction 10 47 -1 -1",
          "onOfferRewardAction 11 46 -1 -1", "onOfferRewardAction 12 1 1 -1", "onOfferRewardAction 16 -1 -1 -1",
          "onOfferRewardAction 17 -1 -1 -1", "onBuildingApiUpdatedFromOffer 3"})
        EXPECT_NE(journal.find(told), std::string::npos) << told << " in " << journal;
    // 19 is what the scripts hear when an action was not applied, so its absence shows that no
    // action of the list was skipped.
    EXPECT_EQ(journal.find("onOfferRewardAction 19"), std::string::npos);
    EXPECT_NE(journal.find("onBuildingCreated 900"), std::string::npos);
}

TEST_F(SpecialOffersGameServerTest, ANewBuildingWhoseContentIsMissingStandsAndTheGameRestartsAfterTheList)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    // Makes the stubbed loader answer that this building's content is missing. The other names
    // still count as present.
    luaL_dostring(luaZyr::getState(), "lua_resource_loader.missing.titan_storage = true");
    so::SyncActions actions;
    so::SyncAction* building = actions.add_actions();
    building->set_type(so::BUILD_ADD);
    game_logic::builds::Build* record = building->mutable_build();
    record->set_uid(910);
    record->mutable_position()->set_x(50);
    record->mutable_position()->set_y(50);
    record->set_type(game_logic::builds::btTitanStorage);
    record->set_state(0);
    record->set_level(1);
    actions.add_actions()->set_type(so::CRYSTALS_ADD);
    // The crystals come second on purpose: their being added shows that the missing content of the
    // first action does not cut the list short.
    actions.mutable_actions(1)->set_count(5);
    const uint32_t generation = gameAPI::profile::getStarBaseGeneration();
    // The list is applied directly, without a purchase or a slot, so everything checked up to the
    // wait below has happened inside this call.
    SpecialOffers::applyActions(actions);
    EXPECT_NE(base->getBuildingByUID(910), nullptr);
    const std::string journal = takeJournal();
    EXPECT_NE(journal.find("onOfferRewardAction 0 910 -1 -1"), std::string::npos) << journal;
    EXPECT_NE(journal.find("onOfferRewardAction 6 5 -1 -1"), std::string::npos) << journal;
    // The building stands in the base and its reward is told, but the scripts do not hear of its
    // creation while its content is missing. The restart comes later, which is why it is waited
    // for and the base is read before it.
    EXPECT_EQ(journal.find("onBuildingCreated"), std::string::npos) << journal;
    ASSERT_TRUE(pumpUntil([&] { return gameAPI::profile::getStarBaseGeneration() != generation; }));
}

TEST_F(SpecialOffersGameServerTest, ActionsThatCannotBeAppliedAreLoggedSkippedAndReportedAsNothingCounted)
{
    gameAPI::StarBase* base = installOffers();
    ASSERT_NE(base, nullptr);
    // Each case fills in one action. A null line means that the action is passed over without a
    // log line, so only the journal shows what became of it.
    struct Case
    {
        const char* what;
        std::function<void(so::SyncAction&)> fill;
        const char* line;  // logged; null: none
    };
    // Ship indexes and action types count from one in the message and from zero in the log: ship 6
    // is logged as index 5, past the last valid index 3, and action 16 as '15'.
    const Case cases[] = {
        {"a ship for a building that is no star port",
         [](so::SyncAction& a) {
             a.set_type(so::STAR_SHIP_UPGRADE);
             a.mutable_build()->set_uid(7);
             a.set_ship_index(1);
             a.set_ship_level(2);
         },
         "applyActions(): Bad building."},
        {"a ship past the port's four",
         [](so::SyncAction& a) {
             a.set_type(so::STAR_SHIP_UPGRADE);
             a.mutable_build()->set_uid(46);
             a.set_ship_index(6);
             a.set_ship_level(2);
         },
         "applyActions(): Error in set ship level: index = 5, level = 2."},
        {"an advisor end before its current one",
         [](so::SyncAction& a) {
             a.set_type(so::ENABLED_OR_EXTEND_PREMIUM_ADVISOR);
             a.set_end_timestamp(1);
         },
         nullptr},
        {"the unknown action 16", [](so::SyncAction& a) { a.set_type(so::SYNC_ACTION_16); },
         "applyActions(): unknown action '15'."},
        {"a surface",
         [](so::SyncAction& a) {
             a.set_type(so::SURFACE_ADD);
             a.set_surface_type(1);
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        so::SyncActions actions;
        c.fill(*actions.add_actions());
        // The log and the journal are emptied for each case, so a line left by an earlier one
        // cannot satisfy a later check.
        mLogLines.clear();
        takeJournal();
        SpecialOffers::applyActions(actions);
        EXPECT_EQ(takeJournal(), "onOfferRewardAction 19 -1 -1 -1");
        if (c.line)
        {
            EXPECT_TRUE(mLogLines.contains(c.line)) << mLogLines.text();
        }
    }
    // Setting titan to a count spends the difference; antimatter changes nothing but is told.
    so::SyncActions set;
    so::SyncAction* titan = set.add_actions();
    titan->set_type(so::SET_RESOURCES_COUNT);
    titan->mutable_resource()->set_type(game_logic::resources::TITAN);
    titan->mutable_resource()->set_count(100);
    so::SyncAction* antimatter = set.add_actions();
    antimatter->set_type(so::SET_RESOURCES_COUNT);
    antimatter->mutable_resource()->set_type(game_logic::resources::ANTIMATTER);
    antimatter->mutable_resource()->set_count(5);
    // Antimatter is compared with what was held before, not with the 5 in the message, since the
    // message must not change it. The scripts are still told "8 2 5 -1", with the resource and the
    // count as they were sent.
    const int32_t held = base->getResource(resources::antimatter);
    SpecialOffers::applyActions(set);
    EXPECT_EQ(base->getResource(resources::titan), 100);
    EXPECT_EQ(base->getResource(resources::antimatter), held);
    // The titan's own change tells the scripts too.
    EXPECT_EQ(takeJournal(), "onChangeResourcesCount; onChangeResourcesCount; onOfferRewardAction 8 0 100 -1; "
                             "onChangeResourcesCount; onOfferRewardAction 8 2 5 -1");
    // A server error text is logged as an argument, never as a format.
    so::SyncActions error;
    error.add_actions()->set_type(so::SYNC_ERROR);
    error.mutable_actions(0)->set_error("bad %s %n");
    SpecialOffers::applyActions(error);
    EXPECT_TRUE(mLogLines.contains("applyActions(): SyncAction with error 'bad %s %n'."));
    // The error changes nothing in the base but is still told to the scripts, under its own type
    // 13 and not as the skipped action's 19.
    EXPECT_EQ(takeJournal(), "onOfferRewardAction 13 -1 -1 -1");
}

TEST_F(SpecialOffersGameServerTest, AFailedApplyRestartsTheGame)
{
    // The scenario makes the wheel's apply request itself fail, so there is no answer to parse.
    // The next test lets the request through and spoils the body instead.
    applyRestarts("error proto_gs_api/special_offer_fortune/apply_offer 1 4100\n");
    EXPECT_TRUE(mLogLines.contains("response isn't completed, response is mBuyRequestHandle."));
}

TEST_F(SpecialOffersGameServerTest, AnApplyAnswerThatDoesNotParseRestartsTheGame)
{
    applyRestarts("bad_body proto_gs_api/special_offer_fortune/apply_offer 1\n");
    EXPECT_TRUE(mLogLines.contains("error in ParseFromArray(), response is mBuyRequestHandle."));
}

TEST_F(SpecialOffersGameServerTest, TheCrystalPriceCancelAndAdSeenGoToTheirFixedPaths)
{
    ASSERT_NE(installOffers(), nullptr);
    SpecialOffers& fortune = slot(SpecialOffers::SOT_WHELL_OF_FORTUNE);
    // Three calls, two on the wheel and one on another slot, lead to a single request and a single
    // message to the scripts. A price request in flight thus holds back further ones from every
    // slot tried here, and the request carries the key of the slot that asked first.
    fortune.requestCrystalsPrice();
    fortune.requestCrystalsPrice();
    slot(SpecialOffers::SOT_CRYSTALS_DISCOUNT).requestCrystalsPrice();
    ASSERT_TRUE(pumpUntil([] { return peekJournal().find("onOffersCrystalPriceLoaded") != std::string::npos; }));
    EXPECT_EQ(takeJournal(), "onOffersCrystalPriceLoaded true 35");
    fortune.setAdSee(true);
    EXPECT_TRUE(fortune.isAdSee());
    // Only the wheel tells the server of a cancel; every kind tells the scripts.
    slot(SpecialOffers::SOT_MONETIZER).cancelOffer();
    fortune.cancelOffer();
    // Both slots are empty before any frame is pumped, so cancelling does not wait for the server.
    // The journal has one update for each of the two cancels.
    EXPECT_EQ(fortune.getOffer(), nullptr);
    EXPECT_EQ(slot(SpecialOffers::SOT_MONETIZER).getOffer(), nullptr);
    EXPECT_EQ(takeJournal(), "onSpecialOfferUpdate; onSpecialOfferUpdate");
    // The cancel's answer asks the wheel's current offer, which is gone on the server.
    ASSERT_TRUE(transcriptReaches(4));
    std::vector<std::string> transcript = offersTranscript();
    // The cancel and the price request do not depend on each other, so the lines are sorted. The
    // line with get_current is the follow-up to the cancel's answer, which is why four lines are
    // waited for.
    std::sort(transcript.begin(), transcript.end());
    EXPECT_EQ(transcript,
              (std::vector<std::string>{"special_offer/get_crystals_price offer_key=s:so_fortune",
                                        "special_offer_fortune/cancel_offer offer_key=s:so_fortune",
                                        "special_offer_fortune/get_current", "special_offer_fortune/set_ad_see"}));
}

TEST_F(SpecialOffersGameServerTest, TheScriptClassPublishesTheSlotsAndItsConstants)
{
    ASSERT_NE(installOffers(), nullptr);
    lua_State* L = luaZyr::getState();
    // Goes through the binding the way the scripts do: the constants are read from the class and
    // from a slot, and the kinds just outside the range, 7 and -1, give nil. The result is a
    // global so that it can be fetched from C++ afterwards.
    ASSERT_EQ(luaL_dostring(L, R"(
        local helper = StarBaseHelper
        local wheel = helper:getSpecialOffersPtr(SpecialOffers.SOT_WHELL_OF_FORTUNE)
        local dlc = helper:getSpecialOffersPtr(SpecialOffers.SOT_DLC_OFFER)
        result = table.concat({
            tostring(SpecialOffers.SOT_WHELL_OF_FORTUNE), tostring(wheel.SOT_WHELL_OF_FORTUNE),
            tostring(helper:getSpecialOffersPtr(7)), tostring(helper:getSpecialOffersPtr(-1)),
            wheel:getOfferKey(), tostring(wheel:getFortuneItemType(-1)), tostring(dlc:getButtonMaterial()),
            tostring(helper:getSpecialOffersPtr(6):getPurchaseV2("nothing")),
            tostring(helper:getSpecialOffersPtr(6):getPurchaseCrystalsV2("dblCrys14000", false)),
            tostring(wheel:getJackpotWinnerTimestamp(0)), tostring(hasNewSteamDLC()), tostring(applySteamDLC()),
        }, " ")
    )"),
              0)
        << lua_tostring(L, -1);
    lua_getglobal(L, "result");
    // In order: the wheel's constant twice, two kinds out of range, the wheel's key, 19 for a bad
    // item index, nil for the two null results, the V2 count, the winner's time and the two DLC
    // answers. Null pointers reach Lua as nil and not as empty strings.
    EXPECT_STREQ(lua_tostring(L, -1), "2 2 nil nil so_fortune 19 nil nil 14000 1700000000 false true");
    lua_pop(L, 1);
}
}  // namespace
