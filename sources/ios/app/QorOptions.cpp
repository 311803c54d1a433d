#include "QorOptions.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace qor
{
void printUsage(FILE* out)
{
    fprintf(out,
            "usage: qor [--data DIR] [--home DIR] [--frames N] [--seconds S] [--server-url URL]\n"
            "           [--save-frames DIR [--save-limit N]] [--session FILE] [--chat-host HOST] [--chat-ca FILE]\n"
            "           [--launch NAME=VALUE ...] [--clock-file FILE] [--scale 1|2]\n"
            "  options take their value as the next word or after '=' (--frames=30)\n"
            "  --data DIR        read-only data folder (default: ./data)\n"
            "  --home DIR        home folder for the writable storages\n"
            "                    (default: $XDG_DATA_HOME/qor, else $HOME/.local/share/qor, else ./qor_home;\n"
            "                    here: %s)\n"
            "  --frames N        frames to run, counted from the engine's first (default: %llu when\n"
            "                    --seconds is not given)\n"
            "  --seconds S       seconds of wall-clock time to run (digits, optional fraction)\n"
            "  --server-url URL  game-server address (default: $QOR_SERVER_URL, else the game server\n"
            "                    is not used)\n"
            "  --save-frames DIR save every frame shown as DIR/frame_0001.png, frame_0002.png, ...\n"
            "  --save-limit N    save only the first N frames\n"
            "  --session FILE    run the session FILE on a virtual clock: its length, step, the frames\n"
            "                    it captures (saved under --save-frames), its taps; exit status 0 only\n"
            "                    when the game's scene loaded without script or network errors\n"
            "  --chat-host HOST  connect the chat to HOST instead of its JID's domain\n"
            "  --chat-ca FILE    trust the chat server's certificate when FILE's CA signed it\n"
            "  --launch N=V      a launch parameter (repeatable; wins over the session's): N is letters,\n"
            "                    digits and '_'; a refused one is skipped with a warning\n"
            "  --clock-file FILE with --session: publish the session clock's calendar time in FILE\n"
            "                    before each frame, for the loopback servers to take their time from\n"
            "  --scale 1|2       the screen's pixels per point: 1 draws 1024 x 768, 2 the retina tablet's\n"
            "                    2048 x 1536 (default: the session's 'scale', else 1)\n",
            defaultHome().c_str(), static_cast<unsigned long long>(kDefaultFrames));
}

bool parseCount(const char* text, uint64_t& out)
{
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* c = text; *c; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        const uint64_t digit = uint64_t(*c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool parseSeconds(const char* text, double& out)
{
    if (!text || !*text)
        return false;
    // Only digits with one optional '.' and digits on at least one side:
    // strtod alone would take blanks, signs, exponents, "inf" and "nan".
    size_t digits = 0;
    bool point = false;
    for (const char* c = text; *c; ++c)
    {
        if (*c >= '0' && *c <= '9')
            ++digits;
        else if (*c == '.' && !point)
            point = true;
        else
            return false;
    }
    if (digits == 0)
        return false;
    const double value = strtod(text, nullptr);
    if (!(value > 0) || value > kMaxSeconds)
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

namespace
{
enum class Option
{
    Help,
    Data,
    Home,
    Frames,
    Seconds,
    ServerUrl,
    SaveFrames,
    SaveLimit,
    Session,
    ChatHost,
    ChatCa,
    Launch,
    ClockFile,
    Scale,
};

struct OptionName
{
    const char* name;
    Option option;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    {"--help", Option::Help, false},
    {"-h", Option::Help, false},
    {"--data", Option::Data, true},
    {"--home", Option::Home, true},
    {"--frames", Option::Frames, true},
    {"--seconds", Option::Seconds, true},
    {"--server-url", Option::ServerUrl, true},
    {"--save-frames", Option::SaveFrames, true},
    {"--save-limit", Option::SaveLimit, true},
    {"--session", Option::Session, true},
    {"--chat-host", Option::ChatHost, true},
    {"--chat-ca", Option::ChatCa, true},
    {"--launch", Option::Launch, true},
    {"--clock-file", Option::ClockFile, true},
    {"--scale", Option::Scale, true},
};

const OptionName* findOption(const std::string& name)
{
    for (const OptionName& entry : kOptions)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Stores one option's value; false when the value is refused.
bool apply(Option option, const std::string& value, Options& options)
{
    switch (option)
    {
    case Option::Data:
        options.launch.dataFolder = value;
        return !value.empty();
    case Option::Home:
        options.launch.homeFolder = value;
        return !value.empty();
    case Option::Frames:
        options.lengthGiven = true;
        return parseCount(value.c_str(), options.limits.maxTurns) && options.limits.maxTurns > 0;
    case Option::Seconds:
        options.lengthGiven = true;
        return parseSeconds(value.c_str(), options.limits.maxSeconds);
    case Option::Session:
        options.sessionFile = value;
        return !value.empty();
    case Option::ServerUrl:
        options.serverUrl = value;
        return true;
    case Option::SaveFrames:
        options.saveFolder = value;
        return !value.empty();
    case Option::SaveLimit:
        return parseCount(value.c_str(), options.saveLimit) && options.saveLimit > 0 && options.saveLimit <= UINT32_MAX;
    case Option::ChatHost:
        options.chatHost = value;
        return !value.empty();
    case Option::ChatCa:
        options.chatCaFile = value;
        return !value.empty();
    case Option::Launch:
        options.launchParameters.push_back(value);
        return true;
    case Option::ClockFile:
        options.clockFile = value;
        return !value.empty();
    case Option::Scale:
        options.screenScale = value == "2" ? 2.0f : (value == "1" ? 1.0f : 0.0f);
        return options.screenScale > 0;
    case Option::Help:
        break;
    }
    return false;
}
}  // namespace

int parseOptions(int argc, char** argv, Options& options, bool& helpOnly, FILE* err)
{
    helpOnly = false;
    options.launch.dataFolder = "data";
    options.launch.homeFolder = defaultHome();
    if (const char* url = getenv("QOR_SERVER_URL"))
        options.serverUrl = url;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-')
        {
            fprintf(err, "qor: unexpected argument '%s' (options start with --)\n", arg.c_str());
            return 2;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionName* entry = findOption(name);
        if (!entry)
        {
            fprintf(err, "qor: unknown option '%s'\n", name.c_str());
            return 2;
        }
        if (!entry->takesValue)
        {
            if (equals != std::string::npos)
            {
                fprintf(err, "qor: option '%s' takes no value\n", name.c_str());
                return 2;
            }
            helpOnly = true;
            return 0;
        }
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
        {
            fprintf(err, "qor: option '%s' needs a value\n", name.c_str());
            return 2;
        }
        if (!apply(entry->option, value, options))
        {
            fprintf(err, "qor: bad value '%s' for %s\n", value.c_str(), name.c_str());
            return 2;
        }
    }
    if (options.limits.maxTurns == 0 && options.limits.maxSeconds <= 0)
        options.limits.maxTurns = kDefaultFrames;
    return 0;
}
uikit::Screen screenFor(const Options& options, float sessionScale)
{
    uikit::Screen screen;
    screen.scale = options.screenScale > 0 ? options.screenScale : (sessionScale > 0 ? sessionScale : 1.0f);
    return screen;
}
}  // namespace qor
