#pragma once

#include "common/SimpleArray.h"
#include "core/MemoryBuffer.h"
#include "network/stream/NetworkStreamAPI.h"

struct CriticalSection;
struct curl_slist;
typedef void CURL;

namespace task
{
struct Task;
}

// Every stream is one libcurl transfer on a task of its own.
class NetworkStreamAPICurl : public NetworkStreamAPI
{
public:
    static constexpr uint32_t kMaxStreams = 16;

    // libcurl's limits of one transfer, in seconds and bytes per second: the
    // whole transfer, the connection, and the low-speed abort (slower than
    // lowSpeedLimit for lowSpeedTime).
    struct Timeouts
    {
        long total = 300;
        long connect = 10;
        long lowSpeedTime = 300;
        long lowSpeedLimit = 100;
    };

    // Shared between the main thread and the stream's task; the lock guards
    // the buffer, the counters, the flags and the codes.
    struct StreamInfo
    {
        CriticalSection* lock = nullptr;
        task::Task* task = nullptr;
        MemoryBuffer buffer{MemoryBuffer::fGrowable |
                            MemoryBuffer::fSafeMode};  // received bytes not yet handed over, or the bytes to upload
        int64_t total = 0;                             // expected bytes: 0 not yet asked, -1 the server gave none
        int64_t transferred = 0;
        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        uint8_t cancelled = 0;
        uint8_t destroyed = 0;  // the API went; the task frees the entry
        uint8_t finished = 0;
        uint8_t hasData = 0;
        int32_t type = Request::tDownload;
        int32_t status = sRunning;
        int32_t responseCode = -1;
        int32_t curlCode = -1;
        Request* request = nullptr;
        uint32_t speedLimit = 0;
    };

    explicit NetworkStreamAPICurl(Listener* listener);
    ~NetworkStreamAPICurl() override;

    bool init() override;
    int32_t query() override;
    Request* createRequest(int32_t type, const char* url, void* userData, int64_t rangeStart, const void* data,
                           int64_t length) override;
    bool cancelRequest(Request* request) override;
    void update() override;
    bool setSpeedLimit(uint32_t bytesPerSecond) override;
    uint32_t getSpeedLimit() const override;
    uint32_t getNumStreams() const override;
    // Streams started afterwards use them.
    void setTimeouts(const Timeouts& timeouts);
    // Whether the stream's transfer has ended (not yet reported); for tests.
    bool isTransferFinished(const Request* request) const;

private:
    void removeEntry(uint32_t index);
    // False when the entry was reported and removed.
    bool updateEntry(uint32_t index);

    Listener* mListener = nullptr;
    SimpleArray<StreamInfo*, kMaxStreams> mStreams;  // in start order
    uint32_t mSpeedLimit = 0;
    Timeouts mTimeouts;
};
