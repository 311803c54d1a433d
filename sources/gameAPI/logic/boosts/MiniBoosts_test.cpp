/*
 * Checks mini boosts from the key table up to the buildings that read them. The first test needs
 * no star base; the rest share a fixture that writes a small "mini_boosts" configuration, serves a
 * profile from a fake server and records the script events in a journal. A test adds its records
 * to the profile and its configuration first, then loads a base, acts on it and compares crystals,
 * posted actions, journal text and reported assertions. Time moves by syncing the server clock, so
 * ends and remaining times are compared exactly.
 */
#include "gameAPI/logic/boosts/MiniBoosts.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseMine.h"
#include "gameAPI/logic/buildings/MercenaryBuildings.h"
#include "gameAPI/logic/testing/EconomyFixture.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/ServerTime.h"

#include "mini_boosts.pb.h"
#include "profile_data.pb.h"

#include <lua.hpp>

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::MiniBoost;
using gameAPI::StarBase;
namespace proto = game_logic::mini_boosts;

// The server time, in seconds, that the fake server sends with the profile; the records' ends are
// written relative to it.
constexpr int32_t kNow = 5000;

// Covers both directions of the table, the kinds that ignore their sub-key, and the values outside
// it, which must be reported.
TEST(MiniBoostKeys, ProtocolTypesAndKeysConvertBothWays)
{
    zyr_test::AssertCapture asserts;
    struct Case
    {
        int32_t protoType;
        MiniBoost::Key key;
        const char* name;
    };
    // Samples from the table with the first and last type of most kinds; for unit and tower damage
    // the sub-key grows with the type, so 7 pairs with 0 and 16 with 9.
    const Case cases[] = {
        {1, {0, -1}, "ADDITIONAL_UNIT_PLACES"},
        {2, {1, -1}, "UNITS_HELICOPTER"},
        {3, {2, 0}, "GRAB_TITAN"},
        {4, {2, 1}, "GRAB_ENERGY"},
        {5, {3, 0}, "PROD_TITAN"},
        {6, {3, 1}, "PROD_ENERGY"},
        {7, {4, 0}, "DAMAGE_SPACE_MARINE"},
        {14, {4, 7}, "DEFENCE_PROTOPLASM_EMITTER"},
        {16, {4, 9}, "DAMAGE_HEAVY_ROBOT"},
        {17, {5, 16}, "DAMAGE_GATTLING_TOWER"},
        {22, {5, 21}, "DAMAGE_PLASMA_TOWER"},
        {23, {6, -1}, "ACCELERATION_UNIT_PROD_TIME"},
    };
    for (const Case& c : cases)
    {
        MiniBoost::Key key;
        ASSERT_TRUE(MiniBoost::fromProtoType(c.protoType, key)) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(MiniBoost::toProtoType(c.key), c.protoType) << c.name;
        EXPECT_STREQ(MiniBoost::getConfigName(c.key), c.name);
    }
    // The kinds without a sub-key write the kind only, and ignore the sub-key back.
    MiniBoost::Key kept{4, 7};
    // Type 2 replaces the kind 4 with 1 and leaves the old sub-key 7 standing, so a caller that
    // reuses a key must reset it first.
    ASSERT_TRUE(MiniBoost::fromProtoType(2, kept));
    EXPECT_EQ(kept, (MiniBoost::Key{1, 7}));
    EXPECT_EQ(MiniBoost::toProtoType({6, 3}), 23);
    // The count is taken before the bad values below, which proves that none of the valid
    // conversions reports.
    EXPECT_EQ(asserts.count(), 0u);
    for (int32_t bad : {0, 24, -3})
    {
        MiniBoost::Key key;
        EXPECT_FALSE(MiniBoost::fromProtoType(bad, key)) << bad;
        // A refused type must leave the key at its defaults, not half written.
        EXPECT_EQ(key, MiniBoost::Key{}) << bad;
    }
    EXPECT_EQ(MiniBoost::toProtoType({4, 10}), -1);
    EXPECT_EQ(MiniBoost::toProtoType({3, -1}), -1);
    // Five reports: three from the types 0, 24 and -3, and two from the keys {4, 10} and {3, -1}.
    EXPECT_EQ(asserts.countExpression("false"), 5);
    // The attack set: unit places, helicopters, loot and unit damage.
    for (int32_t type = 1; type <= MiniBoost::kNumProtoTypes; ++type)
        EXPECT_EQ(MiniBoost::isAttackSet(type), type <= 4 || (type >= 7 && type <= 16)) << type;
}

