/*
 * Checks the resource loader inside a running engine, with loads made directly, in a blocking pass
 * or on the loader thread. A test writes files, registers them, starts a run and steps frames by
 * hand, while event handlers record what is announced in global lists that the test reads back.
 * The thread is steered through its graphics context: with the gate closed it waits in
 * createContext, so a test can cancel or add a handler before the first load. The globals outlive
 * a test, so SetUp resets them, and a test that waits for a second end clears the announcements in
 * between.
 */
#include "common/resource_loader/ResourceLoader.h"

#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/Task.h"
#include "core/file/FileTestSupport.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "graphics/2d/Material.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/render/Texture.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/SoundManager.h"
#include "media/sound/SoundTestSupport.h"
#include "metal/FrameState.h"
#include "testing/NumberedName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace rl = resource_loader;
using rl::rsLoaded;
using rl::rsNumStates;
using rl::rsUnloaded;

constexpr int32_t kDocs = file::stDocuments;

// The loader thread's graphics context, as the test platform answers it:
// the call waits while the gate is closed, then answers `gContextAnswer`.
std::atomic<int32_t> gContextCalls{0};
// Once this reaches 1 the thread has finished its loop, yet the run has not ended, because that
// takes a frame on the main thread. Several tests act in that gap.
std::atomic<int32_t> gReleaseCalls{0};
std::atomic<bool> gGateOpen{true};
std::atomic<int32_t> gContextAnswer{1};

int32_t createContext()
{
    // Counted before the wait, so a count of 1 with the gate closed tells a test that the thread
    // has arrived here and has loaded nothing yet.
    ++gContextCalls;
    // Blocks only while the value is false; with the gate open it returns at once.
    gGateOpen.wait(false);
    return gContextAnswer;
}

int32_t releaseContext()
{
    ++gReleaseCalls;
    return 1;
}

void openGate()
{
    // The value must change before the notification. A woken thread compares the value again and
    // would go back to sleep if it still read false.
    gGateOpen = true;
    gGateOpen.notify_all();
}

// What the run announced, in order, with the frame it came in.
struct Announcement
{
    unsigned char id;
    uintptr_t value;
    int frame;
};
std::vector<Announcement> gAnnounced;
int gFrame = 0;

void onAnnouncement(unsigned char id, void* data)
{
    // The event's data pointer is not an address here but a number: the percentage for progress,
    // and 0 or 1 for whether the run was cancelled at its end.
    gAnnounced.push_back({id, reinterpret_cast<uintptr_t>(data), gFrame});
}

// Atlas problems (event 121) as they came, and the thread they came on.
struct HeardProblem
{
    AtlasProblem problem;
    std::thread::id thread;
};
std::vector<HeardProblem> gHeardProblems;
std::mutex gHeardLock;  // a handler called on the wrong thread must not break the record

void onAtlasProblem(unsigned char id, void* data)
{
    std::lock_guard<std::mutex> lock(gHeardLock);
    // The problem is copied, so the record does not depend on how long the sender keeps its
    // object.
    gHeardProblems.push_back({*static_cast<AtlasProblem*>(data), std::this_thread::get_id()});
    // Also put among the other announcements, with a value of 0, so that tests can check its place
    // in the order of events.
    gAnnounced.push_back({id, 0, gFrame});
}

