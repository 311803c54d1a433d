/*
 * Runs each transfer in a task of its own and passes the results to the main thread through a
 * StreamInfo entry guarded by its own lock. createRequest prepares the handle and starts
 * transferRoutine; libcurl then calls transfer, which fills or drains the buffer and sets hasData.
 * update turns these flags into listener calls and removes an entry once its task has set
 * finished. Cancelling and destroying set flags that the callbacks read to abort. The list of
 * entries has no lock, so the methods that use it must share one thread.
 */
#include "network/stream/impl/NetworkStreamAPICurl.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/FrameGate.h"
#include "core/Log.h"
#include "core/Task.h"
#include "network/stream/impl/CurlOption.h"
#include "network/stream/impl/zyr_curl.h"

#include <curl/curl.h>

#include <algorithm>
#include <cinttypes>

using StreamInfo = NetworkStreamAPICurl::StreamInfo;
using Timeouts = NetworkStreamAPICurl::Timeouts;

namespace
{
// Frees what an entry owns once nobody else uses it: the task after the
// API's destructor detached it, or whoever removes a finished entry.
void freeEntry(StreamInfo* si)
{
    curl_slist_free_all(si->headers);
    zyr_curl::freeHandle(si->curl);
    task::destroyCriticalSection(si->lock);
    delete si;
}

// Serves as libcurl's write callback for downloads and as its read callback for uploads. It runs
// on the task's thread, while updateEntry uses the same buffer, hence the lock.
size_t transfer(char* chunk, size_t size, size_t count, void* userData)
{
    auto* si = static_cast<StreamInfo*>(userData);
    const size_t bytes = size * count;
    CriticalSectionLock lock(si->lock);
    const bool upload = si->type == NetworkStreamAPI::Request::tUpload;
    // The two directions stop differently. A write callback aborts by returning fewer bytes than
    // it was given, but 0 from a read callback means a normal end of the body, so an upload needs
    // CURL_READFUNC_ABORT.
    if (si->cancelled || si->destroyed)
        return upload ? size_t(CURL_READFUNC_ABORT) : 0;
    // 0 means not looked up yet. An unknown length becomes -1, which also keeps the lookup from
    // being repeated.
    if (si->total == 0)
    {
        if (upload)
            si->total = si->buffer.getSize();
        else
        {
            curl_off_t length = -1;
            if (curl_easy_getinfo(si->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
                si->total = length < 0 ? -1 : int64_t(length);
        }
    }
    size_t result = 0;
    if (upload)
    {
        // With a block of 100 bytes and room for 64, the calls return 64, then 36, then 0, which
        // ends the body.
        const size_t left = si->buffer.getSize() - si->buffer.getPos();
        result = std::min(bytes, left);
        if (result > 0 && !si->buffer.read(chunk, uint32_t(result)))
            result = 0;
    }
    else if (bytes > 0)
        result = si->buffer.write(chunk, uint32_t(bytes)) ? bytes : 0;
    si->transferred += int64_t(result);
    if (result != 0)
        si->hasData = 1;
    return result;
}

// The answer to an upload is not read; without a write function libcurl
// would write it to its default file, a null stream here.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// libcurl calls this even while no data moves, so a stalled stream can be stopped too. A non-zero
// answer aborts the transfer.
int progress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* si = static_cast<StreamInfo*>(userData);
    CriticalSectionLock lock(si->lock);
    return si->cancelled || si->destroyed ? 1 : 0;
}

intptr_t transferRoutine(void* userData)
{
    auto* si = static_cast<StreamInfo*>(userData);
    CURL* curl = nullptr;
    {
        CriticalSectionLock lock(si->lock);
        curl = si->curl;
    }
    // A scripted run transfers between its frames only (frame_gate.h): the
    // frame that sees a chunk or the end is the same in every run.
    frame_gate::Scope betweenFrames;
    const CURLcode res = curl_easy_perform(curl);
    long responseCode = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);

    // Here the entry changes hands. If destroyed is set, the task is its last user and frees it,
    // after unlocking, because freeEntry destroys the lock. Otherwise finished gives the entry to
    // the main thread, and the task must not touch it after the unlock.
    task::lockCriticalSection(si->lock);
    if (si->destroyed)
    {
        task::unlockCriticalSection(si->lock);
        freeEntry(si);
        return 0;
    }
    if (si->type == NetworkStreamAPI::Request::tRequestSize)
        si->total = length < 0 ? -1 : int64_t(length);
    // The status tells how the transfer went, not what the server thought of it: the HTTP code is
    // kept apart in responseCode.
    si->status = res == CURLE_OK                   ? NetworkStreamAPI::sSuccess
                 : res == CURLE_OPERATION_TIMEDOUT ? NetworkStreamAPI::sTimeout
                                                   : NetworkStreamAPI::sError;
    si->responseCode = int32_t(responseCode);
    si->curlCode = int32_t(res);
    si->finished = 1;
    task::unlockCriticalSection(si->lock);
    return 0;
}

// UPLOAD alone makes libcurl send a PUT; the block goes as a POST body read
// through the transfer callback, with its length announced.
bool setUploadAsPost(StreamInfo* si)
{
    // Must come after CURLOPT_UPLOAD, which selects PUT; setting CURLOPT_POST afterwards turns the
    // method into POST.
    return zyr_curl::setOption(si->curl, CURLOPT_POST, 1L) &&
           zyr_curl::setOption(si->curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(si->buffer.getSize()));
}

bool setupCurl(StreamInfo* si, const Timeouts& timeouts)
{
    if (!ZYR_CHECK(si && si->curl && si->request))
        return false;
    CURL* c = si->curl;
    const bool download = si->type == NetworkStreamAPI::Request::tDownload;
    const bool upload = si->type == NetworkStreamAPI::Request::tUpload;
    const bool size = si->type == NetworkStreamAPI::Request::tRequestSize;
    curl_write_callback writeFn = download ? transfer : discard;
    curl_read_callback readFn = upload ? transfer : nullptr;
    curl_xferinfo_callback progressFn = progress;
    // The chain stops at the first refused option. libcurl copies the URL but not the header list,
    // so the entry keeps that list until freeEntry.
    return zyr_curl::setOption(c, CURLOPT_URL, si->request->url.c_str()) &&
           zyr_curl::setOption(c, CURLOPT_HTTPHEADER, si->headers) &&
           zyr_curl::setOption(c, CURLOPT_POST, upload ? 1L : 0L) &&
           zyr_curl::setOption(c, CURLOPT_WRITEFUNCTION, writeFn) &&
           zyr_curl::setOption(c, CURLOPT_WRITEDATA, download ? static_cast<void*>(si) : nullptr) &&
           zyr_curl::setOption(c, CURLOPT_NOBODY, size ? 1L : 0L) &&
           zyr_curl::setOption(c, CURLOPT_READFUNCTION, readFn) &&
           zyr_curl::setOption(c, CURLOPT_READDATA, upload ? static_cast<void*>(si) : nullptr) &&
           zyr_curl::setOption(c, CURLOPT_UPLOAD, upload ? 1L : 0L) &&
           zyr_curl::setOption(c, CURLOPT_XFERINFOFUNCTION, progressFn) &&
           zyr_curl::setOption(c, CURLOPT_XFERINFODATA, static_cast<void*>(si)) &&
           zyr_curl::setOption(c, CURLOPT_TIMEOUT, timeouts.total) &&
           zyr_curl::setOption(c, CURLOPT_CONNECTTIMEOUT, timeouts.connect) &&
           zyr_curl::setOption(c, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedTime) &&
           zyr_curl::setOption(c, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeedLimit) &&
           zyr_curl::setOption(c, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(si->speedLimit)) &&
           zyr_curl::setOption(c, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(si->speedLimit)) &&
           zyr_curl::setOption(c, CURLOPT_NOPROGRESS, 0L) && (!upload || setUploadAsPost(si));
}
}  // namespace

