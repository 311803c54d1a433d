// The qor program: runs the game headless on the platform's run loop for a
// number of frames or seconds, then stops; it can save the frames it shows.
// With a session file the run is scripted: a virtual clock, one fixed step a
// frame, the session's captures and taps, and an exit status that says
// whether the game got through.
#include "LaunchSlots.h"
#include "QorAppDelegate.h"
#include "QorOptions.h"
#include "Session.h"
#include "SessionClock.h"
#include "SessionScenes.h"
#include "SessionTaps.h"
#include "Verdict.h"
#include "ads/video_ads.h"
#include "app/GameHooks.h"
#include "core/ClockSource.h"
#include "core/Log.h"
#include "foundation/Reachability.h"
#include "core/SharedClock.h"
#include "foundation/Device.h"
#include "foundation/FileManager.h"
#include "media/sound/OpenAL/SoundManagerOpenAL.h"
#include "network/chat/impl/XMPPImpl_native.h"
#include "root/Root.h"
#include "services/AdMediation.h"
#include "storekit/StoreKit.h"
#include "tools/GameRandom/GameRandom.h"
#include "uikit/Application.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The seed of a session's draws that the game's config does not seed.
constexpr uint64_t kSessionSeed = 0x51A7E5EEDull;

// Whether a session's run drew all of the session's frames: a run that
// --frames or --seconds cut short checks only what came inside it.
bool isWholeRun(const qor::Options& options, const qor::Session& session, const qor::QorAppDelegate& delegate)
{
    return !options.lengthGiven || !session.frames || delegate.framesShown() >= session.frames;
}

// The scripted run; its exit status. The verdict's facts are the recorder's
// at the run's end; its log lines are counted to the program's end.
int runSession(const qor::Options& options, const qor::Session& session, qor::QorAppDelegate& delegate,
               qor::RunRecorder& recorder, qor::RunFacts& facts)
{
    // One clock for the whole run: the session's start, then one fixed step
    // a frame; published for the loopback servers when asked.
    zyr_time::VirtualClock virtualClock(session.startMs);
    zyr_time::SharedClockWriter published;
    if (!options.clockFile.empty() && published.open(options.clockFile, session.startMs))
        virtualClock.setPublisher(&published);
    zyr_time::ScopedClockSource engineClock(virtualClock);
    // The machine's network is not asked: two machines play the same run.
    foundation::Reachability::internet().setHostAloneDecides(true);
    qor::SessionClock clock(virtualClock, qor::SessionClock::isEngineBusy, qor::kDefaultMaxWaitSeconds);

    qor::SessionTaps taps;
    qor::SessionScenes scenes;
    recorder.setExpectedErrors(session.expectedErrors);
    recorder.setExpectedScriptErrors(session.expectedScriptErrors);
    recorder.setExpectedLogs(session.expectedLogs);
    delegate.setBeforeStop([&] {
        const bool whole = isWholeRun(options, session, delegate);
        facts = recorder.facts(delegate.framesShown(), whole);
        // Inputs past the end of a run cut short were not to come.
        facts.tapFailures = taps.failures(whole);
        for (const std::string& failure : scenes.failures(whole))
            facts.tapFailures.push_back(failure);
        recorder.stop();
    });

    // The store double sells what the session names, at its prices.
    std::vector<storekit::Product> products;
    for (const qor::Session::StoreProduct& product : session.storeProducts)
    {
        products.push_back({product.productId, product.productId, product.dollars, "en_US"});
        if (product.declines)
            storekit::PaymentQueue::defaultQueue().setOutcome(product.productId,
                                                              {storekit::Failed, "The store declined the payment."});
    }
    storekit::PaymentQueue::defaultQueue().setProducts(std::move(products));

    // The ads stand-in ends the rewarded videos as the session says.
    std::vector<services::mediation::ShowOutcome> shows;
    for (qor::Session::AdShow show : session.adShows)
        shows.push_back(show == qor::Session::AdShow::kWatched  ? services::mediation::ShowOutcome::watched
                        : show == qor::Session::AdShow::kClosed ? services::mediation::ShowOutcome::closed
                                                                : services::mediation::ShowOutcome::failed);
    services::mediation::Client::scriptShows(shows);

    uikit::Application application(delegate, clock, qor::screenFor(options, session.scale));
    application.setFrameInterval(session.step > 0 ? session.step : 1.0 / 60.0);
    // The engine's event bus exists from its start on.
    delegate.scheduleAtFrame(1, [&] { recorder.start(); });
    taps.schedule(delegate, application, session.taps);
    taps.scheduleGestures(delegate, application, session.gestures);
    taps.scheduleKeys(delegate, session.keys);
    scenes.schedule(delegate, application, virtualClock, session);
    // Draws that no config seeds repeat too: the engine's and the game's
    // before the config is read (the space map's places come with the
    // profile) or when it gives no seed, the device's identifiers and the
    // video ads' shuffle.
    GameRandom::setFallbackSeed(true, uint32_t(kSessionSeed));
    foundation::seedUUIDs(kSessionSeed);
    video_ads::setShuffleSeed(uint32_t(kSessionSeed));
    int status = application.run(options.limits);
    virtualClock.setPublisher(nullptr);
    ZYR_LOG_INFO("qor: %llu frames, %.3f virtual s; %llu waited for background work, %llu of them in vain\n",
                 static_cast<unsigned long long>(application.turns()), clock.now() - application.createdAt(),
                 static_cast<unsigned long long>(clock.framesWaited()),
                 static_cast<unsigned long long>(clock.waitsExpired()));
    return status;
}