// A running engine on the software GPU with storage roots of its own; files
// are written to "docs" (atlases and materials) and "data" (sounds).
class ResourceLoaderTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        FileFixture::SetUp();
        gContextCalls = 0;
        gReleaseCalls = 0;
        gContextAnswer = 1;
        gGateOpen = true;
        gAnnounced.clear();
        gFrame = 0;
        platform::setCreateGraphicsContextForLoading(createContext);
        platform::setReleaseGraphicsContextForLoading(releaseContext);
        event::regCallback(EVENT_LOADING_PROGRESS, onAnnouncement, true);
        event::regCallback(EVENT_LOADING_ENDED, onAnnouncement, true);
        event::regCallback(EVENT_ATLAS_LOAD_FAILED, onAtlasProblem, true);
        gHeardProblems.clear();
        // Drops whatever was captured during the set-up, so a test that expects no assertions
        // counts only its own.
        mAsserts.clear();
    }

    void TearDown() override
    {
        // A failed ASSERT leaves a test early, perhaps with the gate closed and the thread waiting
        // behind it. Opening the gate first keeps the teardown from meeting a thread that can
        // never finish.
        openGate();
        FileFixture::TearDown();
        // Released last, the reverse of SetUp, so the device is still there while the fixture
        // takes the engine down.
        mView.reset();
    }

    void writeImage(const std::string& name, uint32_t size = 16)
    {
        writeHost("docs", name, zyr_test::pngFile(size, size));
    }

    // "<name>.png" and its frame list "<name>.plist" with frames "<name>_a" and "<name>_b".
    void writeAtlas(const std::string& name)
    {
        writeImage(name + ".png", 32);
        plist::Element* root = plist::createElement(plist::tDict, "root", nullptr);
        plist::Elem list = plist::addDict(root, "frames");
        for (const char* frame : {"_a.png", "_b.png"})
        {
            plist::Elem f = plist::addDict(list, (name + frame).c_str());
            // Two 16x16 frames lie side by side in the top half of the 32x32 image: "_a" starts at
            // x 0 and "_b" at x 16.
            plist::addInt(f, "x", frame[1] == 'a' ? 0 : 16);
            plist::addInt(f, "y", 0);
            plist::addInt(f, "width", 16);
            plist::addInt(f, "height", 16);
        }
        plist::Elem size = plist::addDict(root, "texture");
        plist::addInt(size, "width", 32);
        plist::addInt(size, "height", 32);
        ASSERT_TRUE(tools::savePlistToFile((name + ".plist").c_str(), file::stDocuments, root, false));
        plist::destroyElement(root);
    }

    void writeSound(const std::string& name)
    {
        writeHost("data", name + ".wav", zyr_test::pcmWave(1, 16, 22050, zyr_test::pcm16Ramp(1, 512)));
    }

    // Waits with a time-out for a condition that another thread makes true.
    static bool waitFor(const std::function<bool()>& done)
    {
        // Measured on the real clock, since the loader thread runs in real time. The virtual clock
        // that frame() advances would use up the limit at a rate unrelated to the thread's work.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Sleeping between looks leaves the processor to the thread being waited for.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // One frame of 20 ms on the virtual clock: every update queue once.
    void frame()
    {
        // Raised before the update, so whatever is announced during it carries this frame's
        // number. The 20 ms on the clock and the 0.02 s passed to the update must stay equal.
        ++gFrame;
        mClock.advanceMs(20);
        app::update(0.02f);
    }

    // Frames until `done` holds, while the loader thread runs for real.
    bool framesUntil(const std::function<bool()>& done)
    {
        // The frame comes before the check, so at least one frame runs even if the condition
        // already holds.
        return waitFor([&] {
            frame();
            return done();
        });
    }

    static int count(unsigned char id)
    {
        int n = 0;
        for (const Announcement& a : gAnnounced)
            n += a.id == id ? 1 : 0;
        return n;
    }

    // Looks at everything recorded since the list was last cleared. With an earlier end still in
    // the list, a wait for the next one would succeed after a single frame.
    static bool ended() { return count(EVENT_LOADING_ENDED) > 0; }

    static std::vector<uintptr_t> values(unsigned char id)
    {
        std::vector<uintptr_t> out;
        for (const Announcement& a : gAnnounced)
            if (a.id == id)
                out.push_back(a.value);
        return out;
    }

    static void startRun()
    {
        rl::processResourcesAsync();
        // The run has to count as active even if the thread is already through with its work, as
        // no frame has run since the start. A failure here leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(rl::isProcessingAsync());
    }

    // The material of that name, with the loader's reference only.
    static int32_t materialRefs(const char* name)
    {
        const Material* material = Material::get(name);
        // A missing material gives 0, so an expected 1 shows both that the material exists and
        // that nothing took a second reference.
        return material ? material->getRefCount() : 0;
    }

    std::shared_ptr<mtl::FrameState> mView;
    zyr_test::AssertCapture mAsserts;
};

// --- the registry ---

