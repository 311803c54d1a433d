/*
 * Runs the stream module against the fixture's test server and checks what reaches the callbacks
 * and what the server was asked. The free callbacks record into gSeen, which has to be cleared
 * before each stream whose result is checked; a test starts a stream, pumps until it has finished
 * or until no stream is left, then compares. The later tests create a transport of their own with
 * a CountingListener, to reach the timeouts, the status codes and the destruction that the
 * module's functions do not expose.
 */
#include "network/stream/network_stream.h"

#include "network/stream/NetworkStreamAPI.h"
#include "network/stream/impl/NetworkStreamAPICurl.h"
#include "network/stream/impl/zyr_curl.h"
#include "network/testing/ProtocolFixture.h"

#include <curl/curl.h>

#include <string>
#include <vector>

namespace
{
using gameserver::FileReply;

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is
// (1792 + 1) & 0xFF = 1. A lost, doubled or swapped chunk therefore shows up in a comparison, even
// at a multiple of 256.
std::string patternBytes(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// What the callbacks saw; one stream at a time unless a test says otherwise.
struct Seen
{
    std::string data;
    std::vector<int32_t> percents;
    int finishedCount = 0;
    bool success = false;
    // Starts at -2 because 0 and -1 are real results (nothing received, no length announced); -2
    // means that no callback came.
    int64_t bytes = -2;
    int64_t size = -2;
    bool infoInCallback = false;
    bool cancelAtFirstProgress = false;
    std::string url;
};
Seen gSeen;

void onFinished(bool success, const char* url, int64_t bytes)
{
    ++gSeen.finishedCount;
    gSeen.success = success;
    gSeen.bytes = bytes;
    gSeen.url = url;
    // Asked here because the record exists only while the finished callback runs.
    gSeen.infoInCallback = network_stream::getNetworkInfo(url) != nullptr;
}

void onProgress(const char*, int32_t percent, int64_t, uint8_t* cancel)
{
    gSeen.percents.push_back(percent);
    if (gSeen.cancelAtFirstProgress)
        *cancel = 1;
}

void onData(const char*, const uint8_t* data, uint32_t length, uint8_t*)
{
    gSeen.data.append(reinterpret_cast<const char*>(data), length);
}

// Leaves keep unset, so the module frees the block after the return; the bytes have to be copied
// here.
void onComplete(bool success, const char* url, uint8_t* data, uint32_t length, uint8_t*)
{
    onFinished(success, url, length);
    if (data)
        gSeen.data.assign(reinterpret_cast<const char*>(data), length);
}

void onSize(bool success, const char* url, int64_t size)
{
    onFinished(success, url, size);
    gSeen.size = size;
}

class StreamTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        // gSeen is global and would otherwise carry the previous test's counts into this one.
        gSeen = Seen();
        ProtocolTest::SetUp();
    }

    std::string url(const std::string& path) const { return mServer.baseUrl() + path; }

    // Returns at the first finish. With several streams, or one that is cancelled, pumpUntilIdle
    // is the one to use.
    bool pumpUntilFinished()
    {
        return pumpUntil([] { return gSeen.finishedCount > 0; });
    }

    bool pumpUntilIdle()
    {
        return pumpUntil([] { return network_stream::getNumStreams() == 0; });
    }

    std::string lastHeader(const std::string& name) const
    {
        // Looks at the latest call only. The two placeholder texts tell a server that was never
        // asked from a request that lacked the header.
        const auto calls = mServer.calls();
        if (calls.empty())
            return "<no call>";
        auto it = calls.back().headers.find(name);
        return it == calls.back().headers.end() ? "<none>" : it->second;
    }
};

TEST_F(StreamTest, ADownloadArrivesInChunksWithProgressAndTheTimingsInsideItsFinishedCallback)
{
    const std::string file = patternBytes(300000);
    mServer.setFile("files/big.bin", FileReply{file});
    ASSERT_TRUE(network_stream::startDownloadStream(url("files/big.bin").c_str(), onFinished, onProgress, onData, 0));
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_TRUE(gSeen.success);
    EXPECT_EQ(gSeen.bytes, int64_t(file.size()));
    // Compared as a bool, so that a failure does not print 300,000 bytes.
    EXPECT_TRUE(gSeen.data == file);
    ASSERT_FALSE(gSeen.percents.empty());
    EXPECT_EQ(gSeen.percents.back(), 100);
    // Progress may repeat a percentage but must not go back.
    for (size_t i = 1; i < gSeen.percents.size(); ++i)
        EXPECT_LE(gSeen.percents[i - 1], gSeen.percents[i]);
    EXPECT_TRUE(gSeen.infoInCallback);
    // The same URL that had a record inside the callback has none after it.
    EXPECT_EQ(network_stream::getNetworkInfo(gSeen.url.c_str()), nullptr);
    EXPECT_EQ(lastHeader("Range"), "<none>");
    EXPECT_EQ(network_stream::getNumStreams(), 0u);
}

