// The qor program: runs the game headless on the platform's run loop for a
// number of frames or seconds, then stops; it can save the frames it shows.
#include "QorAppDelegate.h"
#include "QorOptions.h"
#include "app/GameHooks.h"
#include "core/Log.h"
#include "root/Root.h"
#include "uikit/Application.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

int main(int argc, char** argv)
{
    qor::Options options;
    bool helpOnly = false;
    if (const int status = qor::parseOptions(argc, argv, options, helpOnly); status != 0 || helpOnly)
    {
        qor::printUsage(status ? stderr : stdout);
        return status;
    }

    // A peer that closes its socket must not kill the program.
    signal(SIGPIPE, SIG_IGN);

    // The option, else QOR_SERVER_URL, wins over the game's own hosts.
    root::setServerUrlOverride(options.serverUrl.c_str());
    app::GameHooks hooks;
    hooks.getServerUrl = root::getServerUrl;
    app::setGameHooks(hooks);

    ZYR_LOG_INFO("qor: data '%s', home '%s', %llu frames, %.2f s\n", options.launch.dataFolder.c_str(),
                 options.launch.homeFolder.c_str(), static_cast<unsigned long long>(options.limits.maxTurns),
                 options.limits.maxSeconds);

    std::unique_ptr<qor::FrameSaver> saver;
    if (!options.saveFolder.empty())
        saver = std::make_unique<qor::FrameSaver>(options.saveFolder, uint32_t(options.saveLimit));
    qor::FrameSaver* frames = saver.get();  // owned by the delegate from here on
    qor::QorAppDelegate delegate(options.launch, std::move(saver));
    int status = uikit::applicationMain(delegate, uikit::systemClock(), options.limits, uikit::Screen{});
    if (frames)
    {
        // A frame that could not be saved fails the run, with its reason.
        ZYR_LOG_INFO("%s\n", frames->summary().c_str());
        status = frames->exitStatus(status);
    }
    ZYR_LOG_INFO("qor: exit status %d\n", status);
    return status;
}
