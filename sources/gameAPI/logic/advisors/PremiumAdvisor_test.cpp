/*
 * Tests the two bought advisors of a star base, premium and special, as the rest of the game sees
 * them: through a base loaded from a profile and configs. A test first sets up configs and, where
 * it needs one, an advisor record, then loads the base, because the level, time and settings are
 * taken over at the load. After that it changes the time left, buys or exchanges, and looks at the
 * results in the base's prices, times and resources. The side effects are read from the journal of
 * script calls, the posted server actions, the log and the collected assertion reports. Reading
 * the journal or the actions also empties them, so the order of those reads matters.
 */
#include "gameAPI/logic/advisors/PremiumAdvisor.h"

#include "common/config/Config.h"
#include "common/config/ConfigTestSupport.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/technology/Techs.h"
#include "gameAPI/logic/advisors/testing/AdvisorsFixture.h"
#include "gameAPI/profile/PurchaseItems.h"
#include "network/GSProtocol/ServerTime.h"

#include "advisers.pb.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using namespace gameAPI::buildings;
using gameAPI::BaseAdvisor;
using gameAPI::PremiumAdvisor;
using gameAPI::StarBase;

// Runs one record at a time through a full base load and checks time, level, sale state, report
// and log line together. Finish times are absolute server seconds, so the expectations are
// computed from the clock rather than written as constants.
TEST_F(AdvisorTest, LoadTakesTheRecordsTimeLevelAndSaleWindowByKind)
{
    // The first group of fields is the input, the rest what the load must make of it. A level of 0
    // means the record carries no level at all, and a finish of 0 means no finish time.
    struct Case
    {
        const char* name;
        bool special;
        bool enabled;
        int64_t finish;  // seconds from the load; 0: none
        uint32_t level;
        bool canBuyRecord;
        bool purchasesPossible;
        // Expected:
        int32_t timeLeft;
        bool hasFinishTime;
        int32_t levelAfter;
        bool canBuy;
        const char* report;  // "" for none
    };
    // The same record level means different things by kind: 2 is alLevel2 for premium but
    // alSpecial2 for special, and 3 is good for premium only. A bad level leaves numAdvisorLevels
    // yet keeps the time, here 60 seconds. The records that are not enabled have no level either,
    // but nothing is reported for them.
    const Case cases[] = {
        {"premium with a finish time", false, true, 300, 2, false, true, 300, true, PremiumAdvisor::alLevel2, false,
         ""},
        {"premium without one has 90 days", false, true, 0, 1, false, true, PremiumAdvisor::kUnlimitedTime, false,
         PremiumAdvisor::alLevel1, false, ""},
        {"special levels count from its own", true, true, 60, 2, false, true, 60, true, PremiumAdvisor::alSpecial2,
         false, ""},
        {"a special level 3 is no level", true, true, 60, 3, false, true, 60, true, PremiumAdvisor::numAdvisorLevels,
         false, "Invalid adviser level!"},
        {"a premium level 0 is no level", false, true, 60, 0, false, true, 60, true, PremiumAdvisor::numAdvisorLevels,
         false, "Invalid adviser level!"},
        {"premium for sale until its time stamp", false, false, 0, 0, true, true, 0, false,
         PremiumAdvisor::numAdvisorLevels, true, ""},
        {"not without purchases on the device", false, false, 0, 0, true, false, 0, false,
         PremiumAdvisor::numAdvisorLevels, false, ""},
        {"special for sale inside its window", true, false, 0, 0, true, true, 0, false,
         PremiumAdvisor::numAdvisorLevels, true, ""},
        {"nor the special one without purchases", true, false, 0, 0, true, false, 0, false,
         PremiumAdvisor::numAdvisorLevels, false, ""},
        {"not for sale when the record says so", true, false, 0, 0, false, true, 0, false,
         PremiumAdvisor::numAdvisorLevels, false, ""},
    };
    addAdvisorConfigs();
    // This first load has to come before the loop: each case reads the server time to build its
    // finish time before its own base is loaded.
    ASSERT_NE(load(), nullptr);  // the client's clock takes the server's
    for (const Case& c : cases)
    {
        // Drops the record of the previous case, which may be of the other kind and would
        // otherwise be loaded along with this one.
        mProfile.clear_profile_advisers();
        auto* record = adviser(c.special);
        record->set_is_enabled(c.enabled);
        record->set_id(1);
        // Taken before the load, so finish - now later tells how much of the case's time is really
        // left.
        const int64_t before = GSProtocol::getServerTimeCurrent();
        record->set_finish_time(c.finish ? uint32_t(before + c.finish) : 0);
        record->set_amount(1);
        if (c.level)
            record->set_level(c.level);
        record->set_can_buy(c.canBuyRecord);
        gPurchasesPossible = c.purchasesPossible;
        mAsserts.clear();
        mLogLines.clear();
        StarBase* base = load();
        ASSERT_NE(base, nullptr) << c.name;
        // The clock moved on while the base came.
        const int64_t now = GSProtocol::getServerTimeCurrent();
        // A case with 300 seconds whose load took 2 is expected to have 298 left. Cases without a
        // finish time do not depend on the clock and keep the table's value.
        const int32_t timeLeft = c.finish ? int32_t(before + c.finish - now) : c.timeLeft;
        const PremiumAdvisor& advisor = c.special ? base->getSpecialAdvisor() : base->getPremiumAdvisor();
        // The load reads the clock once; a second may tick over after it.
        EXPECT_NEAR(advisor.getAdvisorTimeLeft(), timeLeft, 1) << c.name;
        // Limits how far the clock may have moved to ten seconds, so that an expectation derived
        // from a wildly wrong clock cannot pass.
        EXPECT_LE(c.timeLeft - timeLeft, 10) << c.name;
        EXPECT_EQ(advisor.isHasFinishTime(), c.hasFinishTime) << c.name;
        EXPECT_EQ(advisor.getLevel(), c.levelAfter) << c.name;
        EXPECT_EQ(advisor.isCanBuy(), c.canBuy) << c.name;
        // Compares in both directions: a case with a report needs at least one, and a case without
        // one must not count any.
        EXPECT_EQ(mAsserts.countExpression(c.report) > 0, *c.report != 0) << c.name;
        // The time comes from the advisor itself, not from the expectation, so a second ticking
        // over cannot break the text. The flags print as 0 or 1, and type 1 is the special
        // advisor.
        const std::string line =
            "!!!?load: type=" + std::to_string(c.special ? 1 : 0) + ", isEnabled=" + std::to_string(c.enabled) +
            ", hasFinishTime=" + std::to_string(c.hasFinishTime) + ", canBuy=" + std::to_string(c.canBuy) +
            ", level=" + std::to_string(c.levelAfter) + ", timeLeft=" + std::to_string(advisor.getAdvisorTimeLeft());
        EXPECT_TRUE(mLogLines.contains(line)) << c.name << ": " << mLogLines.text();
        if (c.canBuy)
        {
            // The sale ends at a fixed server time, 50 seconds after kNow for special and 100 for
            // premium, so what passed since kNow is taken off.
            EXPECT_EQ(advisor.canBuyTimeLeft(), int32_t(kNow + (c.special ? 50 : 100) - now)) << c.name;
        }
    }
}

