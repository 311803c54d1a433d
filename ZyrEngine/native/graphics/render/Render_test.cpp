/*
 * Checks the renderer's life cycle, target sizing, events, final copy to the screen and caching of
 * render state. One fixture starts the renderer for API 1 and collects the ids of frame and size
 * events in a global list. The other starts a back end that turns calls into strings, so a test
 * can compare the exact sequence. Both lists keep growing, so tests clear them right before the
 * step they measure.
 */
#include "graphics/render/Render.h"

#include "core/EventIds.h"
#include "graphics/render/Internal/GraphicsModules.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "testing/NumberedName.h"
#include "testing/OtherThread.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using zyr_test::RenderTest;

// Global because the callback is a plain function; it outlives a test, so SetUp() empties it.
std::vector<int> gEvents;
void recordEvent(unsigned char id, void*)
{
    gEvents.push_back(id);
}

class RenderFrontEndTest : public RenderTest
{
protected:
    // The base goes first because it enables the event system and starts the renderer. The list is
    // cleared before the callbacks are registered; teardown clears the registrations along with
    // the event system.
    void SetUp() override
    {
        RenderTest::SetUp();
        gEvents.clear();
        for (unsigned char id : {EVENT_FRAME_BEGIN, EVENT_FRAME_END, EVENT_SCREEN_RESIZED})
            event::regCallback(id, recordEvent, true);
    }
};

// A second init() must fail and leave the first instance in place; an unknown API must fail and
// leave none. Teardown then calls shutdown() with no renderer left, which has to work too.
TEST_F(RenderFrontEndTest, OneInstanceAtATimeAndOnlyForAKnownApi)
{
    Render* first = Render::get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getApi(), 1);
    EXPECT_FALSE(Render::init(1));
    EXPECT_EQ(mLog.count("Fail to initialize Render instance, because there it's already exist!\n"), 1);
    EXPECT_EQ(Render::get(), first);
    for (const char* name : {"_MainRT", "_OffscreenRT1", "_OffscreenRT2"})
        EXPECT_NE(Texture::find(name), nullptr) << name;

    Render::shutdown();
    EXPECT_EQ(Render::get(), nullptr);
    EXPECT_FALSE(Render::init(7));
    EXPECT_EQ(Render::get(), nullptr);
    // Neither the shutdown nor the failed start may leave a texture behind, the three named
    // targets included.
    EXPECT_EQ(Texture::getNumTextures(), 0u);
}

TEST_F(RenderFrontEndTest, ResizeSizesTheMainTargetFromTheScaledScreen)
{
    Render* render = Render::get();
    // Halves the logical screen: 2048 x 1536 pixels become 1024 x 768 units with the 2D view
    // centred at (512, 384). The target is scaled by 1 / 0.5 = 2, which brings it back to the full
    // 2048 x 1536.
    render->setScale(0.5f);
    mLog.clear();
    render->resize(2048, 1536);
    EXPECT_EQ(mLog.count("!!!Main RT changed: size = 2048x1536, hwScreenSize = 2048x1536, hwScreenSizeCoef = "
                         "0.50, quality scale = 1.00, RT scale = 2.00\n"),
              1);
    EXPECT_EQ(gEvents, std::vector<int>{EVENT_SCREEN_RESIZED});
    EXPECT_EQ(render->getScreenSize(), Vec2(1024, 768));
    EXPECT_EQ(render->getView2D()->getPosition(), Vec2(512, 384));

    Texture* main = render->getMainRT();
    EXPECT_EQ(main->getRTWantedWidth(), 2048);
    EXPECT_EQ(main->getRTWantedHeight(), 1536);
    EXPECT_EQ(main->getWidth(), 0u);  // backing comes with the next draw
    render->beginFrame();
    render->draw();
    render->endFrame();
    EXPECT_EQ(main->getWidth(), 2048u);
    // The wanted 1536 rows get a backing of 2048, so just the first three quarters of the height
    // are used.
    EXPECT_EQ(main->getHeight(), 2048u);
    EXPECT_EQ(render->getOffscreenRT1()->getHeight(), 2048u);

    // Nothing changes for the same size or a scale step below 0.001.
    mLog.clear();
    gEvents.clear();
    render->resize(2048, 1536);
    // 0.5004 differs from 0.5 by 0.0004, below the step, so it is dropped without an event or a
    // log line.
    render->setScale(0.5004f);
    render->setScale(0.5f);
    EXPECT_TRUE(gEvents.empty());
    EXPECT_FALSE(mLog.contains("Main RT changed"));
    EXPECT_FLOAT_EQ(render->getScale(), 0.5f);

    // A zero scale raises the assertion, which the fixture captures, and the old scale stays.
    render->setScale(0);
    EXPECT_EQ(mAsserts.countExpression("coef > 0"), 1);
    EXPECT_FLOAT_EQ(render->getScale(), 0.5f);
}