TEST_F(ResourceLoaderTest, IdentitiesAreComparedExactlyOnTypeNameDirectoryAndStorage)
{
    // rsNumStates is the answer for an identity that was never registered, which keeps it apart
    // from one that is registered but unloaded.
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "pic.png", "ui", kDocs), rsNumStates);
    ASSERT_TRUE(rl::add(rl::rtMaterial, "pic.png", "ui", kDocs));
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "pic.png", "ui", kDocs), rsUnloaded);

    // Each query changes one part of the identity: the type, the case of a letter, a trailing
    // slash, the directory, the storage. None may match, so neither names nor paths are
    // normalised.
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "pic.png", "ui", kDocs), rsNumStates);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "Pic.png", "ui", kDocs), rsNumStates);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "pic.png", "ui/", kDocs), rsNumStates);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "pic.png", "", kDocs), rsNumStates);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "pic.png", "ui", file::stData), rsNumStates);
    // A null name in a query simply matches nothing. It raises no assertion, as the count at the
    // end confirms, whereas registering a null name does.
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, nullptr, "ui", kDocs), rsNumStates);

    // Each near miss is a resource of its own.
    rl::wantLoaded(rl::rtAtlas, "pic.png", "ui", kDocs);
    rl::wantLoaded(rl::rtMaterial, "pic.png", "", kDocs);
    // This one repeats the identity registered at the start, so it finds the existing record: one
    // from add() plus two near misses makes 3.
    rl::wantLoaded(rl::rtMaterial, "pic.png", "ui", kDocs);
    EXPECT_EQ(rl::getNumResources(), 3u);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ResourceLoaderTest, RegistrationRefusesBadArgumentsAndRegistersNothing)
{
    // One set of arguments with a single bad value, and the text of the condition that must reject
    // it.
    struct Case
    {
        int32_t type;
        const char* name;
        const char* directory;
        int32_t storage;
        const char* expression;
    };
    const Case cases[] = {
        {6, "a", "", kDocs, "resType >= 0 && resType < numResourceTypes"},
        {-1, "a", "", kDocs, "resType >= 0 && resType < numResourceTypes"},
        {rl::rtMaterial, nullptr, "", kDocs, "name != NULL"},
        {rl::rtMaterial, "a", nullptr, kDocs, "directory != NULL"},
        {rl::rtMaterial, "a", "", -1, "storage >= 0 && storage < file::numStorageTypes"},
        {rl::rtMaterial, "a", "", file::stUnknown, "storage >= 0 && storage < file::numStorageTypes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expression);
        mAsserts.clear();
        // All three entry points must refuse the arguments with the same assertion, once each,
        // which gives the count of 3. The record count and the total weight stay at 0 because the
        // refusal comes before anything is stored.
        rl::wantLoaded(c.type, c.name, c.directory, c.storage);
        rl::wantUnloaded(c.type, c.name, c.directory, c.storage);
        EXPECT_FALSE(rl::loadInstantly(c.type, c.name, c.directory, c.storage));
        EXPECT_EQ(mAsserts.countExpression(c.expression), 3);
        EXPECT_EQ(rl::getNumResources(), 0u);
        EXPECT_EQ(rl::getTotalWeight(), 0);
    }

    mAsserts.clear();
    ASSERT_TRUE(rl::add(rl::rtSound, "a", "", kDocs));
    // add() treats a known identity as an error, with an assertion on the literal `false`. The
    // want calls accept a known identity and reuse its record.
    EXPECT_FALSE(rl::add(rl::rtSound, "a", "", kDocs));
    EXPECT_EQ(mAsserts.countExpression("false"), 1);
    EXPECT_EQ(rl::getNumResources(), 1u);

    // A name that does not fit would name another file.
    const std::string longName(256, 'n');
    EXPECT_FALSE(rl::add(rl::rtSound, longName.c_str(), "", kDocs));
    EXPECT_EQ(rl::getNumResources(), 1u);
}

TEST_F(ResourceLoaderTest, WantCallsCountWeightsIntoTheRun)
{
    writeImage("c.png");
    // Twice for an unloaded atlas: its weight of 2 counts twice.
    rl::wantLoaded(rl::rtAtlas, "atlas", "", kDocs);
    rl::wantLoaded(rl::rtAtlas, "atlas", "", kDocs);
    EXPECT_EQ(rl::getTotalWeight(), 4);
    rl::wantLoaded(rl::rtMaterial, "b.png", "", kDocs);
    // A material weighs 1, so 4 becomes 5.
    EXPECT_EQ(rl::getTotalWeight(), 5);
    ASSERT_TRUE(rl::loadInstantly(rl::rtMaterial, "c.png", "", kDocs));
    // An instant load counts in the same totals as a run: its weight of 1 goes into the total and,
    // once it succeeds, into the loaded weight.
    EXPECT_EQ(rl::getTotalWeight(), 6);
    EXPECT_EQ(rl::getLoadedWeight(), 1);
    // A loaded resource adds nothing.
    rl::wantLoaded(rl::rtMaterial, "c.png", "", kDocs);
    EXPECT_EQ(rl::getTotalWeight(), 6);

    // Unloading a loaded one: the loaded weight plus what still waits for a load.
    rl::wantUnloaded(rl::rtMaterial, "c.png", "", kDocs);
    // The total is worked out afresh here: 1 for the loaded c.png, 2 for the atlas and 1 for
    // b.png. The atlas now counts once, although its two requests had added 4.
    EXPECT_EQ(rl::getTotalWeight(), 1 + 2 + 1);
    // A want call only marks the resource. It stays loaded until something processes the pending
    // work.
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "c.png", "", kDocs), rsLoaded);
}

