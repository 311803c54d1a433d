/*
 * Keeps the player's account id and the states of the linked services, stores them in a scrambled,
 * checksummed file, and obtains a new id from the server when none is known. Starting up reads the
 * file, then asks the define service for control parameters; the answer may replace the id, and
 * authentication follows it. Changes of the id pass through one setter that disconnects the
 * services, optionally saves, and then fires the identity event. State lives in file-level
 * globals, with an emptied address or null handle meaning that no request is pending. Settings
 * must be in place before the start, because reading the file uses its key.
 */
#include "common/account/Account.h"

#include "common/account/AccountInternal.h"

#include "app/App.h"
#include "common/content/Content.h"
#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"
#include "network/stream/network_stream.h"
#include "tools/Tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace account
{
namespace
{
// The null request handle and queue alike.
constexpr std::nullptr_t GS_HANDLE_INVALID = nullptr;

constexpr const char* kDefaultFileName = "z";
constexpr const char* kGeneratePath = "proto_gs_api/credentials/init/generate";
constexpr const char* kDefineServicePath = "define/api/get/";
constexpr const char* kNetworkErrorTitle = "Network error";
// Checksum text, its zero byte; the property list follows.
constexpr uint32_t kHeaderSize = 33;
constexpr uint32_t kChecksumLength = 32;
// A file this short cannot hold a header and a binary property list.
constexpr uint32_t kMinFileSize = 49;
constexpr uint32_t kSaveAllocatorSize = 1024;
// The host platform whose account lives outside the file.
constexpr int32_t kExternalAccountHost = 6;
constexpr int32_t kErrorAuthenticate = 999006;
constexpr int32_t kErrorUpdateRequired = 505;

// Indexed by service number, so the order must match that numbering. The names are also the
// dictionary keys in the identity file: renaming one makes its stored connection unreadable.
const char* const kServiceNames[numServices] = {
    "GameCenter", "Facebook", "Kongregate", "ArmorGames", "VK",    "Rambler", "Fotostrana", "RBKgames",
    "Forgamer",   "Mailru",   "Chrome",     "Steam",      "Idnet", "ok",      "Yandex",
};
// Indexed by state number, so a state added to the enumeration needs its name at the same
// position.
const char* const kStateNames[numServiceStates] = {
    "Disconnected", "SigningIn", "SigningOut", "RequestingStatus", "StatusReceived", "Connecting", "Connected",
};

using detail::ServiceRecord;

Settings gSettings;
SimpleString<64> gAccountId;
bool gExistEarlier = false;
bool gNewAccount = false;
SimpleString<128> gFileName{kDefaultFileName};
GSProtocol::Queue* gGSQueue = nullptr;
// When set, this queue is used in place of the subsystem's own one. It is borrowed: shutdown
// removes only gGSQueue.
GSProtocol::Queue* gExternalQueue = nullptr;
GSProtocol::Handle gAuthRequestHandle = GS_HANDLE_INVALID;
SimpleString<512> gControlParamsUrl;  // non-empty exactly while the request is pending
plist::Element* gControlParams = nullptr;
// Kept globally because the message box callback that opens it takes no arguments.
SimpleString<256> gUpdateUrl;
ServiceRecord gServices[numServices];
bool gInited = false;

void onEvent(unsigned char id, void* data);
void setAuthenticatedId(const char* v, bool save);

// Copies at most the capacity's characters; a longer text is cut with a warning.
template <uint32_t SIZE>
void copyCut(SimpleString<SIZE>& out, const char* text, const char* what)
{
    // The scan stops at SIZE, so a long text is not read to its end. With SIZE 64, a text of 100
    // characters gives 64, which triggers the warning and is stored as its first 63.
    const size_t length = strnlen(text, SIZE);
    if (length >= SIZE)
        ZYR_LOG_WARNING("%s is longer than %u characters: cut\n", what, SIZE - 1);
    out.set(text, uint32_t(length < SIZE ? length : SIZE - 1));
}

// Appends `text` while the address has room, keeping letters, digits and
// "-._~" and percent-encoding every other byte, so that an id cannot change
// the address's path or query.
void appendEscaped(SimpleString<512>& out, const char* text)
{
    static const char* const kHex = "0123456789ABCDEF";
    // Reading the bytes as unsigned keeps the shift below from giving a negative index for bytes
    // above 127. As an example, "a/b" becomes "a%2Fb", since the slash is 0x2F.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        const bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                           *p == '-' || *p == '.' || *p == '_' || *p == '~';
        const char escaped[4] = {'%', kHex[*p >> 4], kHex[*p & 15], 0};
        const uint32_t needed = plain ? 1 : 3;
        // An escape is added whole or not at all. With capacity 512 and 509 characters present, an
        // escaped byte would reach 512 and is refused, while a plain one still fits. The first
        // byte that does not fit ends the text, so nothing after it is appended.
        if (out.length() + needed >= out.capacity())
            return;
        if (plain)
            out += char(*p);
        else
            out += escaped;
    }
}

// Appends as much of `text` as the address has room for.
void appendCut(SimpleString<512>& out, const char* text)
{
    for (const char* p = text; *p && out.length() + 1 < out.capacity(); ++p)
        out += *p;
}

bool isValidService(int32_t service)
{
    return service >= 0 && uint32_t(service) < numServices;
}

GSProtocol::Queue* currentQueue()
{
    return gExternalQueue ? gExternalQueue : gGSQueue;
}

// Writes the state directly, so no state event is fired, unlike _setServiceState. init starts
// again from disconnected, while shutdown keeps the states so that they can still be read
// afterwards.
void resetService(ServiceRecord& record, bool keepState)
{
    if (!keepState)
        record.state = ssDisconnected;
    record.request = GS_HANDLE_INVALID;
    record.dropInfo();
}

void disconnectAll()
{
    // Only services that were not already disconnected fire an event, because _setServiceState
    // ignores an unchanged state.
    for (uint32_t s = 0; s < numServices; ++s)
        _setServiceState(int32_t(s), ssDisconnected);
}

void dropControlParams()
{
    plist::Elem params(gControlParams);
    plist::clear(params);
    // From here until the next answer, controlParam and getControlParams find no dictionary.
    gControlParams = nullptr;
}

// ---- The identity file

void scramble(uint8_t* bytes, uint32_t size, uint8_t key)
{
    if (size == 0)
        return;
    bytes[0] ^= key;
    // Each byte is mixed with its already scrambled neighbour. With key 0x10, the bytes 01 02
    // become 11 (01^10) and 13 (02^11).
    for (uint32_t i = 1; i < size; ++i)
        bytes[i] ^= bytes[i - 1];
}

void unscramble(uint8_t* bytes, uint32_t size, uint8_t key)
{
    // Without this guard, size - 1 would wrap to 4294967295 and the loop would run far outside the
    // buffer.
    if (size == 0)
        return;
    // Runs from the end so that the left neighbour is still scrambled when it is used. The bytes
    // 11 13 with key 0x10 give 13^11 = 02 first, then 11^10 = 01.
    for (uint32_t i = size - 1; i >= 1; --i)
        bytes[i] ^= bytes[i - 1];
    bytes[0] ^= key;
}

// The identity file's full path; false while the documents storage has no folder.
bool identityPath(const char* name, file::Path& out)
{
    const char* root = file::getStorageRoot(file::stDocuments);
    return root && *root && file::getFullPath(file::stDocuments, name, out);
}

// Writes the whole buffer readable by the owner only, whole or not at all
// even when the program is killed in the middle: the identity's only copy
// is this file.
bool writeWhole(const char* name, const uint8_t* bytes, uint32_t size)
{
    file::Path path;
    if (!identityPath(name, path))
    {
        ZYR_LOG_ERROR("No documents folder for the account file '%s'\n", name);
        return false;
    }
    return file::writeDataWhole(file::stDocuments, name, bytes, size, true, true);
}

// The whole file in a new buffer (zyr_free), or null when there is none.
uint8_t* readWhole(const char* name, uint32_t& size)
{
    file::Path path;
    // The size is set only when the file is read, so callers must look at the pointer first.
    if (!identityPath(name, path) || !file::isExists(file::stDocuments, name))
        return nullptr;
    return file::readData(file::stDocuments, name, &size);
}

// The identity file's bytes, taken over (zyr_free): checked, unscrambled and
// applied. False, with the reason logged, for bytes that are not one.
bool readIdentity(uint8_t* bytes, uint32_t size)
{
    if (size < kMinFileSize)
    {
        ZYR_LOG_ERROR("Fail to load Account ID from file, it's corrupted!\n");
        zyr_free(bytes);
        return false;
    }
    // The key must equal the one used when saving. Another key gives a wrong first checksum
    // character, and the comparison below then refuses the file.
    unscramble(bytes, size, gSettings.fileKey);
    SimpleString<33> checksum;
    tools::md5Hex(bytes + kHeaderSize, size - kHeaderSize, checksum);
    if (memcmp(checksum.c_str(), bytes, kChecksumLength) != 0)
    {
        ZYR_LOG_ERROR("Fail to load Account ID from file, invalid control summ!\n");
        zyr_free(bytes);
        return false;
    }
    plist::Element* root = plist::load(bytes + kHeaderSize, size - kHeaderSize);
    zyr_free(bytes);
    if (!root || root->getType() != plist::tDict)
    {
        ZYR_LOG_ERROR("Fail to load Account ID from file, invalid data!\n");
        if (root)
            plist::destroyElement(root);
        return false;
    }
    const plist::Elem dict(root);
    int32_t host = 0;
    platform::getHostPlatformId(&host);
    // Must come before the services are read: setAuthenticatedId disconnects them all and would
    // undo the states restored below. It must not save either, since at this moment no service is
    // connected and the file would lose them. On the external-account host the stored id is
    // ignored and an empty one is used.
    setAuthenticatedId(host == kExternalAccountHost ? "" : plist::getString(plist::getElem(dict, "AccountID"), ""),
                       false);
    const plist::Elem services = plist::getElem(dict, "Services");
    for (uint32_t s = 0; s < numServices; ++s)
    {
        const plist::Elem entry = plist::getElem(services, kServiceNames[s]);
        bool connected = false;
        // An entry is either a dictionary with the flag and the user name or a bare boolean. A
        // missing entry or one of another type leaves the service disconnected.
        if (plist::getType(entry) == plist::tDict)
        {
            connected = plist::getBool(plist::getElem(entry, "connected"), false);
            gServices[s].userName = plist::getString(plist::getElem(entry, "user_name"), "");
        }
        else if (plist::getType(entry) == plist::tBool)
            connected = plist::getBool(entry, false);
        _setServiceState(int32_t(s), connected ? ssConnected : ssDisconnected);
    }
    // The elements used above belong to this tree, so it is destroyed only after the loop.
    plist::destroyElement(root);
    return true;
}

bool load()
{
    uint32_t size = 0;
    uint8_t* bytes = readWhole(gFileName.c_str(), size);
    // A host-specific file may not exist yet while the default one does. Its identity is then
    // taken over under the new name; with the default name itself there is nothing else to try.
    if (!bytes && strcmp(gFileName.c_str(), kDefaultFileName) != 0)
    {
        bytes = readWhole(kDefaultFileName, size);
        if (bytes)
        {
            ZYR_LOG_INFO("Fail to open account file '%s', but open account file default! Resaving it...\n",
                         gFileName.c_str());
            // The bytes are copied still scrambled and not yet checked. This has to happen before
            // readIdentity, which unscrambles them in place and frees them. A failed write does
            // not stop the loading.
            writeWhole(gFileName.c_str(), bytes, size);
        }
    }
    if (!bytes)
        return false;
    return readIdentity(bytes, size);
}

// Serialises the identity dictionary in binary form; null on failure.
uint8_t* serializeIdentity(uint32_t& length)
{
    ZYR_CHECK(plist::Serializable::getAllocator() == NULL);
    plist::Allocator* previous = plist::Serializable::getAllocator();
    // Holds a reference of our own while another allocator is installed, released once the
    // previous one is back in place.
    if (previous)
        previous->addRef();
    auto* allocator = new plist::Allocator(kSaveAllocatorSize);
    plist::Serializable::setAllocator(allocator);

    int32_t host = 0;
    platform::getHostPlatformId(&host);
    plist::Element* root = plist::createElement(plist::tDict, nullptr, allocator);
    // The external-account host writes an empty id, matching readIdentity, which ignores the
    // stored one there.
    plist::Serializable::addString(root, host == kExternalAccountHost ? "" : gAccountId.c_str(), "AccountID");
    plist::Element* services = plist::createElement(plist::tDict, "Services", allocator);
    for (uint32_t s = 0; s < numServices; ++s)
    {
        // Only connected services are written; on reading, a service without an entry counts as
        // disconnected.
        if (gServices[s].state != ssConnected)
            continue;
        plist::Element* entry = plist::createElement(plist::tDict, kServiceNames[s], allocator);
        plist::Serializable::addBool(entry, true, "connected");
        plist::Serializable::addString(entry, gServices[s].userName.c_str(), "user_name");
        plist::Serializable::addElem(services, entry);
    }
    plist::Serializable::addElem(root, services);

    uint8_t* bytes = plist::save(root, true, &length);
    // The order matters: the tree was built with the temporary allocator, so it goes first, then
    // the previous allocator is restored, and only then is the temporary one released.
    plist::destroyElement(root);
    plist::Serializable::setAllocator(previous);
    if (previous)
        previous->release();
    allocator->release();
    if (!bytes)
        ZYR_LOG_ERROR("Fail to serialize plist!\n");
    return bytes;
}

void setAuthenticatedId(const char* v, bool save)
{
    if (!ZYR_CHECK(v))
        return;
    // Service links belong to the id being replaced, so they are dropped even if the new id is the
    // same. As this precedes the save, the file written below lists no connected service. An empty
    // text is a valid argument and leaves the account unauthenticated.
    disconnectAll();
    platform::analyticsSetCustomParam(0, "zyr_account_id", v);
    platform::analyticsSetCustomParam(4, "zyr_account_id", v);
    ZYR_LOG_INFO("ZYR Account ID is '%s'\n", v);
    // The server issues the id: one that does not fit is our contract
    // broken, reported, and kept cut to the 63 characters the file holds.
    const size_t length = strnlen(v, gAccountId.capacity());
    ZYR_CHECK_TEXT(length < gAccountId.capacity(), "!*p");
    gAccountId.set(v, uint32_t(length < gAccountId.capacity() ? length : gAccountId.capacity() - 1));
    if (save)
        _save();
    // Fired last, so that listeners already find the new id and, when asked for, the attempt to
    // save it done.
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
}

// ---- Control parameters

// The define service's answer (a property list), from `url`: kept as the
// control parameters, its account id taken, then the authentication goes on.
void applyControlParams(const char* url, const uint8_t* data, uint32_t length);

void onControlParamsResponse(bool, const char* url, uint8_t* data, uint32_t length, uint8_t*)
{
    // Only the answer to the pending address is accepted. A late answer after shutdown, or one to
    // an earlier address, no longer matches and is dropped.
    if (!url || gControlParamsUrl.empty() || strcmp(url, gControlParamsUrl.c_str()) != 0)
        return;
    const SimpleString<512> source = gControlParamsUrl;
    // Cleared before the answer is applied, because authenticate returns at once while this
    // address is set. The copy above keeps the text for the log.
    gControlParamsUrl.clear();
    applyControlParams(source.c_str(), data, length);
}

void applyControlParams(const char* url, const uint8_t* data, uint32_t length)
{
    dropControlParams();
    // An answer that is absent or not a property list gives null, and one that is not a dictionary
    // is destroyed below. Either way the flow continues without control parameters, so a failed
    // download does not block authentication.
    plist::Element* params = data && plist::isPlist(data, length) ? plist::load(data, length) : nullptr;
    if (params && params->getType() != plist::tDict)
    {
        plist::destroyElement(params);
        params = nullptr;
    }
    if (!params)
        ZYR_LOG_WARNING("No control parameters in the answer of '%s'\n", url);
    gControlParams = params;
    const char* accountId = plist::getString(plist::getElem(plist::Elem(gControlParams), "account_id"), "");
    if (*accountId)
    {
        ZYR_LOG_INFO("Account ID changed by define service to '%s'\n", accountId);
        setAuthenticatedId(accountId, true);
    }
    // Listeners get the parameters before authentication goes on. If the answer carried an id, the
    // identity event has already been fired by the setter, and authenticate fires it once more on
    // finding the id known.
    event::fireEvent(EVENT_ACCOUNT_CONTROL_PARAMS, nullptr);
    authenticate();
}

// The define service's address; empty when there is none to ask.
SimpleString<512> controlParamsEndpoint()
{
    SimpleString<512> endpoint;
    // A configured address is taken as it stands, with no slash or path added. Otherwise the
    // address is built from the game server's, with a slash put in between only if it is missing.
    if (!gSettings.controlParamsUrl.empty())
        appendCut(endpoint, gSettings.controlParamsUrl.c_str());
    else if (const char* server = app::getServerUrl(); server && *server)
    {
        appendCut(endpoint, server);
        if (endpoint.last() != '/')
            appendCut(endpoint, "/");
        appendCut(endpoint, kDefineServicePath);
    }
    return endpoint;
}

void requestControlParams()
{
    gControlParamsUrl = controlParamsEndpoint();
    // An empty endpoint fails this test too. Emptying the address matters: a non-empty one counts
    // as a pending request and would hold back authenticate.
    if (strncmp(gControlParamsUrl.c_str(), "http://", 7) != 0 && strncmp(gControlParamsUrl.c_str(), "https://", 8) != 0)
    {
        ZYR_LOG_WARNING("No control-parameters service address: authenticating without control parameters\n");
        gControlParamsUrl.clear();
        return;
    }
    const app::InitParams& params = app::getInitParams();
    // The last part of the path is the account id, else the advertising id, else a fixed word.
    // With id "ab c", version 1.2 and device "d1", the text added to the endpoint is
    // "ab%20c?version=1.2&env=ios&device_uid=d1".
    if (!gAccountId.empty())
        appendEscaped(gControlParamsUrl, gAccountId.c_str());
    else if (params.advertisingId[0])
        appendEscaped(gControlParamsUrl, params.advertisingId);
    else
        appendCut(gControlParamsUrl, "no_adv_id");
    appendCut(gControlParamsUrl, "?version=");
    appendEscaped(gControlParamsUrl, app::getAppVersion());
    appendCut(gControlParamsUrl, "&env=");
    appendCut(gControlParamsUrl, "ios");
    const char* device = params.advertisingId[0] ? params.advertisingId : params.deviceId;
    if (*device)
    {
        appendCut(gControlParamsUrl, "&device_uid=");
        appendEscaped(gControlParamsUrl, device);
    }
    // If the download does not start, no answer will come to clear the pending address, so it is
    // cleared here.
    if (!network_stream::startDownload(gControlParamsUrl.c_str(), onControlParamsResponse))
        gControlParamsUrl.clear();
}

// ---- Failures and retries

// Runs one authentication from the next update of queue 0, then leaves it.
class AuthenticateCaller : public Vary
{
public:
    bool update(float) override
    {
        authenticate();
        return false;
    }
    // The object owns itself once it is in the queue, and update returning false is what makes it
    // leave.
    void onVaryRemoved() override { delete this; }
};

void onReauthenticate()
{
    auto* caller = new AuthenticateCaller;
    if (vary::add(caller, vary::kAppQueue))
        return;
    // The queue did not take the object, so it still belongs to this function. The retry then runs
    // directly instead of being lost.
    delete caller;
    ZYR_LOG_WARNING("Update queue %u is full: authenticating at once\n", vary::kAppQueue);
    authenticate();
}

void onUpdateMessageClosed()
{
    if (!gUpdateUrl.empty())
        platform::openURL(gUpdateUrl.c_str());
}

void onAuthenticationFailed(const GSProtocol::Response& response)
{
    // A failure reported by the server is told apart by its code; other statuses are shown as a
    // connection problem. Closing a box starts a new authentication, except for the update box,
    // which opens the update address instead.
    if (response.status == GSProtocol::sFailed)
    {
        if (response.errorCode == kErrorAuthenticate)
            platform::showMessageBox(kNetworkErrorTitle, "Authenticate error!", onReauthenticate);
        else if (response.errorCode == kErrorUpdateRequired && response.errorMessage && *response.errorMessage)
        {
            // For this error the message text is the update address. It is copied because the
            // response is not kept until the box is closed. Without a message, the same code falls
            // through to the general text with a retry.
            copyCut(gUpdateUrl, response.errorMessage, "Update address");
            platform::showMessageBox(
                localization::getString("IDS_UPDATE_AVAILABLE_TITLE", "New version is available"),
                localization::getString("IDS_UPDATE_AVAILABLE_TEXT", "Please update the game to continue playing!"),
                onUpdateMessageClosed);
        }
        else
            platform::showMessageBox(kNetworkErrorTitle, "Couldn't connect to server. Please try again later.",
                                     onReauthenticate);
        return;
    }
    platform::showMessageBox(kNetworkErrorTitle, "Couldn't connect to server. Please check your internet connection.",
                             onReauthenticate);
}

void onAuthenticationAnswer(const GSProtocol::Response& response)
{
    if (response.status != GSProtocol::sCompleted)
    {
        onAuthenticationFailed(response);
        return;
    }
    const AuthenticationAnswer answer = _readAuthenticationAnswer(plist::Elem(response.info), response.url);
    if (answer.failed)
        ZYR_LOG_ERROR("AUTHENTICATE ERROR, message: '%s'\n\n", answer.error.c_str());
    else
        ZYR_LOG_INFO("Authenticate success, get player ID = '%s'\n", answer.id.c_str());
    // Set before the id, because setAuthenticatedId fires the identity event and its listeners may
    // ask isExistEarlier.
    gExistEarlier = answer.existEarlier;
    setAuthenticatedId(answer.id.c_str(), true);
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_GAME_SERVICES_STATE)
    {
        _onGameCenterLoggedIn();
        return;
    }
    if (id != EVENT_GS_REQUEST_FINISHED || !data)
        return;
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    // Idle services hold a null request, so a null handle here would match the first of them in
    // the loop below.
    if (response->request == GS_HANDLE_INVALID)
        return;
    if (response->request == gAuthRequestHandle)
    {
        // Cleared before the answer is handled, so that an authenticate call made while handling
        // it is not turned away as already in progress.
        gAuthRequestHandle = GS_HANDLE_INVALID;
        onAuthenticationAnswer(*response);
        return;
    }
    for (uint32_t s = 0; s < numServices; ++s)
        if (gServices[s].request == response->request)
        {
            // Forgotten first: the answer may start the service's next request.
            gServices[s].request = GS_HANDLE_INVALID;
            detail::onServiceAnswer(int32_t(s), *response);
            return;
        }
}

