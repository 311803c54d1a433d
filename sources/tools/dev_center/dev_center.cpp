#include "tools/dev_center/dev_center.h"

#include "common/account/Account.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "graphics/render/Texture.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/purchase/Purchase.h"
#include "network/stream/network_stream.h"
#include "root/BuildInfo.h"
#include "root/Root.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace dev_center
{
namespace
{
const char* const gServerTypeNames[numServerTypes] = {"dev", "qa", "gd", "prod", "custom"};
const char* const textureFormatNames[] = {"8888",     "4444",     "888",       "565",      "PVRTC2",
                                          "PVRTC4",   "ETC1",     "ETC2",      "RGBA_ATC", "RGB_ATC",
                                          "ASTC_6x6", "RGB_DXT1", "RGBA_DXT1", "DXT3",     "DXT5"};
constexpr uint32_t kTexturesPerPage = 1024;
constexpr file::StorageType kStorage = file::stDocuments;

struct State
{
    int32_t serverType = numServerTypes;
    SimpleString<512> customServerUrl;
    SimpleString<64> currentAccount;
    std::vector<RecentAccount> lastAccounts;
    bool audioMuted = false;
    bool gameServiceLoginSkip = false;
    int32_t netSpeedLimit = 0;
    int32_t purchaseApi = 2;
    bool purchaseTestMode = false;
    bool restartNeeded = false;
    bool loading = false;
};
State gState;
bool gSubscribed = false;
std::string gServerAddresses[3];  // dev, qa, gd

bool developerSetting()
{
    return config::getBool(0, "game.developer_settings", false);
}

// Every script-facing change goes through here: the centre is a developer's tool.
bool allowed(const char* what)
{
    if (gState.loading || developerSetting())
        return true;
    ZYR_LOG_WARNING("dev_center: %s refused without the developer setting\n", what);
    return false;
}

// Account ids are not written to the log of a release build.
const char* loggedId(const char* id)
{
#ifdef NDEBUG
    (void)id;
    return "***";
#else
    return id;
#endif
}

// The file holds account ids: written whole, readable by the owner only.
bool writeSettings(const plist::Element* root)
{
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    if (!bytes)
    {
        ZYR_LOG_WARNING("dev_center: could not encode '%s'\n", kSettingsFile);
        return false;
    }
    const bool ok = file::writeDataWhole(kStorage, kSettingsFile, bytes, length, true, true);
    zyr_free(bytes);
    if (!ok)
        ZYR_LOG_WARNING("dev_center: could not write '%s'; the settings stay in memory only\n", kSettingsFile);
    return ok;
}

void save()
{
    if (gState.loading)
        return;
    auto* allocator = new plist::Allocator(4096);
    plist::Element* root = plist::createElement(plist::tDict, nullptr, allocator);
    const plist::Elem dict(root);
    if (!gState.currentAccount.empty())
        plist::addString(dict, "current_account", gState.currentAccount.c_str());
    if (gState.serverType >= 0 && gState.serverType < numServerTypes)
    {
        plist::addString(dict, "server_type", gServerTypeNames[gState.serverType]);
        plist::addString(dict, "server_custom_url", gState.customServerUrl.c_str());
    }
    const plist::Elem accounts = plist::addArray(dict, "last_accounts");
    for (const RecentAccount& account : gState.lastAccounts)
    {
        const plist::Elem entry = plist::addDict(accounts, nullptr);
        plist::addString(entry, "id", account.id.c_str());
        plist::addString(entry, "desc", account.desc.c_str());
    }
    plist::addBool(dict, "audio_muted", gState.audioMuted);
    plist::addBool(dict, "game_service_login_skip", gState.gameServiceLoginSkip);
    plist::addInt(dict, "net_speed_limit", gState.netSpeedLimit);
    if (gState.purchaseApi == 0 || gState.purchaseApi == 1)
    {
        const plist::Elem store = plist::addDict(dict, "purchase");
        plist::addString(store, "api", purchase::getAPIName(uint32_t(gState.purchaseApi)));
        plist::addBool(store, "test_mode", gState.purchaseTestMode);
    }
    writeSettings(root);
    root->destroy();
    allocator->release();
}

void applyServerAddress(const char* url)
{
    if (!url || !*url)
        return;
    gameAPI::protocol::sendActionsForced(false);
    GSProtocol::setServerURL(url);
    root::updateHomeBuildInfo();
    gState.restartNeeded = true;
}

const char* serverAddressOf(int32_t type)
{
    switch (type)
    {
    case stDev:
    case stQA:
    case stGD:
        return gServerAddresses[type].c_str();
    case stProd:
        return root::getServerUrl();
    case stCustom:
        return gState.customServerUrl.c_str();
    default:
        return "";
    }
}

void applyServerType(int32_t type)
{
    if (type < 0 || type >= numServerTypes)
    {
        _zyr_log_assert(__FILE__, __LINE__, "!\"Invalid \" \"ServerType\" \" enum value!!!\"", "value '%d'", type);
        return;
    }
    gState.serverType = type;
    save();
    applyServerAddress(serverAddressOf(type));
}

int32_t serverTypeByName(const char* name)
{
    for (int32_t type = 0; name && *name && type < numServerTypes; ++type)
        if (strcmp(name, gServerTypeNames[type]) == 0)
            return type;
    _zyr_log_assert(__FILE__, __LINE__, "!\"Invalid \" \"ServerType\" \" name!\"", "name '%s'", name ? name : "null");
    return numServerTypes;
}

void applyCustomServerURL(const char* url)
{
    const std::string normal = normalizeServerURL(url);
    if (url && *url && normal.empty())
    {
        ZYR_LOG_WARNING("dev_center: '%s' is no http or https address; the custom server stays as it was\n", url);
        return;
    }
    gState.customServerUrl = normal.c_str();
    save();
    if (!gState.customServerUrl.empty() && gState.serverType == stCustom)
        applyServerAddress(gState.customServerUrl.c_str());
}

void moveToFront(const char* id)
{
    std::vector<RecentAccount>& list = gState.lastAccounts;
    if (!list.empty() && strcmp(list.front().id.c_str(), id) == 0)
        return;
    RecentAccount entry;
    entry.id = id;
    const auto found =
        std::find_if(list.begin(), list.end(), [id](const RecentAccount& a) { return strcmp(a.id.c_str(), id) == 0; });
    if (found != list.end())
    {
        entry.desc = found->desc;
        list.erase(found);
    }
    list.insert(list.begin(), entry);
    if (list.size() > kMaxLastAccounts)
        list.resize(kMaxLastAccounts);
}

bool applyAccount(const char* id)
{
    if (!id || !*id)
        return false;
    gState.currentAccount = id;
    moveToFront(gState.currentAccount.c_str());
    save();
    gameAPI::protocol::sendActionsForced(false);
    account::debugSetAccountId(gState.currentAccount.c_str());
    gState.restartNeeded = true;
    return true;
}

void applyNetSpeedLimit(int32_t limit)
{
    // Connection trouble asks for no limit on every slow request.
    if (std::max(limit, 0) == gState.netSpeedLimit && !gState.loading)
        return;
    if (!network_stream::setSpeedLimit(uint32_t(std::max(limit, 0))))
    {
        ZYR_LOG_WARNING("Network Speed Limit doesn't support\n");
        return;
    }
    gState.netSpeedLimit = std::max(limit, 0);
    save();
}

bool applyPurchaseAPI(int32_t api, bool testMode)
{
    if (api < 0 || !purchase::changeAPI(uint32_t(api)))
        return false;
    gState.purchaseApi = api;
    if (!purchase::setTestMode(testMode))
        return false;
    gState.purchaseTestMode = testMode;
    save();
    return true;
}

void loadSettings()
{
    if (!file::isExists(kStorage, kSettingsFile))
        return;
    uint32_t size = 0;
    uint8_t* bytes = file::readData(kStorage, kSettingsFile, &size);
    if (!bytes)
        return;
    StoredSettings stored;
    const bool ok = readSettings(bytes, size, stored);
    zyr_free(bytes);
    if (!ok)
        return;
    gState.loading = true;
    if (stored.hasAccount)
        applyAccount(stored.account.c_str());
    if (stored.hasServer)
    {
        applyCustomServerURL(stored.customServerUrl.c_str());
        applyServerType(stored.serverType);
        GSProtocol::setDefineServiceURLDisabled(true);
    }
    gState.lastAccounts = std::move(stored.lastAccounts);
    gState.audioMuted = stored.audioMuted;
    gState.gameServiceLoginSkip = stored.gameServiceLoginSkip;
    applyNetSpeedLimit(stored.netSpeedLimit);
    if (stored.hasPurchase)
        applyPurchaseAPI(int32_t(purchase::getAPIByName(stored.purchaseApi.c_str())), stored.purchaseTestMode);
    // What the file restores at start needs no restart.
    gState.loading = false;
    gState.restartNeeded = false;
}

void readLaunchParameters()
{
    platform::TextAnswer accountId;
    if (platform::getLaunchParamString("account_id", accountId) && !accountId.empty())
    {
        ZYR_LOG_INFO("Set account '%s' from URL!\n", loggedId(accountId.c_str()));
        account::debugSetAccountId(accountId.c_str());
        if (!gState.currentAccount.empty())
            platform::showMessageBox("Attention!",
                                     "You try to change account from DevCenter and URL param simultaneously!", nullptr);
    }
    platform::TextAnswer host;
    if (platform::getLaunchParamString("host", host) && strncmp(host.c_str(), "http", 4) == 0)
    {
        // The launch text is outside input: only a web address is taken, in its normal form.
        const std::string url = normalizeServerURL(host.c_str());
        if (url.empty())
        {
            ZYR_LOG_WARNING("The launch parameter 'host' is no web address; the server address stays\n");
            return;
        }
        ZYR_LOG_INFO("GSProtocol URL changed by url param to '%s'\n", url.c_str());
        GSProtocol::setServerURL(url.c_str());
        GSProtocol::setDefineServiceURLDisabled(true);
        if (gState.serverType >= 0 && gState.serverType < numServerTypes)
            platform::showMessageBox("Attention!",
                                     "You try to change host from DevCenter and URL param simultaneously!", nullptr);
    }
}

// Connection trouble (event 82): a custom server falls back to the
// developers' server, any other to downloads without a speed limit.
void onEvent(unsigned char id, void* data)
{
    if (id != EVENT_GS_REQUEST_SLOW || !data)
        return;
    if (gState.serverType == stCustom)
        applyServerType(stDev);
    else
        applyNetSpeedLimit(0);
}

std::string sizeText(uint64_t size)
{
    return SimpleString<32>::fromFormat("%.2fMB", double(size / 1024) / 1024.0).c_str();
}

uint32_t megabytes(uint64_t size)
{
    return uint32_t(size / 1048576);
}

// A page holds at most kTexturesPerPage lines and what fits in a message box
// (8191 characters): a page that is full before its 1024 lines ends there and
// the next page starts with the line that did not fit, so that every texture
// is listed. Only a line too long for an empty page is cut, with the
// truncation report.
void addPages(std::vector<std::string>& pages, const char* kind, const std::vector<TextureLine>& lines, uint64_t total)
{
    constexpr size_t kPageChars = 8192;
    const uint32_t count = uint32_t(lines.size());
    const std::string totalLine = SimpleString<64>::fromFormat("Total size: %u MB\n", megabytes(total)).c_str();
    const std::string rule = "=============================";
    uint32_t first = 0;
    while (first < count)
    {
        const uint32_t limit = std::min(first + kTexturesPerPage, count);
        // The header's length with the widest range this page may give.
        const size_t head = SimpleString<96>::fromFormat("%s textures [%u..%u]:\n", kind, first, limit).length() +
                            totalLine.size() + rule.size();
        std::string body;
        uint32_t next = first;
        for (; next < limit; ++next)
        {
            const TextureLine& line = lines[next];
            const std::string entry =
                "\n" + line.name + ": " + sizeText(line.size) + ", " + textureFormatNames[line.format];
            if (head + body.size() + entry.size() >= kPageChars)
            {
                if (next > first)
                    break;
                // Alone on its page and still too long: cut, as a message box holds no more.
                ZYR_CHECK_TEXT(false, "text.length() + entry.size() < 8192");
                body = entry.substr(0, kPageChars - 1 - head);
                ++next;
                break;
            }
            body += entry;
        }
        SimpleString<96> header;
        header.format("%s textures [%u..%u]:\n", kind, first, next);
        pages.push_back(std::string(header.c_str()) + totalLine + rule + body);
        first = next;
    }
}
}  // namespace

const char* getServerTypeName(int32_t type)
{
    return type >= 0 && type < numServerTypes ? gServerTypeNames[type] : "";
}

void setServerAddresses(const char* dev, const char* qa, const char* gd)
{
    const char* addresses[] = {dev, qa, gd};
    for (uint32_t i = 0; i < std::size(addresses); ++i)
        gServerAddresses[i] = normalizeServerURL(addresses[i]);
}

bool readSettings(const void* data, uint32_t size, StoredSettings& out)
{
    out = StoredSettings();
    plist::Element* root = tools::loadPlistFromData(data, size, kSettingsFile, kStorage);
    if (!root)
        return false;
    const plist::Elem dict(root);
    if (plist::getType(dict) != plist::tDict)
    {
        ZYR_LOG_WARNING("dev_center: '%s' holds no dictionary; the settings stay at their defaults\n", kSettingsFile);
        root->destroy();
        return false;
    }
    if (const plist::Elem account = plist::getElem(dict, "current_account"))
    {
        out.hasAccount = true;
        out.account = plist::getString(account, "");
    }
    if (const plist::Elem type = plist::getElem(dict, "server_type"))
    {
        out.hasServer = true;
        out.serverType = serverTypeByName(plist::getString(type, nullptr));
        out.customServerUrl = plist::getString(plist::getElem(dict, "server_custom_url"), "");
    }
    const plist::Elem accounts = plist::getElem(dict, "last_accounts");
    for (uint32_t i = 0; i < plist::getNumElems(accounts) && out.lastAccounts.size() < kMaxLastAccounts; ++i)
    {
        const plist::Elem entry = plist::getElemByIndex(accounts, i);
        const char* id = plist::getString(plist::getElem(entry, "id"), "");
        if (!*id)
            continue;
        RecentAccount account;
        account.id = id;
        account.desc = plist::getString(plist::getElem(entry, "desc"), "");
        out.lastAccounts.push_back(account);
    }
    out.audioMuted = plist::getBool(plist::getElem(dict, "audio_muted"), false);
    out.gameServiceLoginSkip = plist::getBool(plist::getElem(dict, "game_service_login_skip"), false);
    out.netSpeedLimit = plist::getInt(plist::getElem(dict, "net_speed_limit"), 0);
    if (const plist::Elem store = plist::getElem(dict, "purchase"))
    {
        out.hasPurchase = true;
        out.purchaseApi = plist::getString(plist::getElem(store, "api"), "");
        out.purchaseTestMode = plist::getBool(plist::getElem(store, "test_mode"), false);
    }
    root->destroy();
    return true;
}

void init()
{
    gState = State();
    loadSettings();
    readLaunchParameters();
    if (!gSubscribed)
        event::regCallback(EVENT_GS_REQUEST_SLOW, onEvent);
    gSubscribed = true;
}

void shutdown()
{
    if (gSubscribed)
        event::unregCallback(EVENT_GS_REQUEST_SLOW, onEvent);
    gSubscribed = false;
}

bool show()
{
    if (!allowed("show") || gameAPI::profile::isStarBaseRequesting())
        return false;
    if (gameAPI::StarBase* base = gameAPI::profile::getStarBase())
        if (GameAPIEventHandler* handler = base->getEventHandler())
            handler->showDevCenter();
    return true;
}

int32_t getServerType()
{
    return gState.serverType;
}

void setServerType(int32_t type)
{
    if (allowed("setServerType"))
        applyServerType(type);
}

const char* getCustomServerURL()
{
    return gState.customServerUrl.c_str();
}

void setCustomServerURL(const char* url)
{
    if (allowed("setCustomServerURL"))
        applyCustomServerURL(url);
}

std::string normalizeServerURL(const char* url)
{
    if (!url || !*url)
        return "";
    std::string text(url);
    if (text.size() > 511)
        return "";
    if (text.find("http") == std::string::npos)
        text = "https://" + text;
    size_t schemeEnd = 0;
    if (text.rfind("https://", 0) == 0)
        schemeEnd = 8;
    else if (text.rfind("http://", 0) == 0)
        schemeEnd = 7;
    else
        return "";
    // A printable address without blanks, quotes or a second scheme mark.
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f || c == '"' || c == '\\' || c == '<' || c == '>')
            return "";
    const size_t hostEnd = text.find('/', schemeEnd);
    const std::string host =
        text.substr(schemeEnd, hostEnd == std::string::npos ? std::string::npos : hostEnd - schemeEnd);
    // A host name or address, with a port after one colon.
    const size_t colon = host.find(':');
    const std::string name = host.substr(0, colon);
    const std::string port = colon == std::string::npos ? "1" : host.substr(colon + 1);
    if (name.empty() || port.empty() || port.size() > 5 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return "";
    std::string normal = text.substr(0, schemeEnd) + host;
    // The path with single slashes and none at the end: the protocol joins
    // request paths with exactly one.
    if (hostEnd != std::string::npos)
        for (size_t i = hostEnd; i < text.size(); ++i)
            if (text[i] != '/' || normal.back() != '/')
                normal += text[i];
    while (normal.size() > schemeEnd + host.size() && normal.back() == '/')
        normal.pop_back();
    return normal.size() > 511 ? "" : normal;
}

const char* getCurrentAccount()
{
    return gState.currentAccount.c_str();
}

const std::vector<RecentAccount>& getLastAccounts()
{
    return gState.lastAccounts;
}

bool changeAccount(const char* id)
{
    return allowed("changeAccount") && applyAccount(id);
}

void createNewAccount()
{
    if (!allowed("createNewAccount"))
        return;
    SimpleString<64> id;
    if (platform::generateUuid(id) && !id.empty())
        applyAccount(id.c_str());
}

bool isRestartNeeded()
{
    return gState.restartNeeded;
}

void restartIfNeeded()
{
    if (!allowed("restartIfNeeded") || !gState.restartNeeded)
        return;
    game_tools::restartGame();
    gState.restartNeeded = false;
}

void forceRestartGame()
{
    if (allowed("forceRestartGame"))
        game_tools::restartGame();
}

void setNetSpeedLimit(int32_t bytesPerSecond)
{
    if (allowed("setNetSpeedLimit"))
        applyNetSpeedLimit(bytesPerSecond);
}

int32_t getNetSpeedLimit()
{
    return gState.netSpeedLimit;
}

bool setPurchaseAPI(int32_t api, bool testMode)
{
    return allowed("setPurchaseAPI") && applyPurchaseAPI(api, testMode);
}

int32_t getPurchaseAPI()
{
    return gState.purchaseApi;
}

bool getPurchaseIsTest()
{
    return gState.purchaseTestMode;
}

bool isAudioMuted()
{
    return gState.audioMuted;
}

bool isGameServiceLoginSkipped()
{
    return gState.gameServiceLoginSkip;
}

TextureReport buildTextureReport(std::vector<TextureLine> textures)
{
    std::vector<TextureLine> assets, runtime;
    uint64_t total = 0, assetTotal = 0, runtimeTotal = 0;
    for (TextureLine& line : textures)
    {
        total += line.size;
        if (line.name[0] == '_')
        {
            runtimeTotal += line.size;
            runtime.push_back(std::move(line));
        }
        else
        {
            assetTotal += line.size;
            assets.push_back(std::move(line));
        }
    }
    const auto larger = [](const TextureLine& a, const TextureLine& b) { return a.size > b.size; };
    std::sort(assets.begin(), assets.end(), larger);
    std::sort(runtime.begin(), runtime.end(), larger);
    TextureReport report;
    report.title = SimpleString<64>::fromFormat("Total Texture Size: %u MB", megabytes(total)).c_str();
    addPages(report.pages, "Asset", assets, assetTotal);
    addPages(report.pages, "Runtime", runtime, runtimeTotal);
    return report;
}

std::vector<TextureLine> collectTextures()
{
    std::vector<TextureLine> lines;
    for (uint32_t i = 0; i < Texture::getNumTextures(); ++i)
    {
        const Texture* texture = Texture::getTexture(i);
        if (!texture)
            continue;
        TextureLine line;
        line.name = texture->getName();
        line.format = texture->getFormat();
        if (line.name.empty())
        {
            _zyr_log_assert(__FILE__, __LINE__, "!name.empty()", "Fail to report texture %u", i);
            continue;
        }
        if (line.format < 0 || line.format >= Texture::numFormats)
        {
            _zyr_log_assert(__FILE__, __LINE__, "format < ARR_SZ(textureFormatNames)", "Fail to report texture '%s'",
                            line.name.c_str());
            continue;
        }
        line.size =
            uint64_t(texture->getWidth()) * texture->getHeight() * Texture::formatGetBitsPerPixel(line.format) / 8;
        lines.push_back(std::move(line));
    }
    return lines;
}

void showTextureMemoryInfo()
{
    if (!allowed("showTextureMemoryInfo"))
        return;
    const TextureReport report = buildTextureReport(collectTextures());
    for (const std::string& page : report.pages)
        platform::showMessageBox(report.title.c_str(), page.c_str(), nullptr);
}
}  // namespace dev_center