TEST_F(ResourceLoaderTest, PendingUnloadsGoBeforeLoadsWhateverTheRegistrationOrder)
{
    writeAtlas("gone");
    // Registered first and, below, also asked for first, so neither order could explain the unload
    // being handled ahead of it.
    rl::add(rl::rtMaterial, "missing.png", "", kDocs);
    ASSERT_TRUE(rl::loadInstantly(rl::rtAtlas, "gone", "", kDocs));
    // Taken away behind the loader's back, so that its unload fails and says so.
    ASSERT_TRUE(Material::unloadAtlas("gone"));
    // Leaves only the messages of the processing pass, whose positions in the text give the order
    // of the work.
    mLog.clear();

    rl::wantLoaded(rl::rtMaterial, "missing.png", "", kDocs);
    rl::wantUnloaded(rl::rtAtlas, "gone", "", kDocs);
    rl::processResourcesBlocking();

    const std::string log = mLog.text();
    const size_t unload = log.find("resource 'gone' on dir '' has processing error!\n");
    const size_t load = log.find("resource 'missing.png' on dir '' has processing error!\n");
    ASSERT_NE(unload, std::string::npos);
    ASSERT_NE(load, std::string::npos);
    // Both operations are made to fail because a failure leaves a line in the log; the earlier
    // line belongs to the earlier operation.
    EXPECT_LT(unload, load);
    EXPECT_EQ(mLog.count("has processing error!"), 2);
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", "has processing error!"), 2);
}

TEST_F(ResourceLoaderTest, AFailedResourceIsNotPendingUntilItIsAskedForAgain)
{
    EXPECT_FALSE(rl::loadInstantly(rl::rtMaterial, "late.png", "", kDocs));
    EXPECT_EQ(mLog.count("resource 'late.png' on dir '' has processing error!"), 1);

    writeImage("late.png");
    // The file exists by now, so an attempt would succeed. The state remaining unloaded and the
    // error count remaining 1 show that the failure had cleared the request.
    rl::processResourcesBlocking();
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "late.png", "", kDocs), rsUnloaded);
    EXPECT_EQ(mLog.count("has processing error!"), 1);

    rl::wantLoaded(rl::rtMaterial, "late.png", "", kDocs);
    rl::processResourcesBlocking();
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "late.png", "", kDocs), rsLoaded);
}

// --- instant work of each type ---

TEST_F(ResourceLoaderTest, AnAtlasLoadsItsTextureAndFramesAndUnloadsThem)
{
    writeAtlas("ui");
    ASSERT_TRUE(rl::loadInstantly(rl::rtAtlas, "ui", "", kDocs));
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "ui", "", kDocs), rsLoaded);
    // The texture is found under the atlas name without ".png", and the frames likewise under
    // "ui_a" and "ui_b", although the list names them with the extension.
    EXPECT_NE(Texture::find("ui"), nullptr);
    EXPECT_EQ(materialRefs("ui_a"), 1);
    EXPECT_EQ(materialRefs("ui_b"), 1);
    // Already loaded: nothing more is taken.
    EXPECT_TRUE(rl::loadInstantly(rl::rtAtlas, "ui", "", kDocs));
    EXPECT_EQ(materialRefs("ui_a"), 1);

    ASSERT_TRUE(rl::unloadInstantly(rl::rtAtlas, "ui", "", kDocs));
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "ui", "", kDocs), rsUnloaded);
    EXPECT_EQ(Texture::find("ui"), nullptr);
    EXPECT_EQ(Material::get("ui_a"), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ResourceLoaderTest, AMaterialIsHeldByOneReferenceWhileLoaded)
{
    writeImage("pic.png");
    ASSERT_TRUE(rl::loadInstantly(rl::rtMaterial, "pic.png", "", kDocs));
    EXPECT_EQ(materialRefs("pic.png"), 1);
    EXPECT_TRUE(rl::loadInstantly(rl::rtMaterial, "pic.png", "", kDocs));
    EXPECT_EQ(materialRefs("pic.png"), 1);

    ASSERT_TRUE(rl::unloadInstantly(rl::rtMaterial, "pic.png", "", kDocs));
    // The loader held the only reference, so giving it up removes the material and, with it, the
    // texture.
    EXPECT_EQ(Material::get("pic.png"), nullptr);
    EXPECT_EQ(Texture::find("pic.png"), nullptr);
    // Unloading what is unloaded has nothing to do.
    EXPECT_TRUE(rl::unloadInstantly(rl::rtMaterial, "pic.png", "", kDocs));
}

TEST_F(ResourceLoaderTest, ASoundIsPreloadedWhileTheManagerIsReadyAndFailsWithout)
{
    writeSound("click");
    ASSERT_TRUE(SoundManager::isReady());
    ASSERT_TRUE(rl::loadInstantly(rl::rtSound, "click", "", file::stData));
    SoundBuffer* buffer = SoundManager::get()->findBuffer("click");
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->test(SoundBuffer::fPreloaded));
    ASSERT_TRUE(rl::unloadInstantly(rl::rtSound, "click", "", file::stData));
    EXPECT_EQ(SoundManager::get()->findBuffer("click"), nullptr);

    // A file that is not there fails like any load.
    EXPECT_FALSE(rl::loadInstantly(rl::rtSound, "absent", "", file::stData));
    EXPECT_EQ(mLog.count("resource 'absent' on dir '' has processing error!"), 1);

    // The file of "click" is still in place and loaded a moment ago, so the failure that follows
    // can only come from the stopped manager.
    SoundManager::shutdown();
    EXPECT_FALSE(rl::loadInstantly(rl::rtSound, "click", "", file::stData));
    EXPECT_EQ(mLog.count("resource 'click' on dir '' has processing error!"), 1);
    EXPECT_EQ(rl::getResourceState(rl::rtSound, "click", "", file::stData), rsUnloaded);
    // Puts the manager back as the test found it, so the teardown runs with sound started.
    SoundManager::init(0);
}