// The limit is 4096, so a width of 8192 halves the target scale. Both sides shrink together: 8192
// x 600 gives a 4096 x 300 target.
TEST_F(RenderFrontEndTest, AScreenWiderThanTheLargestTextureReducesTheTargetScale)
{
    Render* render = Render::get();
    mLog.clear();
    render->resize(8192, 600);
    const auto records = mLog.records();
    // Fatal on failure because the three records are then read by index, in the order they were
    // logged.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[0].find("!!!Auto correct Main RT size due to limit texture size... "), std::string::npos);
    EXPECT_NE(records[1].find("!!!Texture::getMaxTextureSize(): 4096, screenSize: 8192x600, mainRTSizeCoef=1.00, "
                              "new mainRTSizeCoef=0.50"),
              std::string::npos);
    EXPECT_NE(records[2].find("!!!Main RT changed: size = 4096x300,"), std::string::npos);
    EXPECT_EQ(render->getMainRT()->getRTWantedWidth(), 4096);
    EXPECT_EQ(render->getMainRT()->getRTWantedHeight(), 300);
}

TEST_F(RenderFrontEndTest, AFrameFiresBeginAndEndAndPresentsTheMainTargetOnTheDrawable)
{
    Render* render = Render::get();
    // This fixture does not follow the view by itself, so the handler is installed here; starting
    // the frame then sizes the renderer.
    zyr_test::followViewSize(*mView);
    render->setScale(0.5f);
    mView->startFrame();
    // Cleared after the view's frame start, which may fire a resize event that is not part of this
    // check.
    gEvents.clear();
    render->beginFrame();
    render->draw();
    render->endFrame();
    mView->finishFrame();
    EXPECT_EQ(gEvents, (std::vector<int>{EVENT_FRAME_BEGIN, EVENT_FRAME_END}));
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_TRUE(Texture::isRTFilled(render->getMainRT()));

    // Two triangles over the hardware screen sampling the used 2048 x 1536 of 2048 x 2048.
    const FinalQuad& quad = render->getFinalQuad();
    EXPECT_EQ(quad.vertices[0].x, 0);
    // 1536 / 2048 = 0.75. The projection maps y = 0 to -1 and y = 1536 to +1, so the vertex at the
    // bottom takes the last used row and the one at the top takes v = 0.
    EXPECT_FLOAT_EQ(quad.vertices[0].v, 0.75f);
    EXPECT_EQ(quad.vertices[5].x, 2048);
    EXPECT_EQ(quad.vertices[5].y, 1536);
    EXPECT_FLOAT_EQ(quad.vertices[5].u, 1);
    EXPECT_FLOAT_EQ(quad.vertices[5].v, 0);
    EXPECT_FLOAT_EQ(quad.projection.m[0][0], 2.0f / 2048);
    EXPECT_FLOAT_EQ(quad.projection.m[1][1], 2.0f / 1536);  // Metal: no V flip
    EXPECT_FLOAT_EQ(quad.projection.m[3][1], -1);

    // The frame's slot was released by the commit: three more frames start.
    for (int i = 0; i < 3; ++i)
    {
        // A wait of zero succeeds only if a slot is free at once, so a slot still held by an
        // earlier frame fails here.
        ASSERT_TRUE(mView->startFrameWithin(std::chrono::milliseconds(0)));
        render->beginFrame();
        render->draw();
        render->endFrame();
        mView->finishFrame();
    }
}

