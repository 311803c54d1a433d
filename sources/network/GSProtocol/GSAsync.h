#pragma once

#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>

namespace gs_protocol
{
class KeyValues;
}

// The scripts' own game-server requests: an argument bag they fill, a
// request call that answers the request's handle as text, a cancel call, and
// one script function, named by the scripts, that receives every answer with
// the handle text and the answer as a script object "Response". Requests go
// on the module's own queue or on the game-API queue, always through the
// player-action channel, so the pending actions reach the server first. Only
// the configured game server is asked: an absolute address of another host
// is refused. Main thread only.
namespace GSAsync
{
// Requests in flight at most.
constexpr uint32_t kMaxRequests = 32;

using Callback = void (*)(const GSProtocol::Response& response);

// Creates the queue (capacity 32, one at a time, 7 s, two attempts) and
// listens to event 80; false, reported, without a queue.
bool init();
void shutdown();
bool isInited();

// Posts `path` with `keys`; null when the table is full, the path is an
// address of another host, or the queue does not take the request.
GSProtocol::Handle makeRequest(const char* path, const gs_protocol::KeyValues& keys, Callback callback,
                               bool useGameQueue);
// Cancels a request in flight (its answer then says sCancelled); anything
// else does nothing.
void cancelRequest(GSProtocol::Handle handle);
uint32_t getNumRequests();

// The handle as the scripts see it ("%p"), and the request in flight that a
// text names, or null: the text is read as a number and compared with the
// handles in flight, never used as a pointer.
const char* formatHandle(GSProtocol::Handle handle);
GSProtocol::Handle findRequestByText(const char* text);

// Whether `path` may be asked: a path on the game server, or an absolute
// address of that same server.
bool isAllowedPath(const char* path);

// The module's queue, for tests.
GSProtocol::Queue* getQueue();

// Event 80.
void onEvent(unsigned char id, void* data);

// Keeps the script functions linked.
void linkBindings();
}  // namespace GSAsync