// The config holds how many source units go for one, and the advisor keeps the inverse cut to two
// decimals. The same premium record is loaded against different level settings.
TEST_F(AdvisorTest, LevelSettingsDeriveTheExchangeRatioAndRequireEveryKey)
{
    struct Case
    {
        const char* name;
        LevelSettings settings;
        double exchangeRatio;
        const char* report;
    };
    // 1 / 3 is 0.3333; times 100 plus 0.5 is 33.83, whose whole part 33 gives 0.33. A ratio of 10
    // is not inverted to 0.1 but gives 0.5, the same as a missing ratio, though only the missing
    // one is reported. With the exchange off, the ratio of 4 is ignored and the initial 1.0 stays.
    const Case cases[] = {
        {"a ratio of 4 gives 0.25", {"level_1", true, 4, 1, 0, 0}, 0.25, ""},
        {"a ratio of 3 gives 0.33", {"level_1", true, 3, 1, 0, 0}, 0.33, ""},
        {"a ratio of 10 or more gives 0.5", {"level_1", true, 10, 1, 0, 0}, 0.5, ""},
        {"no ratio gives 0.5, reported", {"level_1", true, 0, 1, 0, 0}, 0.5, "attr.isValid() && attr.getFloat() > 0"},
        {"no exchange keeps 1.0", {"level_1", false, 4, 1, 0, 0}, 1.0, ""},
    };
    for (const Case& c : cases)
    {
        // The settings of the previous case must go before new ones are added under the same
        // names.
        dropConfig("advisor_premium");
        dropConfig("special_offers");
        addAdvisorConfigs({c.settings});
        mProfile.clear_profile_advisers();
        auto* record = adviser(false);
        record->set_is_enabled(true);
        record->set_id(1);
        record->set_finish_time(kNow + 100);
        record->set_amount(1);
        record->set_level(1);
        mAsserts.clear();
        StarBase* base = load();
        ASSERT_NE(base, nullptr) << c.name;
        // The ratio is a whole number times 0.01 in floating point, so it need not be the very
        // double the literal gives.
        EXPECT_NEAR(base->getPremiumAdvisor().getExchangeRatio(), c.exchangeRatio, 1e-9) << c.name;
        EXPECT_EQ(mAsserts.countExpression(c.report) > 0, *c.report != 0) << c.name;
        // While it runs, an exchange without an offered ratio goes one to one.
        EXPECT_TRUE(base->getPremiumAdvisor().isActiveBonus(PremiumAdvisor::btExchange)) << c.name;
    }
    // A level without its required keys reports each.
    dropConfig("advisor_premium");
    // Replaces the config with a level that is an empty dictionary. The profile still holds the
    // last case's record of level 1, so the load does read this level.
    addConfig("advisor_premium", [](plist::Elem root) { plist::addDict(root, "level_1"); });
    mAsserts.clear();
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(mAsserts.countExpression("attr.isValid()"), 4);
    // Without its key the mining factor stays neutral instead of becoming 0, which would stop the
    // yield.
    EXPECT_DOUBLE_EQ(base->getPremiumAdvisor().getMiningRatio(), 1.0);
}

