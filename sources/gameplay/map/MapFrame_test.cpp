// The map's picture: the sample base from the loopback game server, drawn by
// the software GPU and saved through the program's frame capture, against a
// committed golden frame. Run with QOR_UPDATE_GOLDEN=1 to write the golden
// anew (on purpose only: look at the new picture before committing it).
#include "GameMode.h"
#include "GameServer.h"
#include "ios/app/QorAppDelegate.h"
#include "ios/app/SessionClock.h"
#include "ios/app/SessionTaps.h"

#include "app/GameHooks.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/buildings/Building.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/idle/Idle.h"
#include "gameplay/map/Map.h"
#include "pages/BasePage.h"
#include "testing/TestPaths.h"
#include "ui/pages/PageManager.h"
#include "core/Vary.h"
#include "ios/VirtualRunLoopClock.h"
#include "metal/Png.h"
#include "root/BuildInfo.h"
#include "root/Root.h"
#include "tools/profiler/Profiler.h"
#include "ui/elems/UIElement.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kGolden = zyr_test::sourcePath("sources/gameplay/map/testdata/base_frame.png");
// The software GPU draws the same pixels every run; a channel may still
// differ by this much (a rounding of a blend), and no more.
constexpr int kChannelTolerance = 2;
// The view of the frame: a small screen, the base's middle at a third of
// the full scale, so that every building is inside.
constexpr uikit::Screen kScreen{320, 240, 1, uikit::UserInterfaceIdiom::pad};
constexpr float kScale = 0.3f;
const Vec2 kBaseMiddle(31, 28);  // cell

int gScenes = 0;
void countScene(unsigned char, void*)
{
    ++gScenes;
}

class MapFrameTest : public testing::Test
{
protected:
    MapFrameTest()
    {
        char pattern[] = "/tmp/qor_mapframe_XXXXXX";
        mRoot = mkdtemp(pattern);
        mOptions.dataFolder = qor_test::dataPath();
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        foundation::mainBundle().info.clear();
        gameserver::Options server;
        server.dataDir = qor_test::dataPath("server");
        EXPECT_TRUE(mServer.start(server));
        gameserver::GameModeOptions game;
        game.ownProfileFile = qor_test::ownProfilePath();
        game.clientDataDir = qor_test::dataPath();
        EXPECT_TRUE(mGameMode.install(mServer, game));
        root::setServerUrlOverride(mServer.baseUrl().c_str());
        app::setGameHooks({root::getServerUrl});
        gScenes = 0;
    }
    ~MapFrameTest() override
    {
        ::platform::resetCallbacks();
        app::setGameHooks({});
        root::setServerUrlOverride(nullptr);
        mServer.stop();
        fs::remove_all(mRoot);
    }