// ---- What the request protocol and downloadable content read

const char* controlParam(const char* name)
{
    // Before the first answer gControlParams is null, and the lookup is relied on to give the
    // empty fallback.
    return plist::getString(plist::getElem(plist::Elem(gControlParams), name), "");
}

const char* currentLanguageName()
{
    return localization::getLanguageName(localization::getLanguage());
}

void installSources(bool install)
{
    // When uninstalling, the default-constructed sources replace the ones set at the start, so
    // this subsystem's functions are no longer registered.
    GSProtocol::ClientSources sources;
    if (install)
    {
        sources.getAccountId = getId;
        sources.isAuthenticated = isAuthenticated;
        sources.getControlParam = controlParam;
        sources.getLanguageName = currentLanguageName;
    }
    GSProtocol::setClientSources(sources);
    content::setControlParamSource(install ? controlParam : nullptr);
}
}  // namespace

AuthenticationAnswer _readAuthenticationAnswer(plist::Elem answer, const char* source)
{
    if (plist::getType(answer) != plist::tDict)
        ZYR_LOG_WARNING("The authentication answer of '%s' is not a dictionary\n", source ? source : "");
    AuthenticationAnswer read;
    read.id = plist::getString(plist::getElem(answer, "id"), "");
    read.existEarlier = plist::getBool(plist::getElem(answer, "existEarlier"), false);
    const plist::Elem error = plist::getElem(answer, "error");
    // The mere presence of an "error" element marks the failure, whatever its type. If it cannot
    // be turned into text, the answer is still failed, with an empty message.
    if (error)
    {
        read.failed = true;
        char* text = plist::elemToString(error);
        read.error = text ? text : "";
        zyr_free(text);
    }
    return read;
}

