/*
 * Runs a local HTTP or HTTPS server that plays the game's backend. A POST is parsed into a Call,
 * recorded and, when its signature matches, answered by a handler, a data file, a built-in answer
 * or the fallback; a GET or HEAD is served from registered files or control parameters. Replies
 * can also stall, drop the connection or cut a body short. Requests run on the server's threads
 * and share the maps under one lock, while stalled answers wait on a second one, through which
 * stop() wakes them.
 */
#include "GameServer.h"

#include "ServerClock.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace gameserver
{
namespace
{
// Part of the signed text in expectedSignature, so a client signing for another platform name is
// refused.
constexpr const char* kPlatform = "ios";
constexpr const char* kContentType = "application/octet-stream";
// A held file answer waits at most this long for the server to stop.
constexpr int32_t kHoldMs = 60000;

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i)
    {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// A path of the data folder for a request path; empty when the path would
// leave the folder.
std::string dataFile(const std::string& dir, const std::string& path)
{
    // Two dots are refused wherever they stand, so a harmless name such as "a..b" is turned down
    // as well. An empty data folder switches file answers off.
    if (dir.empty() || path.empty() || path.find("..") != std::string::npos || path[0] == '/')
        return std::string();
    return dir + "/" + path;
}

// Reads the whole file without text conversion. When it cannot be opened, `out` keeps its old
// value.
bool readFile(const std::string& name, std::string& out)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}
}  // namespace

// The first pair with the key wins. An absent key and an empty value both give an empty string, so
// a caller cannot tell them apart.
std::string Call::arg(const std::string& key) const
{
    for (const auto& pair : request.args())
        if (pair.key() == key)
            return pair.value();
    return std::string();
}

// Numbers travel as four raw bytes, not as digits. A value of another length, an absent one
// included, gives `absent`.
int32_t Call::int32Arg(const std::string& key, int32_t absent) const
{
    const std::string raw = arg(key);
    return raw.size() == 4 ? int32_t(littleEndian32(raw)) : absent;
}

// Reads at most four bytes, lowest first; a shorter text leaves the upper bytes zero, so the bytes
// 01 02 give 513. The cast to uint8_t prevents sign extension from spoiling the higher bytes.
uint32_t littleEndian32(const std::string& bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return value;
}

// A length other than four gives -1, and so do the four bytes ff ff ff ff, which are read as a
// signed number.
int64_t le32(const std::string& bytes)
{
    return bytes.size() == 4 ? int64_t(int32_t(littleEndian32(bytes))) : -1;
}