// Follows the special advisor, type 1 in the script calls, through hiring, counting and finishing,
// then checks that the base's update reaches both advisors.
TEST_F(AdvisorTest, TimeCountsDownInWholeSecondsAndTellsTheScripts)
{
    addAdvisorConfigs();
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    PremiumAdvisor& advisor = base->getSpecialAdvisor();
    // Empties the journal of what the load wrote, so the next read holds only the calls made from
    // here on.
    takeJournal();
    advisor.setAdvisorTimeLeft(2);
    EXPECT_EQ(takeJournal(), "onHireAdvisor 1");
    // Two steps of 0.4 make 0.8, less than a second, so nothing is taken off. The third makes 1.2:
    // one second goes and 0.2 is carried over.
    advisor.update(0.4f);
    advisor.update(0.4f);
    EXPECT_EQ(advisor.getAdvisorTimeLeft(), 2);
    advisor.update(0.4f);
    EXPECT_EQ(advisor.getAdvisorTimeLeft(), 1);
    EXPECT_NEAR(advisor.getAccumulatedTime(), 0.2f, 1e-5);
    // The carried 0.2 and this 1.0 again make one whole second, which takes the time from 1 to 0
    // and ends the advisor.
    advisor.update(1.0f);
    EXPECT_EQ(advisor.getAdvisorTimeLeft(), 0);
    EXPECT_FALSE(advisor.isActive());
    EXPECT_EQ(takeJournal(), "onFinishAdvisor 1");
    // An inactive advisor counts nothing and tells nothing.
    advisor.update(5.0f);
    EXPECT_EQ(advisor.getAdvisorTimeLeft(), 0);
    EXPECT_EQ(takeJournal(), "");
    // A time of 0 or less tells both.
    advisor.setAdvisorTimeLeft(0);
    EXPECT_EQ(takeJournal(), "onFinishAdvisor 1; onHireAdvisor 1");
    // Setting a time starts the count afresh, with no fraction carried into it.
    EXPECT_FLOAT_EQ(advisor.getAccumulatedTime(), 0.0f);
    // The base's own update counts both advisors down on the clock.
    base->getPremiumAdvisor().setAdvisorTimeLeft(10);
    advisor.setAdvisorTimeLeft(10);
    ASSERT_TRUE(base->start());
    // The clock moves three seconds while the update is told only one. The result of 7 shows that
    // the base counts by the clock, not by the step it is given.
    mClock.advanceSeconds(3.0);
    vary::update(1.0f);
    EXPECT_EQ(base->getPremiumAdvisor().getAdvisorTimeLeft(), 7);
    EXPECT_EQ(advisor.getAdvisorTimeLeft(), 7);
    base->stop();
}