void setSettings(const Settings& settings)
{
    gSettings = settings;
}

const Settings& getSettings()
{
    return gSettings;
}

void resetSettings()
{
    gSettings = Settings{};
}

void init()
{
    gExistEarlier = false;
    gNewAccount = false;
    // Without a host override the file keeps the default name. With one, a cleaned text is added:
    // "a/b" gives "z_a_b", so different hosts' accounts get separate files.
    gFileName = kDefaultFileName;
    platform::TextAnswer host;
    if (platform::getAccountIdOverride(host) && !host.empty())
    {
        SimpleString<64> text;
        copyCut(text, host.c_str(), "Host account text");
        // The text names a file: anything that could reach another folder becomes "_".
        for (uint32_t i = 0; i < text.length(); ++i)
        {
            const char c = text[i];
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '_' || c == '.';
            if (!plain)
                text[i] = '_';
        }
        gFileName += "_";
        gFileName += text.c_str();
        ZYR_LOG_INFO("web account file name is '%s'\n", gFileName.c_str());
    }
    // The records are reset before the callbacks are registered, so an event cannot meet a request
    // handle left from an earlier run.
    for (ServiceRecord& record : gServices)
        resetService(record, false);
    gAuthRequestHandle = GS_HANDLE_INVALID;
    installSources(true);
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_GAME_SERVICES_STATE, onEvent);
    gGSQueue = GSProtocol::createQueue(5, false, 15, 2, false);
    // A missing queue is reported but does not stop the start: the stored identity is still
    // loaded, and an external queue can still serve requests.
    if (!ZYR_CHECK(gGSQueue != GS_HANDLE_INVALID))
        ZYR_LOG_ERROR("Fail to create GS queue for account subsystem!\n");
    gInited = true;
    // A file that exists but fails its checks counts as a new account just like a missing one. The
    // empty id is not saved, so the file stays as it is until a real id arrives.
    if (!load())
    {
        gNewAccount = true;
        setAuthenticatedId("", false);
    }
    requestControlParams();
}