// Handlers of the frame and size events ask the renderer for sizes, and
// other threads may meanwhile: the renderer's lock is given back first.
TEST_F(RenderFrontEndTest, FrameAndSizeEventsGoOutWithoutTheRendererLock)
{
    // Static because the callback cannot capture and still be a plain function pointer.
    static std::vector<std::unique_ptr<zyr_test::OtherThread>> asking;
    static std::vector<std::pair<int, bool>> answered;
    answered.clear();
    // Runs inside the event. If the renderer held its lock while sending it, the other thread
    // would block in getScreenSize(), the three seconds would pass and false would be stored. The
    // thread object is kept for later: joining a blocked thread inside the handler would hang the
    // test.
    auto onEvent = [](unsigned char id, void*) {
        asking.push_back(std::make_unique<zyr_test::OtherThread>([] { (void)Render::get()->getScreenSize(); }));
        answered.emplace_back(id, asking.back()->doneWithin(std::chrono::seconds(3)));
    };
    const unsigned char ids[] = {EVENT_FRAME_BEGIN, EVENT_FRAME_END, EVENT_SCREEN_RESIZED};
    for (unsigned char id : ids)
        event::regCallback(id, onEvent, true);
    Render* render = Render::get();
    zyr_test::followViewSize(*mView);
    // Sends a resize event before the frame. The view's own size may send another at the frame
    // start, so consecutive repeats are folded into one below.
    render->resize(1024, 768);
    mView->startFrame();
    render->beginFrame();
    render->draw();
    render->endFrame();
    mView->finishFrame();
    for (unsigned char id : ids)
        event::unregCallback(id, onEvent);
    // Done after the handler is unregistered, so no later event adds a thread.
    asking.clear();  // joins: the lock is free by now
    std::vector<int> seen;
    for (const auto& [id, free] : answered)
    {
        EXPECT_TRUE(free) << "event " << id;
        if (seen.empty() || seen.back() != id)
            seen.push_back(id);
    }
    EXPECT_EQ(seen, (std::vector<int>{EVENT_SCREEN_RESIZED, EVENT_FRAME_BEGIN, EVENT_FRAME_END}));
}

// No resize handler is installed and resize() is not called, so the main target has no size. The
// draw reports this by an assertion and the frame can still be ended.
TEST_F(RenderFrontEndTest, DrawingBeforeTheFirstResizeReportsTheEmptyMainTarget)
{
    Render* render = Render::get();
    render->beginFrame();
    render->draw();
    render->endFrame();
    EXPECT_EQ(mAsserts.countExpression("Attempt to draw with main RT texture with invalid RT size!"), 1);
}

// A back end that records what reaches it.
class RecordingRender : public Render
{
public:
    // Calls in order, as a name followed by its arguments, such as "filter 0 0".
    std::vector<std::string> calls;

    int32_t getApi() override { return 1; }

protected:
    void setTextureFilter(int32_t min, int32_t mag) override { record("filter", min, mag); }
    void setTextureWrap(int32_t s, int32_t t) override { record("wrap", s, t); }
    void setBlendMode(int32_t mode) override { record("blend", mode); }
    void setDepthTest(bool enable, bool force) override { record("depthTest", enable, force); }
    void setDepthWrite(bool enable) override { record("depthWrite", enable); }
    void setCullFace(bool enable) override { record("cull", enable); }
    // Overrides with an empty body leave no entry, so the expected lists say nothing about them.
    void setColorMask(bool, bool, bool, bool) override {}
    void setStencilEnabled(bool enable) override { record("stencil", enable); }
    void setStencilFunc(int32_t, uint8_t, int32_t) override {}
    void beginRenderTarget(Texture* target, bool clear, const uint8_t*) override
    {
        // A null target is the screen.
        calls.push_back(std::string("target ") + (target ? target->getName() : "screen") + (clear ? " clear" : ""));
    }
    void uploadVertices(const void*, uint32_t) override {}
    void bindVertexBuffer() override {}
    void unbindVertexBuffer() override {}
    int32_t checkError(const char*, int32_t) override { return 0; }

private:
    // Flags arrive as 0 or 1. A negative b means there is no second argument and is left out of
    // the text.
    void record(const char* what, int a, int b = -1)
    {
        std::string call = what;
        call += zyr_test::numberedName(" ", a);
        if (b >= 0)
            call += zyr_test::numberedName(" ", b);
        calls.push_back(call);
    }
};