TEST_F(ResourceLoaderTest, ModelsAnimationsAndTypeFourAreProcessingErrors)
{
    // Type 4 is within the accepted range, so it is registered without an assertion and fails only
    // when it is processed, just as models and animations do.
    for (int32_t type : {int32_t(rl::rtModel), 4, int32_t(rl::rtAnimation)})
    {
        SCOPED_TRACE(type);
        mLog.clear();
        EXPECT_FALSE(rl::loadInstantly(type, "ship", "models", kDocs));
        EXPECT_EQ(
            zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", "resource 'ship' on dir 'models' has processing error!\n"),
            1);
        EXPECT_EQ(rl::getResourceState(type, "ship", "models", kDocs), rsUnloaded);
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

// --- background runs ---

TEST_F(ResourceLoaderTest, ARunReportsWeightedProgressAtMostOncePerFrameAndThenItsEnd)
{
    writeAtlas("bg");
    writeImage("icon.png");
    writeSound("ping");
    // Holds the thread before its first load. Otherwise it could finish an atlas before the first
    // frame, and the progress of 0 would never be seen.
    gGateOpen = false;
    rl::wantLoaded(rl::rtAtlas, "bg", "", kDocs);
    rl::wantLoaded(rl::rtMaterial, "icon.png", "", kDocs);
    rl::wantLoaded(rl::rtSound, "ping", "", file::stData);
    startRun();
    // The atlas weighs 2, the material and the sound 1 each.
    EXPECT_EQ(rl::getTotalWeight(), 4);

    // The first frame reports the progress before anything loaded.
    ASSERT_TRUE(waitFor([] { return gContextCalls == 1; }));
    frame();
    // 0 of 4 is loaded while the thread waits at the gate.
    ASSERT_EQ(values(EVENT_LOADING_PROGRESS), std::vector<uintptr_t>{0});
    openGate();
    ASSERT_TRUE(framesUntil(ended));

    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{0});
    EXPECT_EQ(gAnnounced.back().id, EVENT_LOADING_ENDED);
    int lastFrame = -1;
    uintptr_t last = 0;
    for (const Announcement& a : gAnnounced)
    {
        if (a.id != EVENT_LOADING_PROGRESS)
            continue;
        EXPECT_NE(a.frame, lastFrame) << "two progress events in one frame";
        EXPECT_GE(a.value, last);
        // Resources load in the order they were registered, so the loaded weight goes 0, 2, 3, 4
        // out of 4. That makes 0, 50, 75 and 100, and 25 cannot occur. A frame may skip a step
        // when the thread loads several resources between two frames.
        EXPECT_TRUE(a.value == 0 || a.value == 50 || a.value == 75 || a.value == 100) << a.value;
        lastFrame = a.frame;
        last = a.value;
    }
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "bg", "", kDocs), rsLoaded);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "icon.png", "", kDocs), rsLoaded);
    EXPECT_EQ(rl::getResourceState(rl::rtSound, "ping", "", file::stData), rsLoaded);
    EXPECT_EQ(rl::getLoadedWeight(), 4);
    EXPECT_FALSE(rl::isProcessingAsync());
    // With no run active there is nothing to cancel, and the call says so.
    EXPECT_FALSE(rl::cancelAsyncProcess());
    EXPECT_EQ(gContextCalls, 1);
    EXPECT_EQ(gReleaseCalls, 1);

    // The run is over: later frames report nothing more.
    const size_t announced = gAnnounced.size();
    frame();
    frame();
    EXPECT_EQ(gAnnounced.size(), announced);
}

TEST_F(ResourceLoaderTest, TheEndComesAfterTheTaskFinishedWithTheRunsOwnTask)
{
    writeImage("a.png");
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    // Keeps the run from finishing before the handler below is registered.
    gGateOpen = false;
    rl::processResourcesAsync();
    // The test's handler runs before the loader's (registered later, at the head).
    event::regCallback(EVENT_TASK_FINISHED, [](unsigned char id, void* data) {
        gAnnounced.push_back({id, static_cast<task::TaskFinished*>(data)->cancelled, gFrame});
    });
    openGate();
    ASSERT_TRUE(framesUntil(ended));
    // Guards the index below: with fewer than two entries, size() - 2 would wrap around to a huge
    // number.
    ASSERT_GE(gAnnounced.size(), 2u);
    // The loader announces the end from its own handler of the task event. The test's handler is
    // called first, so its entry must stand directly before the end; in the other order the two
    // would be swapped.
    EXPECT_EQ(gAnnounced[gAnnounced.size() - 2].id, EVENT_TASK_FINISHED);
    EXPECT_EQ(gAnnounced.back().id, EVENT_LOADING_ENDED);
    EXPECT_EQ(count(EVENT_TASK_FINISHED), 1);
}