// Builds on the economy fixture and adds a Lua state with the script recorder, the boost
// configuration and helpers that turn lists and posted actions into comparable values.
class MiniBoostsTest : public EconomyTest
{
protected:
    void SetUp() override
    {
        EconomyTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // The recorder script needs the state created just above; a result of 0 means that it
        // loaded and ran.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        // The profile is serialized when the request arrives, not here, so records that a test
        // adds after SetUp still reach the base.
        mServer.setHandler(kEnter, [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), kNow); });
        addConfig("mini_boosts", [](plist::Elem root) {
            plist::addInt(root, "mini_boost_min_hq_level", 3);
            plist::Elem boosts = plist::addDict(root, "boosts");
            struct Entry
            {
                const char* name;
                const char* duration;
                std::vector<std::pair<int32_t, int32_t>> levels;  // value, price
            };
            // Only five boosts are configured. Tests use the unconfigured ones, such as the damage
            // kinds, to see a duration of 0 and the reports for absent entries.
            const Entry entries[] = {
                {"ADDITIONAL_UNIT_PLACES", "1h", {{10, 20}, {15, 30}}},
                {"UNITS_HELICOPTER", "2h", {{1, 15}}},
                {"GRAB_TITAN", "10m", {{10, 25}, {20, 50}}},
                {"PROD_TITAN", "1h 30m", {{50, 30}}},
                {"ACCELERATION_UNIT_PROD_TIME", "1h", {{100, 40}}},
            };
            for (const Entry& entry : entries)
            {
                plist::Elem boost = plist::addDict(boosts, entry.name);
                plist::addString(boost, "duration", entry.duration);
                plist::Elem levels = plist::addArray(boost, "level_info");
                for (auto [value, price] : entry.levels)
                {
                    plist::Elem level = plist::addDict(levels, nullptr);
                    plist::addInt(level, "value", value);
                    plist::addInt(level, "crystals_price", price);
                }
            }
        });
        addStorage(1, gameAPI::buildings::btHeadquarters, 1);
    }
    void TearDown() override
    {
        luaZyr::destroy();
        EconomyTest::TearDown();
    }

    // The level is the record's own, which counts from 0: loading adds one, so a record of level 0
    // becomes a boost of level 1.
    static void addBoost(google::protobuf::RepeatedPtrField<proto::MiniBoost>* list, int32_t type, uint32_t level,
                         uint32_t value, uint32_t end)
    {
        proto::MiniBoost* boost = list->Add();
        boost->set_mini_boost_type(proto::MiniBoostType(type));
        boost->set_level(level);
        boost->set_value(value);
        boost->set_end_time(end);
    }

    // Attaches the handler that forwards events to the scripts, then empties the journal so that a
    // test sees only the events of its own calls. A failed load returns null, which the callers
    // must check.
    StarBase* loadBase(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        StarBase* base = load(mode);
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        takeJournal();
        return base;
    }

    // Flushes the queued actions, waits for them to be posted and clears the record afterwards, so
    // each call returns only what was sent since the previous one.
    std::vector<PostedAction> sent()
    {
        gameAPI::protocol::flushActions(true);
        EXPECT_TRUE(settle());
        std::vector<PostedAction> actions = postedActions();
        gPosted.clear();
        return actions;
    }

    // Writes each boost as protocol type, level and value, for example "5 L1 v50", in array order;
    // a comparison therefore also checks the order of the list.
    static std::vector<std::string> keys(const gameAPI::MiniBoosts& boosts)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < boosts.size(); ++i)
            out.push_back(std::to_string(MiniBoost::toProtoType(boosts.at(i).getKey())) + " L" +
                          std::to_string(boosts.at(i).getLevel()) + " v" + std::to_string(boosts.at(i).getValue()));
        return out;
    }

    // As a member it exists before SetUp runs, so reports made while the fixture is prepared or a
    // base loads are counted too, unless a test clears it.
    zyr_test::AssertCapture mAsserts;
};

