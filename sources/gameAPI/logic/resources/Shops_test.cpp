// The cards shop and the credits shop on a loaded own base: prices in and
// out of the sale window, affordability and payment per currency, the safe
// request and its answer, and the credits packs of the headquarters level.
#include "gameAPI/logic/resources/CardsShop.h"
#include "gameAPI/logic/resources/CreditsShop.h"

#include "gameAPI/logic/DailyRewards/DailyRewardsFixture.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "modules.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using gameAPI::CardsShop;
using gameAPI::StarBase;
using namespace qor_test;

constexpr const char* kBuyPath = "proto_gs_api/star_base/owner/buy_cards_safe";
// Regular prices: buildings cards 10, 20, 30; attack cards 11, 21, 31. Sale
// prices: blue 5, 6, 7; red 8, 9, 10.
constexpr int32_t kBuildingsCost[] = {10, 20, 30};
constexpr int32_t kAttackCost[] = {11, 21, 31};
constexpr int32_t kBlueSale[] = {5, 6, 7};
constexpr int32_t kRedSale[] = {8, 9, 10};
// The position in this array is the safe's index in the calls, and the same keys name the safe in
// both the shop prices and the sale's new prices.
constexpr const char* kSafes[] = {"first_purchase_button", "second_purchase_button", "third_purchase_button"};

// Reads a request argument as a little-endian signed 32-bit number, so the bytes 02 00 00 00 give
// 2. A missing or wrongly sized argument gives -1, which then shows up as a mismatch in the
// recorded calls.
int64_t le32(const std::string& bytes)
{
    if (bytes.size() != 4)
        return -1;
    uint32_t value = 0;
    // The cast to uint8_t comes first because char may be signed: a byte of 0x80 would otherwise
    // widen with its upper bits set and spoil the bytes above it.
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return int64_t(int32_t(value));
}

