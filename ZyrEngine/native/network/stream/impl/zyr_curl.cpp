#include "network/stream/impl/zyr_curl.h"

#include "common/SimpleArray.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "network/NetworkSettings.h"
#include "network/stream/impl/CurlOption.h"

#include <curl/curl.h>

#include <vector>

namespace zyr_curl
{
namespace
{
bool gInited = false;
CriticalSection* gLock = nullptr;  // guards both lists: orphaned transfers free their handles on their own threads
// Never destroyed: handles live until the program ends, and an orphaned
// transfer may give one back while static objects are being torn down.
std::vector<CURL*>& gFree = *new std::vector<CURL*>;
std::vector<CURL*>& gActive = *new std::vector<CURL*>;

// Every option a transfer of ours may set goes back to its default, so that
// no range, speed limit, method or header list of an earlier user leaks into
// the next transfer. curl_easy_reset does the bulk (it keeps connections and
// the DNS cache); the explicit list then states what our transfers rely on.
bool resetHandle(CURL* handle)
{
    curl_easy_reset(handle);
    const auto& settings = network::getSettings();
    bool ok =
        setOption(handle, CURLOPT_URL, static_cast<const char*>(nullptr)) &&
        setOption(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr)) &&
        setOption(handle, CURLOPT_POST, 0L) &&
        setOption(handle, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(nullptr)) &&
        setOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr)) && setOption(handle, CURLOPT_NOBODY, 0L) &&
        setOption(handle, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr)) &&
        setOption(handle, CURLOPT_READDATA, static_cast<void*>(nullptr)) && setOption(handle, CURLOPT_UPLOAD, 0L) &&
        setOption(handle, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr)) &&
        setOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr)) &&
        setOption(handle, CURLOPT_NOPROGRESS, 1L) &&
        setOption(handle, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr)) &&
        setOption(handle, CURLOPT_POSTFIELDSIZE, -1L) &&
        setOption(handle, CURLOPT_USERAGENT, static_cast<const char*>(nullptr)) &&
        setOption(handle, CURLOPT_TIMEOUT, 0L) && setOption(handle, CURLOPT_CONNECTTIMEOUT, 0L) &&
        setOption(handle, CURLOPT_PRIVATE, static_cast<void*>(nullptr)) && setOption(handle, CURLOPT_NOSIGNAL, 1L) &&
        setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L) && setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ok && !settings.caFile.empty())
        ok = setOption(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    return ok;
}

void removeFrom(std::vector<CURL*>& list, CURL* handle, bool& found)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == handle)
        {
            list.erase(list.begin() + long(i));
            found = true;
            return;
        }
    found = false;
}
}  // namespace

bool init()
{
    if (gInited)
        return true;
    if (!gLock)
        gLock = task::createCriticalSection();
    if (!gLock)
        return false;
    const CURLcode res = curl_global_init(CURL_GLOBAL_ALL);
    if (res != CURLE_OK)
    {
        ZYR_LOG_ERROR("Fail to initialize CURL library, error code is '%d'!", int(res));
        return false;
    }
    gInited = true;
    return true;
}

void shutdown()
{
    // Handles live until the program ends: an orphaned transfer may still
    // hold one and give it back later.
}

bool isInited()
{
    return gInited;
}

CURL* obtainHandle()
{
    CURL* handle = nullptr;
    {
        CriticalSectionLock lock(gLock);
        if (!gInited)
        {
            ZYR_LOG_ERROR("Fail to obtain curl handle, because substem is not inited!");
            return nullptr;
        }
        if (!gFree.empty())
        {
            handle = gFree.back();
            gFree.pop_back();
        }
    }
    if (!handle)
    {
        handle = curl_easy_init();
        if (!handle)
        {
            ZYR_LOG_WARNING("Fail to init curl handle!");
            return nullptr;
        }
    }
    if (!resetHandle(handle))
    {
        _zyr_log_assert(__FILE__, __LINE__, "res", nullptr);
        curl_easy_cleanup(handle);
        return nullptr;
    }
    CriticalSectionLock lock(gLock);
    gActive.push_back(handle);
    return handle;
}

void freeHandle(CURL* handle)
{
    if (!handle)
        return;
    CriticalSectionLock lock(gLock);
    bool found = false;
    removeFrom(gActive, handle, found);
    if (!found)
        ZYR_LOG_ERROR("Curl handle is not active, WTF?!");
    gFree.push_back(handle);
}

bool fillNetworkInfo(CURL* handle, GSProtocol::NetworkInfo& info)
{
    info.valid = false;
    if (!ZYR_CHECK(handle))
        return false;
    double phases[5] = {-1, -1, -1, -1, -1};
    const CURLINFO kPhases[5] = {CURLINFO_NAMELOOKUP_TIME, CURLINFO_CONNECT_TIME, CURLINFO_APPCONNECT_TIME,
                                 CURLINFO_PRETRANSFER_TIME, CURLINFO_STARTTRANSFER_TIME};
    for (int i = 0; i < 5; ++i)
        if (curl_easy_getinfo(handle, kPhases[i], &phases[i]) != CURLE_OK)
            return false;
    double total = -1;
    curl_off_t download = -1, upload = -1;
    if (curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &total) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_SPEED_DOWNLOAD_T, &download) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_SPEED_UPLOAD_T, &upload) != CURLE_OK)
        return false;

    info.valid = true;
    int32_t* const fields[5] = {&info.nameLookup, &info.connect, &info.appConnect, &info.preTransfer,
                                &info.startTransfer};
    // libcurl's times are cumulative from the start; a 0 is a phase that did not happen.
    double prev = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        if (phases[i] > 0.0)
        {
            *fields[i] = int32_t((phases[i] - prev) * 1000.0);
            prev = phases[i];
        }
    }
    if (total > 0.0)
    {
        if (phases[4] > 0.0)
        {
            const int32_t transfer = int32_t((total - phases[4]) * 1000.0);
            info.endTransfer = transfer < 0 ? 0 : transfer;
        }
        info.total = int32_t(total * 1000.0);
    }
    info.download = int32_t(download);
    info.upload = int32_t(upload);
    return true;
}

unsigned getNumFreeHandles()
{
    CriticalSectionLock lock(gLock);
    return unsigned(gFree.size());
}

unsigned getNumActiveHandles()
{
    CriticalSectionLock lock(gLock);
    return unsigned(gActive.size());
}
}  // namespace zyr_curl