TEST_F(ResourceLoaderTest, ARunOfOnlyUnloadsReportsFullProgressOnly)
{
    writeImage("a.png");
    writeImage("b.png");
    ASSERT_TRUE(rl::loadInstantly(rl::rtMaterial, "a.png", "", kDocs));
    ASSERT_TRUE(rl::loadInstantly(rl::rtMaterial, "b.png", "", kDocs));
    rl::wantAllUnloaded();
    gGateOpen = false;
    startRun();
    // Unloads leave nothing to load, so the total is 0. Progress then has to be given as 100
    // without dividing by that total.
    EXPECT_EQ(rl::getTotalWeight(), 0);
    frame();
    openGate();
    ASSERT_TRUE(framesUntil(ended));

    const std::vector<uintptr_t> progress = values(EVENT_LOADING_PROGRESS);
    // Without this an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(progress.empty());
    for (uintptr_t value : progress)
        EXPECT_EQ(value, 100u);
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{0});
    EXPECT_EQ(Material::get("a.png"), nullptr);
    EXPECT_EQ(Material::get("b.png"), nullptr);
}

TEST_F(ResourceLoaderTest, ACancelledRunEndsWithTheFlagAndProcessesNothingMore)
{
    writeImage("a.png");
    writeImage("b.png");
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    rl::wantLoaded(rl::rtMaterial, "b.png", "", kDocs);
    gGateOpen = false;
    startRun();
    // The thread is still waiting for its context, so the cancel is in place before it takes a
    // resource. With the gate open, a.png might already be loaded.
    EXPECT_TRUE(rl::cancelAsyncProcess());
    openGate();
    ASSERT_TRUE(framesUntil(ended));
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{1});
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "a.png", "", kDocs), rsUnloaded);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "b.png", "", kDocs), rsUnloaded);
    EXPECT_FALSE(rl::cancelAsyncProcess());

    // The flag went with the run: the next one loads and ends plainly.
    gAnnounced.clear();
    // Nothing is asked for again: the cancelled resources kept their requests, and the new run
    // picks them up.
    startRun();
    ASSERT_TRUE(framesUntil(ended));
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{0});
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "b.png", "", kDocs), rsLoaded);
}

TEST_F(ResourceLoaderTest, AFailedLoadIsRetriedOnceOnTheMainThreadBeforeTheEnd)
{
    writeImage("a.png");
    // Three cases in one run: a file that appears in time for the retry, one that never appears,
    // and one that loads at the first attempt.
    rl::wantLoaded(rl::rtMaterial, "late.png", "", kDocs);
    rl::wantLoaded(rl::rtMaterial, "never.png", "", kDocs);
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    startRun();
    // The thread's loop is over once it gives its context back.
    ASSERT_TRUE(waitFor([] { return gReleaseCalls == 1; }));
    EXPECT_EQ(mLog.count("resource 'late.png' on dir '' has processing error!"), 1);
    // Written between the two attempts. No frame has run yet, so the main thread has not retried,
    // and only its retry can find the file.
    writeImage("late.png");

    ASSERT_TRUE(framesUntil(ended));
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{0});
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "late.png", "", kDocs), rsLoaded);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "a.png", "", kDocs), rsLoaded);
    // One more attempt, and no new run for what failed twice.
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "never.png", "", kDocs), rsUnloaded);
    // One failure on the thread and one on the main thread. A further attempt or another run would
    // raise the count.
    EXPECT_EQ(mLog.count("resource 'never.png' on dir '' has processing error!"), 2);
    EXPECT_EQ(gContextCalls, 1);
    EXPECT_EQ(materialRefs("late.png"), 1);
}