// Fixture with known prices, 25 blue credits and a scripted server answer. SetUp prepares configs
// and profile first, and each test then loads the base with loadWithHandler. A test may swap
// mBuyReply before it buys, or call setSale at either stage.
class ShopsTest : public DailyRewardsTest
{
protected:
    // The parent's SetUp has to run first, as the profile, server and config helpers used below
    // come from it.
    void SetUp() override
    {
        DailyRewardsTest::SetUp();
        addConfig("resources_without_storage_shop", [](plist::Elem root) {
            plist::Elem cards = plist::addDict(root, "cards_shop");
            plist::addInt(cards, "hq_required", 4);
            // std::pair deduces plain pointers from the string and the price array, so keys of
            // different lengths still fit one list. No prices are written for random cards; they
            // take those of the buildings cards.
            for (auto [key, costs] :
                 {std::pair{"buildings_cards", kBuildingsCost}, std::pair{"attack_cards", kAttackCost}})
            {
                plist::Elem pack = plist::addDict(cards, key);
                for (int32_t i = 0; i < 3; ++i)
                    plist::addInt(plist::addDict(pack, kSafes[i]), "cost", costs[i]);
            }
            // Levels 1 and 7 both hold a "small" pack, with 100 and 700 credits, so a lookup under
            // the wrong level gives a visibly different count.
            plist::Elem byHQ = plist::addDict(plist::addDict(root, "credits_shop"), "credits_by_hq");
            plist::Elem level1 = plist::addDict(byHQ, "1");
            plist::Elem small = plist::addDict(level1, "small");
            plist::addInt(small, "credits", 100);
            plist::addInt(small, "free_credits", 15);
            plist::addInt(small, "crystals_cost", 40);
            plist::addString(small, "credits_type", "red_credits");
            // "gold" is not the name of a resource type here, so this pack exists but its credits
            // type cannot be resolved.
            plist::Elem odd = plist::addDict(level1, "odd");
            plist::addString(odd, "credits_type", "gold");
            plist::addInt(plist::addDict(plist::addDict(byHQ, "7"), "small"), "credits", 700);
        });
        // A window of 0..0 lies long in the past, so regular prices apply until a test sets
        // another one.
        setSale(0, 0);
        auto* blue = mProfile.add_resources_without_storage();
        // The wire enum is one above the resource type, hence the + 1 here and in the answer
        // below.
        blue->set_type(game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::BLUE_CREDITS + 1));
        // 25 sits between the second and third buildings price: it pays for 20 but not for 30.
        blue->set_count(25);
        // The handler reads mBuyReply when the call arrives, so a test that replaces it before
        // buying gets its own answer. The arguments are recorded even if the answer is an error.
        mServer.setHandler(kBuyPath, [this](const gameserver::Call& call) {
            mBuyArgs.push_back({le32(call.arg("safe_type")), le32(call.arg("safe_id"))});
            return mBuyReply;
        });
        // Two safes sharing a card type.
        game_logic::modules::BuyCardsSafeResponse answer;
        // Safe 0 holds 3 tanks, 5 walls and 2 marines; safe 1 holds 4 tanks and 5 walls. Summed
        // over both, that is 7 tanks, 10 walls and 2 marines, with walls listed before marines on
        // purpose of the sorting check.
        for (int32_t safe = 0; safe < 2; ++safe)
        {
            auto* entry = answer.add_cards_safes();
            auto add = [entry](int32_t type, uint32_t count) {
                auto* cards = entry->add_resources();
                cards->set_type(game_logic::resources::ResourceTypeWithoutStorage(type + 1));
                cards->set_count(count);
            };
            add(ResourceWS::TANK_CARD, 3 + uint32_t(safe));  // hero cards, the first group
            add(ResourceWS::WALL_CARD, 5);
            if (safe == 0)
                add(ResourceWS::SPACE_MARINE_CARD, 2);
        }
        mBuyReply = gameserver::Reply::success(answer.SerializeAsString(), kServerAnswerTime);
    }

    // The sale windows of both credits, in server seconds; replaced at once.
    void setSale(int32_t start, int32_t end)
    {
        // The fill lambda reads the window through this, so it uses the values current when it
        // runs, even after this call has returned.
        mSaleStart = start;
        mSaleEnd = end;
        auto fill = [this](plist::Elem root) {
            plist::Elem sales = plist::addDict(root, "cards_sale_offer");
            for (auto [key, prices] : {std::pair{"blue_credits", kBlueSale}, std::pair{"red_credits", kRedSale}})
            {
                plist::Elem sale = plist::addDict(sales, key);
                plist::addInt(sale, "start_date_timestamp", mSaleStart);
                plist::addInt(sale, "end_date_timestamp", mSaleEnd);
                plist::Elem newPrices = plist::addDict(sale, "new_prices");
                for (int32_t i = 0; i < 3; ++i)
                    plist::addInt(newPrices, kSafes[i], prices[i]);
            }
        };
        // Before a base is loaded the config is swapped in the fixture's set; afterwards the live
        // config has to be replaced through setConfig for the shop to see the new window.
        if (!gameAPI::profile::getStarBase())
        {
            dropConfig("special_offers");
            addConfig("special_offers", fill);
            return;
        }
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        fill(root);
        // A failed ASSERT here leaves only setSale, not the calling test, which would go on with
        // the old window.
        ASSERT_TRUE(config::setConfig(uint32_t(config::getIndexByName("special_offers")), root, config::MD5Text()));
    }

    int32_t mSaleStart = 0;
    int32_t mSaleEnd = 0;
    std::vector<std::pair<int64_t, int64_t>> mBuyArgs;  // safe_type, safe_id
    // What the server answers to a purchase: success with two safes unless a test replaces it.
    gameserver::Reply mBuyReply;
};

