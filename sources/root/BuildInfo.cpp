#include "root/BuildInfo.h"

#include "app/InputEvent.h"
#include "common/account/Account.h"
#include "common/config/Config.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/2d/Sprite.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Render.h"
#include "network/GSProtocol/GSProtocol.h"
#include "root/Root.h"
#include "tools/dev_center/dev_center.h"
#include "tools/SpriteCreators.h"
#include "tools/game_tools/GameTools.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace root
{
namespace
{
constexpr const char* kVersion = "5.0.15";
constexpr const char* kRevision = "533";
constexpr const char* kPlatform = "ios";
constexpr double kDoubleTapMs = 500.0;
// Our own production host; config 0's "game.production_host" replaces it.
constexpr const char* kDefaultProductionHost = "qor.game";

Sprite* gLabel = nullptr;
bool gTapsHeard = false;
uint64_t gTapClock = 0;
uint32_t gTapCount = 0;
uint32_t gDoubleTaps = 0;
// The pair for which the admin-panel link was last logged.
SimpleString<64> gLinkAccount;
SimpleString<512> gLinkServer;
bool gLinkLogged = false;

bool isDeveloper()
{
    return config::getBool(0, "game.developer_settings", false);
}

const char* levelName(int32_t level)
{
    const char* name = perf_manager::getLevelName(level);
    return name ? name : "error";
}

const char* controlParam(const char* key)
{
    return plist::getString(plist::getElem(account::getControlParams(), key), "");
}

// What fits of `text`; the label is cut at its capacity.
void appendCut(SimpleString<256>& out, const char* text)
{
    for (const char* p = text; *p && out.length() + 1 < out.capacity(); ++p)
        out += *p;
}

std::string lowered(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        c = char(tolower(static_cast<unsigned char>(c)));
    return out;
}

void logAdminPanelLink()
{
    const char* account = account::getId();
    const char* server = GSProtocol::getServerURL();
    account = account ? account : "";
    server = server ? server : "";
    if (gLinkLogged && strcmp(gLinkAccount.c_str(), account) == 0 && strcmp(gLinkServer.c_str(), server) == 0)
        return;
    gLinkLogged = true;
    gLinkAccount.set(account, uint32_t(strnlen(account, gLinkAccount.capacity() - 1)));
    gLinkServer.set(server, uint32_t(strnlen(server, gLinkServer.capacity() - 1)));
    if (isDeveloper())
        ZYR_LOG_INFO("Link to admin panel is '%s'\n", game_tools::getAdminPanelLink().c_str());
}

void buildLabel(bool visible)
{
    Render* render = Render::get();
    if (!render)
        return;
    const Vec2 screen = render->getScreenSize();
    const SimpleString<256> text = homeBuildInfoText(gameAPI::profile::getAccountFlag());
    gLabel = tools::createText(text.c_str(), int32_t(screen.x), INT_MAX, Vec2(0, 0), SPRITE_FLAG_SCREEN_SPACE,
                               "Arial-BoldMT", 12, 0xFFFFFFFFu, 0, 0, 1);
    if (!gLabel)
        return;
    gLabel->keepForOwner();
    gLabel->setPosition(Vec2(gLabel->getPosition().x, screen.y - gLabel->getSize().y));
    switch (homeBuildInfoColour(GSProtocol::getServerURL(), gameAPI::profile::getAccountFlag()))
    {
    case BuildInfoColour::red:
        gLabel->setColorRGBA(1, 0, 0, 1);
        break;
    case BuildInfoColour::yellow:
        gLabel->setColorRGBA(1, 1, 0, 1);
        break;
    case BuildInfoColour::white:
        break;
    }
    gLabel->setVisible(visible);
    if (!gTapsHeard)
    {
        gTapsHeard = true;
        gTapCount = 0;
        event::regCallback(EVENT_TOUCHES, onEvent);
    }
}

bool isInside(const Sprite& label, const Vec2& at)
{
    const Vec2& p = label.getPosition();
    const Vec2& size = label.getSize();
    return at.x > p.x && at.x < p.x + size.x && at.y > p.y && at.y < p.y + size.y;
}

// Web addresses only: the link is made of the server address, which an
// override or a downloaded config may have set.
void openAdminPanelLink()
{
    const SimpleString<512> link = game_tools::getAdminPanelLink();
    if (strncmp(link.c_str(), "http://", 7) != 0 && strncmp(link.c_str(), "https://", 8) != 0)
    {
        ZYR_LOG_WARNING("The admin-panel link '%s' is no web address; it is not opened\n", link.c_str());
        return;
    }
    platform::openURL(link.c_str());
}
}  // namespace

SimpleString<256> homeBuildInfoText(bool markedAccount)
{
    SimpleString<256> text;
    const char* device = controlParam("device_name");
    if (*device)
    {
        appendCut(text, "device name: ");
        appendCut(text, device);
        appendCut(text, markedAccount ? " \t it's blayer, man\n" : "\n");
    }
    const char* server = GSProtocol::getServerURL();
    const char* account = account::getId();
    const SimpleString<256> main = SimpleString<256>::fromFormat(
        "v%s, %s, acc: %s, mem: %s, cpu: %s, tex: %s, build: %s, x64", kVersion, server ? server : "",
        account ? account : "", levelName(perf_manager::getMemLevel()), levelName(perf_manager::getPerfLevel()),
        TextureLoader::getCompressedExtension(), kPlatform);
    appendCut(text, main.c_str());
    const char* source = controlParam("config_source");
    if (*source)
    {
        appendCut(text, ", defined by '");
        appendCut(text, source);
        appendCut(text, "'");
    }
    appendCut(text, ", git: ");
    appendCut(text, kRevision);
    return text;
}

BuildInfoColour homeBuildInfoColour(const char* serverUrl, bool markedAccount)
{
    const std::string address = lowered(serverUrl);
    const std::string production = lowered(config::getString(0, "game.production_host", kDefaultProductionHost));
    const std::string chosen = lowered(getHostServerUrl());
    if ((!production.empty() && address.find(production) != std::string::npos) ||
        (!chosen.empty() && chosen != "https://" && address == chosen) || markedAccount)
        return BuildInfoColour::red;
    if (address.find("192.168") != std::string::npos)
        return BuildInfoColour::yellow;
    return BuildInfoColour::white;
}

void updateHomeBuildInfo()
{
    const bool visible = !gLabel || gLabel->isVisible();
    destroyHomeBuildInfo();
    if (!config::getBool(0, "game.disable_home_info", false))
        buildLabel(visible);
    logAdminPanelLink();
}

void destroyHomeBuildInfo()
{
    if (!gLabel)
        return;
    Sprite::remove(gLabel);
    gLabel = nullptr;
}

void stopHomeBuildInfo()
{
    if (gTapsHeard)
        event::unregCallback(EVENT_TOUCHES, onEvent);
    gTapsHeard = false;
    destroyHomeBuildInfo();
}

void onHomeBuildInfoInput(const InputEvent& record, const InputKeys& keys)
{
    if (record.type != InputEvent::itBegan || record.count != 1 || !gLabel || !gLabel->isVisible() ||
        !isInside(*gLabel, record.positions[0]))
        return;
    if (keys.modifier)
    {
        if (isDeveloper())
            openAdminPanelLink();
        return;
    }
    uint64_t now = 0;
    const double sincePrevious = zyr_time::getElapsedMs(gTapClock, &now);
    gTapCount = gTapCount == 0 || sincePrevious > kDoubleTapMs ? 1 : gTapCount + 1;
    gTapClock = now;
    if (gTapCount < 2)
        return;
    gTapCount = 0;
    ++gDoubleTaps;
    ZYR_LOG_INFO("Double tap on the build-info label\n");
    dev_center::show();
}

Sprite* getHomeBuildInfoLabel()
{
    return gLabel;
}

void setHomeBuildInfoVisible(bool visible)
{
    if (gLabel)
        gLabel->setVisible(visible);
}

uint32_t getHomeBuildInfoDoubleTaps()
{
    return gDoubleTaps;
}
}  // namespace root