// The run's end: a length in frames counts the engine's frames, so the
// turns before its start (the launch's consent chain) come on top, up to
// kStartTurnsAllowed; an engine that has not drawn them all by then fails
// the run (unless its time limit ended it first).
int finish(const qor::Options& options, const qor::QorAppDelegate& delegate, uint64_t frames, int status)
{
    if (status == 0 && frames && delegate.framesShown() < frames && options.limits.maxSeconds <= 0)
    {
        ZYR_LOG_WARNING("qor: the engine drew %llu of the run's %llu frames in %llu turns\n",
                        static_cast<unsigned long long>(delegate.framesShown()),
                        static_cast<unsigned long long>(frames),
                        static_cast<unsigned long long>(options.limits.maxTurns));
        return 1;
    }
    return status;
}
}  // namespace

int main(int argc, char** argv)
{
    qor::Options options;
    bool helpOnly = false;
    if (const int status = qor::parseOptions(argc, argv, options, helpOnly); status != 0 || helpOnly)
    {
        qor::printUsage(status ? stderr : stdout);
        return status;
    }

    // A session's verdict counts the log's warnings, errors and assertion
    // reports from its reading on; the frame is the engine's.
    // Set once the delegate exists; read by the log sink on any thread.
    std::atomic<const qor::QorAppDelegate*> framesOf{nullptr};
    qor::RunRecorder recorder;
    qor::RunFacts facts;
    if (!options.sessionFile.empty())
        recorder.startLog([&framesOf] {
            const qor::QorAppDelegate* delegate = framesOf.load();
            return delegate ? delegate->framesShown() : 0;
        });

    qor::Session session;
    if (!options.sessionFile.empty())
    {
        if (!qor::readSessionFile(options.sessionFile, session))
        {
            fprintf(stderr, "qor: cannot read the session '%s'\n", options.sessionFile.c_str());
            return 2;
        }
        if (!options.lengthGiven && session.frames)
            options.limits.maxTurns = session.frames;
        // A session runs many virtual seconds in a few real ones: a progress
        // line every ten keeps the log readable.
        options.launch.logEverySeconds = 10.0;
        if (!session.captures.empty() && options.saveFolder.empty())
            ZYR_LOG_WARNING("qor: the session's captures need --save-frames; no frame is saved\n");
        // The same device on every machine, before anything asks for it;
        // the C library's local time follows its time zone.
        foundation::device() = qor::sessionDevice();
        foundation::setStorageSpace(qor::kSessionFreeStorageBytes);
        setenv("TZ", qor::kSessionTimeZone, 1);
        tzset();
    }

    if (!options.clockFile.empty() && options.sessionFile.empty())
        ZYR_LOG_WARNING("qor: --clock-file publishes a session's clock; without --session it is not written\n");

    // The launch parameters, from the session and the command line, before
    // anything of the engine or the game asks for them.
    qor::installLaunchParameters(session.launchParameters, options.launchParameters);

    // A peer that closes its socket must not kill the program.
    signal(SIGPIPE, SIG_IGN);

    // The option, else QOR_SERVER_URL, wins over the game's own hosts.
    root::setServerUrlOverride(options.serverUrl.c_str());
    chat::XMPPImpl_native::setConnectHost(options.chatHost.c_str());
    chat::XMPPImpl_native::setCAFile(options.chatCaFile.c_str());
    // A session waits before each frame for what the chat server answers,
    // and plays its sound on its own clock.
    chat::XMPPImpl_native::setSettling(!options.sessionFile.empty());
    SoundManagerOpenAL::setClockedOutput(!options.sessionFile.empty());
    // The ad kit runs by itself, answering on the main queue.
    services::mediation::Client::setSelfRunning(true);
    app::GameHooks hooks;
    hooks.getServerUrl = root::getServerUrl;
    app::setGameHooks(hooks);

    ZYR_LOG_INFO("qor: data '%s', home '%s', %llu frames, %.2f s\n", options.launch.dataFolder.c_str(),
                 options.launch.homeFolder.c_str(), static_cast<unsigned long long>(options.limits.maxTurns),
                 options.limits.maxSeconds);

    const uint64_t frames = options.limits.maxTurns;
    if (frames && frames <= UINT64_MAX - qor::kStartTurnsAllowed)
        options.limits.maxTurns = frames + qor::kStartTurnsAllowed;

    std::unique_ptr<qor::FrameSaver> saver;
    if (!options.saveFolder.empty())
        saver = std::make_unique<qor::FrameSaver>(options.saveFolder, uint32_t(options.saveLimit));
    qor::FrameSaver* saved = saver.get();  // owned by the delegate from here on
    qor::QorAppDelegate delegate(options.launch, std::move(saver));
    framesOf = &delegate;
    delegate.setFrameLimit(frames);
    int status = 0;
    if (!options.sessionFile.empty())
    {
        if (!session.captures.empty())
            delegate.setCaptureFilter([&session](uint64_t frame) { return session.isCaptured(frame); });
        status = runSession(options, session, delegate, recorder, facts);
    }
    else
    {
        qor::KitQueueClock clock(uikit::systemClock(), qor::kDefaultMaxWaitSeconds);
        status = uikit::applicationMain(delegate, clock, options.limits, qor::screenFor(options, 0));
    }
    status = finish(options, delegate, frames, status);
    if (saved)
    {
        // A frame that could not be saved fails the run, with its reason.
        ZYR_LOG_INFO("%s\n", saved->summary().c_str());
        status = saved->exitStatus(status);
    }
    if (options.sessionFile.empty())
    {
        ZYR_LOG_INFO("qor: exit status %d\n", status);
        return status;
    }
    // The verdict comes last: its facts from the run's end, the log's lines
    // until now; its last line says why it failed.
    recorder.addLogFacts(facts, delegate.framesShown(), isWholeRun(options, session, delegate));
    recorder.stopLog();
    qor::Judgement judgement = qor::judge(facts);
    if (!judgement.passed)
        status = status ? status : 1;
    else if (status != 0)
    {
        judgement.passed = false;
        judgement.line = "qor: verdict: failed: the run itself ended with status " + std::to_string(status);
    }
    ZYR_LOG_INFO("qor: exit status %d\n", status);
    for (const std::string& reason : judgement.reasons)
        ZYR_LOG_INFO("%s\n", reason.c_str());
    ZYR_LOG_INFO("%s\n", judgement.line.c_str());
    return status;
}
