/*
 * Checks the idle clouds at two levels. Some tests build a CloudObject directly from a small plist
 * and step it by hand, comparing position, scale, alpha and timers with worked values; the others
 * go through the idle module or the map and count what lands in the queue. Randomness is replaced
 * by a pinned list of raw values, so the order in which a cloud draws its numbers is part of what
 * the tests rely on. The plist trees and materials made here stay alive until the idle module has
 * been shut down.
 */
#include "gameplay/idle/Idle.h"

#include "affectors/AffectorTestFixture.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/perf_manager/PerfManager.h"

#include <string>
#include <vector>

namespace
{
using qor_test::AffectorTest;

// The raw values math::randomFloat and math::randomInt map, in turn; the
// last one repeats.
std::vector<uint32_t> gRaw;
// The position in gRaw; it keeps counting past the end, where pinned goes on giving the last
// value.
size_t gNext = 0;
// Stands in for the random source. gRaw must hold at least one value, since the last one is what
// repeats.
uint32_t pinned()
{
    const uint32_t v = gRaw[gNext < gRaw.size() ? gNext : gRaw.size() - 1];
    ++gNext;
    return v;
}

// The camera at its zoom range, cloud materials "cloud_1" to "cloud_3" and
// the idle queue.
class IdleTest : public AffectorTest
{
protected:
    void SetUp() override
    {
        AffectorTest::SetUp();
        camera::init();
        // The names match the format "cloud_%d" for indices 1 to 3, so a cloud that picks any
        // other index finds no material.
        for (const char* name : {"cloud_1", "cloud_2", "cloud_3"})
            mClouds.push_back(Material::create(mTexture, name, nullptr));
        math::setRandomSource(pinned);
        // The tests read a raw 5000 as 0.5 from randomFloat and as 5000 % n from a draw among n
        // integers. The logs and asserts are cleared last, so that nothing from the setup is
        // counted.
        pin({5000});
        mLogs.clear();
        mAsserts.clear();
    }
    void TearDown() override
    {
        // The order matters: the queued clouds are destroyed first, while the materials their
        // sprites use and the trees they hold handles into still exist.
        idle::shutdown();
        for (Material* m : mClouds)
            m->release();
        camera::shutdown();
        for (plist::Element* e : mTrees)
        {
            plist::Elem h(e);
            plist::clear(h);
        }
        AffectorTest::TearDown();
    }

    static void pin(std::vector<uint32_t> raw)
    {
        gRaw = std::move(raw);
        gNext = 0;
    }

    // A dictionary from plist XML of its body.
    plist::Elem dict(const std::string& body)
    {
        // The root is stored in mTrees and freed only in TearDown, because a cloud keeps the
        // handle and reads it again at each new pass.
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        EXPECT_NE(root, nullptr) << body;
        mTrees.push_back(root);
        return plist::Elem(root);
    }

    static void zoomTo(float percent)
    {
        // Linear between the camera's limits: percent 0 is the minimum scale and 1 the maximum.
        // The change is forced, so the tests can read the new scale percent right after it.
        const float scale = camera::getMinScale() + (camera::getMaxScale() - camera::getMinScale()) * percent;
        camera::setScale(scale, Vec2(), camera::aForce);
    }

    static int32_t queued()
    {
        int32_t count = 0;
        vary::getQueueObjects(idle::kQueue, count);
        return count;
    }