NetworkStreamAPI* NetworkStreamAPI::create(int32_t type, Listener* listener)
{
    if (type != 0)
    {
        _zyr_log_assert(__FILE__, __LINE__, "type == 0", "Unknown Network Stream API Type!");
        return nullptr;
    }
    NetworkStreamAPI* api = new NetworkStreamAPICurl(listener);
    if (!api->init())
    {
        _zyr_log_assert(__FILE__, __LINE__, "api->init()", "Fail to create Network Stream API");
        delete api;
        return nullptr;
    }
    return api;
}

void NetworkStreamAPI::destroy(NetworkStreamAPI* api)
{
    delete api;
}

NetworkStreamAPICurl::NetworkStreamAPICurl(Listener* listener) : mListener(listener)
{
    zyr_curl::init();
}

NetworkStreamAPICurl::~NetworkStreamAPICurl()
{
    while (!mStreams.empty())
    {
        StreamInfo* si = mStreams[0];
        mStreams.removeAt(0, true);
        task::lockCriticalSection(si->lock);
        delete si->request;
        si->request = nullptr;
        // finished is read and destroyed is set under one lock, so exactly one side frees the
        // entry: this destructor if the task was done, the task otherwise.
        const bool finished = si->finished != 0;
        si->destroyed = 1;
        task::unlockCriticalSection(si->lock);
        // A task that already finished no longer looks at its entry; one
        // still running frees it when its transfer returns.
        if (finished)
            freeEntry(si);
    }
    zyr_curl::shutdown();
}

