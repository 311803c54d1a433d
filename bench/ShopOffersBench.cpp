// One frame of a shop screen's script loop: 50 ordinary offers in 5 tabs,
// read through shop:getLoadedOffersCount and shop:getLoadedOffer(i) (each
// call asks for the filtered, sorted list, which the shop keeps until
// something it shows changes), against the same offers
// read from a table the script filled once. Both loops take each offer's
// uid. The offers' icons come from the loopback server's file area on
// 127.0.0.1, as a real shop's do. The goal in Release: a frame under
// 100 us through the calls.

#include "BenchEngine.h"
#include "FileArea.h"
#include "GameServer.h"
#include "app/App.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/ShopOffers/ShopOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/ShopOffers/ShopOffersTab.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "gameAPI/protocol/protocol.h"
#include "gameAPI/protocol/testing/ProfileFixtures.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/GSProtocol.h"

#include "how_offers.pb.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Times one script frame of a shop list in two ways, over a single engine that is built on first
// use and shared by both benchmarks. The set-up builds a profile with tabs and offers, feeds it in
// as the answer to a locally hooked request, runs app frames until no icon is loading, then loads
// the Lua functions and fills their table. The order matters: the server must run before its
// address goes into the profile, and the table must be filled before the second benchmark reads
// it.
constexpr int kTabs = 5;
constexpr int kOffersPerTab = 10;
constexpr uint32_t kEndTime = 2000000000;  // far ahead of the base's clock

// The own-base request never leaves the process: the hook hands out a
// handle of its own and the answer comes by event 80, as the request layer
// delivers one.
GSProtocol::Request gFakeRequest;
// The address returned here is the one loadBase puts in the response, so the answer names the
// request that was made.
GSProtocol::Handle answerLocally(const char*, const gs_protocol::KeyValues&, GSProtocol::Queue*)
{
    return &gFakeRequest;
}

// A numeric for in Lua evaluates its limit once, so a frame of viaCalls asks for the count once
// and for an offer 50 times. Indices run from 0 to count - 1, and a count of 0 runs no pass. Both
// timed functions return the summed uid lengths. prepare leaves its table in the global
// "prepared", which viaTable needs.
const char* const kScripts = R"(
function viaCalls()
    local shop, n = StarBaseHelper:getShopOffers(), 0
    for i = 0, shop:getLoadedOffersCount(nil, true, true) - 1 do
        n = n + #shop:getLoadedOffer(i, nil, true, true):getUid()
    end
    return n
end
function prepare()
    local shop = StarBaseHelper:getShopOffers()
    prepared = {}
    for i = 0, shop:getLoadedOffersCount(nil, true, true) - 1 do
        prepared[#prepared + 1] = shop:getLoadedOffer(i, nil, true, true)
    end
    return #prepared
end
function viaTable()
    local n = 0
    for i = 1, #prepared do
        n = n + #prepared[i]:getUid()
    end
    return n
end
)";

class ShopEngine
{
public:
    ShopEngine()
    {
        // The file area goes in before the server starts, and picture() needs the running server's
        // address.
        gameserver::installFileArea(mServer);
        if (!mServer.start())
            fail("the loopback server did not start");
        // The image loader's decoding jobs report on the game root's queue.
        vary::QueueParams root;
        root.capacity = 16;
        root.minStep = 0.01f;
        root.maxStep = 0.25f;
        root.name = "VARY_ROOT_QUEUE";
        if (!vary::createQueue(game_queues::kRoot, root))
            fail("no root queue");
        image_loader::init();
        gameAPI::profile::init();
        // The hook has to be in place before loadBase makes its request, or that request would not
        // be answered locally.
        gameAPI::protocol::setRequestHook(answerLocally);
        loadBase();
        if (!waitForIcons())
            fail("the offers' icons did not arrive");

        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        L = luaZyr::getState();
        // luaL_dostring returns non-zero for a syntax or a run error and leaves the message on top
        // of the stack, where fail reads it.
        if (luaL_dostring(L, kScripts) != 0)
            fail(lua_tostring(L, -1));
        const int prepared = int(call("prepare"));
        // With 5 tabs of 10 offers the list must hold exactly 50. A shorter list would make both
        // loops look faster than they are, so the run stops instead.
        if (prepared != kTabs * kOffersPerTab)
        {
            fprintf(stderr, "the shop lists %d offers\n", prepared);
            std::abort();
        }
    }

    // Takes things down in roughly the reverse order of the set-up. The Lua state goes first,
    // because its "prepared" table still refers to offers of the loaded profile. The members
    // follow after this body, mServer before mEngine.
    ~ShopEngine()
    {
        luaZyr::destroy();
        gameAPI::protocol::setRequestHook(nullptr);
        gameAPI::profile::shutdown();
        image_loader::shutdown();
        vary::destroyQueue(game_queues::kRoot);
        mServer.stop();
    }

