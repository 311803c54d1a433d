#pragma once

#include "analytics.pb.h"
#include "gs_protocol.pb.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A game server on 127.0.0.1 for tests and local runs. It parses each POSTed
// gs_protocol::Request, checks its signature with the shared key, and answers
// from the handler registered for the request's path. Handlers may answer
// normally or inject a failure (a dropped connection, a stall, an HTTP
// status, bytes that do not parse).
namespace gameserver
{
// One request as it arrived.
struct Call
{
    std::string method;
    std::string path;                               // without the leading "/" and without the query
    std::multimap<std::string, std::string> query;  // the decoded query parameters of the address
    std::string contentType;                        // the Content-Type header
    bool hasExpect = false;                         // an Expect header was sent
    std::string userAgent;
    std::multimap<std::string, std::string> headers;  // every header, names as sent
    bool parsed = false;                              // the body parsed as a gs_protocol::Request
    bool signatureValid = false;
    gs_protocol::Request request;

    // The value of the first argument with that key; "" when none.
    std::string arg(const std::string& key) const;
    // That argument as a 4-byte little-endian integer; `absent` when there
    // is none or it has another size.
    int32_t int32Arg(const std::string& key, int32_t absent = -1) const;
    // The value of the first query parameter with that name; "" when none.
    std::string param(const std::string& name) const;
};

// The integer of the first four bytes of `bytes`, little-endian; missing
// bytes count as 0.
uint32_t littleEndian32(const std::string& bytes);
// A 4-byte little-endian integer argument; -1 when it has another length.
int64_t le32(const std::string& bytes);

// What a handler answers.
struct Reply
{
    enum Failure
    {
        fNone,
        fDropConnection,  // the connection closes before the answer is complete
        fStall,           // nothing is sent for stallMs (or until the server stops)
    };

    int32_t httpStatus = 200;
    Failure failure = fNone;
    int32_t stallMs = 0;
    bool raw = false;  // send `body` as it is rather than `response`
    std::string body;
    gs_protocol::Response response;

    // success true, the data, the server time.
    static Reply success(const std::string& data = std::string(), int32_t serverTime = 0);
    // success false with an error record; HTTP 500 by default.
    static Reply error(int32_t code, const std::string& name, const std::string& message,
                       const std::string& trace = std::string(), int32_t httpStatus = 500);
    // An HTTP status with a raw body.
    static Reply status(int32_t httpStatus, const std::string& body = std::string());
    // A 200 whose body is not a gs_protocol::Response.
    static Reply garbage();
    static Reply dropConnection();
    static Reply stall(int32_t ms);
};

using Handler = std::function<Reply(const Call&)>;

// A file served to GET (with "Range: bytes=<n>-" answered 206 from byte n)
// and HEAD (headers only, with the length).
struct FileReply
{
    std::string bytes;
    int32_t httpStatus = 200;
    bool chunked = false;    // no Content-Length: the length is not announced
    int32_t dropAfter = -1;  // >= 0: the connection closes at this offset of the whole file
    int32_t stallMs = 0;     // > 0: nothing is sent for this long (or until the server stops)
    int32_t holdAfter = -1;  // >= 0: nothing after this offset is sent until the server stops
};

// One archive of a content-diffs answer.
struct ContentDiff
{
    std::string name;
    std::string type;  // "delete", "update" or anything for a complete archive
    std::string url;
    int64_t size = 0;
    std::string state;
};

// The diffs answer as an XML property list: "info" (left out when empty)
// and one dictionary per archive, keyed "c<index>".
std::string contentDiffAnswer(const std::string& info, const std::vector<ContentDiff>& diffs);

// The request that asks for a new account id. Answered, when no handler is
// registered for it, with a dictionary of a new "id" ("player_<n>", counting
// from 1 per server) and "existEarlier" false.
inline constexpr const char* kGeneratePath = "proto_gs_api/credentials/init/generate";
// Where the client reports its errors: the report is the "proto_data" argument.
inline constexpr const char* kTrackExceptionPath = "proto_gs_api/analytics/track_exception";
// The control-parameters service: a plain GET of this path followed by the
// account id (or the advertising id, or "no_adv_id") and the query
// "?version=...&env=...&device_uid=...".
inline constexpr const char* kControlParamsPath = "define/api/get/";

// A dictionary of strings as an XML property list.
std::string xmlDictionary(const std::map<std::string, std::string>& values);

// How a report sent to the exception path reads back.
enum class ReportRead
{
    ok,              // parsed and initialised
    missing,         // no "proto_data" argument
    unparseable,     // the bytes are no ExceptionEvent
    notInitialised,  // parsed, but a required field is missing
};
// Parses the "proto_data" argument of a call into `out` (also when it is not initialised).
ReportRead readExceptionReport(const Call& call, zyr_proto::analytics::ExceptionEvent& out);

struct Options
{
    std::string signingKey = "0123456789abcdef";
    // Both set: HTTPS with this certificate and key (PEM files).
    std::string certFile;
    std::string keyFile;
    // Paths without a handler answer the bytes of <dataDir>/<path> as data; empty: 404.
    std::string dataDir;
    // 0: any free port.
    int32_t port = 0;
};

class GameServer
{
public:
    GameServer();
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own. False when it cannot.
    bool start(const Options& options = Options());
    // Ends stalls, stops serving and joins the thread.
    void stop();
    bool isRunning() const;
    // Answers held back now by a stall, a file's hold or holdWhile: a
    // client's transfer to one of them stays open on purpose, with nothing
    // on its way.
    uint32_t countHeld() const;
    // For a handler: holds its answer back while `busy` holds (or until the
    // server stops), counted as held.
    void holdWhile(const std::function<bool()>& busy);

    int32_t port() const;
    // "http://127.0.0.1:<port>/" or "https://...".
    std::string baseUrl() const;

    // `path` without the leading "/". Replaces an earlier handler of the path.
    void setHandler(const std::string& path, Handler handler);
    void clearHandlers();
    // Answers the paths that have neither a handler nor a data file; without
    // one they get a 404.
    void setFallbackHandler(Handler handler);

    // The control parameters answered for one id of the control-parameters
    // path (any bytes: an XML or binary property list); an id without an
    // answer gets the one set for "*", else 404.
    void setControlParams(const std::string& id, const std::string& body);
    // The ids the generate path handed out, in order.
    std::vector<std::string> generatedIds() const;

    // Files answered to GET and HEAD; `path` without the leading "/".
    void setFile(const std::string& path, FileReply file);
    // POSTs to this path are stored rather than parsed, and answered 200.
    void setUploadSink(const std::string& path);
    std::vector<std::string> uploads(const std::string& path) const;

    // Every request received so far, in arrival order.
    std::vector<Call> calls() const;
    size_t callCount(const std::string& path) const;
    void clearCalls();

    // The signature a correct client sends for this path and client information.
    static std::string expectedSignature(const std::string& path, const gs_protocol::ClientInfo& info,
                                         const std::string& key);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Makes a self-signed certificate for 127.0.0.1 in `dir` with the openssl
// tool; false when it fails. The certificate file doubles as the CA file.
bool makeTestCertificate(const std::string& dir, std::string& certFile, std::string& keyFile);
}  // namespace gameserver