bool NetworkStreamAPICurl::init()
{
    return true;
}

int32_t NetworkStreamAPICurl::query()
{
    return 0;
}

// The API owns the returned request. It is deleted right after onFinished or, for a cancelled
// stream, when update finds its transfer ended.
NetworkStreamAPI::Request* NetworkStreamAPICurl::createRequest(int32_t type, const char* url, void* userData,
                                                               int64_t rangeStart, const void* data, int64_t length)
{
    if (!ZYR_CHECK(type < Request::numTypes) || type < 0)
        return nullptr;
    if (!mStreams.canAdd())
    {
        ZYR_LOG_WARNING("Fail to start download request from url '%s', because max limit reached!\n",
                        url ? url : "(null)");
        return nullptr;
    }
    CURL* curl = zyr_curl::obtainHandle();
    if (!curl)
        return nullptr;
    curl_slist* headers = nullptr;
    if (type == Request::tDownload && rangeStart >= 1)
    {
        // A rangeStart of 1000 gives "Range:bytes=1000-", everything from that offset on.
        const auto range = SimpleString<64>::fromFormat("Range:bytes=%" PRId64 "-", rangeStart);
        headers = curl_slist_append(nullptr, range.c_str());
    }
    // Without a type libcurl labels the body as form data, which servers
    // parse (and limit) as such.
    if (type == Request::tUpload)
        headers = curl_slist_append(nullptr, "Content-Type:application/octet-stream");

    auto* request = new Request;
    request->type = type;
    request->url = url ? url : "";
    request->userData = userData;
    auto* si = new StreamInfo;
    si->lock = task::createCriticalSection();
    si->curl = curl;
    si->headers = headers;
    si->type = type;
    si->request = request;
    si->speedLimit = mSpeedLimit;
    mStreams.pushBack(si);
    const uint32_t index = mStreams.size() - 1;

    bool ok = true;
    // The buffer takes a 32-bit length, so a longer block is refused before the cast could cut it:
    // 4294967296 would become 0. An upload without data goes on with an empty body.
    if (type == Request::tUpload && data && length >= 1)
        ok = length <= int64_t(UINT32_MAX) &&
             si->buffer.setData(data, uint32_t(length),
                                MemoryBuffer::fReadOnly | MemoryBuffer::fSafeMode | MemoryBuffer::fOwnData);
    ok = ok && setupCurl(si, mTimeouts);
    if (ok)
    {
        // Started last, because the task may use the entry at once. When a step fails no task
        // exists, so removeEntry can free the entry directly.
        si->task = task::create(transferRoutine, si, "zyr_curl_stream");
        ok = si->task != nullptr;
    }
    if (!ok)
    {
        removeEntry(index);
        return nullptr;
    }
    return request;
}

