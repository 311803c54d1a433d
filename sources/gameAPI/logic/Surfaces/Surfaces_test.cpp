/*
 * Checks which surfaces a loaded base owns and shows, how buying and choosing change that, and how
 * names and prices map to types. The tests edit the profile record first, then load a base from it
 * and work on the Surfaces object inside that base. Reports caught by AssertCapture and the list
 * of sent actions show what was refused and what reached the server. The name tests need no base,
 * because those lookups are static.
 */
#include "gameAPI/logic/Surfaces/Surfaces.h"

#include "gameAPI/logic/Garbage/testing/PlacedObjectsFixture.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using gameAPI::StarBase;
using gameAPI::Surfaces;

class SurfacesTest : public qor_test::PlacedObjectsTest
{
protected:
    // Adds the headquarters and then loads, so a test must edit mProfile before it calls this. A
    // later edit shows only in the base returned by another call.
    StarBase* loadOwn(game_logic::profile_data::StarBaseMode mode = game_logic::profile_data::MODE_OWN)
    {
        addHeadquarters(1);
        return load(mode);
    }
};

TEST_F(SurfacesTest, AFreshRecordOwnsAndShowsTheDefaultAndBadLoadedValuesAreIgnored)
{
    // With six types the valid ids are 0 to 5. Id 9 is past the table, so the choice stays at the
    // default; of the owned ids below, 2 and 5 count and 7 is reported.
    mProfile.mutable_star_base()->set_background_id(9);
    for (uint32_t id : {2u, 7u, 5u})
        mProfile.mutable_star_base()->add_purchased_backgrounds(id);
    // Must exist before the load, since the load itself raises the reports counted below.
    zyr_test::AssertCapture asserts;
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    const Surfaces& surfaces = base->getSurfaces();
    EXPECT_EQ(surfaces.getCurrentSurfaceType(), Surfaces::surfaceDefault);
    EXPECT_EQ(asserts.countExpression("selectedSurface < numSurfaces"), 1);
    EXPECT_EQ(asserts.countExpression("purchasedSurface < numSurfaces"), 1);
    // Indexed by type: 0 is owned from the start, 2 and 5 come from the record.
    const bool owned[] = {true, false, true, false, false, true};
    for (int32_t type = 0; type < Surfaces::numSurfaces; ++type)
        EXPECT_EQ(surfaces.isPurchased(type), owned[type]) << type;
    EXPECT_EQ(surfaces.getCurrentSurfaceTypeForLoad(true), Surfaces::surfaceSpace);

    // The list of owned ids is still in the record, so winter (2) is now both owned and chosen.
    mProfile.mutable_star_base()->set_background_id(2);
    base = loadOwn();
    EXPECT_EQ(base->getSurfaces().getCurrentSurfaceType(), Surfaces::surfaceWinter);
    EXPECT_EQ(base->getSurfaces().getCurrentSurfaceTypeForLoad(false), Surfaces::surfaceWinter);
    EXPECT_EQ(base->getSurfaces().getCurrentSurfaceTypeForLoad(true), Surfaces::surfaceSpace);
}

TEST_F(SurfacesTest, BuyingPaysTheTypesKeyAndChoosingNeedsAnOwnedSurface)
{
    // Enough for the desert at 25, which leaves 35, but then too little for winter at 40.
    mProfile.mutable_player_info()->set_crystals(60);
    StarBase* base = loadOwn();
    ASSERT_NE(base, nullptr);
    Surfaces& surfaces = base->getSurfaces();
    zyr_test::AssertCapture asserts;
    // The desert is not owned yet, so the choice is refused with a report and the default stays.
    EXPECT_FALSE(surfaces.setCurrentSurfaceType(Surfaces::surfaceDesert));
    EXPECT_EQ(asserts.countExpression("can"), 1);
    EXPECT_EQ(surfaces.getCurrentSurfaceType(), Surfaces::surfaceDefault);
    // The desert has the default's price ("native", 25).
    EXPECT_EQ(Surfaces::getCostCrystals(Surfaces::surfaceDesert), 25);
    ASSERT_TRUE(surfaces.purchase(Surfaces::surfaceDesert));
    EXPECT_EQ(base->getCrystals(), 35);
    EXPECT_EQ(surfaces.getCurrentSurfaceType(), Surfaces::surfaceDefault);  // buying does not choose
    EXPECT_FALSE(surfaces.canPurchase(Surfaces::surfaceDesert));            // owned
    EXPECT_FALSE(surfaces.canPurchase(Surfaces::surfaceWinter));            // 40 > 35
    EXPECT_TRUE(surfaces.canPurchase(Surfaces::surfaceCrystals));
    EXPECT_TRUE(surfaces.setCurrentSurfaceType(Surfaces::surfaceDesert));
    EXPECT_EQ(surfaces.getCurrentSurfaceType(), Surfaces::surfaceDesert);
    // The refused choice at the start sent nothing, so only the purchase and the later choice
    // appear, in that order.
    EXPECT_EQ(actionLines(),
              (std::vector<std::string>{"purchase_background background_id=4", "set_background_id background_id=4"}));
    asserts.clear();
    EXPECT_FALSE(surfaces.purchase(Surfaces::surfaceWinter));
    // 6 equals numSurfaces, the first value past the table. The unaffordable winter before it does
    // not add to this report's count.
    EXPECT_FALSE(surfaces.canPurchase(6));
    EXPECT_EQ(asserts.countExpression("surfaceType < numSurfaces"), 1);
    EXPECT_EQ(base->getCrystals(), 35);
}

TEST_F(SurfacesTest, OnlyTheOwnBaseBuysButAnyBaseChoosesLocally)
{
    // Lava (3) is owned through the record, which is what lets the guest base choose it below.
    mProfile.mutable_star_base()->add_purchased_backgrounds(3);
    *mProfile.mutable_guest_mode_data()->mutable_player_info() = mProfile.player_info();
    StarBase* guest = loadOwn(game_logic::profile_data::MODE_GUEST);
    ASSERT_NE(guest, nullptr);
    EXPECT_FALSE(guest->getSurfaces().canPurchase(Surfaces::surfaceCrystals));
    EXPECT_TRUE(guest->getSurfaces().setCurrentSurfaceType(Surfaces::surfaceLava));
    EXPECT_EQ(guest->getSurfaces().getCurrentSurfaceType(), Surfaces::surfaceLava);
    EXPECT_TRUE(actionLines().empty());  // the sender drops it
}

TEST(SurfaceNames, TheDesertSharesTheDefaultsNameButNeverAnswersIt)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(Surfaces::getTypeByName("landscape_default"), Surfaces::surfaceDefault);
    EXPECT_STREQ(Surfaces::getTypeName(Surfaces::surfaceDesert), "landscape_default");
    EXPECT_EQ(Surfaces::getTypeByName("landscape_mars"), Surfaces::surfaceLava);
    // Known names and types raise no report; the counts further down come from the bad input
    // alone.
    EXPECT_EQ(asserts.count(), 0u);
    // The desert has no name of its own, so this text matches no type and numSurfaces comes back
    // as the "not found" value. A null name ends the same way, hence two reports.
    EXPECT_EQ(Surfaces::getTypeByName("landscape_desert"), Surfaces::numSurfaces);
    EXPECT_EQ(Surfaces::getTypeByName(nullptr), Surfaces::numSurfaces);
    EXPECT_EQ(asserts.countExpression("!\"Unknown surface type name!\""), 2);
    EXPECT_STREQ(Surfaces::getTypeName(6), "");
    EXPECT_EQ(asserts.countExpression("type < numSurfaces"), 1);
}
}  // namespace