TEST_F(AdvisorTest, FullTimeComesFromTheExtendTimeWithItsFallback)
{
    // Two days are 2 * 86400 = 172800 seconds. A time of zero and a missing entry both fall back
    // to 30 days, but only the missing entry is reported.
    const std::pair<const char*, int32_t> cases[] = {{"2d", 172800}, {"0s", 2592000}, {nullptr, 2592000}};
    for (const auto& [text, seconds] : cases)
    {
        // Clears the configs so the previous text does not stay; the missing case would otherwise
        // find it.
        mProfile.clear_configs();
        addAdvisorConfigs({}, text);
        mAsserts.clear();
        ASSERT_NE(load(), nullptr);
        EXPECT_EQ(PremiumAdvisor::getFullTime(), seconds) << (text ? text : "missing");
        EXPECT_EQ(mAsserts.countExpression("elem.isValid()"), text ? 0 : 1);
    }
}

// The preview rounds up and the real exchange rounds down, so a player can be shown one unit more
// than arrives. The test pins both, along with the limit set by the free capacity.
TEST_F(AdvisorTest, ExchangePreviewsRoundUpAndExchangesDropTheFraction)
{
    addAdvisorConfigs();
    auto* record = adviser(false);
    record->set_is_enabled(true);
    record->set_id(1);
    record->set_finish_time(kNow + 100);
    record->set_amount(1);
    record->set_level(1);  // ratio 3: 0.33
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    PremiumAdvisor& advisor = base->getPremiumAdvisor();
    using namespace ::resources;
    // 1000 titan held, 100 energy of room: at most 303 titan go.
    EXPECT_EQ(advisor.getMaxNumResourceForExchange(titan, energy), 303);
    struct Case
    {
        int32_t count;
        int32_t preview;
        bool can;
    };
    // 10 gives 3.3 and shows 4, while 100 gives an even 33 and gains nothing. 303 gives 99.99,
    // shown as 100, which just fits the room. 310 would give 102.3 and is refused although the
    // titan is there; a count of 0 is refused too.
    const Case cases[] = {{10, 4, true}, {100, 33, true}, {303, 100, true}, {310, 103, false}, {0, 0, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(advisor.getNumDestResourceAfterExchange(titan, energy, c.count), c.preview) << c.count;
        EXPECT_EQ(advisor.canExchangeResource(titan, c.count, energy), c.can) << c.count;
    }
    // The same or unknown types answer 0 and false, reported.
    mAsserts.clear();
    // Each of these calls breaks a precondition in its own way: equal types, a source type of 3
    // and a negative count. Together they make three reports.
    EXPECT_EQ(advisor.getMaxNumResourceForExchange(titan, titan), 0);
    EXPECT_EQ(advisor.getNumDestResourceAfterExchange(3, energy, 10), 0);
    EXPECT_FALSE(advisor.canExchangeResource(titan, -1, energy));
    EXPECT_EQ(mAsserts.countExpression("resourceTypeSrc != resourceTypeDest"), 1);
    EXPECT_EQ(mAsserts.count(), 3u);

    takeJournal();
    ASSERT_TRUE(advisor.exchangeResource(titan, 10, energy));
    // 10 * 0.33 is 3.3, so energy goes from 9900 to 9903 where the preview showed 4.
    EXPECT_EQ(base->getResource(titan), 990);
    EXPECT_EQ(base->getResource(energy), 9903);
    const std::vector<PostedAction> actions = sent();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "financial_adviser_resource_exchange");
    // The action names the source, its count and the destination, but not the amount received.
    const std::vector<std::pair<std::string, std::string>> args = {
        {"from_resource_type", "i:1"}, {"from_resource_count", "i:10"}, {"to_resource_type", "i:2"}};
    EXPECT_EQ(actions[0].args, args);
    // Refused: too much for the room, nothing changes and nothing is sent.
    mAsserts.clear();
    // 400 titan are held, but they would give 132 energy where 97 fit.
    EXPECT_FALSE(advisor.exchangeResource(titan, 400, energy));
    EXPECT_EQ(mAsserts.countExpression("can"), 1);
    EXPECT_EQ(base->getResource(titan), 990);
    EXPECT_TRUE(sent().empty());
    // An inactive advisor exchanges nothing.
    advisor.setAdvisorTimeLeft(0);
    EXPECT_EQ(advisor.getMaxNumResourceForExchange(titan, energy), 0);
    EXPECT_EQ(advisor.getNumDestResourceAfterExchange(titan, energy, 10), 0);
    EXPECT_FALSE(advisor.canExchangeResource(titan, 10, energy));
    EXPECT_DOUBLE_EQ(advisor.getExchangeRatio(), 0.0);
}