TEST_F(ShopsTest, TheSalePriceHoldsFromTheWindowsStartToItsEndInclusive)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // The windows are built around a single reading, so the row ending at now expects the server
    // clock to still show that second when the price is read.
    const int32_t now = int32_t(GSProtocol::getServerTimeCurrent());
    struct Case
    {
        int32_t start;
        int32_t end;
        bool sale;
    };
    // The middle rows touch now with their first and last second and count as a sale. The last two
    // miss it by one second, starting at now + 1 or ending at now - 1.
    const Case cases[] = {
        {0, 0, false},
        {now, now + 100, true},
        {now - 100, now, true},
        {now + 1, now + 100, false},
        {now - 101, now - 1, false},
    };
    for (const Case& c : cases)
    {
        setSale(c.start, c.end);
        for (int32_t safe = 0; safe < 3; ++safe)
        {
            // The label shows the window relative to now, such as 0..100, so a failure can be read
            // without the raw timestamps.
            const std::string label = std::to_string(c.start - now) + ".." + std::to_string(c.end - now);
            EXPECT_EQ(CardsShop::getResultPrice(CardsShop::ptBuildingsCards, safe),
                      uint32_t(c.sale ? kBlueSale[safe] : kBuildingsCost[safe]))
                << label;
            // Random cards share the buildings cards' prices and sale.
            EXPECT_EQ(CardsShop::getResultPrice(CardsShop::ptRandomCards, safe),
                      uint32_t(c.sale ? kBlueSale[safe] : kBuildingsCost[safe]))
                << label;
            EXPECT_EQ(CardsShop::getResultPrice(CardsShop::ptAttackCards, safe),
                      uint32_t(c.sale ? kRedSale[safe] : kAttackCost[safe]))
                << label;
        }
    }
    zyr_test::AssertCapture asserts;
    // Safe indexes run from 0 to 2; index 3 is priced 0. The single report counted below belongs
    // to the bad pack type, not to this call.
    EXPECT_EQ(CardsShop::getResultPrice(CardsShop::ptBuildingsCards, 3), 0u);
    EXPECT_EQ(CardsShop::getPackTypeName(3), std::string());
    EXPECT_EQ(asserts.countExpression("pt < numPackTypes"), 1);
    EXPECT_EQ(CardsShop::getPackTypeName(CardsShop::ptRandomCards), std::string("random_cards"));
    EXPECT_EQ(CardsShop::getNeedHQLevel(), 4u);
}

TEST_F(ShopsTest, EachPackIsAffordableInItsOwnCurrency)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    const CardsShop& shop = base->getCardsShop();
    // 25 blue credits, no red ones; antimatter as the storages hold it.
    EXPECT_TRUE(shop.canBuyPack(CardsShop::ptBuildingsCards, 1));
    EXPECT_FALSE(shop.canBuyPack(CardsShop::ptBuildingsCards, 2));
    EXPECT_FALSE(shop.canBuyPack(CardsShop::ptAttackCards, 0));
    // 11 is exactly the price of the first attack safe, so this also shows that an equal balance
    // is enough.
    base->addResourceWS(ResourceWS::RED_CREDITS, 11);
    EXPECT_TRUE(shop.canBuyPack(CardsShop::ptAttackCards, 0));
    // The loaded base's antimatter is not fixed here, so the expectation is computed from it.
    // After 30 more are added, the price of 30 is covered whatever the base held.
    const int32_t antimatter = base->getResource(resources::antimatter);
    EXPECT_EQ(shop.canBuyPack(CardsShop::ptRandomCards, 2), antimatter >= 30);
    base->addResource(resources::antimatter, 30, true);
    EXPECT_TRUE(shop.canBuyPack(CardsShop::ptRandomCards, 2));
    EXPECT_FALSE(shop.canBuyPack(CardsShop::numPackTypes, 0));
}