std::string Call::param(const std::string& name) const
{
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

// Parses the first "proto_data" argument. The partial parse lets bytes that are no message be told
// from a message that merely lacks required fields; in the second case `out` still holds what was
// read.
ReportRead readExceptionReport(const Call& call, zyr_proto::analytics::ExceptionEvent& out)
{
    out.Clear();
    const gs_protocol::KeyValue* data = nullptr;
    for (const auto& pair : call.request.args())
        if (pair.key() == "proto_data")
        {
            data = &pair;
            break;
        }
    if (!data)
        return ReportRead::missing;
    if (!out.ParsePartialFromString(data->value()))
        return ReportRead::unparseable;
    return out.IsInitialized() ? ReportRead::ok : ReportRead::notInitialised;
}

// Empty data leaves the field unset instead of sending an empty one, so a caller can pass on an
// empty result as "nothing there".
Reply Reply::success(const std::string& data, int32_t serverTime)
{
    Reply reply;
    reply.response.set_label("");
    reply.response.set_server_time(serverTime);
    reply.response.set_success(true);
    if (!data.empty())
        reply.response.set_data(data);
    return reply;
}

// The error code inside the envelope and the HTTP status are independent: a game error can travel
// under whatever status the caller gives. The trace is set just when there is one.
Reply Reply::error(int32_t code, const std::string& name, const std::string& message, const std::string& trace,
                   int32_t httpStatus)
{
    Reply reply;
    reply.httpStatus = httpStatus;
    reply.response.set_label("");
    reply.response.set_server_time(0);
    reply.response.set_success(false);
    gs_protocol::Error* error = reply.response.mutable_error();
    error->set_code(code);
    error->set_name(name);
    error->set_message(message);
    if (!trace.empty())
        error->set_trace(trace);
    return reply;
}

// Sets `raw`, which makes serve() send the body as it is and ignore the envelope.
Reply Reply::status(int32_t httpStatus, const std::string& body)
{
    Reply reply;
    reply.httpStatus = httpStatus;
    reply.raw = true;
    reply.body = body;
    return reply;
}

// Comes with status 200, so a client cannot notice the trouble from the status and has to fail on
// the content.
Reply Reply::garbage()
{
    return status(200, "\xff\xff\xff not an answer");
}

Reply Reply::dropConnection()
{
    Reply reply;
    reply.failure = fDropConnection;
    return reply;
}

// Built on a success, so the client gets a valid empty answer once the wait is over, unless it
// gave up before.
Reply Reply::stall(int32_t ms)
{
    Reply reply = success();
    reply.failure = fStall;
    reply.stallMs = ms;
    return reply;
}

struct GameServer::Impl
{
    Options options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int32_t port = -1;
    // Set when the listening thread returns. start() watches it so that a listen that fails at
    // once does not keep it waiting for a server that will never run.
    std::atomic<bool> listenEnded{false};

    mutable std::mutex lock;  // guards handlers and calls: handlers run on the server's threads
    // The same lock also covers the fallback and the containers down to generatedIds.
    std::map<std::string, Handler> handlers;
    Handler fallback;
    std::vector<Call> calls;
    std::map<std::string, FileReply> files;
    // The presence of a path makes it a sink, even while its list is empty; see setUploadSink.
    std::map<std::string, std::vector<std::string>> uploads;  // by sink path
    std::map<std::string, std::string> controlParams;         // answers by id
    std::vector<std::string> generatedIds;

    // Kept apart from `lock`, so that an answer waiting here does not block other requests or the
    // accessors.
    std::mutex stallLock;
    std::condition_variable stallWake;
    bool stopping = false;
    std::atomic<uint32_t> held{0};  // answers inside waitStall now

    Call readCall(const httplib::Request& req) const
    {
        Call call;
        call.method = req.method;
        // Paths are kept without the leading slash, and handlers, files and sinks must be
        // registered in that form. expectedSignature puts the slash back.
        call.path = req.path.size() > 0 && req.path[0] == '/' ? req.path.substr(1) : req.path;
        for (const auto& param : req.params)
            call.query.emplace(param.first, param.second);
        call.contentType = req.get_header_value("Content-Type");
        call.hasExpect = req.has_header("Expect");
        call.userAgent = req.get_header_value("User-Agent");
        for (const auto& header : req.headers)
            call.headers.emplace(header.first, header.second);
        // GET and HEAD carry no envelope.
        call.parsed = req.method == "POST" && call.request.ParseFromString(req.body);
        // Covers the path, the account, the device and the key, but not the arguments. A request
        // that did not parse never counts as valid.
        call.signatureValid =
            call.parsed &&
            call.request.signature() == expectedSignature(call.path, call.request.client_info(), options.signingKey);
        return call;
    }

    // Tries the sources in order: handler, data file, built-in answer, fallback, 404. A handler
    // can thus replace a data file, and a data file a built-in answer. Nothing is looked up before
    // the envelope and its signature have passed.
    Reply answer(const Call& call)
    {
        if (!call.parsed)
            return Reply::status(400, "request does not parse");
        if (!call.signatureValid)
            return Reply::error(401, "SignatureError", "Invalid signature");
        // Copied under the lock and called after its release. A handler can then use the server's
        // own methods, which take the same lock, and a slow one does not hold up other requests.
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = handlers.find(call.path);
            if (it != handlers.end())
                handler = it->second;
        }
        if (handler)
            return handler(call);
        std::string data;
        const std::string file = dataFile(options.dataDir, call.path);
        if (!file.empty() && readFile(file, data))
            return Reply::success(data, serverTimeNow());
        if (call.path == kGeneratePath)
            return generate();
        if (call.path == kTrackExceptionPath)
            return Reply::success();
        {
            std::lock_guard<std::mutex> guard(lock);
            handler = fallback;
        }
        if (handler)
            return handler(call);
        return Reply::status(404, "no handler for " + call.path);
    }

    // Size and append stay under one lock, so two requests at once cannot draw the same number.
    // Ids start at "player_1".
    Reply generate()
    {
        std::string id;
        {
            std::lock_guard<std::mutex> guard(lock);
            id = "player_" + std::to_string(generatedIds.size() + 1);
            generatedIds.push_back(id);
        }
        // Not made with xmlDictionary, because existEarlier is a boolean element and that function
        // writes strings.
        std::string answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        answer += "<key>existEarlier</key><false/><key>id</key><string>" + id + "</string></dict></plist>\n";
        return Reply::success(answer, serverTimeNow());
    }

    // GET of the control-parameters path: the answer set for the id, else
    // the one for "*", else 404.
    bool serveControlParams(const Call& call, httplib::Response& res)
    {
        // The rest of the path after the prefix is the id. The result tells whether the path
        // belonged here, not whether an answer was found: a 404 also returns true, so that
        // serveFile stops.
        const std::string prefix = kControlParamsPath;
        if (call.path.compare(0, prefix.size(), prefix) != 0)
            return false;
        const std::string id = call.path.substr(prefix.size());
        std::lock_guard<std::mutex> guard(lock);
        auto it = controlParams.find(id);
        if (it == controlParams.end())
            it = controlParams.find("*");
        if (it == controlParams.end())
            res.status = 404;
        else
            res.set_content(it->second, "application/x-plist");
        return true;
    }

    // Waits for the time given or until stop(). The predicate also ends the wait at once when
    // `stopping` was set before it began.
    void waitStall(int32_t ms)
    {
        ++held;
        {
            std::unique_lock<std::mutex> guard(stallLock);
            stallWake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
        }
        --held;
    }

    void record(const Call& call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }

    // GET and HEAD of the registered files.
    void serveFile(const httplib::Request& req, httplib::Response& res)
    {
        // Recorded before the lookup, so requests that end in a 404 show up in calls() too.
        Call call = readCall(req);
        record(call);
        if (serveControlParams(call, res))
            return;
        FileReply file;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = files.find(call.path);
            if (it == files.end())
            {
                res.status = 404;
                return;
            }
            // A copy, so a later setFile does not alter an answer already under way.
            file = it->second;
        }
        // Ranges ("bytes=<n>-") are cut by the library: it asks the provider
        // for the range's offsets within the whole body and answers 206.
        if (file.stallMs > 0)
            waitStall(file.stallMs);
        // Shared because the library asks the provider for bytes after this function has returned,
        // when a local string would be gone.
        auto body = std::make_shared<std::string>(file.bytes);
        res.status = file.httpStatus;
        if (req.method == "HEAD" && !file.chunked)
        {
            res.set_header("Content-Length", std::to_string(body->size()));
            return;
        }
        const int32_t dropAfter = file.dropAfter;
        const int32_t holdAfter = file.holdAfter;
        // Called again and again with the offset reached; each call sends one piece, ends the body
        // or fails. A negative limit is switched off. With a body of 10000 and dropAfter at 5000
        // it writes 4096 and then 904 bytes, and the third call returns false, which breaks the
        // connection short of the promised length.
        auto provide = [this, body, dropAfter, holdAfter](size_t offset, httplib::DataSink& sink) {
            size_t end = body->size();
            if (dropAfter >= 0)
                end = std::min(end, size_t(dropAfter));
            // The bytes before holdAfter are out by now. The answer hangs here until stop() or the
            // time limit and then fails, so the body is not completed.
            if (holdAfter >= 0 && offset >= size_t(holdAfter) && offset < end)
            {
                waitStall(kHoldMs);
                return false;
            }
            if (offset >= end)
            {
                if (dropAfter >= 0)
                    return false;
                // Tells the library that the body is complete, which a chunked answer needs
                // because no length was announced.
                sink.done();
                return true;
            }
            size_t n = std::min(end - offset, size_t(4096));
            // Shortens the piece so that the next call starts exactly at holdAfter: with 5000, the
            // pieces are 4096 and 904.
            if (holdAfter >= 0 && offset < size_t(holdAfter))
                n = std::min(n, size_t(holdAfter) - offset);
            return sink.write(body->data() + offset, n);
        };
        if (file.chunked)
            res.set_chunked_content_provider(
                kContentType, [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); });
        else
            res.set_content_provider(
                body->size(), kContentType,
                [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    }

    bool isUploadSink(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        return uploads.count(path) != 0;
    }

    // Upload sinks come before answer(), as their bodies are kept as raw bytes and need neither an
    // envelope nor a signature.
    void serve(const httplib::Request& req, httplib::Response& res)
    {
        Call call = readCall(req);
        record(call);
        if (isUploadSink(call.path))
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                uploads[call.path].push_back(req.body);
            }
            res.set_content("stored", "text/plain");
            return;
        }
        Reply reply = answer(call);
        if (reply.failure == Reply::fDropConnection)
        {
            // Promises a body, then closes the connection without it.
            res.set_content_provider(1024, kContentType, [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        // A stall merely delays: the reply is still sent below when the wait ends.
        if (reply.failure == Reply::fStall)
            waitStall(reply.stallMs);
        // The partial form lets an envelope go out even if a required field was left unset.
        res.status = reply.httpStatus;
        res.set_content(reply.raw ? reply.body : reply.response.SerializePartialAsString(), kContentType);
    }
};

GameServer::GameServer() : mImpl(new Impl) {}

// The listening thread must be joined before Impl goes, since it uses the Impl by raw pointer and
// destroying a joinable std::thread ends the program.
GameServer::~GameServer()
{
    stop();
}

// Returns true once the server accepts connections on the loopback address. A second start without
// a stop() between returns false and leaves the running server alone.
bool GameServer::start(const Options& options)
{
    if (mImpl->server)
        return false;
    mImpl->options = options;
    // Cleared for a start after an earlier stop(); left set, it would end stalls at once.
    mImpl->stopping = false;
    if (!options.certFile.empty() && !options.keyFile.empty())
        mImpl->server.reset(new httplib::SSLServer(options.certFile.c_str(), options.keyFile.c_str()));
    else
        mImpl->server.reset(new httplib::Server());
    httplib::Server& server = *mImpl->server;
    // A TLS server is invalid when, for example, its certificate or key cannot be loaded.
    if (!server.is_valid())
    {
        mImpl->server.reset();
        return false;
    }
    Impl* impl = mImpl.get();
    // One request per connection: stopping then never waits for an idle
    // kept-alive connection to time out.
    server.set_keep_alive_max_count(1);
    // One listener a port. The library's default also sets SO_REUSEPORT,
    // with which a second server binds a port already served and the kernel
    // shares the connections out between the two.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); });
    server.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->serveFile(req, res); });
    // With no port given the system picks a free one, which port() and baseUrl() then report.
    if (options.port > 0)
        mImpl->port = server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    else
        mImpl->port = server.bind_to_any_port("127.0.0.1");
    if (mImpl->port <= 0)
    {
        mImpl->server.reset();
        return false;
    }
    // Reset before the thread starts; done afterwards, it could wipe out the thread's own report
    // that listening has ended.
    mImpl->listenEnded = false;
    mImpl->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listenEnded = true;
    });
    // A stop before the accept loop runs would be lost and leave it
    // blocked for good; hand the server out only once it serves.
    while (!server.is_running() && !mImpl->listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above also ends when listening failed. stop() then joins the finished thread and
    // clears the state for another try.
    if (!server.is_running())
    {
        stop();
        return false;
    }
    return true;
}