TEST_F(StreamTest, ARangeStartAsksForTheRestOnly)
{
    const std::string file = patternBytes(5000);
    mServer.setFile("files/part.bin", FileReply{file});
    struct Case
    {
        int64_t start;
        const char* header;
    };
    // Start 0 must send no Range header at all, and 4999 is the last byte of the file, so exactly
    // one byte comes back.
    for (const Case& c : {Case{1000, "bytes=1000-"}, Case{0, "<none>"}, Case{4999, "bytes=4999-"}})
    {
        // Needed in each round: a finishedCount left at 1 would end the next pump at once, and
        // onData appends to the old data.
        gSeen = Seen();
        ASSERT_TRUE(network_stream::startDownloadStream(url("files/part.bin").c_str(), onFinished, onProgress, onData,
                                                        c.start));
        ASSERT_TRUE(pumpUntilFinished());
        EXPECT_TRUE(gSeen.success) << c.start;
        EXPECT_EQ(lastHeader("Range"), c.header);
        EXPECT_TRUE(gSeen.data == file.substr(size_t(c.start))) << c.start;
        // The byte count covers this transfer only, not the part skipped: from 1000 it is 5000 -
        // 1000 = 4000.
        EXPECT_EQ(gSeen.bytes, int64_t(file.size()) - c.start);
    }
}

// The complete callback is the only one given, so success, length and body all arrive in a single
// call.
TEST_F(StreamTest, ADownloadCollectedInMemoryHandsOverTheWholeBody)
{
    const std::string file = patternBytes(70000);
    mServer.setFile("files/mem.bin", FileReply{file});
    ASSERT_TRUE(network_stream::startDownload(url("files/mem.bin").c_str(), onComplete));
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_TRUE(gSeen.success);
    EXPECT_TRUE(gSeen.data == file);
}

TEST_F(StreamTest, AServerWithoutALengthGivesPercentZeroThroughout)
{
    const std::string file = patternBytes(50000);
    mServer.setFile("files/chunked.bin", FileReply{file, 200, true});
    ASSERT_TRUE(
        network_stream::startDownloadStream(url("files/chunked.bin").c_str(), onFinished, onProgress, onData, 0));
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_TRUE(gSeen.success);
    EXPECT_TRUE(gSeen.data == file);
    ASSERT_FALSE(gSeen.percents.empty());
    // The total is -1 here, so the percentage stays 0 even in the last call, although the download
    // succeeds.
    for (int32_t percent : gSeen.percents)
        EXPECT_EQ(percent, 0);
}

TEST_F(StreamTest, ASizeRequestAsksForHeadersOnly)
{
    mServer.setFile("files/sized.bin", FileReply{patternBytes(12345)});
    mServer.setFile("files/unsized.bin", FileReply{patternBytes(100), 200, true});
    struct Case
    {
        const char* path;
        int64_t size;
    };
    for (const Case& c : {Case{"files/sized.bin", 12345}, Case{"files/unsized.bin", -1}})
    {
        gSeen = Seen();
        ASSERT_TRUE(network_stream::startSizeRequest(url(c.path).c_str(), onSize));
        ASSERT_TRUE(pumpUntilFinished());
        // A missing length is no failure: the request for the unsized file succeeds too and
        // reports -1.
        EXPECT_TRUE(gSeen.success) << c.path;
        EXPECT_EQ(gSeen.size, c.size) << c.path;
        EXPECT_EQ(mServer.calls().back().method, "HEAD");
    }
}

TEST_F(StreamTest, AnUploadPostsTheBlock)
{
    mServer.setUploadSink("upload/here");
    const std::string block = patternBytes(40000);
    ASSERT_TRUE(network_stream::startUpload(url("upload/here").c_str(), block.data(), int64_t(block.size()), onFinished,
                                            onProgress));
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_TRUE(gSeen.success);
    // An upload's byte count is the one from its latest progress call, so this also shows that a
    // progress call with all 40,000 bytes came before the finish.
    EXPECT_EQ(gSeen.bytes, int64_t(block.size()));
    const auto uploads = mServer.uploads("upload/here");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0] == block);
    ASSERT_FALSE(gSeen.percents.empty());
    EXPECT_EQ(gSeen.percents.back(), 100);
}

