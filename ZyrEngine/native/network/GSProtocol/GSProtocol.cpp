#include "network/GSProtocol/GSProtocol.h"

#include "app/App.h"
#include "common/SimpleArray.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "math/Random.h"
#include "network/GSProtocol/AnswerInfo.h"
#include "network/GSProtocol/NetworkAPI.h"
#include "network/NetworkSettings.h"
#include "network/protocol/KeyValues.h"

#include <cstring>
#include <new>

namespace GSProtocol
{
namespace
{
class Listener final : public NetworkAPI::Listener
{
public:
    void onRequestFinished(Request* request, int32_t result, int32_t httpCode, const char* message,
                           int32_t transportCode) override;
};

bool gInited = false;
SimpleArray<Queue*, kMaxQueues> gQueues;
Queue* gDefaultQueue = nullptr;
SimpleString<kUrlSize> gServerURL;
NetworkAPI* gAPI = nullptr;
Listener gListener;
gs_protocol::Response* gResponse = nullptr;  // shared by every answer

constexpr int32_t kMinResponseBuffer = 32768;

// Every timing unknown.
NetworkInfo unknownTiming()
{
    NetworkInfo info;
    info.valid = false;
    info.nameLookup = info.connect = info.appConnect = info.preTransfer = info.startTransfer = -1;
    info.endTransfer = info.total = info.download = info.upload = -1;
    return info;
}

int32_t findRequest(const Queue* queue, const Request* request)
{
    for (uint32_t i = 0; i < queue->count; ++i)
        if (queue->requests[i] == request)
            return int32_t(i);
    return -1;
}

bool isLive(const Request* request)
{
    if (!request)
        return false;
    for (Queue* queue : gQueues)
        if (findRequest(queue, request) >= 0)
            return true;
    return false;
}

DataBuffer* obtainDataBuffer(DataBuffer* buffers, int32_t numBuffers, int32_t wanted)
{
    // Buffers with storage come first: storage is handed out in order.
    DataBuffer* best = nullptr;
    for (int32_t i = 0; i < numBuffers && buffers[i].capacity > 0; ++i)
    {
        DataBuffer& b = buffers[i];
        if (!b.inUse && b.capacity >= wanted && (!best || b.capacity < best->capacity))
            best = &b;
    }
    if (best)
    {
        best->inUse = true;
        return best;
    }
    bool metFree = false;
    for (int32_t i = 0; i < numBuffers; ++i)
    {
        DataBuffer& b = buffers[i];
        if (b.inUse)
            continue;
        const bool first = !metFree;
        metFree = true;
        if (b.capacity == 0 && !first)
            continue;
        if (!best || b.capacity < best->capacity)
            best = &b;
    }
    if (!best)
        return nullptr;
    const int32_t oldCapacity = best->capacity;
    if (!NetworkAPI::reallocBuffer(best, wanted + 256, false))
    {
        ZYR_LOG_ERROR("Fail to enlarge GSProtocol data buffer from '%d' to '%d' bytes", oldCapacity, wanted + 256);
        return nullptr;
    }
    best->used = 0;
    best->inUse = true;
    return best;
}

void giveBack(DataBuffer* buffer)
{
    if (!buffer)
        return;
    buffer->inUse = false;
    buffer->used = 0;
}

void destroyRequest(Request* request)
{
    if (ZYR_CHECK(gAPI))
        gAPI->remove(request);
    giveBack(request->requestBuffer);
    if (DataBuffer* response = request->responseBuffer)
    {
        giveBack(response);
        if (response->capacity > kResponseBufferKeep)
        {
            zyr_free(response->data);
            response->data = nullptr;
            response->capacity = 0;
        }
    }
    Queue* queue = request->queue;
    const int32_t index = findRequest(queue, request);
    const bool finded = index >= 0;
    if (ZYR_CHECK(finded))
    {
        memmove(queue->requests + index, queue->requests + index + 1,
                sizeof(Request*) * (queue->count - uint32_t(index) - 1));
        --queue->count;
    }
    delete request;
}

void destroyQueue(Queue* queue)
{
    if (!ZYR_CHECK(gQueues.find(queue) >= 0))
        return;
    while (queue->count > 0)
        destroyRequest(queue->requests[0]);
    delete[] queue->requests;
    for (int32_t i = 0; i < queue->numBuffers; ++i)
        zyr_free(queue->buffers[i].data);
    delete[] queue->buffers;
    gQueues.removeAt(uint32_t(gQueues.find(queue)), false);
    if (queue == gDefaultQueue)
        gDefaultQueue = nullptr;
    delete queue;
}

void fireCancelled(Request* request)
{
    Response record;
    record.request = request;
    record.queue = request->queue;
    record.url = request->url.c_str();
    record.status = sCancelled;
    record.transportCode = -1;
    record.networkInfo = unknownTiming();
    event::fireEvent(EVENT_GS_REQUEST_FINISHED, &record);
}

bool startRequest(Request* request)
{
    if (request->running)
        return true;
    if (!gAPI || !gAPI->createRequest(request))
    {
        ZYR_LOG_ERROR("Couldn't start GS request because API init failed, url is '%s'!", request->url.c_str());
        return false;
    }
    request->running = true;
    ++request->attempts;
    request->startTime = zyr_time::getSecondsSince1970();
    request->retryDelay = 0.0f;
    return true;
}

bool resetRequest(Request* request)
{
    if (!isLive(request))
    {
        ZYR_LOG_ERROR("Fail to remove request, it's not exists!");
        return false;
    }
    if (!ZYR_CHECK(request->running && gAPI))
        return false;
    request->running = false;
    request->slow = false;
    gAPI->remove(request);
    if (request->attempts == 1)
        request->retryDelay = math::randomFloatRange(0.005f, 1.0f);
    else if (request->attempts == 2)
        request->retryDelay = math::randomFloatRange(1.0f, 2.0f);
    else if (request->attempts >= 3)
        request->retryDelay = math::randomFloatRange(2.0f, 5.0f);
    return true;
}

void setInvalidAnswer(Response& record, const Request* request)
{
    record.status = sFailed;
    record.errorCode = kErrorInvalidAnswer;
    record.errorName = "Error";
    record.errorMessage = "Invalid response";
    if (const DataBuffer* buffer = request->responseBuffer)
    {
        record.data = buffer->data;
        record.dataSize = buffer->used;
    }
}

// One warning for an answer that is no answer message: the address, the
// HTTP code and what the bytes look like.
void reportUnparsedAnswer(const Request* request, int32_t httpCode)
{
    const DataBuffer* buffer = request->responseBuffer;
    const std::string what = describeUnparsedAnswer(buffer ? buffer->data : nullptr, buffer ? buffer->used : 0);
    ZYR_LOG_WARNING("Couldn't parse the answer of '%s' (HTTP %d): %s\n", request->url.c_str(), httpCode, what.c_str());
}

void readParsedAnswer(Response& record, Request* request)
{
    const gs_protocol::Response& answer = *gResponse;
    if (answer.success())
    {
        record.status = sCompleted;
        if (answer.has_data())
        {
            record.data = reinterpret_cast<const uint8_t*>(answer.data().data());
            record.dataSize = int32_t(answer.data().size());
            record.info = loadAnswerPropertyList(record.data, record.dataSize);
        }
    }
    else
    {
        record.status = sFailed;
        // A refusal may carry a body of its own (a maintenance notice); it is
        // handed on as it came, never read as an answer's property list.
        if (answer.has_data())
        {
            record.data = reinterpret_cast<const uint8_t*>(answer.data().data());
            record.dataSize = int32_t(answer.data().size());
        }
        if (answer.has_error())
        {
            const gs_protocol::Error& error = answer.error();
            record.errorCode = error.code();
            record.errorName = error.name().c_str();
            record.errorMessage = error.message().c_str();
            ZYR_LOG_ERROR("Request to url '%s' returned error with code: %s (code: %d) - %s", request->url.c_str(),
                          record.errorName, record.errorCode, record.errorMessage);
            if (error.has_trace())
                ZYR_LOG_ERROR("trace for error:\n%s\n", error.trace().c_str());
        }
        else
        {
            ZYR_LOG_WARNING("Request to url '%s' was refused by the server without an error\n", request->url.c_str());
            record.errorCode = kErrorUnknown;
            record.errorName = "Error";
            record.errorMessage = "Unknown error";
        }
    }
    if (answer.has_server_time())
        syncServerTime(answer.server_time(), gAPI ? gAPI->getStartTransferTime(request) : 0.0);
    if (answer.has_debug())
        setDebug(answer.debug());
}

// True when the request is done (and is to be destroyed).
bool finishRequest(Request* request, int32_t result, int32_t httpCode, const char* message, int32_t transportCode)
{
    gResponse->Clear();
    Response record;
    record.request = request;
    record.queue = request->queue;
    record.url = request->url.c_str();
    record.transportCode = transportCode;
    record.networkInfo = request->networkInfo.valid ? request->networkInfo : unknownTiming();

    if (result != NetworkAPI::rOK)
    {
        if (message && *message)
            ZYR_LOG_ERROR("Request to url '%s' returned network error with result '%s' and msg '%s'!",
                          request->url.c_str(), NetworkAPI::getErrorName(result), message);
        if (request->attempts < request->queue->maxAttempts)
        {
            record.attempt = request->attempts;
            event::fireEvent(EVENT_GS_REQUEST_RETRY, &record);
            ZYR_LOG_WARNING("Try to retry request after network Error has occurred...");
            ConnectionTrouble trouble;
            trouble.url = request->url.c_str();
            event::fireEvent(EVENT_GS_REQUEST_SLOW, &trouble);
            if (resetRequest(request))
                return false;
        }
        record.errorCode = kErrorNetwork;
        record.errorName = "Error";
        if (result == NetworkAPI::rTimeout)
        {
            record.status = sConnectionTimeout;
            record.errorMessage = "Operation timeout";
        }
        else
        {
            record.status = sConnectionError;
            record.errorMessage = "Connection error";
        }
    }
    else if (httpCode != 200 && httpCode != 500)
    {
        setInvalidAnswer(record, request);
        if (httpCode == 503)
        {
            record.errorCode = kErrorUnavailable;
            record.errorMessage = "Service unavailable";
        }
        ZYR_LOG_ERROR("Request to url '%s' returned server error code '%d', couldn't parse response!",
                      request->url.c_str(), httpCode);
    }
    else
    {
        const DataBuffer* buffer = request->responseBuffer;
        const bool parsed = buffer && gResponse->ParseFromArray(buffer->data, buffer->used);
        if (parsed)
            readParsedAnswer(record, request);
        else
        {
            reportUnparsedAnswer(request, httpCode);
            setInvalidAnswer(record, request);
        }
    }
    event::fireEvent(EVENT_GS_REQUEST_FINISHED, &record);
    releaseAnswerPropertyList(record.info);
    return true;
}

void Listener::onRequestFinished(Request* request, int32_t result, int32_t httpCode, const char* message,
                                 int32_t transportCode)
{
    if (!ZYR_CHECK_MSG(isLive(request), "onRequestFinished failed, request is not exists!"))
        return;
    Queue* queue = request->queue;
    if (finishRequest(request, result, httpCode, message, transportCode))
        destroyRequest(request);
    if (queue->count == 0)
    {
        event::fireEvent(EVENT_GS_QUEUE_EMPTY, queue);
        if (queue->autoDestroy)
            destroyQueue(queue);
    }
}

bool fillBuffers(Request* request, const gs_protocol::Request& message)
{
    Queue* queue = request->queue;
    const int32_t size = int32_t(gAPI->getSerializedSize(message));
    request->requestBuffer = obtainDataBuffer(queue->buffers, queue->numBuffers, size);
    if (!request->requestBuffer)
    {
        ZYR_LOG_ERROR("Couldn't make GS request because no free buffer for read found!");
        return false;
    }
    request->responseBuffer = obtainDataBuffer(queue->buffers, queue->numBuffers, kMinResponseBuffer);
    if (!request->responseBuffer)
    {
        ZYR_LOG_ERROR("Couldn't make GS request because no free buffer for write found!");
        giveBack(request->requestBuffer);
        request->requestBuffer = nullptr;
        return false;
    }
    if (!gAPI->serialize(message, request->requestBuffer))
    {
        ZYR_LOG_ERROR("Couldn't make GS request because Request serialization was failed!");
        giveBack(request->requestBuffer);
        giveBack(request->responseBuffer);
        request->requestBuffer = request->responseBuffer = nullptr;
        return false;
    }
    return true;
}

void registerEvents()
{
    event::regCallback(EVENT_ACCOUNT_IDENTITY, onEvent);
    event::regCallback(EVENT_ACCOUNT_CONTROL_PARAMS, onEvent);
    event::regCallback(EVENT_LANGUAGE_CHANGED, onEvent);
}
}  // namespace

bool init()
{
    if (!ZYR_CHECK(!gInited))
        return false;
    gServerURL = app::getServerUrl();
    // No address is a documented setting (the game runs without its server),
    // not a programming error.
    if (gServerURL.empty())
        ZYR_LOG_INFO("GSProtocol: no game-server address is set; the game server is not used\n");
    if (!initClientInfo())
    {
        ZYR_LOG_ERROR("Fail to initialize GSProtocol. Coudn't fill client info!");
        return false;
    }
    gAPI = NetworkAPI::createNetworkAPI(0, &gListener);
    if (!gAPI)
        return false;
    gResponse = new gs_protocol::Response();
    registerEvents();
    vary::addUpdateCallback(update, vary::kAppQueue);
    gInited = true;
    initServerTime();
    gDefaultQueue = createQueue(16, false, network::getSettings().defaultQueueTimeout, 1, false);
    if (!gDefaultQueue)
    {
        ZYR_LOG_ERROR("Fail to create default GS queue!");
        shutdown();
        return false;
    }
    return true;
}

void shutdown()
{
    if (!gInited)
        return;
    vary::removeUpdateCallback(update);
    event::unregCallback(EVENT_ACCOUNT_CONTROL_PARAMS, onEvent);
    event::unregCallback(EVENT_ACCOUNT_IDENTITY, onEvent);
    event::unregCallback(EVENT_LANGUAGE_CHANGED, onEvent);
    while (!gQueues.empty())
        destroyQueue(gQueues[0]);
    gDefaultQueue = nullptr;
    NetworkAPI::destroyNetworkAPI(gAPI);
    gAPI = nullptr;
    getSharedRequest().Clear();
    delete gResponse;
    gResponse = nullptr;
    shutdownServerTime();
    shutdownAnswerPropertyLists();
    gInited = false;
}

bool isInited()
{
    return gInited;
}

void update(float dt)
{
    for (uint32_t i = 0; i < gQueues.size();)
    {
        if (gQueues[i]->removed)
        {
            destroyQueue(gQueues[i]);
            i = 0;
        }
        else
            ++i;
    }
    if (gAPI)
        gAPI->update(dt);
    const int64_t now = zyr_time::getSecondsSince1970();
    for (uint32_t q = 0; q < gQueues.size(); ++q)
    {
        Queue* queue = gQueues[q];
        for (uint32_t i = 0; i < queue->count;)
        {
            Request* request = queue->requests[i];
            if (request->running)
            {
                if (queue->slowThreshold > 0 && now - request->startTime > queue->slowThreshold)
                    request->slow = true;
            }
            else if (i == 0 || queue->parallel)
            {
                if (request->retryDelay >= dt)
                    request->retryDelay -= dt;
                else if (!startRequest(request))
                {
                    fireCancelled(request);
                    destroyRequest(request);
                    continue;  // the next request moved into this place
                }
            }
            ++i;
        }
    }
}

Queue* createQueue(uint32_t capacity, bool parallel, int32_t timeout, int32_t maxAttempts, bool autoDestroy)
{
    if (capacity < 1 || capacity > kMaxQueueCapacity || timeout <= 0)
    {
        ZYR_LOG_ERROR("Couldn't create GS queue because params are invalid: capacity([1..32]) = %u, timeout(>0) = "
                      "%d)!",
                      capacity, timeout);
        return GS_QUEUE_INVALID;
    }
    if (!gQueues.canAdd())
    {
        ZYR_LOG_ERROR("Couldn't create GS queue because limit is reached (%d)!", int32_t(kMaxQueues));
        return GS_QUEUE_INVALID;
    }
    auto* queue = new (std::nothrow) Queue;
    Request** requests = new (std::nothrow) Request*[capacity]();
    DataBuffer* buffers = new (std::nothrow) DataBuffer[2 * capacity]();
    if (!queue || !requests || !buffers)
    {
        ZYR_LOG_ERROR("Couldn't create GS queue because fail to allocate memory!");
        delete queue;
        delete[] requests;
        delete[] buffers;
        return GS_QUEUE_INVALID;
    }
    queue->requests = requests;
    queue->capacity = capacity;
    queue->parallel = parallel;
    queue->timeout = timeout;
    queue->autoDestroy = autoDestroy;
    queue->buffers = buffers;
    queue->numBuffers = int32_t(2 * capacity);
    queue->maxAttempts = maxAttempts;
    gQueues.pushBack(queue);
    return queue;
}

bool removeQueue(Queue* queue)
{
    if (!hasQueue(queue))
    {
        ZYR_LOG_ERROR("Couldn't remove GS queue, because it does not exists!");
        return false;
    }
    // A removed queue goes at the next update; while the protocol is stopped
    // no update comes, and the queue would hold its slot for good.
    if (!gInited)
    {
        destroyQueue(queue);
        return true;
    }
    queue->removed = true;
    return true;
}

bool cancelQueue(Queue* queue)
{
    if (!hasQueue(queue))
    {
        ZYR_LOG_ERROR("Couldn't cancel GS queue, because it does not exists!");
        return false;
    }
    while (queue->count > 0)
        cancelRequest(queue->requests[0]);
    return true;
}

bool hasQueue(const Queue* queue)
{
    return queue && gQueues.find(const_cast<Queue*>(queue)) >= 0;
}

Queue* getDefaultQueue()
{
    return gDefaultQueue;
}

void setQueueSlowThreshold(Queue* queue, int32_t seconds)
{
    if (ZYR_CHECK(hasQueue(queue)))
        queue->slowThreshold = seconds;
}

Handle makeRequest(const char* action, const gs_protocol::KeyValues& args, Queue* queue)
{
    return makeRequestImpl(action, nullptr, 0, args, queue);
}

Handle makeRequestImpl(const char* action, const void* body, uint32_t bodySize, const gs_protocol::KeyValues& args,
                       Queue* queue)
{
    SimpleString<kUrlSize> url;
    if (!constructURL(url, action))
        return GS_HANDLE_INVALID;
    if (!hasQueue(queue))
    {
        ZYR_LOG_ERROR("Couldn't make GS request, because queue does not exists!");
        return GS_HANDLE_INVALID;
    }
    if (queue->count >= queue->capacity)
    {
        ZYR_LOG_ERROR("Couldn't make GS request because requests limit in queue was reached (%u)!", queue->capacity);
        for (uint32_t i = 0; i < queue->count; ++i)
            ZYR_LOG_WARNING("request %u: %s", i, queue->requests[i]->url.c_str());
        return GS_HANDLE_INVALID;
    }
    gs_protocol::Request& message = getSharedRequest();
    if (!fillRequestInfo(message, url.c_str(), body, bodySize, args))
    {
        ZYR_LOG_ERROR("Couldn't fill GS request info, url is '%s'", url.c_str());
        return GS_HANDLE_INVALID;
    }
    auto* request = new Request;
    request->url = url;
    request->networkInfo = unknownTiming();
    request->queue = queue;
    if (!gAPI || !fillBuffers(request, message))
    {
        ZYR_LOG_ERROR("Couldn't fill GS request buffers, url is '%s'", url.c_str());
        delete request;
        return GS_HANDLE_INVALID;
    }
    queue->requests[queue->count++] = request;
    return request;
}

bool cancelRequest(Handle request)
{
    if (!isLive(request))
    {
        ZYR_LOG_ERROR("Couldn't cancel GS request because it not exists!");
        return false;
    }
    if (gAPI)
        gAPI->cancel(request);
    fireCancelled(request);
    destroyRequest(request);
    return true;
}

bool isRequestValid(Handle request)
{
    return isLive(request);
}

const Response* takeFinished(unsigned char id, const void* data, Handle& pending)
{
    if (id != EVENT_GS_REQUEST_FINISHED || !data || pending == GS_HANDLE_INVALID)
        return nullptr;
    const auto* response = static_cast<const Response*>(data);
    if (response->request != pending)
        return nullptr;
    pending = GS_HANDLE_INVALID;
    return response;
}

bool isAnswered(const Response& response)
{
    return response.status == sCompleted && response.errorCode == 0;
}

void initResponse(Response& record, Handle request, Queue* queue, const char* url, int32_t transportCode,
                  const NetworkInfo* networkInfo)
{
    record = Response{};
    record.request = request;
    record.queue = queue;
    record.url = url ? url : "";
    record.transportCode = transportCode;
    record.networkInfo = networkInfo && networkInfo->valid ? *networkInfo : unknownTiming();
}

const char* getServerURL()
{
    return gServerURL.c_str();
}

void setServerURL(const char* url)
{
    if (!ZYR_CHECK(url) || strcmp(url, gServerURL.c_str()) == 0)
        return;
    gServerURL = url;
    if (gServerURL.empty() || gServerURL.last() != '/')
        gServerURL += '/';
}

bool constructURL(SimpleString<kUrlSize>& out, const char* actionOrURL)
{
    if (!actionOrURL || !*actionOrURL)
    {
        ZYR_LOG_ERROR("Fail to construct URL because actionOrURL is invalid!");
        return false;
    }
    if (strncmp(actionOrURL, "http", 4) == 0)
        out.clear();
    else if (gServerURL.empty())
    {
        // A path without an address would reach whatever host its first part names.
        ZYR_LOG_ERROR("Couldn't construct URL for '%s' because no server URL is set!", actionOrURL);
        return false;
    }
    else
        out = gServerURL;
    const size_t length = strlen(actionOrURL);
    const bool outSlash = !out.empty() && out.last() == '/';
    const bool argSlash = actionOrURL[0] == '/';
    // The joining slash counts too: a URL that does not fit whole is refused, never cut.
    const size_t joined = length + out.length() + (!out.empty() && !outSlash && !argSlash ? 1 : 0);
    if (length + out.length() >= kUrlSize || joined >= kUrlSize)
    {
        ZYR_LOG_ERROR("Couldn't construct URL because url are too long (>%d)!", int32_t(kUrlSize - 1));
        return false;
    }
    if (!out.empty())
    {
        if (outSlash && argSlash)
            out.trimLast(1);
        else if (!outSlash && !argSlash)
            out += '/';
    }
    out += actionOrURL;
    return true;
}

NetworkAPI* getNetworkAPI()
{
    return gAPI;
}
}  // namespace GSProtocol
