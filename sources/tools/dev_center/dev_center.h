#pragma once

#include "common/SimpleString.h"

#include <cstdint>
#include <string>
#include <vector>

// The developer centre: the switchboard for testers and developers. It keeps
// its settings in the property list "dc" of the documents storage and applies
// them at start: the game server (three development servers, the production
// server or a custom address), the account to play as with the last accounts
// used, a download speed limit and the store interface. Its page belongs to
// the scripts ("showDevCenter" on the base's event handler). A changed server
// or account marks the game for a restart, which restartIfNeeded performs.
// The page and every setter act only under the developer setting (config 0
// "game.developer_settings"); the restore of "dc" at start and the launch
// parameters act always. Main thread only; one module-level state.
namespace dev_center
{
enum ServerType : int32_t
{
    stDev,
    stQA,
    stGD,
    stProd,
    stCustom,
    numServerTypes,  // no server chosen: the game's default address
};

// The stored names of the types, "dev" .. "custom".
const char* getServerTypeName(int32_t type);

struct RecentAccount
{
    SimpleString<64> id;
    std::string desc;
};
constexpr uint32_t kMaxLastAccounts = 10;
constexpr const char* kSettingsFile = "dc";

// The development servers' addresses, settings of the build (empty until
// set: an empty address is never applied).
void setServerAddresses(const char* dev, const char* qa, const char* gd);

// The content of "dc" as read, before any of it is applied.
struct StoredSettings
{
    bool hasAccount = false;
    std::string account;
    bool hasServer = false;
    int32_t serverType = numServerTypes;  // an unknown name reads as none
    std::string customServerUrl;
    std::vector<RecentAccount> lastAccounts;  // at most kMaxLastAccounts, no empty id
    bool audioMuted = false;
    bool gameServiceLoginSkip = false;
    int32_t netSpeedLimit = 0;
    bool hasPurchase = false;
    std::string purchaseApi;
    bool purchaseTestMode = false;
};
// Reads the bytes of "dc"; false (with one warning) for bytes that are no
// property list holding a dictionary. A recent account's id is cut to the
// size of an id; the other texts are cut when applied.
bool readSettings(const void* data, uint32_t size, StoredSettings& out);

void init();
void shutdown();
// Asks the base's scripts for the centre's page; false while a star-base
// request is pending or without the developer setting.
bool show();

int32_t getServerType();
void setServerType(int32_t type);
const char* getCustomServerURL();
// Stores the address in its normal form ("https://" in front when it names
// no scheme); applied at once when the custom server is chosen. Any text
// that is not an http or https address is refused with a log line.
void setCustomServerURL(const char* url);
// The normal form of a server address, or "" when the text is none.
std::string normalizeServerURL(const char* url);

const char* getCurrentAccount();
const std::vector<RecentAccount>& getLastAccounts();
bool changeAccount(const char* id);
void createNewAccount();
bool isRestartNeeded();
void restartIfNeeded();
void forceRestartGame();

void setNetSpeedLimit(int32_t bytesPerSecond);
int32_t getNetSpeedLimit();

bool setPurchaseAPI(int32_t api, bool testMode);
int32_t getPurchaseAPI();
bool getPurchaseIsTest();

bool isAudioMuted();
bool isGameServiceLoginSkipped();

// One texture of the report: its name, bytes and format.
struct TextureLine
{
    std::string name;
    uint64_t size = 0;
    int32_t format = 0;
};
// The report's message boxes: one title, then the asset pages and the
// runtime pages ("_" names), 1024 lines each, every list largest first.
struct TextureReport
{
    std::string title;
    std::vector<std::string> pages;
};
TextureReport buildTextureReport(std::vector<TextureLine> textures);
// Every texture the engine holds, in its order; nameless ones and unknown
// formats are reported and left out.
std::vector<TextureLine> collectTextures();
// Shows the report of the loaded textures, one message box per page.
void showTextureMemoryInfo();
}  // namespace dev_center