TEST_F(StreamTest, CancellingFromTheProgressCallbackEndsTheStreamWithoutAFinish)
{
    // The server holds back everything after the first 100,000 bytes, so the
    // cancel always comes before the end.
    FileReply reply{patternBytes(2000000)};
    reply.holdAfter = 100000;
    mServer.setFile("files/cancel.bin", reply);
    gSeen.cancelAtFirstProgress = true;
    // Despite its name this counts free and active handles together, the whole pool.
    const unsigned freeBefore = zyr_curl::getNumFreeHandles() + zyr_curl::getNumActiveHandles();
    ASSERT_TRUE(
        network_stream::startDownloadStream(url("files/cancel.bin").c_str(), onFinished, onProgress, onData, 0));
    // Waits for the list to empty, because a cancelled stream never raises finishedCount.
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(gSeen.finishedCount, 0);
    // The one call is the one that cancelled; a second would mean that the stream went on
    // reporting.
    EXPECT_EQ(gSeen.percents.size(), 1u);
    EXPECT_LT(gSeen.data.size(), size_t(2000000));
    // The cancelled transfer must have given its handle back, and the pool must not have shrunk,
    // since handles are reused and not cleaned up.
    EXPECT_EQ(zyr_curl::getNumActiveHandles(), 0u);
    EXPECT_GE(zyr_curl::getNumFreeHandles() + zyr_curl::getNumActiveHandles(), freeBefore);
}

TEST_F(StreamTest, ARefusedConnectionFailsWithTheTransportError)
{
    // Starting and stopping a server yields an address that was just in use and where nothing
    // listens any more.
    gameserver::GameServer closed;
    ASSERT_TRUE(closed.start());
    const std::string dead = closed.baseUrl() + "files/x";
    closed.stop();
    ASSERT_TRUE(network_stream::startDownloadStream(dead.c_str(), onFinished, onProgress, onData, 0));
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_FALSE(gSeen.success);
    // The finished callback comes on failure too, with a count of 0 as no byte arrived.
    EXPECT_EQ(gSeen.bytes, 0);
}

