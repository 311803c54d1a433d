/*
 * Splits a test's preparation in two: SetUp() builds the script state, the stubs and the storages,
 * and the test then adds configs and profile data before it calls loadBase(). The server's reply
 * to kEnter is built from mProfile when the request arrives, so edits made through adviser() count
 * up to that moment. After the base is loaded, sent() drains the actions it produced. The purchase
 * flag and the platform callback outlive a single test, so SetUp() and TearDown() put them back.
 */
#pragma once

// An own base with titan and energy storages, the advisors' configs (five
// levels, the drones' bonuses, the special advisor's sale window), purchases
// possible on the device unless a test says otherwise, and a Lua state whose
// handler journals the scripts' events. The server's clock stands at kNow.

#include "common/config/Config.h"
#include "common/config/ConfigTestSupport.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include "advisers.pb.h"

#include <string>
#include <vector>

namespace qor_test
{
inline constexpr int32_t kNow = 5000;  // the server's clock in these tests
inline bool gPurchasesPossible = true;
// Reads the flag on every call, so a test can flip gPurchasesPossible after SetUp() has installed
// this function.
inline bool purchasesPossible()
{
    return gPurchasesPossible;
}

// A level's settings: exchange offered with the ratio, mining, speed-up, loot.
struct LevelSettings
{
    // Only the pointer is held, so the text must outlive every copy of the struct, as string
    // literals do.
    const char* key;
    bool exchange;
    float ratio;  // 0: no "exchange_ratio"
    float mining;
    float speedup;
    float loot;
};

class AdvisorTest : public ConstructionTest
{
protected:
    void SetUp() override
    {
        ConstructionTest::SetUp();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        // The recorder needs the state created one line above. A failing script leaves SetUp()
        // here, without storages or server handler, and gtest then skips the test body.
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        gPurchasesPossible = true;
        platform::setAreSubscriptionsSupported(purchasesPossible);
        // Storages of 5000 each at level 1: the headquarters full of
        // energy, 1000 titan, and 100 energy of room in the energy storage.
        addStorage(1, gameAPI::buildings::btHeadquarters, 1, {{2, 5000}});
        addStorage(2, gameAPI::buildings::btTitanStorage, 1, {{1, 1000}});
        addStorage(3, gameAPI::buildings::btEnergyStorage, 1, {{2, 4900}});
        auto* cards = mProfile.add_resources_without_storage();
        cards->set_type(game_logic::resources::TITAN_STORAGE_CARD);
        cards->set_count(5);
        mServer.setHandler(kEnter, [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), kNow); });
    }
    void TearDown() override
    {
        platform::setAreSubscriptionsSupported(nullptr);
        luaZyr::destroy();
        ConstructionTest::TearDown();
    }

    // An empty list selects the default levels, so a config without levels cannot be asked for
    // this way. A null extendTime leaves "buy_extend_time" out altogether.
    void addAdvisorConfigs(std::vector<LevelSettings> levels = {}, const char* extendTime = "30d")
    {
        // The defaults cover the edges: level_2 mines barely above 1 with no speed-up or loot, and
        // level_3 offers no exchange and, with its ratio of 0, gets no "exchange_ratio" key.
        if (levels.empty())
            levels = {{"level_1", true, 3, 1.5f, 0.25f, 0.1f},
                      {"level_2", true, 4, 1.0001f, 0, 0},
                      {"level_3", false, 0, 1, 0.5f, 0.3f},
                      {"special_1", true, 12, 1.2f, 0.1f, 0},
                      {"special_2", true, 2, 2, 1, 0.5f}};
        addConfig("advisor_premium", [levels, extendTime](plist::Elem root) {
            // Buying stays open until 5100, 100 seconds past the server's clock.
            plist::addInt(root, "can_buy_until_timestamp", kNow + 100);
            if (extendTime)
                plist::addString(root, "buy_extend_time", extendTime);
            for (const LevelSettings& level : levels)
            {
                plist::Elem entry = plist::addDict(root, level.key);
                plist::addBool(entry, "exchange_resources", level.exchange);
                if (level.ratio > 0)
                    plist::addFloat(entry, "exchange_ratio", level.ratio);
                plist::addFloat(entry, "mining_ratio", level.mining);
                plist::addFloat(entry, "units_build_time_speedup_percent", level.speedup);
                plist::addFloat(entry, "loot_increase_coeff", level.loot);
                plist::addInt(entry, "daily_crystals", 7);
            }
            plist::Elem drones = plist::addArray(root, "drones");
            // Bonuses grow with the index: entry 0 gives 0 everywhere, while entry 3 gives 30, 60,
            // 15 and 75 percent in the order written below.
            for (int32_t count = 0; count < 4; ++count)
            {
                plist::Elem entry = plist::addDict(drones, nullptr);
                plist::addInt(entry, "build_cost_decrease_percent", 10 * count);
                plist::addInt(entry, "build_time_speedup_percent", 20 * count);
                plist::addInt(entry, "units_upgrade_cost_decrease_percent", 5 * count);
                plist::addInt(entry, "units_upgrade_time_speedup_percent", 25 * count);
            }
        });
        addConfig("special_offers", [](plist::Elem root) {
            plist::Elem offer = plist::addDict(root, "special_adviser_offer");
            // The sale runs from 4990 to 5050, so it is already open at kNow and closes 50 seconds
            // before "can_buy_until_timestamp".
            plist::addInt(offer, "start_date_timestamp", kNow - 10);
            plist::addInt(offer, "end_date_timestamp", kNow + 50);
        });
    }

    // The protobuf mutable_ accessors create a missing message, so merely calling this makes the
    // adviser present in the profile. The profile keeps ownership of the result.
    game_logic::advisers::PremiumAdviser* adviser(bool special)
    {
        auto* advisers = mProfile.mutable_profile_advisers();
        return special ? advisers->mutable_special_adviser() : advisers->mutable_premium_adviser();
    }

    // The script handler is attached only once load() has returned, so the journal starts with
    // what happens afterwards. A failed load is passed on as null for the test to check.
    gameAPI::StarBase* loadBase()
    {
        gameAPI::StarBase* base = load();
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        return base;
    }

    // Copies the list before clearing it, so each call yields only what was posted since the
    // previous one. EXPECT is used because gtest's ASSERT macros cannot leave a function that
    // returns a value.
    std::vector<PostedAction> sent()
    {
        gameAPI::protocol::flushActions(true);
        EXPECT_TRUE(settle());
        std::vector<PostedAction> actions = postedActions();
        gPosted.clear();
        return actions;
    }

    // The main config passed on holds nothing but game.developer_settings. A failed ASSERT leaves
    // only this function, and the calling test goes on.
    static void useDeveloperSetting(bool on)
    {
        const std::string xml = zyr_test::plistXml(std::string("<key>game</key><dict><key>developer_settings</key>") +
                                                   (on ? "<true/>" : "<false/>") + "</dict>");
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }

    zyr_test::AssertCapture mAsserts;
};

}  // namespace qor_test
