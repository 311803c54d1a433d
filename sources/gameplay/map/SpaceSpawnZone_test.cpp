/*
 * Checks the spawn zones through their public functions on a small map with one or two platforms.
 * The fixture prepares a grid, a tile material and a recording script; each test then places its
 * platforms, builds the zones and compares rectangles, tile counts, colours or script calls.
 * Platforms must be placed before the build, since zones are worked out at that moment.
 */
#include "gameplay/map/SpaceSpawnZone.h"

#include "affectors/AffectorTestFixture.h"
#include "gameplay/pathfinder/Grid.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include <string>
#include <vector>

namespace
{
using qor_test::AffectorTest;
namespace zones = space_spawn_zone;

// A space grid with platforms of 10 cells placed on it, the tile material,
// and a script that notes every "spawnSelectedSpaceZone" call.
class SpaceSpawnZoneTest : public AffectorTest
{
protected:
    static constexpr int32_t kSide = 10;

    // The base set-up runs first because the texture for the tile material comes from it. The grid
    // is then replaced by one of the map's full size.
    void SetUp() override
    {
        AffectorTest::SetUp();
        PathFinder::destroy();
        PathFinder::create(map::kMapWidth, map::kMapHeight, true);
        mTile = Material::create(mTexture, "platform_spawn_zone", nullptr);
        // Each script call is stored as count/limit, so one selected zone with a limit of two
        // reads 1/2.
        ASSERT_EQ(eval("spawned = {} function spawnSelectedSpaceZone(n, limit) "
                       "spawned[#spawned + 1] = n .. '/' .. limit end return true"),
                  "true");
    }
    // The zones go before the material is released, because their sprites were created from it.
    void TearDown() override
    {
        zones::clear();
        mTile->release();
        AffectorTest::TearDown();
    }
    // The position gives the platform's lowest cell on both axes, so (16, 16) fills cells 16 to
    // 25. It also forms the object's name, here p16_16.
    void platform(const Vec2& at)
    {
        GameLuaObject* object = create("p" + std::to_string(int(at.x)) + "_" + std::to_string(int(at.y)),
                                       "{isProxy = true, getType = 'space_platform'}");
        object->setLogic(BuildingUpdateLogic::create(object->getGamePosition()));
        object->getGamePosition()->setSize(kSide);
        object->getGamePosition()->setPosition(at);
        map::fillCellsWithSpacePlatform(at, kSide, object);
    }
    // Writes the zones in index order as x,y,WxH, so a single comparison checks positions, sizes
    // and order.
    static std::string rects()
    {
        std::string text;
        for (int32_t k = 0; k < zones::getNumZones(); ++k)
        {
            const zones::Zone* z = zones::getZone(k);
            text += (text.empty() ? "" : " ") + std::to_string(z->x) + "," + std::to_string(z->y) + "," +
                    std::to_string(z->w) + "x" + std::to_string(z->h);
        }
        return text;
    }
    // The pointer is not tested, so this may be used only after a build and with indices inside
    // the overlay.
    static const zones::OverlayCell& tile(int32_t i, int32_t j) { return *zones::getOverlayCell(i, j); }
    static Vec2 sceneOf(const Vec2& cell) { return map::cellToPos(cell); }