// The order matters. Held answers are woken first, since shutting down waits for the threads they
// occupy and a held file could take the full kHoldMs. The server is destroyed after the join,
// because the thread is still inside it until then. A call with no server does nothing.
void GameServer::stop()
{
    if (!mImpl->server)
        return;
    {
        // Set under the waiters' mutex, so that a thread that has just tested the flag but is not
        // yet asleep does not miss the wake-up.
        std::lock_guard<std::mutex> guard(mImpl->stallLock);
        mImpl->stopping = true;
    }
    mImpl->stallWake.notify_all();
    mImpl->server->stop();
    if (mImpl->thread.joinable())
        mImpl->thread.join();
    mImpl->server.reset();
    mImpl->port = -1;
}

// Counts answers in waitStall and callers inside holdWhile.
uint32_t GameServer::countHeld() const
{
    return mImpl->held.load();
}

// Keeps the calling thread until `busy` turns false or the server stops, and counts it as held
// meanwhile. `busy` runs with stallLock held, so it must not call stop() or holdWhile(), which
// take the same mutex.
void GameServer::holdWhile(const std::function<bool()>& busy)
{
    Impl& impl = *mImpl;
    ++impl.held;
    {
        std::unique_lock<std::mutex> guard(impl.stallLock);
        // Polled: `busy` reads state that announces nothing to this thread.
        while (!impl.stopping && busy())
            impl.stallWake.wait_for(guard, std::chrono::milliseconds(1));
    }
    --impl.held;
}

