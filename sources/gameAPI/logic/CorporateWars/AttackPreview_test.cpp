// The two attack-preview flags: one value each for the program, kept while
// bases come and go, cleared by every release of the star base.
#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/BaseMassacre.h"

#include "gameAPI/profile/GameAPITestFixture.h"

namespace
{
using gameAPI::BaseMassacre;
using gameAPI::CorporateWars;
namespace profile = gameAPI::profile;

class AttackPreviewTest : public qor_test::GameAPITest
{
};

TEST_F(AttackPreviewTest, TheFlagsAreClassWideKeptWhileABaseLivesAndClearedByItsRelease)
{
    EXPECT_FALSE(CorporateWars::isWarAttackPreview());
    EXPECT_FALSE(BaseMassacre::isMassacreAttackPreview());
    ASSERT_TRUE(loadOwnBase());
    CorporateWars::setWarAttackPreview(true);
    BaseMassacre::setMassacreAttackPreview(true);
    profile::getStarBaseRef().update(0.25f);
    EXPECT_TRUE(CorporateWars::isWarAttackPreview());
    EXPECT_TRUE(BaseMassacre::isMassacreAttackPreview());

    // The next base's request releases this one first.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    EXPECT_FALSE(CorporateWars::isWarAttackPreview());
    EXPECT_FALSE(BaseMassacre::isMassacreAttackPreview());
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));

    // Set once the old base is gone (as a preview's request does), a flag
    // outlives the arrival of the base it asked for.
    ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));
    CorporateWars::setWarAttackPreview(true);
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
    EXPECT_TRUE(CorporateWars::isWarAttackPreview());
    EXPECT_FALSE(BaseMassacre::isMassacreAttackPreview());
    profile::shutdown();
    EXPECT_FALSE(CorporateWars::isWarAttackPreview());
    profile::init();
}
}  // namespace
