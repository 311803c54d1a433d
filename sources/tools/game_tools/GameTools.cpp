/*
 * Collects helpers that mostly stand alone: duration and property-list parsing, server-clock
 * arithmetic, animation frame groups, the admin panel link and the session restart. The time
 * helpers all ask getServerTime for the present, except getServerTimeCurrent, which reads the
 * protocol's clock directly. Frame loading checks its format through isFrameNameFormat before any
 * name is filled in. State between calls lives in three file-level variables: the two admin panel
 * settings, which should be set before a link is asked for, and the popup wish. A restart is
 * handed to the root queue as a heap object that is deleted once the queue removes it.
 */
#include "tools/game_tools/GameTools.h"

#include "core/Log.h"
#include "core/plist/Plist.h"

#include "common/SimpleString.h"
#include "tools/game_analytics/GameAnalytics.h"

#include <cstdlib>
#include <cstring>

namespace game_tools
{
// Units are tried from the largest down, and a match cuts the text after its letter. For "1d12h",
// w is absent, d adds 1 * 86400 and leaves "12h", then h adds 43200, giving 129600.
uint32_t parseConfigTimeStr(const char* text)
{
    if (!text || !*text)
        return 0;
    struct Unit
    {
        char letter;
        uint32_t seconds;
    };
    static const Unit kUnits[] = {{'w', 604800}, {'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
    SimpleString<32> rest(text);
    uint32_t sum = 0;
    for (const Unit& unit : kUnits)
    {
        if (rest.empty())
            break;
        const char* found = strchr(rest.c_str(), unit.letter);
        if (!found)
            found = strchr(rest.c_str(), unit.letter - 'a' + 'A');
        if (!found)
            continue;
        // atoi reads the number at the start of the remaining text, not the one next to the
        // letter, so a unit out of order takes an earlier number.
        sum += uint32_t(atoi(rest.c_str())) * unit.seconds;
        // The pointer found points into rest, so the remainder is built as a separate string
        // before rest is overwritten.
        rest = SimpleString<32>(found + 1);
    }
    return sum;
}

plist::Element* loadPlistFromBuffer(const void* data, uint32_t size, plist::Allocator* allocator, const char* context,
                                    const char* sourceFile, int32_t line)
{
    // Null or empty input skips the parser and takes the same reporting path as bytes that fail to
    // parse.
    plist::Element* root = data && size ? plist::load(data, size, allocator) : nullptr;
    if (root)
        return root;
    const char* file = sourceFile ? sourceFile : "";
    if (const char* slash = strrchr(file, '/'))
        file = slash + 1;
    ZYR_LOG_WARNING("plist_load: %s:%d, %s\n", file, line, context ? context : "");
    SimpleString<1024> report;
    report.format("%s:%d, %s", file, line, context ? context : "");
    game_analytics::trackException("plist_load", report.c_str(), false);
    return nullptr;
}
}  // namespace game_tools

#include "app/App.h"
#include "common/account/Account.h"
#include "core/Assert.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "graphics/2d/AnimSprite.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/2d/Material.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/GSProtocol/ServerTime.h"
#include "root/Root.h"

#include <cmath>
#include <string>
#include <vector>

namespace game_tools
{
namespace
{
constexpr int32_t kMaxFrames = 1024;
constexpr int32_t kNumLanguages = 18;

SimpleString<64> gDomainSuffix;
SimpleString<128> gAdminPanelHost;
bool gWantToOpenAttackSpaceMapPopup = false;

// Runs the session restart outside its caller, once the application is active.
class GameRestartCaller : public Vary
{
public:
    // Returning true keeps the caller queued for another try; false ends it after the one restart.
    bool update(float) override
    {
        if (!app::isActive())
        {
            ZYR_LOG_INFO("wait\n");
            return true;
        }
        root::restartGame();
        return false;
    }
    // The object deletes itself here, so it must be created with new and not be touched after its
    // removal.
    void onVaryRemoved() override { delete this; }
};

void append(SimpleString<2048>* error, const char* text);
}  // namespace

// Length modifiers such as "%ld" and a width of "*" give -1 too, since "*" would consume an
// argument of its own. "a%%b%03d" gives 1.
int32_t countIntegerConversions(const char* format)
{
    if (!format)
        return -1;
    int32_t conversions = 0;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        p += strspn(p, "-+ #0");
        p += strspn(p, "0123456789");
        if (*p == '.')
        {
            ++p;
            p += strspn(p, "0123456789");
        }
        // The end of the text is tested first because strchr also finds the terminating zero,
        // which would let a trailing "%" pass as a conversion.
        if (!*p || !strchr("diouxX", *p))
            return -1;
        ++conversions;
    }
    return conversions;
}

bool isFrameNameFormat(const char* format)
{
    const int32_t conversions = countIntegerConversions(format);
    return conversions >= 0 && conversions <= 1;
}

namespace
{
void append(SimpleString<2048>* error, const char* text)
{
    if (!error)
        return;
    // The joined text is built apart because the old content of error is one of its inputs.
    SimpleString<2048> joined;
    joined.format("%s%s", error->c_str(), text);
    *error = joined;
}

// Replaces every `from` by `to` while the result stays within 511 characters.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, so the loop would keep inserting text until the
    // limit.
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    {
        if (text.size() - from.size() + to.size() > 511)
            return;
        text.replace(at, from.size(), to);
        // Continuing behind the inserted text matters when it contains the pattern: "://" becomes
        // "://admin-", which would otherwise match again.
        at += to.size();
    }
}
}  // namespace

int64_t getServerTime()
{
    // A last sync of 0 means that no server time has arrived yet.
    return GSProtocol::getServerTimeLastSync() != 0 ? GSProtocol::getServerTimeCurrent()
                                                    : zyr_time::getSecondsSince1970();
}

int64_t getServerTimeCurrent()
{
    return GSProtocol::getServerTimeCurrent();
}

uint32_t getTimeLeft(int64_t endTime)
{
    const int64_t now = getServerTime();
    return endTime > now ? uint32_t(endTime - now) : 0;
}

bool isInFuture(int64_t time)
{
    return getServerTime() < time;
}

uint32_t rotationToIntRange(float angle, uint32_t count)
{
    const float turns = angle * 0.5f / 3.1415927f;
    // Subtracting the floor also brings negative angles into one turn: -pi/2 is -0.25 turns, the
    // fraction is 0.75, and with 4 sectors that is sector 3.
    const float fraction = turns - std::floor(turns);
    const uint32_t sector = uint32_t(fraction * float(count));
    // A fraction a hair below 1 may round up to a whole turn.
    return sector < count ? sector : 0;
}

int32_t toLanguageIndex(int32_t language)
{
    if (language >= 1 && language <= kNumLanguages)
        return language - 1;
    ZYR_REPORT("!\"Invalid Language enum value!!!\"");
    return 0;
}

int32_t _loadAnimFrames(const char* format, int32_t first, int32_t last, bool pingPong, bool ignoreNonExistentMats,
                        SimpleString<2048>* error)
{
    // The format is used with exactly one integer argument below, so anything else must be refused
    // before it reaches the formatter.
    if (!format || !isFrameNameFormat(format))
    {
        ZYR_LOG_WARNING("_loadAnimFrames: refused the name format '%s'\n", format ? format : "null");
        append(error, "_loadAnimFrames() refused the name format.\n");
        return -1;
    }
    if (first < 0)
        first = 1;
    const bool untilMissing = last < 0;
    const int32_t end = untilMissing ? kMaxFrames : last;
    // A fixed range may run down: 3 to 1 steps by -1. An open range only runs up.
    const int32_t step = untilMissing || last >= first ? 1 : -1;

    std::vector<Material*> frames;
    for (int32_t k = first;; k += step)
    {
        SimpleString<128> name;
        name.format(format, k);
        Material* material = Material::get(name.c_str());
        // A gap ends the group in every mode, keeping the frames found so far. The flags decide
        // only whether it is also reported as an error.
        if (!material)
        {
            SimpleString<512> line;
            if (!untilMissing && !ignoreNonExistentMats)
            {
                line.format("_loadAnimFrames() Couldn't find material with name '%s'(ignoreNonExistentMats is false)\n",
                            name.c_str());
                append(error, line.c_str());
                ZYR_LOG_ERROR("Couldn't find material with name '%s'\n", name.c_str());
                ZYR_REPORT("mat || last < 0");
            }
            line.format("_loadAnimFrames() Couldn't find material with name '%s'\n", name.c_str());
            append(error, line.c_str());
            break;
        }
        frames.push_back(material);
        if (k == end || int32_t(frames.size()) >= kMaxFrames)
            break;
    }
    // The last frame is not repeated: a, b, c starts again at index 1 and adds b, a. The 1024
    // limit can cut the way back short.
    if (pingPong && frames.size() >= 2)
        for (int32_t i = int32_t(frames.size()) - 2; i >= 0 && int32_t(frames.size()) < kMaxFrames; --i)
            frames.push_back(frames[size_t(i)]);
    if (frames.empty())
    {
        append(error, "_loadAnimFrames() numFrames is zero.\n");
        // The device's levels tell whether the quality setting left the frames out.
        SimpleString<64> levels;
        levels.format("\nperf mem:%d, cpu:%d", perf_manager::getMemLevel(), perf_manager::getPerfLevel());
        append(error, levels.c_str());
        return -1;
    }
    const int32_t slot = AnimSprite::addFramesStorage(frames.data(), int32_t(frames.size()));
    if (slot < 0)
        append(error, "_loadAnimFrames() Couldn't add frames to storage, limit is reached!\n");
    return slot;
}

void setAdminPanelSettings(const char* domainSuffix, const char* adminPanelHost)
{
    gDomainSuffix = domainSuffix ? domainSuffix : "";
    gAdminPanelHost = adminPanelHost ? adminPanelHost : "";
}

SimpleString<512> getAdminPanelLink()
{
    const char* server = GSProtocol::getServerURL();
    std::string link = SimpleString<512>(server ? server : "").c_str();
    if (link.empty() || link.back() != '/')
        link += "/";
    if (!gDomainSuffix.empty() && link.find(gDomainSuffix.c_str()) != std::string::npos &&
        link.find(".dev.") == std::string::npos)
    {
        // The host the root chose, without its scheme.
        std::string chosen = root::getServerUrl();
        if (const size_t scheme = chosen.find("://"); scheme != std::string::npos)
            chosen = chosen.substr(scheme + 3);
        while (!chosen.empty() && chosen.back() == '/')
            chosen.pop_back();
        // With ".example.com" as suffix and "panel.example.com" as panel host, a chosen
        // "game.example.com" is swapped for the panel host. Other hosts get the prefix and lose
        // ".dev": "stage.dev-eu.example.com" becomes "admin-stage-eu.example.com".
        if (!chosen.empty() && link.find(chosen) != std::string::npos)
            replaceAll(link, chosen, std::string(gAdminPanelHost.c_str()) + "/");
        else
        {
            replaceAll(link, "://", "://admin-");
            replaceAll(link, ".dev", "");
        }
    }
    // The path follows exactly one slash.
    while (link.size() > 1 && link.back() == '/' && link[link.size() - 2] == '/')
        link.pop_back();
    SimpleString<512> out;
    const char* id = account::getId();
    out.format("%sstar_base/players/%s/player_info", link.c_str(), id ? id : "");
    return out;
}

void restartGame()
{
    auto* caller = new GameRestartCaller();
    // On success the queue's removal callback frees the caller; if adding fails, that callback
    // will not come, so it is deleted here.
    if (!vary::add(caller, game_queues::kRoot))
        delete caller;
}

void setWantToOpenAttackSpaceMapPopup(bool want)
{
    gWantToOpenAttackSpaceMapPopup = want;
}

bool takeWantToOpenAttackSpaceMapPopup()
{
    // The value is saved before the flag is cleared, so a second call without a new set returns
    // false.
    const bool want = gWantToOpenAttackSpaceMapPopup;
    gWantToOpenAttackSpaceMapPopup = false;
    return want;
}
}  // namespace game_tools