// One profile is loaded in three modes. Its loot boost of level 2 and value 20 must give way to
// the attacker's own loot boost once the lists are split.
TEST_F(MiniBoostsTest, LoadTakesTheProfilesBoostsAndSplitsAttacksAndReplays)
{
    addBoost(mProfile.mutable_mini_boosts(), 5, 0, 50, kNow + 100);   // production: defence
    addBoost(mProfile.mutable_mini_boosts(), 17, 2, 15, kNow + 100);  // tower damage: defence
    addBoost(mProfile.mutable_mini_boosts(), 3, 1, 20, kNow + 100);   // loot: attack
    struct Case
    {
        game_logic::profile_data::StarBaseMode mode;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        {game_logic::profile_data::MODE_OWN, {"5 L1 v50", "17 L3 v15", "3 L2 v20"}},
        // The defender's defence set, then the attacker's attack set.
        {game_logic::profile_data::MODE_ATTACK, {"5 L1 v50", "17 L3 v15", "3 L1 v10", "1 L1 v10"}},
        // A replay splits them as the attack did.
        {game_logic::profile_data::MODE_REPLAY, {"5 L1 v50", "17 L3 v15", "3 L1 v10", "1 L1 v10"}},
    };
    auto* attack = mProfile.mutable_attack_mode_data();
    attack->mutable_player_info()->CopyFrom(mProfile.player_info());
    attack->set_hq_level(1);
    // Production belongs to the defence set, so this record must not appear in any of the expected
    // lists.
    addBoost(attack->mutable_mini_boosts(), 6, 0, 99, kNow + 100);  // production: not the attacker's
    addBoost(attack->mutable_mini_boosts(), 3, 0, 10, kNow + 100);
    addBoost(attack->mutable_mini_boosts(), 1, 0, 10, kNow + 100);
    for (const Case& c : cases)
    {
        StarBase* base = load(c.mode);
        ASSERT_NE(base, nullptr) << c.mode;
        EXPECT_EQ(keys(base->getMiniBoosts()), c.loaded) << c.mode;
        EXPECT_EQ(base->getBoostValue({MiniBoost::mbpResourceProduce, 0}), 50) << c.mode;
        // The titan boost of the profile counts in each mode, while energy stays at 0 even though
        // the attacker's list holds 99 percent for it.
        EXPECT_EQ(base->getBoostValue({MiniBoost::mbpResourceProduce, 1}), 0) << c.mode;
    }
}

TEST_F(MiniBoostsTest, LoadKeepsTheFirstThirtyTwo)
{
    // Types 7 to 16 repeat, so the list also shows that loading keeps records with equal keys.
    // Each value equals its index, which tells later which records survived.
    for (int32_t i = 0; i < 34; ++i)
        addBoost(mProfile.mutable_mini_boosts(), 7 + i % 10, 0, uint32_t(i), kNow + 100);
    StarBase* base = load();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getMiniBoosts().size(), 32u);
    EXPECT_EQ(base->getMiniBoosts().at(31).getValue(), 31);
    // Of the 34 records, those with index 32 and 33 find no room, and each gives one report.
    EXPECT_EQ(mAsserts.countExpression("canAdd()"), 2);
}