void shutdown()
{
    // Makes a second call, or one without init, do nothing.
    if (!gInited)
        return;
    gInited = false;
    // The callbacks go first, so events fired while the queue is being removed no longer reach
    // onEvent.
    event::unregCallback(EVENT_GAME_SERVICES_STATE, onEvent);
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    if (gGSQueue)
        GSProtocol::removeQueue(gGSQueue);
    gGSQueue = nullptr;
    // The account id is not cleared here, so getId and isAuthenticated keep answering after the
    // shutdown.
    gAuthRequestHandle = GS_HANDLE_INVALID;
    dropControlParams();
    gControlParamsUrl.clear();
    for (ServiceRecord& record : gServices)
        resetService(record, true);
    detail::resetSignIn();
    installSources(false);
}

bool _readIdentity(const uint8_t* bytes, uint32_t size)
{
    // The reader works in place and reads its property list up to a zero
    // byte, as the file reads give it.
    auto* copy = static_cast<uint8_t*>(zyr_malloc(size + 1));
    if (!ZYR_CHECK(copy))
        return false;
    if (size)
        memcpy(copy, bytes, size);
    copy[size] = 0;
    // The copy now belongs to readIdentity, which frees it on every path; the caller's bytes stay
    // unchanged. The added zero byte is not counted in the size, so it does not enter the
    // checksum.
    return readIdentity(copy, size);
}

