// The qor program: runs the game headless on the platform's run loop for a
// number of frames or seconds, then stops; it can save the frames it shows.
#include "QorAppDelegate.h"
#include "app/GameHooks.h"
#include "root/Root.h"
#include "core/Log.h"
#include "uikit/Application.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace
{
struct Options
{
    zyr_ios::LaunchOptions launch;
    uikit::RunLimits limits;
    std::string serverUrl;
    std::string saveFolder;  // empty: frames are not saved
    uint64_t saveLimit = 0;
};

void printUsage(FILE* out)
{
    fprintf(out,
            "usage: qor [--data DIR] [--home DIR] [--frames N] [--seconds S] [--server-url URL]\n"
            "           [--save-frames DIR [--save-limit N]]\n"
            "  --data DIR        read-only data folder (default: ./data)\n"
            "  --home DIR        home folder for the writable storages (default: $HOME/.local/share/qor)\n"
            "  --frames N        frames to run (default: 120 when --seconds is not given)\n"
            "  --seconds S       seconds of wall-clock time to run\n"
            "  --server-url URL  game-server address (default: $QOR_SERVER_URL, else none)\n"
            "  --save-frames DIR save every frame shown as DIR/frame_0001.png, frame_0002.png, ...\n"
            "  --save-limit N    save only the first N frames\n");
}

bool parseCount(const char* text, uint64_t& out)
{
    char* end = nullptr;
    const unsigned long long value = strtoull(text, &end, 10);
    if (!*text || *end || text[0] == '-')
        return false;
    out = value;
    return true;
}

bool parseSeconds(const char* text, double& out)
{
    char* end = nullptr;
    const double value = strtod(text, &end);
    if (!*text || *end || !(value > 0))
        return false;
    out = value;
    return true;
}

std::string defaultHome()
{
    if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/qor";
    if (const char* home = getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/qor";
    return "qor_home";
}

// 0 on success, else the exit status: 0 with --help, 2 for a bad option.
int parseOptions(int argc, char** argv, Options& options, bool& helpOnly)
{
    options.launch.dataFolder = "data";
    options.launch.homeFolder = defaultHome();
    if (const char* url = getenv("QOR_SERVER_URL"))
        options.serverUrl = url;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            helpOnly = true;
            return 0;
        }
        if (i + 1 >= argc)
        {
            fprintf(stderr, "qor: '%s' needs a value\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--data")
            options.launch.dataFolder = value;
        else if (arg == "--home")
            options.launch.homeFolder = value;
        else if (arg == "--frames")
            ok = parseCount(value, options.limits.maxTurns) && options.limits.maxTurns > 0;
        else if (arg == "--seconds")
            ok = parseSeconds(value, options.limits.maxSeconds);
        else if (arg == "--server-url")
            options.serverUrl = value;
        else if (arg == "--save-frames")
        {
            options.saveFolder = value;
            ok = !options.saveFolder.empty();
        }
        else if (arg == "--save-limit")
            ok = parseCount(value, options.saveLimit) && options.saveLimit > 0 &&
                 options.saveLimit <= UINT32_MAX;
        else
        {
            fprintf(stderr, "qor: unknown option '%s'\n", arg.c_str());
            return 2;
        }
        if (!ok)
        {
            fprintf(stderr, "qor: bad value '%s' for %s\n", value, arg.c_str());
            return 2;
        }
    }
    if (options.limits.maxTurns == 0 && options.limits.maxSeconds <= 0)
        options.limits.maxTurns = 120;
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool helpOnly = false;
    if (const int status = parseOptions(argc, argv, options, helpOnly); status != 0 || helpOnly)
    {
        printUsage(status ? stderr : stdout);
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
    qor::QorAppDelegate delegate(options.launch, std::move(saver));
    const int status = uikit::applicationMain(delegate, uikit::systemClock(), options.limits, uikit::Screen{});
    ZYR_LOG_INFO("qor: exit status %d\n", status);
    return status;
}