// Follows one base through an extension, two new boosts, a refused purchase and a granted boost;
// the crystal totals build on each other, so the order of the steps matters.
TEST_F(MiniBoostsTest, PaidBuyChargesTheLevelsPriceAndExtendsAnActiveBoost)
{
    addBoost(mProfile.mutable_mini_boosts(), 3, 0, 10, kNow + 100);  // GRAB_TITAN at level 1
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    gameAPI::MiniBoosts& boosts = base->getMiniBoosts();
    const int32_t crystals = base->getCrystals();

    // Active: level_info[1]'s price, one duration more, level and value kept.
    boosts.buy({MiniBoost::mbpResourceSteal, 0}, true);
    EXPECT_EQ(base->getCrystals(), crystals - 50);
    const MiniBoost* grab = boosts.findActiveBoost({MiniBoost::mbpResourceSteal, 0});
    ASSERT_NE(grab, nullptr);
    // The profile's end, kNow + 100, grows by the configured 10 minutes, which are 600 seconds.
    EXPECT_EQ(grab->getEndTime(), uint32_t(kNow + 100 + 600));
    EXPECT_EQ(grab->getLevel(), 1);
    EXPECT_EQ(grab->getValue(), 10);
    // The payment is announced first, then the change in resources, and the purchase event closes
    // the sequence.
    EXPECT_EQ(takeJournal(), "onCrystalsChange -50 buy mini boost; onChangeResourcesCount; onBuyMiniboost 2 0");

    // New: level 1 from now, and the star ports told for the capacity.
    const int64_t now = GSProtocol::getServerTimeCurrent();
    // The time is read just before, since the new boost's end is counted from the server time of
    // the purchase and not from kNow.
    boosts.buy({MiniBoost::mbpCapacity, -1}, true);
    const MiniBoost* places = boosts.findActiveBoost({MiniBoost::mbpCapacity, -1});
    ASSERT_NE(places, nullptr);
    EXPECT_EQ(places->getEndTime(), uint32_t(now + 3600));
    EXPECT_EQ(places->getValue(), 10);
    // 50 for the loot boost and 20 for the first level of unit places make 70; the helicopters' 15
    // below bring it to 85.
    EXPECT_EQ(base->getCrystals(), crystals - 70);

    // Helicopters: crystals spent, no action (kept as it is for the owner to decide).
    boosts.buy({MiniBoost::mbpHelicopters, -1}, true);
    EXPECT_EQ(base->getCrystals(), crystals - 85);
    const std::vector<PostedAction> actions = sent();
    // Three purchases leave two actions, since the helicopters send none; the arguments are the
    // protocol types 3 and 1.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].name, "mini_boost_buy");
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"mini_boost_type", "i:3"}}));
    EXPECT_EQ(actions[1].args, (std::vector<std::pair<std::string, std::string>>{{"mini_boost_type", "i:1"}}));

    // Refused crystals: no boost, but the scripts still hear of the try.
    takeJournal();
    // The titan production boost costs 30, so 10 crystals cannot pay for it.
    base->getPlayerInfo().setCrystals(10);
    boosts.buy({MiniBoost::mbpResourceProduce, 0}, true);
    EXPECT_EQ(boosts.findActiveBoost({MiniBoost::mbpResourceProduce, 0}), nullptr);
    EXPECT_EQ(takeJournal(), "onBuyMiniboost 3 0");
    EXPECT_TRUE(sent().empty());
    // Unpaid (a granted boost): no crystals, no action.
    boosts.buy({MiniBoost::mbpResourceProduce, 0}, false);
    // The granted boost starts at level 1, whose configured value is 50.
    EXPECT_EQ(base->getBoostValue({MiniBoost::mbpResourceProduce, 0}), 50);
    EXPECT_EQ(base->getCrystals(), 10);
    EXPECT_TRUE(sent().empty());
}

// Shows that the check for room comes before the payment, and that it concerns new keys only.
TEST_F(MiniBoostsTest, AFullContainerRefusesANewBoostBeforePaying)
{
    // The types 7 to 16 leave titan production out, so buying it would need a 33rd place.
    for (int32_t i = 0; i < 32; ++i)
        addBoost(mProfile.mutable_mini_boosts(), 7 + i % 10, 0, 1, kNow + 100);
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    const int32_t crystals = base->getCrystals();
    base->getMiniBoosts().buy({MiniBoost::mbpResourceProduce, 0}, true);
    // Unchanged crystals, the single report and the absence of an action together show that the
    // refusal came before the payment.
    EXPECT_EQ(base->getCrystals(), crystals);
    EXPECT_EQ(base->getMiniBoosts().size(), 32u);
    EXPECT_EQ(mAsserts.countExpression("canAdd()"), 1);
    EXPECT_EQ(takeJournal(), "onBuyMiniboost 3 0");
    EXPECT_TRUE(sent().empty());
    // One of a key it holds is extended as ever.
    base->getMiniBoosts().buy({MiniBoost::mbpDamageUnit, 0}, false);
    EXPECT_EQ(base->getMiniBoosts().findActiveBoost({MiniBoost::mbpDamageUnit, 0})->getEndTime(),
              uint32_t(kNow + 100));  // no duration configured: 0 s more
}

// The clock moves one second at a time to test the boundary: a boost stays while its end is equal
// to the server time.
TEST_F(MiniBoostsTest, UpdateDropsBoostsOnceTheirEndIsPast)
{
    addBoost(mProfile.mutable_mini_boosts(), 5, 0, 50, kNow + 1);
    // This record is the first to expire and sits in the middle, so its removal exercises the move
    // of the last record into a free slot.
    addBoost(mProfile.mutable_mini_boosts(), 1, 0, 10, kNow);
    addBoost(mProfile.mutable_mini_boosts(), 17, 0, 15, kNow + 10);
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    GSProtocol::syncServerTime(kNow + 1, 0);
    base->getMiniBoosts().update();
    // The capacity's end is past; the last record moved into its place.
    EXPECT_EQ(keys(base->getMiniBoosts()), (std::vector<std::string>{"5 L1 v50", "17 L1 v15"}));
    EXPECT_EQ(takeJournal(), "onMiniBoostFinished 0 -1");
    // An end equal to the server time stays until a second later.
    GSProtocol::syncServerTime(kNow + 2, 0);
    base->getMiniBoosts().update();
    EXPECT_EQ(keys(base->getMiniBoosts()), (std::vector<std::string>{"17 L1 v15"}));
    // Now the first entry ends at kNow + 1, one second before the clock, and the tower boost takes
    // its place at index 0.
    EXPECT_EQ(takeJournal(), "onMiniBoostFinished 3 0");
}