class RenderStateTest : public RenderTest
{
protected:
    // Keeps the base from starting its own renderer, since a second instance would be refused.
    RenderStateTest() { mStartRenderer = false; }
    void SetUp() override
    {
        RenderTest::SetUp();
        mRender = new RecordingRender;
        ASSERT_TRUE(render_start(mRender));
    }
    RecordingRender* mRender = nullptr;
};

TEST_F(RenderStateTest, StateReachesTheBackEndOnlyOnAChange)
{
    // The depth test and depth write caches start at 1, so switching them on at first sends
    // nothing. The filter and blend mode go through on first use, even with the value 0. A forced
    // depth test is sent although the value is unchanged.
    mRender->beginFrame();
    mRender->applyDepthTest(true, false);  // cached byte starts at 1
    mRender->applyDepthTest(false, false);
    mRender->applyDepthTest(false, false);
    mRender->applyDepthTest(false, true);  // forced
    mRender->applyDepthWrite(true);
    mRender->applyDepthWrite(false);
    mRender->applyTextureFilter(0, 0);
    mRender->applyTextureFilter(0, 0);
    mRender->applyBlendMode(6);
    mRender->applyBlendMode(6);
    EXPECT_EQ(mRender->calls,
              (std::vector<std::string>{"depthTest 0 0", "depthTest 0 1", "depthWrite 0", "filter 0 0", "blend 6"}));

    // Binding a texture forgets the cached filter and wrap: they go through again.
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0u, "state");
    mRender->calls.clear();
    // True means the binding changed. Binding the same texture again returns false and sends
    // nothing.
    EXPECT_TRUE(mRender->setTexture(texture, 0));
    EXPECT_FALSE(mRender->setTexture(texture, 0));
    mRender->applyTextureFilter(0, 0);
    mRender->applyTextureWrap(1, 1);
    mRender->applyTextureWrap(1, 1);
    EXPECT_EQ(mRender->calls, (std::vector<std::string>{"filter 0 0", "wrap 1 1"}));
    EXPECT_EQ(mView->storedCurrentTexture(), static_cast<TextureMT*>(texture)->getMTLTexture());

    // A new pass unbinds and forgets everything and re-sends the blend mode.
    mRender->calls.clear();
    // The blend mode was already 6, but the new pass forgot it, so the next apply sends it again.
    mRender->setRenderTarget(nullptr, false, nullptr);
    EXPECT_EQ(mRender->getBoundTexture(0), nullptr);
    EXPECT_EQ(mView->storedCurrentTexture(), nullptr);
    mRender->applyBlendMode(6);
    EXPECT_EQ(mRender->calls, (std::vector<std::string>{"target screen", "blend 6"}));
    mRender->endFrame();
    // Released after the pass change has unbound it and the frame has ended.
    texture->release();
}

// The target has a size but nothing was rendered to it. The assertion is a report, not a refusal:
// setTexture() still returns true and the target is bound in slot 1.
TEST_F(RenderStateTest, AnUnfilledTargetIsReportedWhenBoundButBoundAllTheSame)
{
    Texture* target = Texture::createRT("pass");
    Texture::setRTSizePolicy(target, Texture::rtFixedSize, 64, 64);
    Texture::updateRTSize(target, 0, 0, nullptr);
    mRender->beginFrame();
    EXPECT_TRUE(mRender->setTexture(target, 1));
    EXPECT_EQ(mAsserts.countExpression("you are trying to use RT too early! At first render to it something!"), 1);
    EXPECT_EQ(mRender->getBoundTexture(1), target);
    mRender->endFrame();
    target->release();
}

TEST_F(RenderStateTest, DrawTurnsCullingAndDepthTestOffAndCopiesTheMainTargetToTheScreen)
{
    mRender->resize(1024, 768);
    mRender->beginFrame();
    // Drops what resize() and beginFrame() recorded, so the list below is draw() alone.
    mRender->calls.clear();
    mRender->draw();
    // The empty sprite run still resets the blend mode to alpha blending.
    EXPECT_EQ(mRender->calls, (std::vector<std::string>{"target _MainRT clear", "cull 0", "depthTest 0 0", "blend 0",
                                                        "target screen clear", "filter 0 0", "blend 6"}));
    // The copy samples the main target from slot 0, and the binding remains after draw().
    EXPECT_EQ(mRender->getBoundTexture(0), mRender->getMainRT());
    mRender->endFrame();
}
}  // namespace
