#include "network/GSProtocol/impl/NetworkAPICurl.h"

#include "core/Assert.h"
#include "core/ClockSource.h"
#include "core/EventIds.h"
#include "core/FrameGate.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/MemoryBuffer.h"
#include "core/Task.h"
#include "core/Time.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/NetworkSettings.h"
#include "network/stream/impl/CurlOption.h"
#include "network/stream/impl/zyr_curl.h"

#include <google/protobuf/message_lite.h>

#include <curl/curl.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace GSProtocol
{
struct AsyncResult;

// One started transfer.
struct AsyncRequest
{
    MemoryBuffer body{MemoryBuffer::fOwnData};  // own copy of the serialised request
    SimpleString<kUrlSize> url;
    std::atomic<CURL*> curl{nullptr};
    curl_slist* headers = nullptr;
    task::Task* task = nullptr;          // null once collected
    std::atomic<bool> cancelled{false};  // the transfer stops at its next chunk
    std::atomic<bool> orphaned{false};   // the owner let go; the task frees the record
    // Held by the task while it reads the engine's clock and by the owner
    // while it lets go: once orphaned, the task never reads the clock again,
    // which may be gone by then (a test's clock, or the engine's at exit).
    std::mutex clockGuard;
    // Two holders, the owner and the task; the one that lets go last frees
    // the record. A record that never got a task is freed by its owner alone.
    std::atomic<int32_t> holders{1};
    bool finished = false;
    AsyncResult* result = nullptr;  // written by the task before it lets go
    Request* request = nullptr;     // owner; null once detached
    // Copies of the settings taken on the main thread when the transfer starts.
    uint32_t maxAnswerBytes = 0;
    uint32_t maxAnswerReserve = 0;
    uint64_t startTicks = 0;  // the engine's clock when the request was made
};

// Made by the transfer task.
struct AsyncResult
{
    AsyncRequest* record = nullptr;
    MemoryBuffer answer{MemoryBuffer::fSafeMode | MemoryBuffer::fOwnData | MemoryBuffer::fGrowable};
    CURLcode code = CURLE_OK;
    bool started = false;  // the first chunk arrived
    // The engine's clock at the first chunk, or at the end of a transfer
    // that brought none.
    uint64_t firstByteTicks = 0;
};

namespace
{
void freeRecord(AsyncRequest* record)
{
    if (CURL* handle = record->curl.exchange(nullptr))
        zyr_curl::freeHandle(handle);
    curl_slist_free_all(record->headers);
    delete record->result;
    delete record;
}

// The engine's clock into `ticks`, unless the owner has let go.
bool stampTicks(AsyncRequest* record, uint64_t& ticks)
{
    std::lock_guard<std::mutex> guard(record->clockGuard);
    if (record->orphaned.load(std::memory_order_acquire))
        return false;
    ticks = zyr_time::getTicks();
    return true;
}

// The owner lets go: after this the task touches nothing of the engine's.
void orphan(AsyncRequest* record)
{
    std::lock_guard<std::mutex> guard(record->clockGuard);
    record->orphaned.store(true, std::memory_order_release);
}

size_t receiveChunk(char* data, size_t size, size_t count, void* userData)
{
    auto* result = static_cast<AsyncResult*>(userData);
    AsyncRequest* record = result ? result->record : nullptr;
    if (!record || record->cancelled.load(std::memory_order_acquire) ||
        record->orphaned.load(std::memory_order_acquire))
        return 0;
    const uint64_t bytes = uint64_t(size) * count;
    if (uint64_t(result->answer.getPos()) + bytes > record->maxAnswerBytes)
        return 0;  // over the ceiling: libcurl fails the transfer with a write error
    if (!result->started)
    {
        result->started = true;
        if (!stampTicks(record, result->firstByteTicks))
            return 0;
        // The announced length is the peer's word: reserve no more than the
        // cap, and let the buffer grow as the bytes really arrive.
        curl_off_t announced = -1;
        CURL* handle = record->curl.load();
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK || announced <= 0)
            announced = 256;
        if (uint64_t(announced) > record->maxAnswerReserve)
            announced = curl_off_t(record->maxAnswerReserve);
        if (!result->answer.allocate(uint32_t(announced)))
            return 0;
    }
    return result->answer.write(data, uint32_t(bytes)) ? bytes : 0;
}

// Lets go of the record; the last holder frees it.
void release(AsyncRequest* record)
{
    if (record->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        freeRecord(record);
}

// Between chunks too: a cancelled or orphaned transfer stops even while the
// peer sends nothing.
int checkProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* record = static_cast<AsyncRequest*>(userData);
    return record->cancelled.load(std::memory_order_acquire) || record->orphaned.load(std::memory_order_acquire);
}

intptr_t runTransfer(void* userData)
{
    auto* record = static_cast<AsyncRequest*>(userData);
    CURL* handle = record->curl.load();
    auto* result = new AsyncResult;
    result->record = record;
    record->result = result;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveChunk);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, result);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, record);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    {
        // A scripted run sends between its frames only (frame_gate.h), so
        // the server and the answer's frame see the same time in every run.
        frame_gate::Scope betweenFrames(&record->orphaned);
        if (betweenFrames.inside() && !record->orphaned.load(std::memory_order_acquire))
            result->code = curl_easy_perform(handle);
    }
    if (!result->started)
        stampTicks(record, result->firstByteTicks);
    // The result stays with the record; event 50 only says the task is done.
    release(record);
    return 0;
}