void _applyControlParams(const char* url, const uint8_t* data, uint32_t length)
{
    // Skips the pending-address check of the download callback; the address serves only for the
    // log here. If a download is still pending, the authenticate call at the end just returns.
    applyControlParams(url ? url : "", data, length);
}

// True means that an id is known, that a request is under way, or that one has just been started.
// False means that there is no server to ask or that the request could not be made, and then a
// later call may try again.
bool authenticate()
{
    // The awaited parameters may bring an id of their own, so no new one is requested yet.
    // applyControlParams calls this function again when they arrive.
    if (!gControlParamsUrl.empty())
        return true;
    if (!gAccountId.empty())
    {
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        return true;
    }
    if (gAuthRequestHandle != GS_HANDLE_INVALID)
    {
        ZYR_LOG_WARNING("Authentication already in progress!\n");
        return true;
    }
    // Running without a game server is a set-up of its own, which the start
    // has named once: there is nothing to ask, and no program error.
    if (const char* server = app::getServerUrl(); !server || !*server)
        return false;
    GSProtocol::Queue* queue = currentQueue();
    // Requests waiting in the queue are cancelled before the new one is made; doing it afterwards
    // would cancel the authentication itself.
    if (GSProtocol::hasQueue(queue))
        GSProtocol::cancelQueue(queue);
    gs_protocol::KeyValues args;
    gAuthRequestHandle = GSProtocol::makeRequest(kGeneratePath, args, queue);
    if (!ZYR_CHECK(gAuthRequestHandle != GS_HANDLE_INVALID))
    {
        SimpleString<GSProtocol::kUrlSize> url;
        // The full address is needed only for the message, and the bare path stands in if it
        // cannot be built.
        if (!GSProtocol::constructURL(url, kGeneratePath))
            url = kGeneratePath;
        ZYR_LOG_ERROR("Fail to authenticate Account, fail to make request to url: '%s'\n", url.c_str());
        return false;
    }
    // Reached only once the request exists, so a failed attempt leaves the service states as they
    // were.
    disconnectAll();
    gAccountId.clear();
    return true;
}

