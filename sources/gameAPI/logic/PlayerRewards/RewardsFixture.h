/*
 * Puts the configs and buildings in place in SetUp(), so a test only adds what it needs and then
 * loads the base. The static builders nest: item messages go into a reward message, which a test
 * can put into the profile, send as a list answer or hand straight to PlayerReward::load().
 * Whatever the base should contain has to be added before it is loaded.
 */
#pragma once

// An own base for rewards: the VIP and army configs, a headquarters with
// titan and energy storages (capacity 100 each), a mini boost of an hour,
// the massacres' place coefficients, and builders of reward messages.

#include "gameAPI/logic/PlayerRewards/PlayerRewards.h"
#include "gameAPI/logic/Vip/VipFixture.h"

#include "rewards.pb.h"

#include <string>

namespace qor_test
{
using RewardItemMessage = game_logic::rewards::RewardItem;
using RewardMessage = game_logic::rewards::PlayerReward;
namespace reward_kinds = game_logic::reward_item_types;

// Each massacre's coefficient of place 2; place 1 has none.
constexpr float kCorpMassacrePlace2Coeff = 1.5f;
// Both coefficients are exact in binary, so 150 / 1.5 and 100 / 1.25 give whole numbers and the
// tests need no tolerance.
constexpr float kMassacrePlace2Coeff = 1.25f;

class RewardsTest : public VipTest
{
protected:
    void SetUp() override
    {
        // Runs first, because the storages and configs below are added to what it prepares.
        VipTest::SetUp();
        addHeadquarters(1, 0);
        addStorage(2, gameAPI::buildings::btTitanStorage, 3);
        addStorage(3, gameAPI::buildings::btEnergyStorage, 3);
        addConfig("mini_boosts", [](plist::Elem root) {
            plist::Elem entry = plist::addDict(plist::addDict(root, "boosts"), "ADDITIONAL_UNIT_PLACES");
            plist::addString(entry, "duration", "1h");
            // An element of an array has no key, hence the null name.
            plist::Elem level = plist::addDict(plist::addArray(entry, "level_info"), nullptr);
            plist::addInt(level, "value", 10);
            plist::addInt(level, "crystals_price", 20);
        });
        // The lambda copies coeff under its own name, since C++17 does not allow a structured
        // binding to be captured directly.
        for (auto [name, coeff] :
             {std::pair{"corp_massacre", kCorpMassacrePlace2Coeff}, std::pair{"massacre", kMassacrePlace2Coeff}})
            addConfig(name, [coeff = coeff](plist::Elem root) {
                plist::addFloat(plist::addDict(root, "reward_coeff_from_place"), "2", coeff);
            });
    }

    void addHeadquarters(uint32_t level, int32_t titan)
    {
        // The cast makes a negative amount huge, so titan must be 0 or more.
        addStorage(1, gameAPI::buildings::btHeadquarters, level, {{1, uint32_t(titan)}});
    }

    static RewardItemMessage item(int32_t kind, uint32_t count)
    {
        RewardItemMessage message;
        message.set_item_type(reward_kinds::RewardItemType(kind));
        message.set_count(count);
        return message;
    }
    static RewardItemMessage resourceItem(int32_t resourceWSType, uint32_t count)
    {
        RewardItemMessage message = item(reward_kinds::RESOURCE_WITHOUT_STORAGE, count);
        // The message's enum numbers these resources one higher than ResourceWS does, so the value
        // is shifted by 1 on its way in.
        message.set_resources_without_storage_type(
            game_logic::resources::ResourceTypeWithoutStorage(resourceWSType + 1));
        return message;
    }
    static RewardMessage reward(uint32_t id, int32_t eventType, std::initializer_list<RewardItemMessage> items = {})
    {
        RewardMessage message;
        message.set_reward_id(id);
        message.set_event_type(game_logic::rewards::RewardEventType(eventType));
        for (const RewardItemMessage& entry : items)
            *message.add_items() = entry;
        return message;
    }
    void addProfileReward(const RewardMessage& message) { *mProfile.add_player_rewards() = message; }
};
}  // namespace qor_test
