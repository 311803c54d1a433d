/*
 * Keeps named data sets that are downloaded as plists, held in memory and handed to a Lua
 * callback. A query answers at once from memory or starts a download, whose completion stores the
 * set and then calls the script. A set without an address counts as downloading until setUrl()
 * supplies one. Sets that are not temporary are also written to storage with an index of their
 * times, from which init() restores them. All functions share one table without a lock, and adding
 * an entry may move the others, so references into it must not be held across an add.
 */
#include "gameAPI/protocol/big_request_loader/big_request_loader.h"

#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/Time.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/stream/network_stream.h"
#include "tools/game_tools/GameTools.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace big_request_loader
{
namespace
{
constexpr const char* kIndexFile = "big_requests_v2.plist";
constexpr file::StorageType kStorage = file::StorageType(1);

// State of one set. Copies share the data pointer and there is no destructor, so the table is the
// owner and data is freed through releaseData().
struct BigRequest
{
    SimpleString<32> name;
    SimpleString<512> url;
    bool isTemporary = false;
    // Seconds at which the set was received, or the time read from the index. Zero for a set that
    // has not arrived yet.
    int32_t time = 0;
    // Kept equal to data != nullptr by the functions that change either of them.
    bool isLoaded = false;
    plist::Element* data = nullptr;
    bool isDownloading = false;
    // Set only together with isDownloading: the set is wanted but nothing has been sent yet.
    bool isWaitingForUrl = false;
    // Address of the running download, kept apart from url so that a setUrl() in the meantime does
    // not stop the answer from finding its entry.
    SimpleString<512> downloadUrl;
    SimpleString<32> callbackTable;
    SimpleString<32> callbackFunction;
};

std::vector<BigRequest> gRequests;

// Resets the pointer as well, so a repeated call does nothing. Callers set isLoaded themselves.
void releaseData(BigRequest& request)
{
    if (request.data)
        request.data->destroy();
    request.data = nullptr;
}

// The whole file or nothing: the bytes go to a temporary file first, which
// then replaces the old one, so a reader never meets half a file.
bool writeWhole(const char* path, const plist::Element* root)
{
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    if (!bytes)
    {
        ZYR_LOG_WARNING("Could not encode '%s'\n", path);
        return false;
    }
    const bool ok = file::writeDataWhole(kStorage, path, bytes, length);
    zyr_free(bytes);
    if (!ok)
        ZYR_LOG_WARNING("Could not write '%s' in storage %d\n", path, int32_t(kStorage));
    return ok;
}

// A valid name has at most 31 characters, so the longest result is 8 + 31 + 6 = 45 and fits the
// 64.
SimpleString<64> dataFileName(const BigRequest& request)
{
    SimpleString<64> path;
    path.format("big_req_%s.plist", request.name.c_str());
    return path;
}

// Gives -1 for a null, empty or unknown name. The index stays usable when the table grows, which a
// reference would not.
int32_t findRequest(const char* name)
{
    if (!name || !*name)
        return -1;
    for (size_t i = 0; i < gRequests.size(); ++i)
        if (std::strcmp(gRequests[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

// Gives the existing entry if there is one, whose temporary flag then stays as it was. A name that
// isValidName() refuses is reported and gives -1.
int32_t addRequest(const char* name, bool isTemporary)
{
    const int32_t found = findRequest(name);
    if (found >= 0)
        return found;
    if (!isValidName(name))
    {
        ZYR_CHECK_TEXT(false, "name && *name");
        return -1;
    }
    BigRequest request;
    request.name = name;
    request.isTemporary = isTemporary;
    gRequests.push_back(request);
    return int32_t(gRequests.size() - 1);
}

void onLoadComplete(bool, const char* url, uint8_t* data, uint32_t size, uint8_t*);

// Returns true if the set is now downloading or waiting for its address, and false if the address
// was refused.
bool startDownload(BigRequest& request)
{
    // Marking the set as downloading makes query() answer "not yet" and keeps refresh() from
    // starting it twice. setUrl() later finds the waiting flag and starts the real download.
    if (request.url.empty())
    {
        request.isDownloading = true;
        request.isWaitingForUrl = true;
        return true;
    }
    const char* url = request.url.c_str();
    // The comparison is case-sensitive and covers the whole prefix with its slashes, so other
    // schemes are not passed to the network.
    const bool allowed = std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
    request.isDownloading = allowed && network_stream::startDownload(url, onLoadComplete);
    if (!request.isDownloading)
    {
        ZYR_CHECK_TEXT(false, "request.isDownloading");
        return false;
    }
    request.downloadUrl = request.url.c_str();
    return true;
}

void loadRequest(const char* name)
{
    int32_t index = findRequest(name);
    if (index < 0)
        index = addRequest(name, false);
    if (index < 0)
        return;
    // A set that is downloading or waiting is left alone, so repeated requests share one answer.
    if (!gRequests[size_t(index)].isDownloading)
        startDownload(gRequests[size_t(index)]);
}

// Rewrites the whole index from the table. Entries not loaded at this moment are left out, so
// init() will not bring them back.
void saveIndex()
{
    auto* allocator = new plist::Allocator(16384);
    plist::Element* root = plist::createElement(plist::tDict, nullptr, allocator);
    for (const BigRequest& request : gRequests)
    {
        if (!request.isLoaded || request.isTemporary)
            continue;
        auto* value = static_cast<plist::Int*>(plist::createElement(plist::tInt, request.name.c_str(), allocator));
        value->setValue(request.time);
        static_cast<plist::Dict*>(root)->addValue(value);
    }
    writeWhole(kIndexFile, root);
    // The elements were created from the allocator, so the tree is destroyed before the allocator
    // is released.
    root->destroy();
    allocator->release();
}

// The callback stays registered afterwards, so a later refresh reaches the same function without a
// new query. The script gets 0 for a loaded set or 1 for a failed one, then the data.
void deliver(BigRequest& request)
{
    ZYR_CHECK_TEXT(!request.isDownloading, "!request.isDownloading");
    if (request.callbackTable.empty() || request.callbackFunction.empty())
        return;
    // Copies: the script may query again and grow the table.
    const SimpleString<32> table = request.callbackTable;
    const SimpleString<32> function = request.callbackFunction;
    luaZyr::callLuaProc(table.c_str(), function.c_str(), int(request.isLoaded ? 0 : 1), plist::Elem(request.data));
}

// The data file goes first and the index only if that worked, so a failed write does not record
// the new time for the old data.
void saveRequest(BigRequest& request)
{
    if (!ZYR_CHECK_TEXT(!request.isDownloading && request.data && !request.isTemporary,
                        "!request.isDownloading && request.data.isValid() && !request.isTemporary"))
        return;
    if (writeWhole(dataFileName(request).c_str(), request.data))
        saveIndex();
}

// Ends a download. The success flag is ignored, because the bytes themselves decide: whatever is
// not a readable plist counts as failed.
void onLoadComplete(bool, const char* url, uint8_t* data, uint32_t size, uint8_t*)
{
    BigRequest* found = nullptr;
    // If two sets share an address, the first one takes the first answer and its downloadUrl is
    // cleared below, so the next answer finds the second.
    for (BigRequest& request : gRequests)
        if (url && std::strcmp(request.downloadUrl.c_str(), url) == 0)
        {
            found = &request;
            break;
        }
    // Reached for instance when an answer arrives after shutdown() has emptied the table.
    if (!found)
    {
        ZYR_LOG_WARNING("Fail to get big request by url '%s'!\n", url ? url : "null");
        return;
    }
    BigRequest& request = *found;
    // The old data goes before the new is examined, so a failed refresh leaves the set unloaded in
    // memory.
    releaseData(request);
    request.isDownloading = false;
    request.downloadUrl.clear();
    if (plist::isPlist(data, size))
    {
        SimpleString<600> context;
        context.format("dataSize='%d', url='%s'", int32_t(size), url);
        request.data = game_tools::loadPlistFromBuffer(data, size, nullptr, context.c_str(), __FILE__, __LINE__);
    }
    request.isLoaded = request.data != nullptr;
    if (request.isLoaded)
    {
        // Zero is taken as no server time yet, and the local clock steps in so that the set still
        // gets a usable time for refresh().
        int64_t now = GSProtocol::getServerTimeLastSync();
        if (now == 0)
            now = zyr_time::getSecondsSince1970();
        request.time = int32_t(now);
        if (!request.isTemporary)
            saveRequest(request);
    }
    else
    {
        ZYR_LOG_WARNING("Big request to url '%s' was failed!\n", url);
    }
    // Comes last, after the state is complete and saved, because the script may call back into the
    // loader and move the entry this reference points to.
    deliver(request);
}

// Drops the callbacks but not the downloads: a set that arrives later is still stored, just not
// delivered until a new query names a callback.
void onStarBaseReleasing(unsigned char, void*)
{
    for (BigRequest& request : gRequests)
    {
        request.callbackTable.clear();
        request.callbackFunction.clear();
    }
}

int luaQuery(lua_State* L)
{
    return luaZyr::toLua(L, query(luaZyr::fromLua<const char*>(L, 1), luaZyr::fromLua<const char*>(L, 2),
                                  luaZyr::fromLua<const char*>(L, 3), luaZyr::fromLua<bool>(L, 4)));
}

int luaRefresh(lua_State* L)
{
    refresh(luaZyr::fromLua<const char*>(L, 1), luaZyr::readNumberArg(L, 2));
    return 0;
}

int luaRefreshTemporary(lua_State* L)
{
    refreshTemporary(luaZyr::readNumberArg(L, 1));
    return 0;
}

int luaSetUrl(lua_State* L)
{
    setUrl(luaZyr::fromLua<const char*>(L, 1), luaZyr::fromLua<const char*>(L, 2));
    return 0;
}

int luaClear(lua_State* L)
{
    clear(luaZyr::fromLua<const char*>(L, 1));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"big_request_loader_query", luaQuery},
    {"big_request_loader_refresh", luaRefresh},
    {"big_request_loader_refresh_temporary", luaRefreshTemporary},
    {"big_request_loader_setUrl", luaSetUrl},
    {"big_request_loader_clear", luaClear},
};

// Hands over the registration while static objects are constructed, so init() has no part in
// adding the functions.
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });

BigRequest* byName(const char* name)
{
    const int32_t index = findRequest(name);
    return index < 0 ? nullptr : &gRequests[size_t(index)];
}
}  // namespace

// The name becomes part of a file name, so path separators and ".." are refused: "a.b" passes,
// "a..b" and "a/b" do not. The limit of 31 leaves room for the terminator in the 32 characters of
// BigRequest::name.
bool isValidName(const char* name)
{
    if (!name || !*name)
        return false;
    const size_t length = std::strlen(name);
    if (length > 31 || std::strstr(name, "..") != nullptr)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

void init()
{
    if (plist::Element* index = tools::loadPlistFromFile(kIndexFile, kStorage))
    {
        const uint32_t count = plist::getNumElems(index);
        for (uint32_t i = 0; i < count; ++i)
        {
            const plist::Elem child = plist::getElemByIndex(index, i);
            const char* name = plist::getName(child);
            // The index is a file and its names go through the same test as those of callers. It
            // also guarantees that addRequest() below gives a usable index.
            if (!isValidName(name))
            {
                ZYR_LOG_WARNING("%s: skipped the entry '%s', not a request name\n", kIndexFile, name ? name : "null");
                continue;
            }
            const int32_t at = addRequest(name, false);
            BigRequest& request = gRequests[size_t(at)];
            request.time = plist::getInt(child, 0);
            // Matters if the index lists a name twice: the second entry reuses the first one's
            // slot, whose data would otherwise leak.
            releaseData(request);
            request.data = tools::loadPlistFromFile(dataFileName(request).c_str(), kStorage);
            // If the data file cannot be read, the entry keeps its time but is not loaded, so the
            // next query downloads it.
            request.isLoaded = request.data != nullptr;
        }
        index->destroy();
    }
    event::regCallback(EVENT_STAR_BASE_RELEASING, onStarBaseReleasing);
}

// Unregisters the event first, then frees the data by hand, as clearing the table would not do it.
void shutdown()
{
    event::unregCallback(EVENT_STAR_BASE_RELEASING, onStarBaseReleasing);
    for (BigRequest& request : gRequests)
        releaseData(request);
    gRequests.clear();
}

// Returns true if the query is settled at once, by success or failure, and false if the callback
// will come later. The newest callback replaces the one before it.
bool query(const char* name, const char* table, const char* function, bool isTemporary)
{
    int32_t index = findRequest(name);
    if (index < 0)
    {
        // Added before loadRequest(), which would otherwise create the entry as not temporary.
        addRequest(name, isTemporary);
        loadRequest(name);
        index = findRequest(name);
        // The name was refused. No callback is made, although the result is true.
        if (index < 0)
        {
            ZYR_LOG_ERROR("WTF?! Fail to get request by name '%s' after loading!\n", name ? name : "null");
            return true;
        }
    }
    BigRequest& request = gRequests[size_t(index)];
    request.callbackTable = table ? table : "";
    request.callbackFunction = function ? function : "";
    // Retries a set whose last download failed or which was cleared. If the start is refused, the
    // script hears of the failure at once through deliver().
    if (!request.isLoaded && !request.isDownloading)
        startDownload(request);
    if (request.isDownloading)
        return false;
    deliver(request);
    return true;
}

// Downloads the set again if it is older than the given time: a set of time 100 is fetched for 101
// but not for 100. The old data stays in place until the answer arrives.
void refresh(const char* name, int32_t time)
{
    int32_t index = findRequest(name);
    if (index < 0)
        index = addRequest(name, false);
    if (index < 0)
        return;
    BigRequest& request = gRequests[size_t(index)];
    if (request.time < time && !request.isDownloading)
        loadRequest(name);
}

// Discards outdated temporary sets without downloading anything. The address goes too, so the next
// query waits for a fresh setUrl().
void refreshTemporary(int32_t time)
{
    for (BigRequest& request : gRequests)
    {
        if (!request.isTemporary || request.isDownloading || request.time >= time)
            continue;
        request.url.clear();
        releaseData(request);
        request.isLoaded = false;
    }
}

void setUrl(const char* name, const char* url)
{
    if (!ZYR_CHECK_TEXT(url && *url, "url && *url"))
        return;
    int32_t index = findRequest(name);
    if (index < 0)
        index = addRequest(name, false);
    if (index < 0)
        return;
    BigRequest& request = gRequests[size_t(index)];
    request.url = url;
    // Only a waiting set starts here. For the others the new address is used by the next download.
    // The flag is dropped first, and startDownload() then sets isDownloading according to its
    // result.
    if (request.isWaitingForUrl)
    {
        request.isWaitingForUrl = false;
        startDownload(request);
    }
}

// Forgets data and address but keeps the entry, its time and its callback. The index is rewritten
// without the set, while its data file stays in storage.
void clear(const char* name)
{
    BigRequest* request = byName(name);
    if (!request)
        return;
    request->isLoaded = false;
    releaseData(*request);
    request->url.clear();
    saveIndex();
}

uint32_t getNumRequests()
{
    return uint32_t(gRequests.size());
}
bool isLoaded(const char* name)
{
    const BigRequest* r = byName(name);
    return r && r->isLoaded;
}
// Also true while the set waits for its address.
bool isDownloading(const char* name)
{
    const BigRequest* r = byName(name);
    return r && r->isDownloading;
}
// Gives 0 for an unknown name, the same as for a set that has not been received yet.
int32_t getTime(const char* name)
{
    const BigRequest* r = byName(name);
    return r ? r->time : 0;
}
}  // namespace big_request_loader