bool isAuthenticated()
{
    return !gAccountId.empty();
}

const char* getId()
{
    return gAccountId.c_str();
}

bool isExistEarlier()
{
    return gExistEarlier;
}

bool isNewAccount()
{
    return gNewAccount;
}

plist::Element* getControlParams()
{
    // The dictionary stays owned by this subsystem. The next answer or a shutdown drops it, so the
    // pointer must not be kept.
    return gControlParams;
}

void setGSQueue(GSProtocol::Queue* queue)
{
    // Null goes back to the subsystem's own queue. A request already made stays in the queue it
    // was given to.
    gExternalQueue = queue;
}

void debugSetAccountId(const char* id)
{
    setAuthenticatedId(id, false);
}

int32_t getServiceState(int32_t service)
{
    if (!isValidService(service))
    {
        ZYR_LOG_ERROR("Couldn't get service state, because service is invalid: '%d'\n", service);
        return kInvalidServiceState;
    }
    return gServices[service].state;
}

const char* getServiceUserName(int32_t service)
{
    if (!isValidService(service))
    {
        ZYR_LOG_ERROR("Couldn't get service user name, because service is invalid: '%d'\n", service);
        return "";
    }
    return gServices[service].userName.c_str();
}

plist::Element* getServiceStatusInfo(int32_t service)
{
    if (!isValidService(service))
    {
        ZYR_LOG_ERROR("Couldn't get service info, because service is invalid: '%d'\n", service);
        return nullptr;
    }
    // Borrowed from the service's record, and no longer usable once dropInfo has run for it.
    return gServices[service].statusInfo;
}