bool GameServer::isRunning() const
{
    return mImpl->server != nullptr;
}

int32_t GameServer::port() const
{
    return mImpl->port;
}

// Ends in a slash, so that it can directly replace "$SERVER/" in an address. The scheme follows
// the same test as start(): https needs both certificate and key. The port is -1 while nothing
// runs.
std::string GameServer::baseUrl() const
{
    const bool tls = !mImpl->options.certFile.empty() && !mImpl->options.keyFile.empty();
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mImpl->port) + "/";
}

// The path goes in without a leading slash. A second handler for the same path replaces the first.
void GameServer::setHandler(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    mImpl->handlers[path] = std::move(handler);
}

// Drops the fallback as well, but keeps files, sinks, control parameters and recorded calls.
void GameServer::clearHandlers()
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    mImpl->handlers.clear();
    mImpl->fallback = nullptr;
}

void GameServer::setFallbackHandler(Handler handler)
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    mImpl->fallback = std::move(handler);
}

void GameServer::setFile(const std::string& path, FileReply file)
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    mImpl->files[path] = std::move(file);
}

void GameServer::setUploadSink(const std::string& path)
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    // The bare index creates an empty list, which is what marks the path as a sink. Bodies already
    // stored under it are kept.
    mImpl->uploads[path];
}