// Event 121 of an atlas the thread failed to load reaches its handlers on
// the main thread, in a frame, before the run's end; so does the retry's.
TEST_F(ResourceLoaderTest, AtlasProblemsOfTheLoaderThreadAreAnnouncedOnTheMainThread)
{
    writeImage("bare.png", 32);  // no frame list
    writeAtlas("ui");
    rl::wantLoaded(rl::rtAtlas, "bare", "", kDocs);
    rl::wantLoaded(rl::rtAtlas, "ui", "", kDocs);
    startRun();
    ASSERT_TRUE(framesUntil(ended));

    {
        // The block ends the lock before the instant load further down. That load calls
        // onAtlasProblem on this same thread, and taking a std::mutex twice on one thread would
        // hang the test.
        std::lock_guard<std::mutex> lock(gHeardLock);
        ASSERT_EQ(gHeardProblems.size(), 2u);  // the thread's attempt and the main thread's retry
        for (const HeardProblem& heard : gHeardProblems)
        {
            EXPECT_EQ(heard.thread, std::this_thread::get_id());
            EXPECT_EQ(heard.problem.kind, AtlasProblem::kFrameList);
            EXPECT_STREQ(heard.problem.text.c_str(), "bare.plist");
        }
        gHeardProblems.clear();
    }
    EXPECT_EQ(count(EVENT_ATLAS_LOAD_FAILED), 2);
    EXPECT_EQ(gAnnounced.back().id, EVENT_LOADING_ENDED);
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "bare", "", kDocs), rsUnloaded);
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "ui", "", kDocs), rsLoaded);
    EXPECT_EQ(mLog.count("resource 'bare' on dir '' has processing error!"), 2);

    // An instant load on the main thread announces its problem at once.
    writeImage("flat.png", 32);
    // No frame runs between this call and the checks, so the handler must have been called from
    // within the load itself.
    EXPECT_FALSE(rl::loadInstantly(rl::rtAtlas, "flat", "", kDocs));
    std::lock_guard<std::mutex> lock(gHeardLock);
    ASSERT_EQ(gHeardProblems.size(), 1u);
    EXPECT_EQ(gHeardProblems[0].thread, std::this_thread::get_id());
    EXPECT_STREQ(gHeardProblems[0].problem.text.c_str(), "flat.plist");
}

TEST_F(ResourceLoaderTest, WorkAddedAfterTheThreadsLastLookStartsANewRun)
{
    writeImage("a.png");
    writeImage("b.png");
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    startRun();
    // Waits without running frames, so the thread is through with its loop while the run is still
    // open. The next request therefore comes too late for this thread.
    ASSERT_TRUE(waitFor([] { return gReleaseCalls == 1; }));
    rl::wantLoaded(rl::rtMaterial, "b.png", "", kDocs);

    ASSERT_TRUE(framesUntil(ended));
    // The late request needed a second thread run, hence a second context, but the caller sees one
    // continuous run with a single end.
    EXPECT_EQ(gContextCalls, 2);
    EXPECT_EQ(count(EVENT_LOADING_ENDED), 1);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "a.png", "", kDocs), rsLoaded);
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "b.png", "", kDocs), rsLoaded);
}

TEST_F(ResourceLoaderTest, NothingLoadsInTheBackgroundAndLoadingResumesInTheForeground)
{
    writeImage("a.png");
    app::onEnterBackground();
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    startRun();
    // Two pauses: the thread has looked at the state again after sleeping.
    ASSERT_TRUE(waitFor([] { return rl::getNumBackgroundPauses() >= 2; }));
    // Frames on the main thread must neither load the resource themselves nor close the run while
    // the thread is paused.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "a.png", "", kDocs), rsUnloaded);
    EXPECT_FALSE(ended());
    EXPECT_TRUE(rl::isProcessingAsync());

    app::onEnterForeground();
    ASSERT_TRUE(framesUntil(ended));
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "a.png", "", kDocs), rsLoaded);
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{0});
}

TEST_F(ResourceLoaderTest, ARefusedGraphicsContextIsReportedAndTheMainThreadLoadsOnce)
{
    writeImage("a.png");
    writeAtlas("ui");
    gContextAnswer = 0;
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    rl::wantLoaded(rl::rtAtlas, "ui", "", kDocs);
    startRun();
    ASSERT_TRUE(framesUntil(ended));
    // Extra frames give a repeated attempt or a second end the chance to show up before the counts
    // are checked.
    for (int i = 0; i < 5; ++i)
        frame();

    EXPECT_EQ(gContextCalls, 1);
    // A context that was never granted must not be given back.
    EXPECT_EQ(gReleaseCalls, 0);
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", "Couldn't prepare the resource loader thread"), 1);
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{0});
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "a.png", "", kDocs), rsLoaded);
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "ui", "", kDocs), rsLoaded);
    EXPECT_FALSE(rl::isProcessingAsync());

    // Cancelled as well: nothing is loaded in its place.
    writeImage("b.png");
    gAnnounced.clear();
    // The context is still refused in this part. The gate makes sure that the cancel comes before
    // the refusal, since the main thread would otherwise load b.png in the thread's place.
    gGateOpen = false;
    rl::wantLoaded(rl::rtMaterial, "b.png", "", kDocs);
    startRun();
    EXPECT_TRUE(rl::cancelAsyncProcess());
    openGate();
    ASSERT_TRUE(framesUntil(ended));
    EXPECT_EQ(values(EVENT_LOADING_ENDED), std::vector<uintptr_t>{1});
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "b.png", "", kDocs), rsUnloaded);
}