const char* getUserEmail()
{
    return "";
}

const char* getServiceName(int32_t service)
{
    return isValidService(service) ? kServiceNames[service] : "";
}

const char* getServiceStateName(int32_t state)
{
    return state >= 0 && uint32_t(state) < numServiceStates ? kStateNames[state] : "";
}

void _setServiceState(int32_t serviceNumber, int32_t stateNumber)
{
    // Negative numbers wrap to large ones and are refused with the rest.
    const uint32_t service = uint32_t(serviceNumber);
    const uint32_t state = uint32_t(stateNumber);
    if (!ZYR_CHECK(service < numServices && state < numServiceStates))
        return;
    ServiceRecord& record = gServices[service];
    // Setting the same state again is silent, so listeners hear of real changes only.
    if (record.state == stateNumber)
        return;
    ZYR_LOG_INFO("Service '%s' state changed: '%s'->'%s'\n", kServiceNames[service], kStateNames[record.state],
                 kStateNames[state]);
    record.state = stateNumber;
    // The service number itself travels in the pointer value, so listeners must convert it back
    // and not dereference it. Service 0 arrives as null.
    event::fireEvent(EVENT_ACCOUNT_SERVICE_STATE, reinterpret_cast<void*>(uintptr_t(service)));
}

void _setServiceUserName(int32_t service, const char* name)
{
    // Changes the record only: no event is fired, and the name reaches the file with the next
    // _save while the service is connected.
    if (ZYR_CHECK(isValidService(service) && name))
        gServices[service].userName = name;
}