void NetworkStreamAPICurl::removeEntry(uint32_t index)
{
    StreamInfo* si = mStreams[index];
    mStreams.removeAt(index, true);
    delete si->request;
    si->request = nullptr;
    freeEntry(si);
}

bool NetworkStreamAPICurl::cancelRequest(Request* request)
{
    if (!ZYR_CHECK(request))
        return false;
    for (StreamInfo* si : mStreams)
        if (si->request == request)
        {
            CriticalSectionLock lock(si->lock);
            si->cancelled = 1;
            return true;
        }
    ZYR_LOG_WARNING("Fail to cancel stream request to url '%s', because it is not found!\n", request->url.c_str());
    return false;
}

bool NetworkStreamAPICurl::updateEntry(uint32_t index)
{
    StreamInfo* si = mStreams[index];
    task::lockCriticalSection(si->lock);
    Request* request = si->request;
    // What arrived since the last update is reported as one block, and rewinding lets the next one
    // start at the front. An upload's buffer is not rewound, since its position marks what has
    // been sent. The listener runs with the lock held, so the transfer's callbacks wait for it.
    if (si->hasData)
    {
        if (si->type == Request::tDownload)
        {
            mListener->onData(request, si->buffer.getData(), si->buffer.getPos());
            si->buffer.rewind();
        }
        else if (si->type == Request::tUpload)
            mListener->onData(request, nullptr, 0);
        // Checked after onData, because the listener may have cancelled the stream from there.
        if (!si->cancelled)
            mListener->onProgress(request, si->transferred, si->total);
        si->hasData = 0;
    }
    if (!si->finished)
    {
        task::unlockCriticalSection(si->lock);
        return true;
    }
    if (!si->cancelled)
    {
        if (si->type == Request::tRequestSize)
            mListener->onProgress(request, 0, si->total);
        // The task no longer uses the handle once finished is set, so it can be queried here,
        // before removeEntry gives it up.
        zyr_curl::fillNetworkInfo(si->curl, request->networkInfo);
        const char* text = si->status == sSuccess ? "" : curl_easy_strerror(CURLcode(si->curlCode));
        mListener->onFinished(request, si->status, si->responseCode, text, si->curlCode);
    }
    // removeEntry destroys the lock, so it has to be released first.
    task::unlockCriticalSection(si->lock);
    removeEntry(index);
    return false;
}

void NetworkStreamAPICurl::update()
{
    // The index stays after a removal, because another entry moves into that place. The size is
    // read again each time, so a stream the listener starts meanwhile is visited in the same pass.
    uint32_t i = 0;
    while (i < mStreams.size())
        if (updateEntry(i))
            ++i;
}

bool NetworkStreamAPICurl::setSpeedLimit(uint32_t bytesPerSecond)
{
    mSpeedLimit = bytesPerSecond;
    return true;
}

uint32_t NetworkStreamAPICurl::getSpeedLimit() const
{
    return mSpeedLimit;
}

void NetworkStreamAPICurl::setTimeouts(const Timeouts& timeouts)
{
    // setupCurl reads these when a stream is created, so running streams keep the values they
    // began with.
    mTimeouts = timeouts;
}

uint32_t NetworkStreamAPICurl::getNumStreams() const
{
    return mStreams.size();
}

// True between the end of the transfer and the update that reports it; a request already removed
// gives false.
bool NetworkStreamAPICurl::isTransferFinished(const Request* request) const
{
    for (StreamInfo* si : mStreams)
        if (si->request == request)
        {
            CriticalSectionLock lock(si->lock);
            return si->finished != 0;
        }
    return false;
}
