#pragma once

#include "common/SimpleString.h"
#include "network/NetworkInfo.h"

#include <cstdint>

// HTTP(S) transfers outside the game-server protocol: a download into
// memory, a headers-only size request, or an upload of a memory block. The
// API reports chunks, progress and the end to its listener from `update`,
// which the owner calls once per frame on the main thread.
class NetworkStreamAPI
{
public:
    struct Request
    {
        enum Type : int32_t
        {
            tDownload = 0,
            tRequestSize = 1,
            tUpload = 2,
            numTypes = 3
        };
        int32_t type = tDownload;
        SimpleString<512> url;
        void* userData = nullptr;             // the caller's; null once the caller is done with it
        GSProtocol::NetworkInfo networkInfo;  // valid once the stream finished
    };

    enum Status : int32_t
    {
        sSuccess = 0,
        sError = 1,
        sTimeout = 2,
        sRunning = 4
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onFinished(Request* request, int32_t status, int32_t responseCode, const char* errorText,
                                int32_t curlCode) = 0;
        virtual void onData(Request* request, const uint8_t* data, uint32_t length) = 0;
        virtual void onProgress(Request* request, int64_t done, int64_t total) = 0;
    };

    // Type 0: libcurl. Null (reported) for another type or a failed init.
    static NetworkStreamAPI* create(int32_t type, Listener* listener);
    static void destroy(NetworkStreamAPI* api);

    virtual ~NetworkStreamAPI() = default;
    virtual bool init() = 0;
    virtual int32_t query() = 0;
    // Starts a stream; null (logged) when it cannot. A download with
    // rangeStart >= 1 resumes from that byte.
    virtual Request* createRequest(int32_t type, const char* url, void* userData, int64_t rangeStart, const void* data,
                                   int64_t length) = 0;
    // The stream stops at its next callback and goes without a report.
    virtual bool cancelRequest(Request* request) = 0;
    virtual void update() = 0;
    // Bytes per second, 0 = unlimited; streams started afterwards use it.
    virtual bool setSpeedLimit(uint32_t bytesPerSecond) = 0;
    virtual uint32_t getSpeedLimit() const = 0;

    // Streams not yet reported and removed; for diagnostics and tests.
    virtual uint32_t getNumStreams() const = 0;
};