bool configure(AsyncRequest* record, int32_t timeout)
{
    CURL* handle = record->curl.load();
    record->headers = curl_slist_append(nullptr, "Content-Type:application/octet-stream");
    if (record->headers)
    {
        curl_slist* more = curl_slist_append(record->headers, "Expect:");
        if (!more)
            return false;
        record->headers = more;
    }
    if (!record->headers)
        return false;
    return zyr_curl::setOption(handle, CURLOPT_POST, 1L) &&
           zyr_curl::setOption(handle, CURLOPT_POSTFIELDS, static_cast<const void*>(record->body.getData())) &&
           zyr_curl::setOption(handle, CURLOPT_POSTFIELDSIZE, long(record->body.getPos())) &&
           zyr_curl::setOption(handle, CURLOPT_URL, record->url.c_str()) &&
           zyr_curl::setOption(handle, CURLOPT_USERAGENT, "zyr") &&
           zyr_curl::setOption(handle, CURLOPT_HTTPHEADER, record->headers) &&
           zyr_curl::setOption(handle, CURLOPT_TIMEOUT, long(timeout)) &&
           zyr_curl::setOption(handle, CURLOPT_CONNECTTIMEOUT, long(timeout));
}
}  // namespace

NetworkAPICurl::NetworkAPICurl(Listener* listener) : mListener(listener)
{
    event::regListener(EVENT_TASK_FINISHED, this);
}

NetworkAPICurl::~NetworkAPICurl()
{
    event::unregListener(EVENT_TASK_FINISHED, this);
    zyr_curl::shutdown();
    // Records still listed belong to requests the layer destroys first; any
    // left here are freed, or left to their running task.
    for (AsyncRequest* record : mActive)
    {
        if (record->request)
            record->request->api = nullptr;
        record->request = nullptr;
        orphan(record);
        release(record);
    }
    mActive.clear();
}

bool NetworkAPICurl::init()
{
    zyr_curl::init();
    return true;
}

bool NetworkAPICurl::createRequest(Request* request)
{
    if (!ZYR_CHECK(request && !request->api))
        return false;
    auto* record = new AsyncRequest;
    record->request = request;
    record->url = request->url;
    const auto& settings = network::getSettings();
    record->maxAnswerBytes = settings.maxAnswerBytes;
    record->maxAnswerReserve = settings.maxAnswerReserve;
    record->startTicks = zyr_time::getTicks();
    const DataBuffer* source = request->requestBuffer;
    bool ok = true;
    if (source && source->used > 0)
        ok = record->body.allocate(uint32_t(source->used)) && record->body.write(source->data, uint32_t(source->used));
    CURL* handle = ok ? zyr_curl::obtainHandle() : nullptr;
    record->curl.store(handle);
    if (!handle || !configure(record, request->queue ? request->queue->timeout : 0))
    {
        freeRecord(record);
        return false;
    }
    request->api = record;
    record->holders.store(2, std::memory_order_release);
    record->task = task::create(runTransfer, record, "zyr_curl");
    if (!record->task)
    {
        record->holders.store(1, std::memory_order_release);
        ZYR_LOG_ERROR("Couldn't add Request to perform, fail create async request! Url is '%s'.", record->url.c_str());
        request->api = nullptr;
        freeRecord(record);
        return false;
    }
    mActive.push_back(record);
    return true;
}