// Loads each premium level in turn, reads its bonuses and factors, then ends the advisor and
// expects the neutral values.
TEST_F(AdvisorTest, BonusesCountOnlyWhileActiveAndFactorsStayNeutralOtherwise)
{
    addAdvisorConfigs();
    struct Case
    {
        uint32_t level;
        // Indexed by the bonus number itself. Numbers 0 and 6 lie outside the real kinds and must
        // answer false.
        bool bonuses[PremiumAdvisor::numBonusTypes + 1];  // kinds 0 to 6
        double mining, units, loot;
    };
    // Drone and exchange are on at all three levels, the other three only where the level's
    // setting gives them. Level 2 shows that a bonus can be off while its factor is still passed
    // on as 1.0001.
    const Case cases[] = {
        {1, {false, true, true, true, true, true, false}, 1.5, 1.25, 1.1},
        // 1.0001 is no mining bonus.
        {2, {false, true, false, false, true, false, false}, 1.0001, 1.0, 1.0},
        {3, {false, true, false, true, true, true, false}, 1.0, 1.5, 1.3},
    };
    for (const Case& c : cases)
    {
        mProfile.clear_profile_advisers();
        auto* record = adviser(false);
        record->set_is_enabled(true);
        record->set_id(1);
        record->set_finish_time(kNow + 100);
        record->set_amount(1);
        record->set_level(c.level);
        StarBase* base = load();
        ASSERT_NE(base, nullptr);
        PremiumAdvisor& advisor = base->getPremiumAdvisor();
        for (int32_t kind = 0; kind <= PremiumAdvisor::numBonusTypes; ++kind)
            EXPECT_EQ(advisor.isActiveBonus(kind), c.bonuses[kind]) << c.level << " kind " << kind;
        EXPECT_NEAR(advisor.getMiningRatio(), c.mining, 1e-6) << c.level;
        EXPECT_NEAR(advisor.getUnitsBuildTimeModifier(), c.units, 1e-6) << c.level;
        EXPECT_NEAR(advisor.getLootMultiplier(), c.loot, 1e-6) << c.level;
        advisor.setAdvisorTimeLeft(0);
        for (int32_t kind = 0; kind <= PremiumAdvisor::numBonusTypes; ++kind)
            EXPECT_FALSE(advisor.isActiveBonus(kind)) << c.level << " kind " << kind;
        EXPECT_DOUBLE_EQ(advisor.getMiningRatio(), 1.0);
        EXPECT_DOUBLE_EQ(advisor.getUnitsBuildTimeModifier(), 1.0);
        EXPECT_DOUBLE_EQ(advisor.getLootMultiplier(), 1.0);
    }
    // The panels' readers pass the settings through two decimals.
    EXPECT_FLOAT_EQ(PremiumAdvisor::getInfo_MiningRation(PremiumAdvisor::alLevel2), 1.0f);
    // The panel gets the bare setting of 0.25, while the running advisor answers 1.25 for the same
    // level. The rounding also turns level 2's mining 1.0001 into 1.0, since 100.51 loses its
    // fraction.
    EXPECT_FLOAT_EQ(PremiumAdvisor::getInfo_UnitsBuildTimeModifier(PremiumAdvisor::alLevel1), 0.25f);
    EXPECT_TRUE(PremiumAdvisor::getInfo_ExchangeResourcesEnbaled(PremiumAdvisor::alSpecial1));
    EXPECT_EQ(PremiumAdvisor::getInfo_DailyCrystalsCount(PremiumAdvisor::alLevel3), 7);
    mAsserts.clear();
    // 5 is numAdvisorLevels, the first number past the levels: it answers 0 and is reported.
    EXPECT_FLOAT_EQ(PremiumAdvisor::getInfo_LootIncreaseCoeff(5), 0.0f);
    EXPECT_EQ(mAsserts.countExpression("level < numAdvisorLevels"), 1);
}

