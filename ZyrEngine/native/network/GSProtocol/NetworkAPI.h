#pragma once

#include "core/Event.h"

#include <cstdint>

namespace google::protobuf
{
class MessageLite;
}

namespace GSProtocol
{
struct Request;
struct DataBuffer;

// The transport under the request layer. One implementation exists (type 0,
// HTTP over libcurl).
class NetworkAPI : public event::Listener
{
public:
    enum Result : int32_t
    {
        rOK = 0,
        rNetworkError = 1,
        rTimeout = 2,
        rInternalError = 3,
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A started transfer ended; `message` is the transport's own text ("" on success).
        virtual void onRequestFinished(Request* request, int32_t result, int32_t httpCode, const char* message,
                                       int32_t transportCode) = 0;
    };

    virtual bool init() = 0;
    virtual int32_t getType() const = 0;
    // Starts the transfer of the request's serialised bytes.
    virtual bool createRequest(Request* request) = 0;
    // The running transfer stops and is never reported.
    virtual bool cancel(Request* request) = 0;
    // Detaches and frees the request's transfer record.
    virtual bool remove(Request* request) = 0;
    // Reports finished transfers to the listener; main thread.
    virtual void update(float dt) = 0;
    // Seconds from the finished transfer's start to its first answer byte.
    virtual double getStartTransferTime(Request* request) = 0;
    virtual uint32_t getSerializedSize(const google::protobuf::MessageLite& message) = 0;
    // Serialises into the buffer's storage and sets its used size.
    virtual bool serialize(const google::protobuf::MessageLite& message, DataBuffer* buffer) = 0;

    static const char* getErrorName(int32_t result);
    // Type 0 only; null for another type or when the transport cannot start.
    static NetworkAPI* createNetworkAPI(int32_t type, Listener* listener);
    static void destroyNetworkAPI(NetworkAPI* api);
    // Zeroed storage of `size` bytes for the buffer; with `keep` the used bytes are copied over.
    static bool reallocBuffer(DataBuffer* buffer, int32_t size, bool keep);
};
}  // namespace GSProtocol