TEST_F(StreamTest, TheSeventeenthStreamAndABadTypeAreRefused)
{
    mServer.setFile("files/small.bin", FileReply{patternBytes(10)});
    zyr_test::LogCapture log;
    // Streams stay in the list until an update reports them.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(network_stream::startDownload(url("files/small.bin").c_str(), onComplete)) << i;
    // The limit is kMaxStreams, 16. No pump runs between the starts, so even transfers that have
    // already ended still occupy their places.
    EXPECT_FALSE(network_stream::startDownload(url("files/small.bin").c_str(), onComplete));
    EXPECT_TRUE(log.contains("because max limit reached!"));
    EXPECT_TRUE(log.contains("Fail to start 'download stream' from url"));
    // Type 3 is the first value past rtUpload; it is refused before the URL is looked at.
    EXPECT_FALSE(network_stream::startRequestImpl(3, "x", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(log.contains("Fail to start network stream request, because type is invalid!"));
    // Waits for idle, since the first of the 16 finishes would already end pumpUntilFinished. The
    // count of 16 then shows that neither refused start led to a callback.
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(gSeen.finishedCount, 16);
}

// The API on its own, with a listener that counts and keeps the end.
struct CountingListener : NetworkStreamAPI::Listener
{
    int finished = 0;
    int32_t status = -1;
    int32_t curlCode = -1;
    std::string errorText;
    int64_t received = 0;
    void onFinished(NetworkStreamAPI::Request*, int32_t s, int32_t, const char* text, int32_t code) override
    {
        ++finished;
        status = s;
        curlCode = code;
        errorText = text;
    }
    void onData(NetworkStreamAPI::Request*, const uint8_t*, uint32_t length) override { received += length; }
    void onProgress(NetworkStreamAPI::Request*, int64_t, int64_t) override {}
};

TEST_F(StreamTest, DestroyingTheApiFreesAFinishedStreamAndItsHandle)
{
    mServer.setFile("files/done.bin", FileReply{patternBytes(100)});
    CountingListener listener;
    // An instance apart from the module's own: pumping the fixture does not call its update, so
    // its streams end without being reported.
    auto* api = static_cast<NetworkStreamAPICurl*>(NetworkStreamAPI::create(0, &listener));
    ASSERT_NE(api, nullptr);
    const unsigned activeBefore = zyr_curl::getNumActiveHandles();
    NetworkStreamAPI::Request* request =
        api->createRequest(NetworkStreamAPI::Request::tDownload, url("files/done.bin").c_str(), nullptr, 0, nullptr, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(zyr_curl::getNumActiveHandles(), activeBefore + 1);
    // The transfer is over but its entry is still in the list, which is the state that destroy has
    // to clear up.
    ASSERT_TRUE(pumpUntil([&] { return api->isTransferFinished(request); }));
    NetworkStreamAPI::destroy(api);
    // Destroying reports nothing to the listener, yet the handle must go back to the pool.
    EXPECT_EQ(listener.finished, 0);
    EXPECT_EQ(zyr_curl::getNumActiveHandles(), activeBefore);
}

// libcurl measures its limits on the real clock, so these streams get limits
// of one second against a server that stalls until it stops, or against a
// speed limit that would need hours for the file. libcurl reads what the
// socket holds before it waits, so the file is larger than such a burst.
TEST_F(StreamTest, AStreamPastItsTimeLimitsEndsAsATimeout)
{
    const std::string small = patternBytes(1000);
    const std::string large = patternBytes(size_t(8) << 20);
    mServer.setFile("files/stall.bin", FileReply{small, 200, false, -1, 600000});
    mServer.setFile("files/slow.bin", FileReply{large});
    // Each set shortens one limit and leaves the others at their defaults of 10 seconds or more,
    // so it is clear which one ended the stream.
    NetworkStreamAPICurl::Timeouts total;
    total.total = 1;
    NetworkStreamAPICurl::Timeouts lowSpeed;
    // Combined with the default lowSpeedLimit of 100: a stalled stream moves 0 bytes per second
    // and is aborted after one second below that.
    lowSpeed.lowSpeedTime = 1;
    struct Case
    {
        const char* name;
        const char* path;
        size_t size;
        NetworkStreamAPICurl::Timeouts timeouts;
        uint32_t speedLimit;
    };
    for (const Case& c : {Case{"whole transfer", "files/stall.bin", small.size(), total, 0},
                          Case{"low speed", "files/stall.bin", small.size(), lowSpeed, 0},
                          Case{"speed limit", "files/slow.bin", large.size(), total, 1000}})
    {
        CountingListener listener;
        auto* api = static_cast<NetworkStreamAPICurl*>(NetworkStreamAPI::create(0, &listener));
        ASSERT_NE(api, nullptr);
        // Both limits are set before the request, since a stream takes its timeouts when it
        // starts.
        api->setTimeouts(c.timeouts);
        api->setSpeedLimit(c.speedLimit);
        ASSERT_NE(api->createRequest(NetworkStreamAPI::Request::tDownload, url(c.path).c_str(), nullptr, 0, nullptr, 0),
                  nullptr);
        ASSERT_TRUE(pumpUntil([&] {
            // Called by hand, because the module's update drives only its own API.
            api->update();
            return listener.finished > 0;
        })) << c.name;
        // All three cases end in the same libcurl code, which must come through as sTimeout rather
        // than as a general failure, along with libcurl's own text for it.
        EXPECT_EQ(listener.status, NetworkStreamAPI::sTimeout) << c.name;
        EXPECT_EQ(listener.curlCode, int32_t(CURLE_OPERATION_TIMEDOUT)) << c.name;
        EXPECT_EQ(listener.errorText, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) << c.name;
        EXPECT_LT(listener.received, int64_t(c.size)) << c.name;
        // Destroyed in each round while the listener it points to, a local of the loop body, still
        // exists.
        NetworkStreamAPI::destroy(api);
    }
}

// Needs no server and hence no fixture. The capture has to exist before create is called, so that
// it collects the assert report; exactly one is expected, together with a null result. Type 0 is
// the one the module itself uses.
TEST(NetworkStreamApi, AnUnknownTypeIsRefused)
{
    zyr_test::AssertCapture asserts;
    CountingListener listener;
    EXPECT_EQ(NetworkStreamAPI::create(1, &listener), nullptr);
    ASSERT_EQ(asserts.reports().size(), 1u);
    EXPECT_EQ(asserts.reports()[0].info, "Unknown Network Stream API Type!");
}
}  // namespace
