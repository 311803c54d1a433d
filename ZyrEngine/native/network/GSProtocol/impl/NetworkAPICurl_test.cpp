/*
 * Runs the curl transport end to end: each transfer test installs a handler on a local test
 * server, makes a request, pumps until it finishes and reads the outcome from the event log.
 * Settings changed between two requests in one test show how the same exchange ends under other
 * limits or another certificate authority. The TLS fixture repeats the set-up with a certificate
 * of its own, which has to exist before the server options are read.
 */
#include "network/GSProtocol/impl/NetworkAPICurl.h"

#include "network/stream/impl/zyr_curl.h"
#include "network/testing/ProtocolFixture.h"

#include <curl/curl.h>

#include <cstdlib>
#include <string>

namespace
{
using gameserver::Call;
using gameserver::Reply;
using zyr_test::ProtocolTest;

const char* const kPath = "proto_gs_api/test/echo";

class TransportTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
    }
};

TEST_F(TransportTest, AnswersLargerThanTheReserveGrowAndAnswersOverTheCeilingFail)
{
    network::Settings settings;
    // The 200000-byte answer is far above the 256-byte reserve but below the 300000-byte ceiling,
    // so it can arrive whole only if the buffer grows.
    settings.maxAnswerReserve = 256;
    settings.maxAnswerBytes = 300000;
    network::setSettings(settings);
    // The pattern starts with a zero byte and, 7 being odd, runs through all 256 byte values
    // before repeating, so code that treated the answer as text would fail the comparison.
    std::string big(200000, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    mServer.setHandler(kPath, [&](const Call&) { return Reply::success(big); });
    request(kPath);
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->status, GSProtocol::sCompleted);
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->data, big);

    // The same 200000-byte answer is now over the ceiling, so only the limit differs from the
    // first half.
    settings.maxAnswerBytes = 100000;
    network::setSettings(settings);
    // With the log emptied, last() cannot return the first request's event.
    mLog.events.clear();
    request(kPath);
    ASSERT_TRUE(pumpUntilFinished());
    const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
    EXPECT_EQ(done->status, GSProtocol::sConnectionError);
    // libcurl gives this code when a write callback accepts fewer bytes than it was offered.
    EXPECT_EQ(done->transportCode, int32_t(CURLE_WRITE_ERROR));
}

TEST_F(TransportTest, APooledHandleKeepsNoOptionOfItsEarlierUse)
{
    // Leave a handle in the pool with options none of our transfers set.
    CURL* handle = zyr_curl::obtainHandle();
    ASSERT_NE(handle, nullptr);
    curl_slist* headers = curl_slist_append(nullptr, "X-Leftover: 1");
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(handle, CURLOPT_RANGE, "0-3");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    // Counted while the handle is still out, so giving it back must add exactly one.
    const unsigned freeBefore = zyr_curl::getNumFreeHandles();
    zyr_curl::freeHandle(handle);
    // libcurl stores only the pointer to a header list. A handle that kept the option would go
    // into the next transfer pointing at freed memory.
    curl_slist_free_all(headers);
    EXPECT_EQ(zyr_curl::getNumFreeHandles(), freeBefore + 1);

    mServer.setHandler(kPath, [](const Call&) { return Reply::success("whole answer"); });
    request(kPath);
    ASSERT_TRUE(pumpUntilFinished());
    EXPECT_EQ(zyr_curl::getNumFreeHandles(), freeBefore + 1);  // the same handle went out and came back
    const Call call = mServer.calls().at(0);
    // Each leftover would show here: the custom method as PUT, the range as a Range header and, if
    // the server honoured it, as an answer of bytes 0 to 3, "whol".
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.headers.count("Range"), 0u);
    EXPECT_EQ(call.headers.count("X-Leftover"), 0u);
    EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->data, "whole answer");
}

TEST_F(TransportTest, OnlyTypeZeroMakesATransport)
{
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(GSProtocol::NetworkAPI::createNetworkAPI(1, nullptr), nullptr);
    // Fatal on a wrong count, because the next line indexes the first report.
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_NE(asserts.reports()[0].info.find("Unknown Network API Type!"), std::string::npos);
    EXPECT_STREQ(GSProtocol::NetworkAPI::getErrorName(2), "Timeout");
    EXPECT_STREQ(GSProtocol::NetworkAPI::getErrorName(4), "Unknown Error");
}

// The same server over TLS with a certificate made for this run.
class TlsTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/zyr_tls_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        // Fills mCert and mKey ahead of the base set-up, so serverOptions already has paths to
        // return.
        ASSERT_TRUE(gameserver::makeTestCertificate(mDir, mCert, mKey));
        ProtocolTest::SetUp();
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        mServer.setHandler(kPath, [](const Call&) { return Reply::success("secret"); });
    }
    void TearDown() override
    {
        // The base is torn down before the files it was configured with are deleted; rmdir comes
        // last because it removes only an empty directory.
        ProtocolTest::TearDown();
        std::remove(mCert.c_str());
        std::remove(mKey.c_str());
        rmdir(mDir.c_str());
    }
    gameserver::Options serverOptions() override
    {
        gameserver::Options options;
        options.certFile = mCert;
        options.keyFile = mKey;
        return options;
    }
    std::string mDir, mCert, mKey;
};

TEST_F(TlsTest, TheTestCertificateIsTrustedOnlyThroughTheCaFileSetting)
{
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(mServer.baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    request(kPath);
    ASSERT_TRUE(pumpUntilFinished());
    const zyr_test::Finished* refused = mLog.last(EVENT_GS_REQUEST_FINISHED);
    EXPECT_EQ(refused->status, GSProtocol::sConnectionError);
    EXPECT_EQ(refused->transportCode, int32_t(CURLE_PEER_FAILED_VERIFICATION));
    // The handshake failed on the client's side, so no request was sent and none was recorded.
    EXPECT_EQ(mServer.calls().size(), 0u);

    network::Settings settings;
    // The server's own certificate file serves as the authority file.
    settings.caFile = mCert.c_str();
    network::setSettings(settings);
    mLog.events.clear();
    request(kPath);
    ASSERT_TRUE(pumpUntilFinished());
    const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
    EXPECT_EQ(done->status, GSProtocol::sCompleted);
    EXPECT_EQ(done->data, "secret");
    EXPECT_TRUE(done->timing.valid);
    EXPECT_GE(done->timing.appConnect, 0);  // a TLS handshake happened
    // Index 0 is the second request, as the refused one left no call behind.
    EXPECT_TRUE(mServer.calls().at(0).signatureValid);
}
}  // namespace