    std::vector<Material*> mClouds;
    std::vector<plist::Element*> mTrees;
};

// A cloud crossing from (100, 200) to (1100, 200) in 10 s, waiting 2 s.
const char* const kMoving =
    "<key>image</key><dict><key>name</key><string>cloud_%d</string><key>start</key><integer>1</integer>"
    "<key>rnd</key><integer>3</integer></dict>"
    "<key>moving</key><dict><key>startX</key><real>100</real><key>startY</key><real>200</real>"
    "<key>endX</key><real>1100</real><key>endY</key><real>200</real><key>time</key><real>10</real>"
    "<key>dellay</key><real>2</real></dict>";

// At p = 0.1 alpha is 1 - 7.5 * 0.1 = 0.25; at 0.2 the formula gives -0.5, which is held at 0. The
// sprite's scale is the description's 2 times (1 + p).
TEST_F(IdleTest, PlacingFollowsTheCameraScalePercent)
{
    const Vec2 world = map::getWorldSize();
    const struct
    {
        float percent;
        float alpha;
    } cases[] = {{0, 1}, {0.1f, 0.25f}, {0.2f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        zoomTo(c.percent);
        const float p = camera::getScalePercent();
        ASSERT_NEAR(p, c.percent, 1e-4f);
        pin({0});  // the first pass starts at its beginning
        // The cloud lives on the stack and is destroyed at the end of each round. It must not be
        // added to the queue, whose removal ends in "delete this".
        CloudObject cloud(dict(std::string("<key>scale</key><dict><key>scale</key><real>2</real></dict>") + kMoving));
        cloud.update(0.01f);  // nothing to wait on the first pass
        // One update of 0.01 s in a pass of 10 s is a share of 0.001, so x has moved 1 of the 1000
        // units.
        const Vec2 along = Vec2(100 + 1000 * 0.001f, 200);
        EXPECT_VEC_NEAR(cloud.getPosition(), along * (1 + p) - world * (p * 0.5f), 1e-2f);
        EXPECT_FLOAT_EQ(cloud.getSprite()->getScale().x, (1 + p) * 2);
        EXPECT_NEAR(cloud.getSprite()->getAlpha(), c.alpha, 1e-4f);
        EXPECT_EQ(cloud.getSprite()->getLayer(), idle::kLayer);
        EXPECT_TRUE(cloud.getSprite()->isKeptByOwner());  // the cloud's to destroy, not a script's
    }
}

TEST_F(IdleTest, TheFirstPassStartsPartWayAndEachNewPassWaitsItsDelay)
{
    zoomTo(0);
    // r = 0.5 for the part of the first pass already done.
    pin({0, 0, 0, 0, 0, 5000, 0});
    // The draws come in this order: the image index, the path's start, its end, the pass time and
    // the delay, all pinned to 0, and then the share of the first pass already done. That sixth
    // value is the 5000, so the cloud begins 5 s into its 10 s. No scale is described, so none is
    // drawn for it.
    CloudObject cloud(dict(kMoving));
    EXPECT_FLOAT_EQ(cloud.getElapsedPassTime(), 5.0f);
    EXPECT_FLOAT_EQ(cloud.getElapsedDelay(), cloud.getDelay());
    cloud.update(1.0f);
    // 6 of 10 s have passed, so x is 100 + 1000 * 0.6 = 700.
    EXPECT_VEC_NEAR(cloud.getPosition(), Vec2(700, 200), 1e-2f);
    cloud.update(4.0f);  // the pass time is reached: a new pass at its start
    EXPECT_FLOAT_EQ(cloud.getElapsedPassTime(), 0.0f);
    EXPECT_FLOAT_EQ(cloud.getElapsedDelay(), 0.0f);
    EXPECT_VEC_NEAR(cloud.getPosition(), Vec2(100, 200), 1e-2f);
    // Waiting 2 s at the start, then moving again.
    cloud.update(1.0f);
    // The second second completes the wait, but that update still only waits. The third is the
    // first to move the cloud, by 1 s or 100 units.
    cloud.update(1.0f);
    EXPECT_VEC_NEAR(cloud.getPosition(), Vec2(100, 200), 1e-2f);
    cloud.update(1.0f);
    EXPECT_VEC_NEAR(cloud.getPosition(), Vec2(200, 200), 1e-2f);
}

// Each row is a small description with the sprite, movement, scale and log line it must give. A
// rnd of -3 counts as 3, so 1 + 5000 % 3 picks cloud_3; a scale of 0 with scale_rnd 2 gives 1 + 2
// * 0.5 = 2. In "rain_%d%%" the doubled sign is no conversion, so the format is accepted, and only
// the missing material is logged.
TEST_F(IdleTest, TheDescriptionDecidesTheImageThePathAndTheScale)
{
    const struct
    {
        const char* name;
        std::string body;
        const char* material;  // null: no sprite
        bool moving;
        float scale;
        const char* line;  // logged, or null for none
    } cases[] = {
        {"rnd 1 gives start",
         "<key>image</key><dict><key>name</key><string>cloud_%d</string><key>start</key>"
         "<integer>2</integer><key>rnd</key><integer>1</integer></dict>",
         "cloud_2", false, 1, nullptr},
        {"rnd draws an index",
         "<key>image</key><dict><key>name</key><string>cloud_%d</string><key>start</key>"
         "<integer>1</integer><key>rnd</key><integer>-3</integer></dict>",
         "cloud_3", false, 1, nullptr},  // 5000 % 3 = 2
        {"the lowest rnd",
         "<key>image</key><dict><key>name</key><string>cloud_%d</string><key>start</key>"
         "<integer>-4999</integer><key>rnd</key><integer>-2147483648</integer></dict>",
         "cloud_1", false, 1, nullptr},  // a draw of 5000 among 2^31
        {"scale 0 means 1",
         "<key>scale</key><dict><key>scale</key><real>0</real><key>scale_rnd</key><real>2</real>"
         "</dict><key>image</key><dict><key>name</key><string>cloud_%d</string><key>start</key>"
         "<integer>1</integer></dict>",
         "cloud_1", false, 2, nullptr},
        {"no image", kMoving + std::string(), nullptr, true, 1, nullptr},
        {"two conversions", "<key>image</key><dict><key>name</key><string>cloud_%d_%d</string></dict>", nullptr, false,
         1, "is not a format of one integer"},
        {"a string conversion", "<key>image</key><dict><key>name</key><string>cloud_%s</string></dict>", nullptr, false,
         1, "is not a format of one integer"},
        {"no such material", "<key>image</key><dict><key>name</key><string>rain_%d%%</string></dict>", nullptr, false,
         1, "no material 'rain_0%' for a cloud"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string body = c.body;
        // kMoving starts with its image, so cutting the text at the "moving" key leaves a
        // description with a path and no image.
        if (std::string(c.name) == "no image")
            body = body.substr(body.find("<key>moving</key>"));
        pin({5000});
        mLogs.clear();
        CloudObject cloud(dict(body));
        if (c.material)
        {
            ASSERT_NE(cloud.getSprite(), nullptr);
            EXPECT_EQ(std::string(cloud.getSprite()->getMaterial()->getName()), c.material);
        }
        else
            EXPECT_EQ(cloud.getSprite(), nullptr);
        EXPECT_EQ(cloud.isMoving(), c.moving);
        EXPECT_FLOAT_EQ(cloud.getCloudScale(), c.scale);
        if (c.line)
        {
            EXPECT_EQ(mLogs.count(c.line), 1);
        }
        else if (!c.material)
        {
            EXPECT_EQ(mLogs.records().size(), 1u);  // the empty error line
        }
        // Bad descriptions are outside data: they are logged and must not raise an assertion.
        EXPECT_TRUE(mAsserts.reports().empty());
    }
}

TEST_F(IdleTest, ACloudWithoutAPathStaysWhereItsEntryPutIt)
{
    plist::Elem types = dict("<key>clouds</key><dict><key>image</key><dict><key>name</key><string>cloud_%d</string>"
                             "<key>start</key><integer>1</integer></dict></dict>"
                             "<key>birds</key><dict/>");
    // This call is needed for the queue; the type is then looked up in the dictionary passed to
    // create, not in the loaded file.
    idle::init("configs/idle.plist");
    const int32_t before = queued();
    idle::create(dict("<key>type</key><string>clouds</string><key>x</key><integer>300</integer><key>y</key>"
                      "<integer>400</integer>"),
                 types);
    ASSERT_EQ(queued(), before + 1);
    int32_t count = 0;
    // The new cloud is taken as the last object of the queue. The cast holds because create makes
    // nothing but CloudObjects.
    auto* cloud = static_cast<CloudObject*>(vary::getQueueObjects(idle::kQueue, count)[count - 1]);
    for (int i = 0; i < 3; ++i)
        vary::update(1.0f);
    EXPECT_VEC_NEAR(cloud->getPosition(), Vec2(300, 400), 1e-3f);

    // Another type is refused; an unknown one makes nothing.
    idle::create(dict("<key>type</key><string>birds</string>"), types);
    // "birds" is in the dictionary but is not a kind the module can make, so it is reported.
    // "rain" is not in the dictionary and is passed over without a report, and neither adds to the
    // queue.
    EXPECT_EQ(mAsserts.countExpression("Invalid idle type!"), 1);
    idle::create(dict("<key>type</key><string>rain</string>"), types);
    EXPECT_EQ(queued(), before + 1);
}

TEST_F(IdleTest, TheModuleReadsItsFileAndItsQueueOwnsTheClouds)
{
    idle::init("configs/nothing.plist");
    EXPECT_EQ(mLogs.count("file not found (configs/nothing.plist)\n"), 1);
    // The missing file has left no description, so the type cannot be found and no cloud is made.
    idle::create(dict("<key>type</key><string>clouds</string>"));
    EXPECT_EQ(queued(), 0);
    idle::shutdown();

    // The sample description makes clouds; the shutdown destroys them with their sprites.
    idle::init("configs/idle.plist");
    // Taken before the cloud exists, so a sprite left behind by the shutdown would push the later
    // count above it.
    const int32_t sprites = Sprite::getNumObtained();
    idle::create(dict("<key>type</key><string>clouds</string>"));
    EXPECT_EQ(queued(), 1);
    idle::shutdown();
    EXPECT_FALSE(vary::hasQueue(idle::kQueue));
    EXPECT_LE(Sprite::getNumObtained(), sprites);
}

TEST_F(IdleTest, TheMapMakesCloudsOnlyAboveTheLowestQuality)
{
    map::loadFromPlist("configs/map.plist", file::stData);
    const int32_t entries = int32_t(plist::getNumElems(plist::getElem(map::getLoadedInfo(), "idles")));
    // Without entries in the sample map both levels would expect 0 and the test would prove
    // nothing.
    ASSERT_GT(entries, 0);
    for (int32_t level : {0, 1})
    {
        SCOPED_TRACE(level);
        perf_manager::setMemLevel(level);
        map::createSprites();
        EXPECT_EQ(queued(), level > 0 ? entries : 0);
        map::destroySprites();
        // Drops the queue, so the next level's count starts from nothing.
        idle::shutdown();
    }
    perf_manager::shutdown();
}

TEST_F(IdleTest, AttacksAndSpaceBasesHaveNoClouds)
{
    map::loadFromPlist("configs/map.plist", file::stData);
    const int32_t entries = int32_t(plist::getNumElems(plist::getElem(map::getLoadedInfo(), "idles")));
    ASSERT_GT(entries, 0);
    // The level that allows clouds, so a count of 0 below can only come from the kind of base.
    perf_manager::setMemLevel(1);
    using game_logic::profile_data::ProfileData;
    // Each row changes a fresh copy of the own profile. The lambdas capture nothing, which is why
    // a plain function pointer can hold them.
    const struct
    {
        const char* base;
        void (*shape)(ProfileData& profile);
        bool clouds;
    } cases[] = {
        {"own ground base", [](ProfileData&) {}, true},
        {"a guest's base",
         [](ProfileData& p) {
             p.set_mode(game_logic::profile_data::MODE_GUEST);
             *p.mutable_guest_mode_data()->mutable_player_info() = p.player_info();
         },
         true},
        {"an attack",
         [](ProfileData& p) {
             p.set_mode(game_logic::profile_data::MODE_ATTACK);
             *p.mutable_attack_mode_data()->mutable_player_info() = p.player_info();
             p.mutable_attack_mode_data()->set_hq_level(1);
         },
         false},
        {"a defense", [](ProfileData& p) { p.set_mode(game_logic::profile_data::MODE_DEFENSE); }, false},
        {"own space base", [](ProfileData& p) { p.mutable_star_base()->set_is_space_base(true); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.base);
        // Starting again from the own profile keeps one row's mode from leaking into the next.
        mProfile = qor_test::ownProfile();
        c.shape(mProfile);
        ASSERT_TRUE(loadOwnBase());
        map::createSprites();
        EXPECT_EQ(queued(), c.clouds ? entries : 0);
        map::destroySprites();
        idle::shutdown();
    }
    perf_manager::shutdown();
}
}  // namespace