TEST_F(ShopsTest, BuyingASafePaysAsksTheServerAndListsTheCardsByGroup)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    CardsShop& shop = base->getCardsShop();
    ASSERT_TRUE(shop.buyPack(CardsShop::ptBuildingsCards, 1));
    // The price leaves at once, before the server answers: 25 - 20 = 5.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 5);
    // One at a time.
    EXPECT_FALSE(shop.buyPack(CardsShop::ptBuildingsCards, 0));
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::BLUE_CREDITS), 5);
    // The answer is handled while pumping, so the bought lists, the journal and the new cards can
    // be read only after this wait.
    ASSERT_TRUE(pumpUntil([&] { return !shop.isBuying(); }));
    // The first number is the pack type as sent, the second the safe's index. Buildings cards go
    // out as 1 and random cards as 3, a value that getPackTypeName refuses, so the sent type is
    // not the enum value itself.
    EXPECT_EQ(mBuyArgs, (std::vector<std::pair<int64_t, int64_t>>{{1, 1}}));
    EXPECT_EQ(dailyJournal(), "onBuyCardPack");

    // Tanks (hero cards) sort before the marines (unit cards) and walls (building cards).
    ASSERT_EQ(shop.lastBoughtCardsCount(), 3u);
    // The overall list merges equal types from both safes: 3 + 4 = 7 tanks and 5 + 5 = 10 walls.
    EXPECT_EQ(shop.lastBoughtCardType(0), ResourceWS::TANK_CARD);
    EXPECT_EQ(shop.lastBoughtCardAmount(0), 7u);
    EXPECT_EQ(shop.lastBoughtCardType(1), ResourceWS::SPACE_MARINE_CARD);
    EXPECT_EQ(shop.lastBoughtCardType(2), ResourceWS::WALL_CARD);
    EXPECT_EQ(shop.lastBoughtCardAmount(2), 10u);
    ASSERT_EQ(shop.lastBoughtSafesCount(), 2u);
    // The lists per safe are not merged: safe 0 keeps three kinds, safe 1 two, with its 5 walls at
    // index 1.
    EXPECT_EQ(shop.lastBoughtCardsCountInSafe(0), 3u);
    EXPECT_EQ(shop.lastBoughtCardsCountInSafe(1), 2u);
    EXPECT_EQ(shop.lastBoughtCardTypeInSafe(1, 1), ResourceWS::WALL_CARD);
    EXPECT_EQ(shop.lastBoughtCardAmountInSafe(1, 1), 5u);
    // The cards are also credited to the base, in the same totals as the merged list.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::WALL_CARD), 10);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::TANK_CARD), 7);

    zyr_test::AssertCapture asserts;
    // Reads past the end are reported and give a neutral value. The two overall reads fail on the
    // card index, the three for safe 2 on the safe index, and the last on the card index inside
    // safe 1, which has just 0 and 1.
    EXPECT_EQ(shop.lastBoughtCardType(3), ResourceWS::numResourceWSTypes);
    EXPECT_EQ(shop.lastBoughtCardAmount(3), 0u);
    EXPECT_EQ(shop.lastBoughtCardsCountInSafe(2), 0u);
    EXPECT_EQ(shop.lastBoughtCardAmountInSafe(2, 0), 0u);
    EXPECT_EQ(shop.lastBoughtCardTypeInSafe(2, 0), ResourceWS::numResourceWSTypes);
    EXPECT_EQ(shop.lastBoughtCardTypeInSafe(1, 2), ResourceWS::numResourceWSTypes);
    EXPECT_EQ(asserts.countExpression("index < mLastBoughtCards.size()"), 2);
    EXPECT_EQ(asserts.countExpression("safe < mLastBoughtSafes.size()"), 3);
    EXPECT_EQ(asserts.countExpression("index < safeInfo.size()"), 1);
}