// Walks one premium advisor through a new purchase, a repeated one and an extension, then tries
// the refusals, and last hires the special one. The steps build on each other: time left and drone
// count carry over.
TEST_F(AdvisorTest, BuyChoosesTheLevelByItemTellsTheServerAndAddsTheTime)
{
    addAdvisorConfigs({}, "2d");
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    PremiumAdvisor& premium = base->getPremiumAdvisor();
    PremiumAdvisor& special = base->getSpecialAdvisor();
    // The count before any purchase, so that the later checks see only what the advisors add.
    const int32_t drones = base->getDrones().getAdditionalDronesCount();
    takeJournal();

    // A new purchase: the hired notice twice and one more drone.
    ASSERT_TRUE(premium.buy("T1", false, "advisor_chief"));
    EXPECT_EQ(premium.getLevel(), PremiumAdvisor::alLevel2);
    EXPECT_EQ(premium.getAdvisorTimeLeft(), 172800);
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), drones + 1);
    EXPECT_TRUE(mLogLines.contains("Activating advisor with level 'level_2'..."));
    // Only the beginning of the journal is checked, so other calls may follow the two notices.
    EXPECT_EQ(takeJournal().find("onHireAdvisor 0; onHireAdvisor 0"), 0u);
    std::vector<PostedAction> actions = sent();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "buy_premium_adviser");
    const std::vector<std::pair<std::string, std::string>> args = {{"subscription_transaction", "s:T1"},
                                                                   {"purchase_key", "s:advisor_chief"}};
    EXPECT_EQ(actions[0].args, args);

    // The level it has already: nothing changes, nothing is sent.
    premium.setAdvisorTimeLeft(100);
    // Answers true although nothing is done, so a true result does not prove that time was added.
    EXPECT_TRUE(premium.buy(nullptr, true, "advisor_chief"));
    EXPECT_EQ(premium.getAdvisorTimeLeft(), 100);
    EXPECT_TRUE(sent().empty());

    // Extending adds to the time left, without a drone.
    takeJournal();
    ASSERT_TRUE(premium.buy(nullptr, true, "advisor_high"));
    EXPECT_EQ(premium.getLevel(), PremiumAdvisor::alLevel3);
    // The full two days come on top of the remaining 100 seconds, 172900 in all, even though the
    // level rises from 2 to 3 at the same time.
    EXPECT_EQ(premium.getAdvisorTimeLeft(), 100 + 172800);
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), drones + 1);
    EXPECT_EQ(takeJournal().find("onHireAdvisor 0"), 0u);
    actions = sent();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "extend_premium_adviser");
    // A null transaction reaches the server as an empty text, not as a missing argument.
    EXPECT_EQ(actions[0].args[0].second, "s:");

    // Refusals by kind and item.
    struct Refusal
    {
        bool special;
        bool extend;
        const char* key;
        const char* report;
    };
    // A premium advisor takes no special item and no item that is not an advisor; a special one
    // takes no premium item. The last row has a fitting item and is refused only because a special
    // advisor cannot be extended.
    const Refusal refusals[] = {
        {false, false, "advisor_special_1", "Invalid purchase item for Premium Advisor!"},
        {false, false, "crys500", "Invalid purchase item for Premium Advisor!"},
        {true, false, "advisor", "Invalid purchase item for Special Advisor!"},
        {true, true, "advisor_special_2", "Fail to extend special adviser!"},
    };
    for (const Refusal& r : refusals)
    {
        mAsserts.clear();
        EXPECT_FALSE((r.special ? special : premium).buy(nullptr, r.extend, r.key)) << r.key;
        EXPECT_EQ(mAsserts.countExpression(r.report), 1) << r.key;
    }
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(special.buy(nullptr, false, "advisor_special_2"));
    EXPECT_EQ(special.getLevel(), PremiumAdvisor::alSpecial2);
    // Each newly hired advisor brings a drone of its own, so the special one adds a second to the
    // premium one's.
    EXPECT_EQ(base->getDrones().getAdditionalDronesCount(), drones + 2);
}

TEST_F(AdvisorTest, DebugBuyHiresForTwoMinutesOnlyWithTheDeveloperSetting)
{
    addAdvisorConfigs();
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    PremiumAdvisor& special = base->getSpecialAdvisor();
    useDeveloperSetting(false);
    // alSpecial1 is 3, and 3 + 25 is item 28, the first special advisor. Without the setting the
    // call ends before anything is hired or sent.
    EXPECT_FALSE(special.debugBuy(PremiumAdvisor::alSpecial1));
    EXPECT_FALSE(special.isActive());
    EXPECT_TRUE(mLogLines.contains("debugBuy needs the developer setting"));
    EXPECT_TRUE(sent().empty());

    useDeveloperSetting(true);
    ASSERT_TRUE(special.debugBuy(PremiumAdvisor::alSpecial1));
    EXPECT_EQ(special.getLevel(), PremiumAdvisor::alSpecial1);
    // The 120 seconds replace the full time a store purchase would add, but the server gets the
    // same action as for one.
    EXPECT_EQ(special.getAdvisorTimeLeft(), PremiumAdvisor::kDebugBuyTime);
    const std::vector<PostedAction> actions = sent();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "buy_premium_adviser");
    EXPECT_EQ(actions[0].args[1].second, "s:advisor_special_1");
}