// The body is sent unchanged as a property list, so it has to be a complete document. The id "*"
// serves ids that have no entry.
void GameServer::setControlParams(const std::string& id, const std::string& body)
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    mImpl->controlParams[id] = body;
}

std::vector<std::string> GameServer::generatedIds() const
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    return mImpl->generatedIds;
}

std::vector<std::string> GameServer::uploads(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    auto it = mImpl->uploads.find(path);
    return it == mImpl->uploads.end() ? std::vector<std::string>() : it->second;
}

namespace
{
// Goes character by character, so the "&" of an entity just written is not escaped again. Quotes
// stay, as the text is placed between tags and not in attributes.
std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

std::string xmlString(const std::string& key, const std::string& value)
{
    return "<key>" + xmlEscape(key) + "</key><string>" + xmlEscape(value) + "</string>";
}
}  // namespace

// The map keeps its keys sorted, so equal values give the same text whatever order they were added
// in.
std::string xmlDictionary(const std::map<std::string, std::string>& values)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : values)
        out += xmlString(key, value);
    return out + "</dict></plist>\n";
}

// Entries are keyed by position, "c0", "c1" and so on, and the size is an integer element. An
// empty info is left out; with no entries the dictionary may be empty.
std::string contentDiffAnswer(const std::string& info, const std::vector<ContentDiff>& diffs)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (!info.empty())
        out += xmlString("info", info);
    for (size_t i = 0; i < diffs.size(); ++i)
    {
        const ContentDiff& d = diffs[i];
        out += "<key>c" + std::to_string(i) + "</key><dict>";
        out += xmlString("name", d.name) + xmlString("type", d.type) + xmlString("url", d.url);
        out += "<key>size</key><integer>" + std::to_string(d.size) + "</integer>";
        out += xmlString("state", d.state) + "</dict>";
    }
    return out + "</dict></plist>\n";
}