TEST_F(ShopsTest, RandomCardsArePaidInAntimatterAndAFailedAnswerKeepsThePriceWithEmptyLists)
{
    // Set before the purchase, since the handler hands out whatever reply is stored when the call
    // arrives.
    mBuyReply = gameserver::Reply::error(500, "BROKEN", "scenario");
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    CardsShop& shop = base->getCardsShop();
    base->addResource(resources::antimatter, 100, true);
    const int32_t antimatter = base->getResource(resources::antimatter);
    ASSERT_TRUE(shop.buyPack(CardsShop::ptRandomCards, 2));
    EXPECT_EQ(base->getResource(resources::antimatter), antimatter - 30);
    ASSERT_TRUE(pumpUntil([&] { return !shop.isBuying(); }));
    EXPECT_EQ(mBuyArgs, (std::vector<std::pair<int64_t, int64_t>>{{3, 2}}));
    EXPECT_EQ(
        mLogLines.count("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mRequestHandle.\n"),
        1);
    // The error brings no refund: the 30 antimatter stay spent.
    EXPECT_EQ(base->getResource(resources::antimatter), antimatter - 30);
    EXPECT_EQ(shop.lastBoughtCardsCount(), 0u);
    // The daily event is journaled after the failed answer as well, so it does not depend on cards
    // having arrived.
    EXPECT_EQ(dailyJournal(), "onBuyCardPack");

    // Without the credits nothing is paid or sent.
    EXPECT_FALSE(shop.buyPack(CardsShop::ptAttackCards, 0));
    EXPECT_FALSE(shop.isBuying());
    // Still the one call from the antimatter purchase: the refused attack pack, 11 red credits
    // against none, never reached the server.
    EXPECT_EQ(mBuyArgs.size(), 1u);
}

TEST_F(ShopsTest, CreditsPacksOfTheHeadquartersLevelAndTheirReports)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    const CreditsShop& shop = base->getCreditsShop();
    // The headquarters stands at level 1: key "1", not "7".
    EXPECT_EQ(shop.getCount("small", false), 100u);
    // The flag picks the part of the pack: false reads "credits", true reads "free_credits".
    EXPECT_EQ(shop.getCount("small", true), 15u);
    EXPECT_EQ(shop.getCrystalsCost("small"), 40u);
    EXPECT_EQ(shop.getCreditsType("small"), ResourceWS::RED_CREDITS);
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(shop.getCreditsType("odd"), ResourceWS::numResourceWSTypes);
    EXPECT_EQ(shop.getCount("large", true), 0u);
    EXPECT_EQ(shop.getCreditsType("large"), ResourceWS::numResourceWSTypes);
    // Both reports come from "large", which has no entry. "odd" has one, so its unknown type is
    // answered without this report.
    EXPECT_EQ(asserts.countExpression("purchaseInfo.isValid()"), 2);
}

TEST_F(ShopsTest, BuyingCreditsSpendsCrystalsAndTellsTheServerOrDoesNothing)
{
    StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    CreditsShop& shop = base->getCreditsShop();
    const int32_t crystals = base->getCrystals();
    shop.buy("small");
    EXPECT_EQ(base->getCrystals(), crystals - 40);
    // Paid and free credits arrive together, 100 + 15, without waiting for a server answer.
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 115);
    // Actions are queued, so they must be sent and settled before the posted ones can be read.
    gameAPI::protocol::sendActionsForced(false);
    settle();
    const std::vector<PostedAction> actions = postedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "buy_credits");
    // The action carries just the pack key, no amount or price.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"pack_key", "s:small"}}));
    // Cleared so that the check at the end cannot find this first purchase again.
    gPosted.clear();

    // A key the action cannot carry changes nothing; nor does a purchase without the crystals.
    const std::string longKey(64, 'k');
    shop.buy(longKey.c_str());
    EXPECT_EQ(mLogLines.count("Failed send Action to buy credits( " + longKey + " )!\n"), 1);
    // Brings the balance to exactly 39 whatever it was, one short of the pack's 40.
    base->addCrystals(-base->getCrystals() + 39, "test");
    shop.buy("small");
    EXPECT_EQ(base->getCrystals(), 39);
    EXPECT_EQ(base->getResourcesWS().getCount(ResourceWS::RED_CREDITS), 115);
    gameAPI::protocol::sendActionsForced(false);
    settle();
    // Checks by name instead of expecting an empty list, as other actions may have been posted
    // meanwhile.
    for (const PostedAction& action : postedActions())
        EXPECT_NE(action.name, "buy_credits");
}
}  // namespace