// Durations are written as text and read as seconds: "1h 30m" gives 3600 + 1800 = 5400.
TEST_F(MiniBoostsTest, ConfigReadersGiveDurationsValuesPricesAndTheMinimumLevel)
{
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(MiniBoost::getBoostDuration({MiniBoost::mbpResourceProduce, 0}), 5400);
    EXPECT_EQ(MiniBoost::getBoostValue({MiniBoost::mbpResourceSteal, 0}, 2), 20);
    EXPECT_EQ(MiniBoost::getPrice({MiniBoost::mbpCapacity, -1}, 1), 30);
    // Price indices start at 0, so index 2 lies past the two configured levels and yields 0.
    EXPECT_EQ(MiniBoost::getPrice({MiniBoost::mbpCapacity, -1}, 2), 0);
    EXPECT_EQ(MiniBoost::getMinHQLevel(), 3);
    // Clearing leaves only the two reads below to be counted: a boost without an entry and a level
    // beyond the last one.
    mAsserts.clear();
    EXPECT_EQ(MiniBoost::getBoostDuration({MiniBoost::mbpDamageBuild, 16}), 0);
    EXPECT_EQ(MiniBoost::getBoostValue({MiniBoost::mbpCapacity, -1}, 3), 0);
    EXPECT_EQ(mAsserts.countExpression("attr.isValid()"), 2);
}

// ---- The boosts from their readers' side ----

TEST_F(MiniBoostsTest, MinesAndUnitProductionTakeTheirBoosts)
{
    addBoost(mProfile.mutable_mini_boosts(), 5, 0, 50, kNow + 100);  // titan production +50 %
    addConfig("units", [](plist::Elem root) {
        plist::Elem levels = plist::addArray(root, "space_marine");
        plist::addDict(levels, nullptr);
        // The first array entry stays empty and the second holds the time, because the production
        // time is asked for level 1 below.
        plist::addString(plist::addDict(levels, nullptr), "prod_time", "1m 30s");
    });
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    // Without other bonuses, 50 percent gives 1 + 50 / 100 = 1.5, and energy keeps its 1 because
    // the boost is for titan alone.
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::titan), 1.5f);
    EXPECT_FLOAT_EQ(gameAPI::BaseMine::getProductionCoef(base, resources::energy), 1.0f);
    // The unit production boost (+100 %) doubles the speed.
    EXPECT_EQ(base->getUnitProductionTime(0, 1), 90);
    base->getMiniBoosts().buy({MiniBoost::mbpUnitRecreation, -1}, false);
    // A value of 100 percent doubles the speed, so the 90 seconds are halved to 45.
    EXPECT_EQ(base->getUnitProductionTime(0, 1), 45);
}

// Reads the remaining time through the platform while the clock runs: 7200 at the purchase, 90
// after 7110 seconds and 0 after 90 more.
TEST_F(MiniBoostsTest, HelicopterPlatformReadsItsBoostsTimes)
{
    StarBase* base = loadBase();
    ASSERT_NE(base, nullptr);
    auto* platform = static_cast<gameAPI::HelicopterPlatform*>(
        gameAPI::Building::create(gameAPI::buildings::btHelicopterPlatform, 0, base));
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->getBoostLimitedTime(), 0);
    EXPECT_EQ(gameAPI::HelicopterPlatform::getBoostTotalTime(), 7200);
    base->getMiniBoosts().buy({MiniBoost::mbpHelicopters, -1}, false);
    EXPECT_EQ(platform->getBoostLimitedTime(), 7200);
    GSProtocol::syncServerTime(GSProtocol::getServerTimeCurrent() + 7110, 0);
    EXPECT_EQ(platform->getBoostLimitedTime(), 90);
    GSProtocol::syncServerTime(GSProtocol::getServerTimeCurrent() + 90, 0);
    // No update has run, so the boost is still listed; the 0 comes from its end being equal to the
    // server time.
    EXPECT_EQ(platform->getBoostLimitedTime(), 0);
    platform->removeAndDelete();
}
}  // namespace