// A script's offset names no purchase item when the item's number is past
// the list, however far: the number is reported and nothing is bought.
TEST_F(AdvisorTest, DebugBuyOfAnOffsetPastTheItemsBuysNothing)
{
    addAdvisorConfigs();
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    PremiumAdvisor& special = base->getSpecialAdvisor();
    // The setting is on, so the refusals below come from the item number alone.
    useDeveloperSetting(true);
    // 1000 becomes item 1025. INT32_MAX - 24 is the first offset whose sum with 25 no longer fits
    // 32 bits, so the sum must not wrap round to a valid item. INT32_MIN stays negative after the
    // addition and has to be refused by the same check.
    for (const int32_t offset : {1000, INT32_MAX - 24, INT32_MAX, INT32_MIN})
    {
        mAsserts.clear();
        EXPECT_FALSE(special.debugBuy(offset)) << offset;
        EXPECT_EQ(mAsserts.countExpression("item < numPurchaseItems"), 1) << offset;
    }
    EXPECT_FALSE(special.isActive());
    EXPECT_TRUE(sent().empty());
}

// The item count doubles as the answer for "not found", so callers must compare with it before
// using the result as an item.
TEST_F(AdvisorTest, PurchaseItemsAreFoundByProductId)
{
    using namespace gameAPI::profile;
    EXPECT_EQ(getPurchaseItemByName("advisor"), piAdvisor);
    EXPECT_EQ(getPurchaseItemByName("advisor_special_2"), piAdvisorSpecial2);
    // Finding the last product at the last number shows that names and item numbers line up to the
    // end.
    EXPECT_EQ(getPurchaseItemByName("greenCredits100"), numPurchaseItems - 1);
    EXPECT_EQ(getPurchaseItemByName("unknown"), numPurchaseItems);
    EXPECT_EQ(getPurchaseItemByName(nullptr), numPurchaseItems);
    EXPECT_STREQ(getPurchaseItemName(piAdvisorHigh), "advisor_high");
    EXPECT_STREQ(getPurchaseItemName(numPurchaseItems), "");
    // Only the null name is reported; an unknown one is an ordinary miss.
    EXPECT_EQ(mAsserts.countExpression("name"), 1);
    EXPECT_EQ(mAsserts.countExpression("item < numPurchaseItems"), 1);
}

// ---- The drones' bonuses in the star base's prices ----

TEST_F(AdvisorTest, GroundDronesDiscountUpgradesAndResearchButNotAntimatterPrices)
{
    // The pods are added to the profile before the load, which turns them into the two ground
    // drones the discounts are looked up by.
    addAdvisorConfigs();
    addStorage(10, btDronPod, 1);
    addStorage(11, btDronPod, 1);  // two pods: 20 % off building costs, 40 % off their times
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->getDronesOfKind(false).getDronsCount(), 2);
    EXPECT_EQ(gameAPI::getDroneBuildingUpgradeCostBonus(2), 20);
    // The number of drones is the index of the entry. 9 and -1 have none and give no discount
    // rather than a failure.
    EXPECT_EQ(gameAPI::getDroneUnitResearchTimeBonus(3), 75);
    EXPECT_EQ(gameAPI::getDroneUnitResearchTimeBonus(9), 0);
    EXPECT_EQ(gameAPI::getDroneBuildingUpgradeTimeBonus(-1), 0);
    // Titan storage level 1: 201 titan, an hour; the antimatter tower keeps its price.
    EXPECT_EQ(base->getBuildingUpgradeCost(btTitanStorage, 1), 160);
    // 40 % off 3600 seconds leaves 2160. The cost above is 201 * 0.8 = 160.8, and its fraction is
    // dropped.
    EXPECT_EQ(base->getBuildingUpgradeTime(btTitanStorage, 1), 2160);
    EXPECT_EQ(base->getBuildingUpgradeCost(btGattlingTower_am, 1), 201);
    // The caller pays the discounted price.
    gameAPI::Building* storage = base->getBuildingByUID(2);
    ASSERT_NE(storage, nullptr);
    const int32_t titan = base->getResource(resources::titan);
    ASSERT_TRUE(storage->startUpgrade(false));
    // Exactly the 160 of the price query is taken, so the price shown and the price paid agree.
    EXPECT_EQ(base->getResource(resources::titan), titan - 160);
    // A space base's prices take no ground discount.
    base->setBaseKind(1);
    EXPECT_EQ(base->getBuildingUpgradeCost(btTitanStorage, 1), 201);
    EXPECT_EQ(base->getBuildingUpgradeTime(btTitanStorage, 1), 3600);
}
}  // namespace

