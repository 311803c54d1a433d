#pragma once

// An own base with the daily calendar opened: the rewards' base (a
// headquarters and storages, the VIP and army configs), a "daily_rewards"
// config whose days last an hour, builders of day messages, the scripts'
// journal, and the server's answer to the table's renewal.

#include "gameAPI/logic/DailyRewards/DailyRewards.h"
#include "gameAPI/logic/PlayerRewards/RewardsFixture.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/ScriptRecorder.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/game_tools/GameTools.h"

#include "daily_rewards.pb.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

namespace qor_test
{
using DayMessage = game_logic::daily_rewards::DailyReward;
namespace daily = game_logic::daily_rewards;

constexpr int32_t kDailyUpdateSeconds = 3600;

// The journal's lines of the calendar and the cards shop ("onDaily...",
// "onBuyCardPack"), joined with "; ", emptying the journal.
inline std::string dailyJournal()
{
    const std::string all = takeJournal();
    std::string out;
    size_t at = 0;
    while (at <= all.size())
    {
        size_t end = all.find("; ", at);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(at, end - at);
        if (line.rfind("onDaily", 0) == 0 || line.rfind("onBuyCardPack", 0) == 0)
            out += (out.empty() ? "" : "; ") + line;
        at = end + 2;
    }
    return out;
}
constexpr const char* kDailyUpdatePath = "proto_gs_api/star_base/owner/update_daily_rewards";

class DailyRewardsTest : public RewardsTest
{
protected:
    void SetUp() override
    {
        RewardsTest::SetUp();
        openDailyRewards(game_logic::unlocks::OPENED);
        addConfig("daily_rewards", [](plist::Elem root) { plist::addString(root, "update_time", "1h"); });
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScriptRecorder), 0);
        mServer.setHandler(kDailyUpdatePath, [this](const gameserver::Call&) {
            ++mUpdateCalls;
            return mUpdateReply;
        });
    }
    void TearDown() override
    {
        luaZyr::destroy();
        RewardsTest::TearDown();
    }

    void openDailyRewards(game_logic::unlocks::UnlockState state)
    {
        auto* unlocks = mProfile.mutable_player_info()->mutable_unlocks();
        for (int i = unlocks->size() - 1; i >= 0; --i)
            if (unlocks->Get(i).unlock_type() == game_logic::unlocks::DAILY_REWARDS)
                unlocks->DeleteSubrange(i, 1);
        auto* unlock = unlocks->Add();
        unlock->set_unlock_type(game_logic::unlocks::DAILY_REWARDS);
        unlock->set_unlock_state(state);
    }

    static DayMessage day(bool available, bool claimed = false)
    {
        DayMessage message;
        message.set_is_available(available);
        message.set_is_claimed(claimed);
        return message;
    }
    static void addResourceShare(DayMessage& message, game_logic::resources::ResourcesType type, uint32_t percent)
    {
        auto* share = message.add_resources_rewards();
        share->set_resources_type(type);
        share->set_percent(percent);
    }
    static void addBuilding(DayMessage& message, int32_t buildingType)
    {
        message.add_build_rewards()->set_build_type(
            game_logic::builds::BuildType(gameAPI::buildings::typeToProto(buildingType)));
    }
    static void addModule(DayMessage& message, game_logic::modules::TierType tier)
    {
        auto* module = message.add_module_rewards();
        module->set_tier_type(tier);
        module->mutable_applyed_module()->set_module_type(game_logic::modules::ModuleType(2));
        module->mutable_applyed_module()->set_tier_type(tier);
        module->mutable_applyed_module()->set_level(1);
    }
    static void addUnits(DayMessage& message, uint32_t count)
    {
        auto* units = message.add_units_rewards();
        units->set_units_type(game_logic::units::SPACE_MARINE);
        units->set_count(count);
    }
    // The server's clock as the base will read it: the answers carry 1000,
    // and the clock never goes back behind what it gave before.
    static uint32_t serverNow()
    {
        return uint32_t(std::max<int64_t>(kServerAnswerTime, GSProtocol::getServerTimeCurrent()));
    }
    // The profile's table; the reset time counts seconds from the server's clock.
    void setTable(std::initializer_list<DayMessage> days, uint32_t current, uint32_t resetIn = 600)
    {
        mProfile.clear_daily_rewards();
        for (const DayMessage& message : days)
            *mProfile.add_daily_rewards() = message;
        mProfile.set_current_daily_reward(current);
        mResetTime = serverNow() + resetIn;
        mProfile.set_daily_rewards_reset_time(mResetTime);
    }
    // The renewal's answer: a table of `days` days, the given one current and available.
    void setUpdateAnswer(uint32_t days, uint32_t current)
    {
        daily::DailyRewards table;
        table.set_reset_rewards_time(serverNow() + 7200);
        table.set_current_day(current);
        for (uint32_t i = 0; i < days; ++i)
        {
            DayMessage* entry = table.add_rewards();
            entry->set_is_available(i == current);
            entry->set_crystals(100 + i);
        }
        mUpdateReply = gameserver::Reply::success(table.SerializeAsString(), kServerAnswerTime);
    }

    gameAPI::StarBase* loadWithHandler()
    {
        gameAPI::StarBase* base = load();
        if (base)
            base->setEventHandler(GameAPIEventHandler::createFromScripts());
        takeJournal();
        return base;
    }
    // One update of the base of `seconds`: the calendar advances by them.
    static void runTimer(gameAPI::StarBase& base, float seconds) { base.update(seconds); }

    // The answer time of the fixture's server (its replies carry 1000).
    static constexpr uint32_t kServerAnswerTime = 1000;
    gameserver::Reply mUpdateReply = gameserver::Reply::error(500, "NO_TABLE", "no table");
    int mUpdateCalls = 0;
    uint32_t mResetTime = 0;  // of the last table set
};
}  // namespace qor_test