bool NetworkAPICurl::cancel(Request* request)
{
    if (!ZYR_CHECK(request))
        return false;
    auto* record = static_cast<AsyncRequest*>(request->api);
    if (!record)
        return false;
    record->cancelled.store(true, std::memory_order_release);
    return true;
}

bool NetworkAPICurl::remove(Request* request)
{
    if (!ZYR_CHECK(request))
        return false;
    auto* record = static_cast<AsyncRequest*>(request->api);
    if (!record)
        return false;
    request->api = nullptr;
    record->request = nullptr;
    for (size_t i = 0; i < mActive.size(); ++i)
        if (mActive[i] == record)
        {
            mActive.erase(mActive.begin() + long(i));
            break;
        }
    // A task still running stops at its next chunk and frees the record itself.
    orphan(record);
    release(record);
    return true;
}

void NetworkAPICurl::onEvent(unsigned char id, void* data)
{
    if (id != EVENT_TASK_FINISHED || !data)
        return;
    auto* finished = static_cast<task::TaskFinished*>(data);
    for (AsyncRequest* record : mActive)
        if (record->task == finished->task)
        {
            record->task = nullptr;
            record->finished = true;
            return;
        }
}

void NetworkAPICurl::update(float)
{
    for (size_t i = 0; i < mActive.size();)
    {
        AsyncRequest* record = mActive[i];
        if (!record->finished)
        {
            ++i;
            continue;
        }
        mActive.erase(mActive.begin() + long(i));
        Request* request = record->request;
        AsyncResult* result = record->result;
        if (record->cancelled.load(std::memory_order_acquire) || !mListener || !result || !request)
            continue;  // stays attached; the layer's remove frees it
        const CURLcode code = result->code;
        const int32_t outcome = code == CURLE_OK ? rOK : code == CURLE_OPERATION_TIMEDOUT ? rTimeout : rNetworkError;
        long httpCode = 0;
        CURL* handle = record->curl.load();
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpCode);
        const char* message = code == CURLE_OK ? "" : curl_easy_strerror(code);
        zyr_curl::fillNetworkInfo(handle, request->networkInfo);

        // The received storage becomes the response buffer's, without a copy.
        if (DataBuffer* target = request->responseBuffer)
        {
            zyr_free(target->data);
            const uint32_t capacity = result->answer.getSize();
            uint32_t used = 0;
            target->data = result->answer.detach(&used);
            target->used = int32_t(used);
            target->capacity = target->data ? int32_t(capacity) : 0;
        }
        mListener->onRequestFinished(request, outcome, int32_t(httpCode), message, int32_t(code));
    }
}

double NetworkAPICurl::getStartTransferTime(Request* request)
{
    auto* record = request ? static_cast<AsyncRequest*>(request->api) : nullptr;
    if (!ZYR_CHECK(request && request->api) || !ZYR_CHECK(record->finished))
        return 0.0;
    // On a virtual clock (tests, scripted runs) the wait is counted on that
    // clock: the real seconds that libcurl measures would move the server
    // time by how busy the machine was.
    if (&zyr_time::getClockSource() != &zyr_time::getSystemClock())
    {
        const AsyncResult* result = record->result;
        if (!result || result->firstByteTicks < record->startTicks)
            return 0.0;
        return zyr_time::ticksToMs(record->startTicks, result->firstByteTicks) * 0.001;
    }
    CURL* handle = record->curl.load();
    double seconds = 0.0;
    if (!handle || curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME, &seconds) != CURLE_OK)
        return 0.0;
    return seconds;
}

uint32_t NetworkAPICurl::getSerializedSize(const google::protobuf::MessageLite& message)
{
    const size_t size = message.ByteSizeLong();
    ZYR_FATAL_CHECK(size <= size_t(INT_MAX));
    return uint32_t(size);
}

bool NetworkAPICurl::serialize(const google::protobuf::MessageLite& message, DataBuffer* buffer)
{
    if (!ZYR_CHECK(buffer && buffer->data))
        return false;
    const size_t size = message.ByteSizeLong();
    if (size > size_t(buffer->capacity) || !message.SerializeToArray(buffer->data, buffer->capacity))
        return false;
    buffer->used = int32_t(size);
    return true;
}
}  // namespace GSProtocol