TEST_F(ResourceLoaderTest, MainThreadProcessingDuringARunNeitherWaitsForeverNorLoadsTwice)
{
    constexpr int kCount = 40;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i)
    {
        names.push_back(zyr_test::numberedName("m", i, ".png"));
        writeImage(names.back());
        rl::wantLoaded(rl::rtMaterial, names.back().c_str(), "", kDocs);
    }
    startRun();
    // The main thread takes resources that the thread may be taking too.
    for (int i = kCount - 1; i >= kCount / 2; --i)
        EXPECT_TRUE(rl::loadInstantly(rl::rtMaterial, names[size_t(i)].c_str(), "", kDocs));
    // Must leave everything loaded when it returns, including a resource that the thread was in
    // the middle of.
    rl::processResourcesBlocking();
    for (const std::string& name : names)
        EXPECT_EQ(rl::getResourceState(rl::rtMaterial, name.c_str(), "", kDocs), rsLoaded);

    ASSERT_TRUE(framesUntil(ended));
    // A material loaded by both threads would hold two references, so exactly 1 for each shows
    // that every resource was loaded once.
    for (const std::string& name : names)
        EXPECT_EQ(materialRefs(name.c_str()), 1) << name;
    EXPECT_EQ(rl::getLoadedWeight(), kCount);
    EXPECT_EQ(mLog.count("has processing error!"), 0);
}

// --- the module's life ---

TEST_F(ResourceLoaderTest, TheEnginesStopUnloadsWhatIsLoadedBeforeTheRendererAndSoundGo)
{
    writeAtlas("ui");
    writeImage("pic.png");
    writeSound("click");
    ASSERT_TRUE(rl::loadInstantly(rl::rtAtlas, "ui", "", kDocs));
    ASSERT_TRUE(rl::loadInstantly(rl::rtMaterial, "pic.png", "", kDocs));
    ASSERT_TRUE(rl::loadInstantly(rl::rtSound, "click", "", file::stData));
    mLog.clear();
    app::shutdown();
    // If the loader stopped after the renderer or the sound manager, the materials, textures or
    // buffers it still held would show up in the log lines counted below.
    EXPECT_FALSE(rl::isInitialized());
    EXPECT_EQ(mLog.count("Not all materials released while shutdown"), 0);
    EXPECT_EQ(mLog.count("forgotten"), 0);
    EXPECT_EQ(mLog.count("has processing error!"), 0);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ResourceLoaderTest, ShutdownWaitsForAThreadPausedInTheBackground)
{
    writeImage("a.png");
    app::onEnterBackground();
    rl::wantLoaded(rl::rtMaterial, "a.png", "", kDocs);
    startRun();
    ASSERT_TRUE(waitFor([] { return rl::getNumBackgroundPauses() >= 1; }));
    // The app never returns to the foreground, so the shutdown itself has to get the paused thread
    // to finish. It would hang here if the pause waited only for the foreground.
    app::shutdown();
    EXPECT_FALSE(rl::isInitialized());
    // A run cut short by the shutdown announces no end.
    EXPECT_FALSE(ended());
}

TEST_F(ResourceLoaderTest, ShutdownDuringARunStopsTheThreadBeforeFreeingAndUnloadsEverything)
{
    constexpr int kCount = 30;
    for (int i = 0; i < kCount; ++i)
    {
        const std::string name = "atlas" + std::to_string(i);
        writeAtlas(name);
        rl::wantLoaded(rl::rtAtlas, name.c_str(), "", kDocs);
    }
    startRun();
    // An atlas weighs 2, so at least one is loaded, and the first registered is atlas0. The thread
    // usually still has others ahead of it.
    ASSERT_TRUE(waitFor([] { return rl::getLoadedWeight() >= 2; }));
    const uint32_t materialsBefore = Material::getNumMaterials();
    EXPECT_GT(materialsBefore, 0u);
    // Stops the loader alone. The renderer stays up, so the lookups below can show that the loaded
    // textures and materials are gone.
    rl::shutdown();
    EXPECT_FALSE(rl::isInitialized());
    EXPECT_EQ(Texture::find("atlas0"), nullptr);
    EXPECT_EQ(Material::get("atlas0_a"), nullptr);
    EXPECT_EQ(rl::getNumResources(), 0u);

    // Started again, it has no records of the last life.
    rl::init();
    EXPECT_EQ(rl::getNumResources(), 0u);
    // Not even an unloaded record may remain, so the answer is "not registered".
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "atlas0", "", kDocs), rsNumStates);
    app::shutdown();
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(ResourceLoaderTest, ManyResourcesShareABoundedSetOfLocks)
{
    const uint32_t inUse = task::getNumCriticalSectionsInUse();
    for (int i = 0; i < 300; ++i)
        rl::wantLoaded(rl::rtMaterial, zyr_test::numberedName("n", i).c_str(), "", kDocs);
    // Registering 300 resources takes no further critical section; one per resource would raise
    // the number by 300.
    EXPECT_EQ(task::getNumCriticalSectionsInUse(), inUse);
    EXPECT_EQ(rl::getNumResources(), 300u);
}
}  // namespace
