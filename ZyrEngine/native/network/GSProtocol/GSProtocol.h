#pragma once

#include "common/SimpleString.h"
#include "lua/ScriptLife.h"
#include "network/NetworkInfo.h"
#include "network/GSProtocol/ServerTime.h"

#include <cstdint>

namespace gs_protocol
{
class KeyValues;
class Request;
}  // namespace gs_protocol

namespace plist
{
class Element;
}

// The game-server request layer. A caller names an action (a path under the
// server's base address, or a whole URL), an argument bag and a queue; the
// layer signs and serialises one request, starts it when the queue allows,
// retries network failures after a random wait, parses the answer and
// announces the outcome with event 80. Main thread only, except the
// server-time functions.
namespace GSProtocol
{
// The client version the game server knows this build by: the version of
// every request's client information, and the engine version scripts read.
inline constexpr const char* kAppVersion = "5.0.15";

struct Queue;
struct Request;
class NetworkAPI;

using Handle = Request*;
constexpr Handle GS_HANDLE_INVALID = nullptr;
constexpr Queue* GS_QUEUE_INVALID = nullptr;

constexpr uint32_t kMaxQueues = 16;
constexpr uint32_t kMaxQueueCapacity = 32;
constexpr uint32_t kUrlSize = 512;
// Response buffers that grew past this give their storage back after use.
constexpr int32_t kResponseBufferKeep = 32768;

enum Status : int32_t
{
    sCompleted = 0,
    sFailed = 1,
    sCancelled = 2,
    sConnectionError = 3,
    sConnectionTimeout = 4,
    sPending = 5,  // not final: the record of a retry notice
};

// Local error codes.
constexpr int32_t kErrorNetwork = -101;        // network failure or time-out
constexpr int32_t kErrorInvalidAnswer = -100;  // unparseable answer or unexpected HTTP code
constexpr int32_t kErrorUnavailable = 503;
constexpr int32_t kErrorUnknown = -1;  // server failure without an error record

// A byte block of a queue's pool. `capacity` is always the size of the
// storage `data` points to (zyr_malloc storage, owned by the buffer).
struct DataBuffer
{
    bool inUse = false;
    int32_t capacity = 0;
    uint8_t* data = nullptr;
    int32_t used = 0;  // bytes of valid data
};

struct Queue
{
    Request** requests = nullptr;  // queued and running, oldest first
    uint32_t count = 0;
    uint32_t capacity = 0;  // 1 to 32
    bool parallel = false;  // false: only the first request may run
    int32_t timeout = 0;    // seconds; connect and whole-transfer time-out
    bool autoDestroy = false;
    bool removed = false;  // destroyed at the next update
    DataBuffer* buffers = nullptr;
    int32_t numBuffers = 0;  // 2 x capacity
    int32_t maxAttempts = 1;
    int32_t slowThreshold = 0;  // seconds; 0: no slow check
};

struct Request
{
    bool running = false;  // handed to the transport and not finished
    bool slow = false;     // running longer than the queue's slowThreshold
    void* api = nullptr;   // the transport's transfer record; owned by the transport
    DataBuffer* requestBuffer = nullptr;
    DataBuffer* responseBuffer = nullptr;
    SimpleString<kUrlSize> url;
    NetworkInfo networkInfo;
    Queue* queue = nullptr;
    int32_t attempts = 0;
    int64_t startTime = 0;    // local seconds of the last start
    float retryDelay = 0.0f;  // seconds still to wait before the next start
};

// What events 80 and 83 carry. Everything it points to lives only while the
// event is delivered.
struct Response
{
    Handle request = GS_HANDLE_INVALID;
    Queue* queue = nullptr;
    const char* url = "";
    int32_t status = sPending;
    const uint8_t* data = nullptr;
    int32_t dataSize = 0;
    plist::Element* info = nullptr;  // the data as a property list, when it is one
    int32_t errorCode = 0;
    const char* errorName = "";
    const char* errorMessage = "";
    int32_t transportCode = -1;
    int32_t attempt = 1;
    NetworkInfo networkInfo;
    // Scripts may keep the object past the event; its end tells them.
    luaZyr::ScriptLife scriptLife;
};

inline const luaZyr::ScriptLife* scriptLifeOf(const Response* response)
{
    return &response->scriptLife;
}

// What event 82 carries.
struct ConnectionTrouble
{
    int32_t state = 0;  // always 0
    const char* url = "";
};

// Module.
bool init();
void shutdown();
bool isInited();
// Per-frame step: removed queues go, the transport reports, waiting requests start.
void update(float dt);

// Queues.
Queue* createQueue(uint32_t capacity, bool parallel, int32_t timeout, int32_t maxAttempts, bool autoDestroy);
bool removeQueue(Queue* queue);
bool cancelQueue(Queue* queue);
bool hasQueue(const Queue* queue);
Queue* getDefaultQueue();
void setQueueSlowThreshold(Queue* queue, int32_t seconds);

// Requests.
Handle makeRequest(const char* action, const gs_protocol::KeyValues& args, Queue* queue);
// `body` (bodySize bytes) becomes the request's body when not null.
Handle makeRequestImpl(const char* action, const void* body, uint32_t bodySize, const gs_protocol::KeyValues& args,
                       Queue* queue);
bool cancelRequest(Handle request);
bool isRequestValid(Handle request);
// For a listener of EVENT_GS_REQUEST_FINISHED: the response when `id` and `data` finish the
// request `pending` holds. `pending` goes back to GS_HANDLE_INVALID and the
// answer is the caller's to handle. Null for other events, other requests
// and an invalid `pending`.
const Response* takeFinished(unsigned char id, const void* data, Handle& pending);
// Whether the response carries the server's answer: completed, no error code.
bool isAnswered(const Response& response);
// Fills a record for an answer the game makes up itself (status 5, no data).
void initResponse(Response& record, Handle request, Queue* queue, const char* url, int32_t transportCode,
                  const NetworkInfo* networkInfo);

// The server's base address.
const char* getServerURL();
void setServerURL(const char* url);
bool constructURL(SimpleString<kUrlSize>& out, const char* actionOrURL);

// Client information and signing.
bool initClientInfo();
void onEvent(unsigned char id, void* data);
void updateClientAccount();
void setClientAccountFlag(bool flag);
void setDefineServiceURLDisabled(bool disabled);
bool fillRequestInfo(gs_protocol::Request& message, const char* url, const void* body, uint32_t bodySize,
                     const gs_protocol::KeyValues& args);
// The shared request message, whose client information every request carries.
gs_protocol::Request& getSharedRequest();
bool isDebug();
void setDebug(bool debug);

// What the client information needs of the account and the localisation
// modules. The account module fills it when it starts; an empty hook gives
// the stated answer.
struct ClientSources
{
    const char* (*getAccountId)() = nullptr;  // "": none
    bool (*isAuthenticated)() = nullptr;      // false
    // A text of the account's control parameters; "" when absent.
    const char* (*getControlParam)(const char* name) = nullptr;
    const char* (*getLanguageName)() = nullptr;  // "": no language
};
void setClientSources(const ClientSources& sources);

// The transport, for tests and the download streams.
NetworkAPI* getNetworkAPI();
}  // namespace GSProtocol