    // Runs the game until its scene is ready, sets the view up and saves one
    // frame; its path, or "" when the scene never came.
    std::string captureBase()
    {
        auto saver = std::make_unique<qor::FrameSaver>(mRoot + "/frames", 0);
        qor::FrameSaver* frames = saver.get();
        qor::QorAppDelegate delegate(mOptions, std::move(saver));
        uint64_t captureAt = 0;
        delegate.setCaptureFilter([&](uint64_t frame) { return captureAt && frame == captureAt; });
        uikit::Application application(delegate, mKitClock, kScreen);
        // Frames count from the engine's start, which waits for the launch's
        // consent chain.
        delegate.scheduleAtFrame(1, [] {
            event::regCallback(EVENT_SCENE_LOADED, countScene);
            // The profiler's text, off the screen before it is first shown.
            profiler::setOverlayPosition(-10000, -10000);
        });
        constexpr uint64_t kTurns = 30 * 60;
        for (uint64_t frame = 2; frame < kTurns; ++frame)
            delegate.scheduleAtFrame(frame, [&, frame] {
                if (captureAt && frame > captureAt + 1)
                    application.terminate();
                if (captureAt || gScenes == 0)
                    return;
                // Once the page is out of black.
                auto* page = dynamic_cast<BasePage*>(page_manager::getCurrentPage());
                if (page && page->getFader() && page->getFader()->isFading())
                    return;
                // The map alone: no HUD, no effects, no drifting clouds.
                vary::clearQueue(12);
                vary::clearQueue(15);
                idle::shutdown();
                if (UIElement* hud = qor::findElementByName(UIElement::getRoot(), "HUD"))
                    hud->setVisible(false);
                // The build-info label names the server's port, which each run picks.
                root::setHomeBuildInfoVisible(false);
                camera::applyZoom(camera::sceneToScreen(Vec2()), kScale);
                const Vec2 view = map::cellToPos(kBaseMiddle) * kScale;
                camera::setTarget(camera::aForce, view.x, view.y);
                captureAt = frame + 2;  // a frame's picture is drawn after its work
            });
        application.run({kTurns, 0});
        event::unregCallback(EVENT_SCENE_LOADED, countScene);
        profiler::setOverlayPosition(0, 0);
        if (!captureAt || frames->framesSaved() != 1)
            return "";
        return frames->pathOf(uint32_t(captureAt));
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    gameserver::GameServer mServer;
    gameserver::GameMode mGameMode;
};

TEST_F(MapFrameTest, TheSampleBaseDrawsItsTilesAndBuildingsAsTheGoldenFrame)
{
    const std::string path = captureBase();
    ASSERT_FALSE(path.empty()) << "the scene never came or the frame was not saved";
    mtl::Image frame;
    ASSERT_TRUE(mtl::readPng(path, frame));
    ASSERT_EQ(frame.width, uint32_t(kScreen.width));
    ASSERT_EQ(frame.height, uint32_t(kScreen.height));

    if (const char* update = std::getenv("QOR_UPDATE_GOLDEN"); update && std::string(update) == "1")
    {
        ASSERT_TRUE(mtl::writePng(frame, kGolden));
        GTEST_SKIP() << "wrote the golden frame " << kGolden;
    }
    mtl::Image golden;
    ASSERT_TRUE(mtl::readPng(kGolden, golden)) << kGolden;
    ASSERT_EQ(golden.width, frame.width);
    ASSERT_EQ(golden.height, frame.height);
    size_t differing = 0;
    int worst = 0;
    size_t firstAt = 0;
    for (size_t i = 0; i < frame.rgba.size(); ++i)
    {
        const int d = std::abs(int(frame.rgba[i]) - int(golden.rgba[i]));
        if (d > kChannelTolerance && differing++ == 0)
            firstAt = i / 4;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(differing, 0u) << "channels beyond the tolerance, the worst by " << worst << ", the first at pixel ("
                             << firstAt % frame.width << ", " << firstAt / frame.width << "); the frame is " << path;
    // The picture holds more than the ground: the buildings' colours differ from both tiles.
    size_t notGround = 0;
    for (size_t p = 0; p + 3 < frame.rgba.size(); p += 4)
    {
        const uint8_t* px = &frame.rgba[p];
        const bool ground = px[1] > px[0] + 20 && px[1] > px[2] + 20;
        notGround += ground ? 0 : 1;
    }
    EXPECT_GT(notGround, frame.rgba.size() / 4 / 50);
}

// The map atlas the scripts draw the base with: a picture of every
// building, garbage and decoration type the game knows, each inside the
// atlas and over no other, each drawn (not left empty), each standing on its
// footprint: the middle of the footprint's diamond at the foot of the
// picture is covered.
TEST(MapPictures, EveryTypeHasADrawnPictureOfItsOwnThatStandsOnItsFootprint)
{
    const std::string folder = qor_test::dataPath("textures/");
    std::ifstream in(folder + "map_sprites.plist", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << folder << "map_sprites.plist";
    plist::Element* list =
        tools::loadPlistFromData(text.data(), uint32_t(text.size()), "map_sprites.plist", file::stData);
    ASSERT_NE(list, nullptr);
    mtl::Image atlas;
    ASSERT_TRUE(mtl::readPng(folder + "map_sprites.png", atlas));

    struct Rect
    {
        int32_t x, y, w, h;
    };
    std::map<std::string, Rect> frames;
    const plist::Elem all = plist::getElem(list, "frames");
    for (uint32_t i = 0; i < plist::getNumElems(all); ++i)
    {
        const plist::Elem f = plist::getElemByIndex(all, i);
        frames[plist::getName(f)] =
            Rect{plist::getInt(plist::getElem(f, "x"), -1), plist::getInt(plist::getElem(f, "y"), -1),
                 plist::getInt(plist::getElem(f, "width"), 0), plist::getInt(plist::getElem(f, "height"), 0)};
    }
    plist::destroyElement(list);

    for (const auto& [name, r] : frames)
    {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && uint32_t(r.x + r.w) <= atlas.width &&
                    uint32_t(r.y + r.h) <= atlas.height)
            << name << " lies outside the atlas";
        for (const auto& [other, o] : frames)
        {
            if (other > name)
            {
                EXPECT_FALSE(r.x < o.x + o.w && o.x < r.x + r.w && r.y < o.y + o.h && o.y < r.y + r.h)
                    << name << " and " << other << " share pixels";
            }
        }
    }
    const auto alpha = [&](int32_t x, int32_t y) { return atlas.rgba[(size_t(y) * atlas.width + size_t(x)) * 4 + 3]; };

    std::vector<std::string> names;
    for (int32_t t = 0; t < gameAPI::Building::numBuildingTypes; ++t)
        names.push_back(gameAPI::Building::getTypeName(t));
    for (int32_t t = 0; t < gameAPI::Garbage::numGarbageTypes; ++t)
        names.push_back(gameAPI::Garbage::getTypeName(t));
    for (int32_t t = 0; t < gameAPI::Decoration::numDecorationTypes; ++t)
        names.push_back(gameAPI::Decoration::getTypeName(t));
    // The map's cell: its diamond's height over its width.
    const float diamond = map::getCellSizes().y / map::getCellSizes().x;
    for (const std::string& type : names)
    {
        const auto found = frames.find("pic_" + type);
        ASSERT_NE(found, frames.end()) << "no picture of " << type;
        const Rect& r = found->second;
        size_t opaque = 0;
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x)
                opaque += alpha(x, y) >= 128 ? 1 : 0;
        EXPECT_GT(opaque, size_t(r.w * r.h) / 10) << type << "'s picture is nearly empty";
        const int32_t footX = r.x + r.w / 2;
        const int32_t footY = r.y + r.h - int32_t(float(r.w) * diamond / 2);
        EXPECT_GE(alpha(footX, footY), 128) << type << "'s picture does not cover the middle of its footprint";
    }
}
}  // namespace
