// Corporation-crystal packs: the shop's config and a purchase with the
// player's crystals on the own base.
#include "gameAPI/logic/CorporationInfo/CorporationCrystalPacks.h"

#include "gameAPI/logic/CorporationInfo/CorporationInfo.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace qor_test;
using gameAPI::CorporationCrystalPacks;

// The profile holds 150 crystals, enough for the small pack at 100 but not for the big one at 400,
// so the same base serves both the purchase and the refusal.
class CorporationCrystalPacksTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addHeadquarters(1);
        mProfile.mutable_player_info()->set_crystals(150);
        auto* corp = mProfile.mutable_corporation_info();
        corp->set_corporation_id("corp7");
        corp->set_name("Wolves");
        corp->set_level(1);
        corp->set_trophies(0);
        corp->set_player_position("member");
        addConfig("corporations", [](plist::Elem root) {
            plist::Elem packs = plist::addDict(root, "corp_crystals_pack");
            for (auto [name, cost, amount, free] : {std::tuple{"small", 100, 40, 5}, std::tuple{"big", 400, 200, 60}})
            {
                plist::Elem pack = plist::addDict(packs, name);
                plist::addInt(pack, "crystals_cost", cost);
                plist::addInt(pack, "corp_crystals", amount);
                plist::addInt(pack, "corp_crystals_free", free);
            }
        });
    }
};

// Asks by index and by name, then past the end, where the answers are an empty text or 0 together
// with a report.
TEST_F(CorporationCrystalPacksTest, PacksAreReadByIndexAndName)
{
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(CorporationCrystalPacks::getPacksCount(), 2);
    // Dictionaries keep their entries by name.
    EXPECT_STREQ(CorporationCrystalPacks::getPackName(0), "big");
    EXPECT_STREQ(CorporationCrystalPacks::getPackName(1), "small");
    EXPECT_EQ(CorporationCrystalPacks::getPackCost("big"), 400);
    EXPECT_EQ(CorporationCrystalPacks::getPackAmount("big"), 200);
    EXPECT_EQ(CorporationCrystalPacks::getPackFreeAmount("small"), 5);
    zyr_test::AssertCapture reports;
    EXPECT_STREQ(CorporationCrystalPacks::getPackName(2), "");
    EXPECT_EQ(CorporationCrystalPacks::getPackCost("huge"), 0);
    EXPECT_EQ(CorporationCrystalPacks::getPackAmount(nullptr), 0);
    // Index 2 is the first one past the two packs.
    EXPECT_EQ(reports.countExpression("elem.isValid()"), 1);
    // Two bad names, "huge" and null, leave one report of this text each.
    EXPECT_EQ(reports.countExpression("packParams.isValid()"), 2);
}

// Follows one purchase through the player's crystals, the corporation's balance, the events and
// the action for the server.
TEST_F(CorporationCrystalPacksTest, APackIsPaidInCrystalsAndJoinsTheCorporationsBalance)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    // The result is dropped here; the comparison further down expects the purchase's two events
    // and nothing earlier.
    journal();
    gameAPI::CorporationInfo& corporation = base->getCorporationInfo();
    EXPECT_EQ(corporation.getPacksCount(), 2);
    ASSERT_TRUE(corporation.canBuyPack("small"));
    ASSERT_TRUE(corporation.buyPack("small"));
    // 150 less the price of 100.
    EXPECT_EQ(base->getCrystals(), 50);
    // The balance goes from 0 to 40, the pack's "corp_crystals"; the 5 of "corp_crystals_free" are
    // not part of it.
    EXPECT_EQ(corporation.getCorporationCrystals(), 40);
    // The order is fixed by buyPack: the crystals are spent before the corporation's balance
    // grows.
    EXPECT_EQ(journal(), "onCrystalsChange -100 buy_corporation_crystals; onCorporationCrystalsChanged 40");
    const std::vector<PostedAction> actions = flushedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "buy_corp_crystals");
    // The action carries the pack's name alone, neither price nor amount.
    EXPECT_EQ(actions[0].args, (std::vector<std::pair<std::string, std::string>>{{"pack_name", "s:small"}}));
}

TEST_F(CorporationCrystalPacksTest, UnknownPacksTooFewCrystalsAndOtherBasesChangeNothing)
{
    gameAPI::StarBase* base = loadWithHandler();
    ASSERT_NE(base, nullptr);
    gameAPI::CorporationInfo& corporation = base->getCorporationInfo();
    // Three different refusals: 150 crystals are fewer than 400, "huge" matches no pack name, and
    // null is turned away before names are compared.
    EXPECT_FALSE(corporation.buyPack("big"));
    EXPECT_FALSE(corporation.buyPack("huge"));
    EXPECT_FALSE(corporation.buyPack(nullptr));
    EXPECT_EQ(base->getCrystals(), 150);
    EXPECT_EQ(corporation.getCorporationCrystals(), 0);
    // The action is sent after the check has passed, so a refusal must leave nothing to flush.
    EXPECT_TRUE(flushedActions().empty());

    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    // The guest profile has the same 150 crystals, so the small pack would be affordable and only
    // the base's mode can cause the refusal.
    gameAPI::StarBase* guest = load(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    zyr_test::AssertCapture reports;
    EXPECT_FALSE(guest->getCorporationInfo().canBuyPack("small"));
    // Asking alone leaves the report, without an attempt to buy.
    EXPECT_EQ(reports.countExpression("mStarbase->canChange()"), 1);
}
}  // namespace