std::vector<Call> GameServer::calls() const
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    return mImpl->calls;
}

// Compares the whole recorded path, which has no leading slash, and counts GET, HEAD and POST
// together.
size_t GameServer::callCount(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    size_t count = 0;
    for (const Call& call : mImpl->calls)
        count += call.path == path ? 1 : 0;
    return count;
}

void GameServer::clearCalls()
{
    std::lock_guard<std::mutex> guard(mImpl->lock);
    mImpl->calls.clear();
}

// The MD5 of slash, path, platform, account id, device id and key, joined without separators. The
// client must use the same order, or readCall marks its request as not valid.
std::string GameServer::expectedSignature(const std::string& path, const gs_protocol::ClientInfo& info,
                                          const std::string& key)
{
    return md5Hex("/" + path + kPlatform + info.account().id() + info.device().device_id().id() + key);
}

namespace
{
// Writes a PEM file through a temporary name, so that a failed write leaves
// nothing under the final name.
template <typename Write>
bool writePem(const std::string& path, Write write)
{
    const std::string temporary = path + ".tmp";
    BIO* out = BIO_new_file(temporary.c_str(), "w");
    const bool written = out && write(out) == 1;
    // Closed even after a failed write, so the file is not left open. Closing can itself fail
    // while flushing, hence its own check before the rename.
    const bool closed = out && BIO_free(out) == 1;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// A self-signed P-256 certificate for 127.0.0.1, valid from now for two days.
X509* selfSignedCertificate(EVP_PKEY* key)
{
    X509* cert = X509_new();
    if (!cert)
        return nullptr;
    // Belongs to the certificate and is not freed here. The common name has to be added before the
    // subject is copied to the issuer below, or the two would differ.
    X509_NAME* name = X509_get_subject_name(cert);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* altName = nullptr;
    // The chain stops at the first failure. Version value 2 means X.509 v3, which extensions
    // require, and signing comes last because the signature covers the other fields.
    const bool made =
        X509_set_version(cert, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(cert), 0) && X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600) &&
        X509_set_pubkey(cert, key) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0) == 1 &&
        X509_set_issuer_name(cert, name) == 1 &&
        (altName = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) != nullptr &&
        X509_add_ext(cert, altName, -1) == 1 && X509_sign(cert, key, EVP_sha256()) > 0;
    // Adding the extension stored a copy, so this one is freed on success and on failure; freeing
    // null does nothing.
    X509_EXTENSION_free(altName);
    if (!made)
    {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}
}  // namespace

// Both names are filled in even when the result is false, so the result decides whether they can
// be used. The private key is written without a passphrase.
bool makeTestCertificate(const std::string& dir, std::string& certFile, std::string& keyFile)
{
    certFile = dir + "/gameserver-cert.pem";
    keyFile = dir + "/gameserver-key.pem";
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = key ? selfSignedCertificate(key) : nullptr;
    const bool ok = cert &&
                    writePem(keyFile,
                             [key](BIO* out) {
                                 return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
                             }) &&
                    writePem(certFile, [cert](BIO* out) { return PEM_write_bio_X509(out, cert); });
    // Both free functions accept null, so one exit serves each way of failing.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}
}  // namespace gameserver
