#pragma once

// An own base with the army configs and a small "vip" config: four levels
// (the highest is 3) whose rewards and bonuses tell the level they belong to,
// and one store product that gives VIP experience.

#include "gameAPI/logic/Vip/Vip.h"
#include "gameAPI/logic/units/ArmyConfigFixture.h"

#include "profile_data.pb.h"
#include "rewards.pb.h"

namespace qor_test
{
// "exp_required" of levels 0..3.
constexpr int32_t kVipExp[] = {0, 50, 100, 300};
constexpr const char* kVipProduct = "crystals_pack_1";
constexpr int32_t kVipExpForProduct = 150;

class VipTest : public ArmyTest
{
protected:
    void SetUp() override
    {
        ArmyTest::SetUp();
        // The shared profile's VIP record and rewards give way to each test's own.
        mProfile.clear_vip_level();
        mProfile.clear_player_rewards();
        addConfig("vip", [](plist::Elem root) { fillVipConfig(root); });
    }

    // Level 2 gives 50 crystals; level 3 gives 20 crystals, 7 red and 9 blue
    // credits. Level 1's bonuses: 20 % builds, 50 % towers, 25 % heroes, 100 %
    // units, 60 % technologies, 20 % research, 10 % energy antimatter, 25 %
    // red and 20 % blue credits, no titan generator bonus;
    // level 2 doubles each; level 3 has 4.9999 % builds only.
    static void fillVipConfig(plist::Elem root)
    {
        plist::Elem levels = plist::addArray(root, "levels");
        for (int32_t level = 0; level < 4; ++level)
        {
            plist::Elem entry = plist::addDict(levels, nullptr);
            plist::addInt(entry, "exp_required", kVipExp[level]);
            if (level < 2)
                continue;
            plist::Elem rewards = plist::addArray(entry, "rewards");
            plist::addInt(plist::addDict(rewards, nullptr), "crystals", level == 2 ? 50 : 20);
            if (level == 3)
            {
                for (auto [name, count] : {std::pair{"red_credits", 7}, std::pair{"blue_credits", 9}})
                {
                    plist::Elem credits = plist::addDict(rewards, nullptr);
                    plist::addInt(credits, "crystals", 0);
                    plist::addString(credits, "resource_type", name);
                    plist::addInt(credits, "resource_count", count);
                }
            }
        }
        plist::Elem bonuses = plist::addArray(root, "bonuses");
        plist::addDict(bonuses, nullptr);
        for (float factor : {1.0f, 2.0f})
        {
            plist::Elem entry = plist::addDict(bonuses, nullptr);
            const std::pair<const char*, float> percents[] = {
                {"building_builds", 20},         {"building_towers", 50},       {"heroes_upgrade", 25},
                {"units_upgrade", 100},          {"technologies_upgrade", 60},  {"researching", 20},
                {"generate_am_from_energy", 10}, {"receiving_red_credits", 25}, {"receiving_blue_credits", 20},
            };
            for (auto [key, percent] : percents)
                plist::addFloat(entry, key, percent * factor);
        }
        plist::addFloat(plist::addDict(bonuses, nullptr), "building_builds", 4.9999f);
        plist::addInt(plist::addDict(root, "vip_exp_for_purchase"), kVipProduct, kVipExpForProduct);
    }

    void dropConfig(const char* name)
    {
        auto* configs = mProfile.mutable_configs();
        for (int i = configs->size() - 1; i >= 0; --i)
            if (configs->Get(i).name() == name)
                configs->DeleteSubrange(i, 1);
    }
    void setVip(uint32_t level, uint32_t exp)
    {
        mProfile.mutable_vip_level()->set_level(level);
        mProfile.mutable_vip_level()->set_exp(exp);
    }
    // An accrued level reward of the profile: one item of `kind`.
    void addVipReward(int32_t kind, uint32_t count, int32_t protoResourceType = 0)
    {
        auto* item = mProfile.mutable_vip_level()->add_rewards()->add_items();
        item->set_item_type(game_logic::reward_item_types::RewardItemType(kind));
        item->set_count(count);
        if (protoResourceType)
            item->set_resources_without_storage_type(
                game_logic::resources::ResourceTypeWithoutStorage(protoResourceType));
    }
    static constexpr int32_t kProtoRedCredits = ResourceWS::RED_CREDITS + 1;
    static constexpr int32_t kProtoBlueCredits = ResourceWS::BLUE_CREDITS + 1;
    static constexpr int32_t kProtoVipExp = ResourceWS::VIP_EXP + 1;
};
}  // namespace qor_test