namespace
{
// The advisors' factors are added by what they have above 1, not multiplied. The numbers are
// chosen so that the two ways give different results.
TEST_F(AdvisorTest, MinesAndUnitAndTechProductionAddBothAdvisorsExcess)
{
    addAdvisorConfigs();
    for (const char* config : {"units", "technologies"})
        addConfig(config, [config](plist::Elem root) {
            const bool units = strcmp(config, "units") == 0;
            plist::Elem levels = plist::addArray(root, units ? "space_marine" : gameAPI::techs::getTechName(0));
            // An empty entry for level 0, so that the one with the production time becomes level
            // 1, the level asked for below.
            plist::addDict(levels, nullptr);
            plist::addString(plist::addDict(levels, nullptr), "prod_time", "1m 30s");
        });
    auto* record = adviser(false);
    record->set_is_enabled(true);
    record->set_id(1);
    record->set_finish_time(kNow + 100);
    record->set_amount(1);
    record->set_level(1);  // mining 1.5, units 1.25
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::titan), 1.5f);
    EXPECT_EQ(base->getUnitProductionTime(0, 1), 72);  // 90 / 1.25
    EXPECT_EQ(base->getTechProductionTime(0, 1, false), 72);
    ASSERT_TRUE(base->getSpecialAdvisor().buy(nullptr, false, "advisor_special_2"));  // mining 2, units 2
    // 1 + 0.5 + 1 is 2.5; multiplying 1.5 by 2 would give 3.
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::energy), 2.5f);
    EXPECT_DOUBLE_EQ(base->getAdvisorsProductionExcess(), 1.25);
    // 90 / 2.25 is 40, where a product of 1.25 and 2 would give 36.
    EXPECT_EQ(base->getUnitProductionTime(0, 1), 40);  // 90 / (1 + 0.25 + 1)
    EXPECT_EQ(base->getTechProductionTime(0, 1, false), 40);
    EXPECT_EQ(base->getTechProductionTime(0, 1, true), 40);
    // Once both are over the factors are neutral again.
    base->getPremiumAdvisor().setAdvisorTimeLeft(0);
    base->getSpecialAdvisor().setAdvisorTimeLeft(0);
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::titan), 1.0f);
    EXPECT_EQ(base->getUnitProductionTime(0, 1), 90);
    EXPECT_EQ(base->getTechProductionTime(0, 1, false), 90);
}

// Unit research takes the ground drones' discount as buildings do, but from its own percentages,
// and loses it on a space base.
TEST_F(AdvisorTest, GroundDronesDiscountUnitResearchOnAGroundBase)
{
    addAdvisorConfigs();
    addConfig("units", [](plist::Elem root) {
        plist::Elem levels = plist::addArray(root, "space_marine");
        // Level 0 stays empty; the cost and time belong to level 1.
        plist::addDict(levels, nullptr);
        plist::Elem level = plist::addDict(levels, nullptr);
        plist::addInt(level, "research_cost", 1000);
        plist::addString(level, "research_time", "1h");
    });
    addStorage(10, btDronPod, 1);
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    // One pod: 5 % off research costs, 25 % off their times.
    EXPECT_EQ(base->getUnitResearchCost(0, 1), 950);
    // 3600 * 0.75 is 2700 seconds.
    EXPECT_EQ(base->getUnitResearchTime(0, 1), 2700);
    // The pod is still there after the change of kind, yet cost and time are back at the config's
    // values.
    base->setBaseKind(1);
    EXPECT_EQ(base->getUnitResearchCost(0, 1), 1000);
    EXPECT_EQ(base->getUnitResearchTime(0, 1), 3600);
}
}  // namespace