bool _save()
{
    uint32_t length = 0;
    uint8_t* data = serializeIdentity(length);
    if (!data)
        return false;
    // A list of 100 bytes makes a file of 133: the checksum text in bytes 0 to 31, a zero at 32,
    // and the list from 33 on.
    const uint32_t size = kHeaderSize + length;
    auto* buffer = static_cast<uint8_t*>(zyr_malloc(size));
    bool written = false;
    if (buffer)
    {
        SimpleString<33> checksum;
        tools::md5Hex(data, length, checksum);
        memcpy(buffer, checksum.c_str(), kChecksumLength);
        buffer[kChecksumLength] = 0;
        memcpy(buffer + kHeaderSize, data, length);
        // Comes last because the checksum covers the plain list, and readIdentity unscrambles the
        // whole file before comparing.
        scramble(buffer, size, gSettings.fileKey);
        written = writeWhole(gFileName.c_str(), buffer, size);
        zyr_free(buffer);
    }
    zyr_free(data);
    // Also reached when the buffer could not be allocated, so both kinds of failure are reported
    // alike.
    if (!written)
    {
        platform::analyticsLogEvent(0, "store_account_fail", "");
        ZYR_LOG_ERROR("Fail to save Account ID!\n");
    }
    return written;
}

const char* _getFileName()
{
    return gFileName.c_str();
}

const char* _getControlParamsUrl()
{
    return gControlParamsUrl.c_str();
}

namespace detail
{
void ServiceRecord::dropInfo()
{
    // Both dictionaries belong to the record. The pointers are nulled after clearing, so a
    // repeated call finds nothing left to drop.
    plist::Elem signIn(signInInfo);
    plist::clear(signIn);
    signInInfo = nullptr;
    plist::Elem status(statusInfo);
    plist::clear(status);
    statusInfo = nullptr;
    userName.clear();
}

ServiceRecord& record(int32_t service)
{
    // There is no range check here, so the caller must pass a valid service number.
    return gServices[service];
}

GSProtocol::Queue* queue()
{
    return currentQueue();
}

void setId(const char* id, bool save)
{
    setAuthenticatedId(id, save);
}
}  // namespace detail
}  // namespace account