    // Runs a global function without arguments and returns its one result as a number; a result
    // that is not a number reads as 0. The call is unprotected, so a script error does not come
    // back as a return value. The pop keeps the stack level over any number of benchmark
    // iterations.
    double call(const char* function)
    {
        lua_getglobal(L, function);
        lua_call(L, 0, 1);
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

private:
    [[noreturn]] static void fail(const char* what)
    {
        fprintf(stderr, "%s\n", what);
        std::abort();
    }

    // Adds one more address to the message on each call. No slash is put between the base address
    // and "files", so the base has to end with one.
    void picture(game_logic::special_offers::ResourceUrl* out) const
    {
        auto* variant = out->add_hi_res_urls();
        variant->set_format("png");
        variant->set_url(mServer.baseUrl() + "files/img/icon.png");
    }

    void loadBase()
    {
        game_logic::profile_data::ProfileData profile;
        // A small base: the shop needs nothing of it.
        qor_fixture::OwnBaseOptions options;
        options.buildings = 0;
        options.garbage = 0;
        options.decorations = 0;
        qor_fixture::buildOwnBaseProfile(profile, options);
        profile.set_player_id("P1");
        profile.set_mode(game_logic::profile_data::MODE_OWN);
        // Drops any offers the fixture has put in, so that the count checked after loading comes
        // from the loops below alone.
        profile.clear_player_offers();
        auto* offers = profile.mutable_player_offers();
        for (int t = 0; t < kTabs; ++t)
        {
            auto* tab = offers->add_tabs();
            tab->set_uid("tab" + std::to_string(t));
            tab->set_title("Tab " + std::to_string(t));
            tab->set_order(uint32_t(t));
            tab->set_is_discount(false);
            picture(tab->mutable_icon_image());
            for (int i = 0; i < kOffersPerTab; ++i)
            {
                auto* offer = offers->add_offers();
                // Keys run from 100 to 149 without repeats: tab 2, offer 3 gets 123. As 7 and 50
                // share no factor, the order computed from the key is also different for each
                // offer; 123 gives 861 % 50 = 11.
                const int32_t key = 100 + t * kOffersPerTab + i;
                offer->set_offer_key(key);
                offer->set_purchase_product_key("qorpromo499");
                offer->set_purchase_type(game_logic::special_offers::INN_APP_PURCHASE);
                offer->set_start_time(0);
                offer->set_end_time(kEndTime);
                offer->set_available_count(2);
                // Offers sit in one flat list beside the tabs, and this uid is what ties an offer
                // to its tab.
                offer->set_tab_uid(tab->uid());
                // Orders interleave the tabs, so that the sort has work.
                offer->set_order((key * 7) % 50);
                picture(offer->mutable_content()->mutable_hud_icon_url());
                auto* item = offer->mutable_reward()->add_items();
                item->set_item_type(game_logic::reward_item_types::CRYSTALS);
                item->set_count(100);
                offer->mutable_reward()->set_flag(false);
                offer->mutable_reward()->set_value(0);
            }
        }
        const std::string answer = qor_fixture::serialise(profile);
        // The request comes before the event, so that there is one waiting when the answer names
        // its handle.
        if (!gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn))
            fail("no own-base request");
        GSProtocol::Response response;
        response.request = &gFakeRequest;
        response.status = GSProtocol::sCompleted;
        // Points into the local string without copying it, so "answer" must stay alive and
        // unchanged until fireEvent returns.
        response.data = reinterpret_cast<const uint8_t*>(answer.data());
        response.dataSize = int32_t(answer.size());
        event::fireEvent(EVENT_GS_REQUEST_FINISHED, &response);
        if (!gameAPI::profile::getStarBase())
            fail("the own base did not load");
    }

    // Runs app frames until no tab or offer icon is loading, and gives up with false after 20,000
    // of them. The check comes before the update, so icons that are already there cost no frame.
    static bool waitForIcons()
    {
        for (int frame = 0; frame < 20000; ++frame)
        {
            bool loading = false;
            for (const auto& tab : gameAPI::profile::getStarBase()->getShopOffers().getTabs())
            {
                loading = loading || tab->isIconLoading();
                // An offer without content has no icon to wait for and counts as done. Once one
                // icon is found loading, the || skips the remaining queries.
                for (const auto& offer : tab->getOffers())
                    loading = loading || (offer->getContent() && offer->getContent()->isIconLoading());
            }
            if (!loading)
                return true;
            app::update(0.016f);
            task::sleep(1);
        }
        return false;
    }

    // Members are built in this order, so the engine exists before the server and outlives it.
    zyr_bench::BenchEngine mEngine{"qor_bench_shop_"};
    gameserver::GameServer mServer;
    lua_State* L = nullptr;
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the static keeps the loading to one time per process.
ShopEngine& shop()
{
    static ShopEngine sShop;
    return sShop;
}

void BM_ShopFrameThroughCalls(benchmark::State& state)
{
    // Fetched ahead of the loop, so that the set-up on first use is not timed.
    ShopEngine& engine = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.call("viaCalls"));
}
BENCHMARK(BM_ShopFrameThroughCalls)->Unit(benchmark::kMicrosecond);

void BM_ShopFrameFromPreparedTable(benchmark::State& state)
{
    ShopEngine& engine = shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.call("viaTable"));
}
BENCHMARK(BM_ShopFrameFromPreparedTable)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