    Material* mTile = nullptr;
};

// In the side by side case, the first platform's right strip would be columns 26 to 29, all on the
// second platform, and the second's left strip falls on the first in the same way. That leaves six
// zones instead of eight. At (6, 6) there is still room for the full depth: min(6, 4) = 4, so the
// upper strip runs from row 5 back to row 2.
TEST_F(SpaceSpawnZoneTest, EachPlatformGetsUpToFourStripsOffOtherPlatformsInOrder)
{
    const struct
    {
        const char* name;
        std::vector<Vec2> platforms;
        const char* zones;
    } cases[] = {
        {"one platform", {{16, 16}}, "16,12,10x4 16,26,10x4 12,16,4x10 26,16,4x10"},
        {"at the low edge the strips are as deep as the cells allow",
         {{6, 6}},
         "6,2,10x4 6,16,10x4 2,6,4x10 16,6,4x10"},
        {"side by side the strips between them are gone",
         {{16, 16}, {26, 16}},
         "16,12,10x4 16,26,10x4 12,16,4x10 26,12,10x4 26,26,10x4 36,16,4x10"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case expects only its own platforms, so the grid is made anew before they are
        // placed.
        PathFinder::destroy();
        PathFinder::create(map::kMapWidth, map::kMapHeight, true);
        for (const Vec2& p : c.platforms)
            platform(p);
        zones::build();
        EXPECT_EQ(rects(), c.zones);
    }
}

TEST_F(SpaceSpawnZoneTest, TheOverlayCountsZonesPerTileAndSharedTilesAreMadeOnce)
{
    platform(Vec2(16, 16));
    platform(Vec2(26, 26));  // its left strip overlaps the first one's lower strip
    zones::build();
    // The first one's lower strip covers tiles 8..12 x 13..14, the second's
    // left strip 11..12 x 13..17.
    EXPECT_EQ(tile(9, 13).count, 1);
    EXPECT_EQ(tile(11, 13).count, 2);
    EXPECT_EQ(tile(12, 14).count, 2);
    EXPECT_EQ(tile(11, 16).count, 1);
    // This tile starts at cell (20, 20), inside the platform that fills cells 16 to 25.
    EXPECT_EQ(tile(10, 10).count, 0);  // on the platform
    EXPECT_EQ(tile(10, 10).sprite, nullptr);
    Sprite* shared = tile(11, 13).sprite;
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isKeptByOwner());  // the zone's to destroy, not a script's
    // Tile (11, 13) covers the cells from (22, 26) to (23, 27), whose middle is (22.5, 26.5).
    const Vec2 centre = sceneOf(Vec2(22.5f, 26.5f));
    EXPECT_EQ(shared->getLayer(), int32_t(centre.y) + 850);
    EXPECT_VEC_NEAR(shared->getCenter(), centre, 1e-3f);
    EXPECT_FLOAT_EQ(shared->getColorG(), 1.0f);
    EXPECT_FLOAT_EQ(shared->getColorR(), 0.4f);
    EXPECT_FLOAT_EQ(shared->getAlpha(), 0.6f);
}

TEST_F(SpaceSpawnZoneTest, ATapFindsTheFirstOfTheLargestZonesAndNothingInsideASpawnedOne)
{
    platform(Vec2(16, 16));
    platform(Vec2(26, 26));
    zones::build();
    const int32_t lower = 1;  // 16,26,10x4
    ASSERT_EQ(rects().substr(0, 32), "16,12,10x4 16,26,10x4 12,16,4x10");
    // Each platform has four strips here, and the left one comes third, hence index 4 + 2 = 6.
    const int32_t left = 6;  // the second platform's left strip 22,26,4x10
    ASSERT_EQ(zones::getZone(left)->x, 22);
    const Vec2 shared = sceneOf(Vec2(23, 27));
    // Cell (23, 27) lies in both strips. Each has an area of 40, so the lower index wins.
    EXPECT_EQ(zones::findZoneAt(shared), lower);
    // The position rounds to cell (18, 13), inside the first zone's columns 16 to 25 and rows 12
    // to 15.
    EXPECT_EQ(zones::findZoneAt(sceneOf(Vec2(17.6f, 13.2f))), 0);
    EXPECT_EQ(zones::findZoneAt(sceneOf(Vec2(40, 40))), -1);
    zones::select(left, true);
    // The lower strip still contains this cell and is not spawned, but the spawned left strip
    // rules out any result.
    EXPECT_EQ(zones::findZoneAt(shared), -1);
}

TEST_F(SpaceSpawnZoneTest, SelectingTellsTheScriptsOpensTheGroundAndAtTheLimitTheOthersGo)
{
    platform(Vec2(16, 16));
    platform(Vec2(26, 26));
    zones::build();
    const int32_t total = zones::getNumZones();
    ASSERT_EQ(total, 8);
    // One selection stays under the limit of two, so all eight zones remain.
    zones::select(1, true);  // 16,26,10x4
    EXPECT_TRUE(zones::isSelected(1));
    EXPECT_EQ(eval("return table.concat(spawned, ' ')"), "1/2");
    EXPECT_EQ(zones::getZone(1)->spawned, 1);
    EXPECT_EQ(PathFinder::getGrid()->node(20, 28)->walkable, 1);
    EXPECT_EQ(zones::getNumZones(), total);
    EXPECT_FLOAT_EQ(tile(9, 13).sprite->getColorR(), 1.0f);
    EXPECT_EQ(tile(9, 13).highlighted, 1);

    // The second selection reaches the limit: the six unselected zones are erased, and the old
    // indices 1 and 4 become 0 and 1.
    zones::select(4, true);  // the second platform's upper strip
    EXPECT_EQ(eval("return table.concat(spawned, ' ')"), "1/2 2/2");
    EXPECT_EQ(rects(), "16,26,10x4 26,22,10x4");
    // The removed zones' tiles are gone; a tile the selected strip shares stays.
    EXPECT_EQ(tile(8, 6).sprite, nullptr);
    EXPECT_EQ(tile(6, 8).sprite, nullptr);
    EXPECT_NE(tile(11, 13).sprite, nullptr);
    // The second platform's left strip also covered this tile, so its removal lowers the count
    // from 2 to 1.
    EXPECT_EQ(tile(11, 13).count, 1);
    EXPECT_EQ(tile(11, 16).sprite, nullptr);

    // Deselecting only recolours: the ground stays open.
    zones::select(0, false);
    EXPECT_FLOAT_EQ(tile(9, 13).sprite->getColorR(), 0.4f);
    EXPECT_EQ(tile(9, 13).highlighted, 0);
    EXPECT_EQ(PathFinder::getGrid()->node(20, 28)->walkable, 1);
    // The strip is no longer selected but still counts as spawned, so a tap there finds nothing.
    EXPECT_EQ(zones::findZoneAt(sceneOf(Vec2(20, 28))), -1);
}

TEST_F(SpaceSpawnZoneTest, HidingLeavesHighlightedTilesAndBadIndicesAreReported)
{
    platform(Vec2(16, 16));
    zones::build();
    zones::select(0, true);
    ASSERT_EQ(eval("space_spawn_zone_setIsSpawnZoneAppeared(false) return true"), "true");
    EXPECT_FLOAT_EQ(tile(8, 6).sprite->getAlpha(), 1.0f);   // selected
    EXPECT_FLOAT_EQ(tile(8, 13).sprite->getAlpha(), 0.0f);  // the lower strip
    ASSERT_EQ(eval("space_spawn_zone_setIsSpawnZoneAppeared(true) return true"), "true");
    EXPECT_FLOAT_EQ(tile(8, 13).sprite->getAlpha(), 0.6f);

    EXPECT_FALSE(zones::isSelected(99));
    zones::select(-1, true);
    // One report comes from isSelected(99) and one from select(-1). Neither reaches the script,
    // which still has only the call from the valid selection.
    EXPECT_EQ(mAsserts.countExpression("Invalid index for spawn zone!"), 2);
    EXPECT_EQ(eval("return #spawned"), "1");

    zones::clear();
    EXPECT_EQ(zones::getNumZones(), 0);
    // Clearing empties the overlay, so even a tile index within range gives null.
    EXPECT_EQ(zones::getOverlayCell(8, 6), nullptr);
    EXPECT_EQ(zones::getSelectedCount(), 0);
}
}  // namespace
