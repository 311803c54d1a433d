/*
 * Starts downloads, size requests and uploads on one stream transport and turns its listener calls
 * into the plain function callbacks the caller gave. startRequestImpl stores those callbacks in a
 * new Context that travels as the request's userData; while update drives the transport, gListener
 * finds the Context there again and calls what it holds. A Context ends at the finish, at a
 * cancel, at a refused start or at shutdown. Without a successful init every start is refused,
 * because gApi is null.
 */
#include "network/stream/network_stream.h"

#include "common/SimpleString.h"
#include "core/Log.h"
#include "core/MemoryBuffer.h"
#include "core/Memory.h"
#include "core/Vary.h"
#include "network/stream/NetworkStreamAPI.h"

#include <cstring>
#include <vector>

namespace network_stream
{
namespace
{
// Indexed by the request type, so the order must follow rtDownload, rtRequestSize, rtUpload.
const char* const kTypeLabels[] = {"download stream", "request size", "upload stream"};

// One stream as the caller sees it; the request's userData.
struct Context
{
    MemoryBuffer buffer{MemoryBuffer::fGrowable};  // a download collected in memory
    // The last value stands as the result: downloads add up chunks, while uploads and size
    // requests overwrite it at each progress call.
    int64_t bytes = 0;                             // received, sent, or the size of a size request
    FinishedCallback finished = nullptr;
    ProgressCallback progress = nullptr;
    DataCallback data = nullptr;
    // When set on a download, it replaces the finished callback and receives the collected buffer.
    CompleteCallback complete = nullptr;
    SizeCallback size = nullptr;
};

struct LastFinished
{
    FinishedInfo info;
    // False when the last stream had no measured timings; info may then still hold those of an
    // earlier stream, so getNetworkInfo checks this first.
    bool valid = false;
    SimpleString<512> url;  // empty outside a finished callback
};

NetworkStreamAPI* gApi = nullptr;
LastFinished gLast;
// Contexts of the streams not yet reported, so that shutdown frees those of
// streams still running.
std::vector<Context*> gContexts;

Context* newContext()
{
    gContexts.push_back(new Context);
    return gContexts.back();
}

// Takes the context off the list before freeing it, so that shutdown does not delete it a second
// time.
void deleteContext(Context* ctx)
{
    for (size_t i = 0; i < gContexts.size(); ++i)
        if (gContexts[i] == ctx)
        {
            gContexts.erase(gContexts.begin() + long(i));
            break;
        }
    delete ctx;
}

class NetworkStreamAPIListener : public NetworkStreamAPI::Listener
{
public:
    void onData(NetworkStreamAPI::Request* request, const uint8_t* data, uint32_t length) override
    {
        // userData is null once a stream was cancelled or finished; each listener method then
        // returns without a callback.
        auto* ctx = static_cast<Context*>(request->userData);
        if (!ctx || request->type != NetworkStreamAPI::Request::tDownload)
            return;
        ctx->bytes += length;
        // With a data callback the chunk goes straight through and nothing is collected; without
        // one it gathers in the buffer, which onFinished can hand to the complete callback.
        if (ctx->data)
        {
            uint8_t flag = 0;
            ctx->data(request->url.c_str(), data, length, &flag);
        }
        else if (length > 0)
            ctx->buffer.write(data, length);
    }

    void onProgress(NetworkStreamAPI::Request* request, int64_t done, int64_t total) override
    {
        auto* ctx = static_cast<Context*>(request->userData);
        if (!ctx)
            return;
        // A total of -1 (no length given) or 0 yields 0 percent, which also avoids a division by
        // zero. Otherwise the division rounds down: 1,999 of 2,000 bytes gives 199900 / 2000 = 99,
        // so 100 appears only when done reaches total.
        const int32_t percent = total >= 1 ? int32_t(done * 100 / total) : 0;
        uint8_t cancel = 0;
        switch (request->type)
        {
        case NetworkStreamAPI::Request::tUpload:
            ctx->bytes = done;
            if (ctx->progress)
                ctx->progress(request->url.c_str(), percent, done, &cancel);
            break;
        case NetworkStreamAPI::Request::tDownload:
            if (ctx->progress)
                ctx->progress(request->url.c_str(), percent, done, &cancel);
            break;
        default:
            // A size request moves no body; its answer is the total itself, -1 included, which
            // onFinished passes to the size callback.
            ctx->bytes = total;
            break;
        }
        if (cancel && gApi)
        {
            // The context goes and userData is cleared before the cancel, so a listener call that
            // still came for this request would find null and reach no callback.
            deleteContext(ctx);
            request->userData = nullptr;
            gApi->cancelRequest(request);
        }
    }

    void onFinished(NetworkStreamAPI::Request* request, int32_t status, int32_t, const char*, int32_t curlCode) override
    {
        auto* ctx = static_cast<Context*>(request->userData);
        if (!ctx)
            return;
        // The record is filled before any callback runs, because getNetworkInfo may be called from
        // inside it.
        gLast.valid = request->networkInfo.valid;
        if (gLast.valid)
            gLast.info.networkInfo = request->networkInfo;
        gLast.info.curlCode = curlCode;
        gLast.url = request->url.c_str();
        const bool success = status == NetworkStreamAPI::sSuccess;
        const char* url = request->url.c_str();
        if (request->type == NetworkStreamAPI::Request::tDownload && ctx->complete)
        {
            uint32_t length = 0;
            // The bytes leave the context's buffer here, so deleting the context later does not
            // touch them. They belong to the callback if it sets keep, otherwise they are freed
            // right after it returns. This happens on failure too, with whatever arrived until
            // then.
            uint8_t* bytes = ctx->buffer.detach(&length);
            uint8_t keep = 0;
            ctx->complete(success, url, bytes, length, &keep);
            if (!keep)
                zyr_free(bytes);
        }
        else if (request->type == NetworkStreamAPI::Request::tRequestSize)
        {
            if (ctx->size)
                ctx->size(success, url, ctx->bytes);
        }
        else if (ctx->finished)
            ctx->finished(success, url, ctx->bytes);
        request->userData = nullptr;
        deleteContext(ctx);
        // An empty URL closes the record again: from here on getNetworkInfo returns null until the
        // next finish.
        gLast.url = "";
    }
};

NetworkStreamAPIListener gListener;
}  // namespace

bool init()
{
    if (gApi)
        return true;
    gApi = NetworkStreamAPI::create(0, &gListener);
    if (!gApi)
        return false;
    // Registered only once the API exists; a failed init leaves nothing behind and may be tried
    // again.
    vary::addUpdateCallback(update, vary::kAppQueue);
    return true;
}

void shutdown()
{
    if (!gApi)
        return;
    // The order matters: first no more updates, then the transport, and the contexts last, since
    // the requests point at them through userData. Streams still open get no finished callback.
    vary::removeUpdateCallback(update);
    NetworkStreamAPI::destroy(gApi);
    gApi = nullptr;
    for (Context* ctx : gContexts)
        delete ctx;
    gContexts.clear();
}

void update(float)
{
    if (gApi)
        gApi->update();
}

bool startRequestImpl(int32_t type, const char* url, FinishedCallback finished, ProgressCallback progress,
                      DataCallback data, int64_t rangeStart, CompleteCallback complete, SizeCallback size,
                      const void* uploadData, int64_t uploadLength)
{
    // Checked first because type indexes kTypeLabels in the messages below. It also goes unchanged
    // to createRequest, so the RequestType values must match those of NetworkStreamAPI::Request.
    if (type < rtDownload || type > rtUpload)
    {
        ZYR_LOG_ERROR("Fail to start network stream request, because type is invalid!\n");
        return false;
    }
    if (!gApi)
    {
        ZYR_LOG_ERROR("Fail to start '%s' to url '%s', because API is invalid!\n", kTypeLabels[type],
                      url ? url : "(null)");
        return false;
    }
    Context* ctx = newContext();
    if (type == rtDownload)
    {
        // A complete callback wins: finished, progress and data are dropped if given along with
        // it.
        if (complete)
            ctx->complete = complete;
        else
        {
            ctx->finished = finished;
            ctx->progress = progress;
            ctx->data = data;
        }
    }
    else if (type == rtUpload)
    {
        ctx->finished = finished;
        ctx->progress = progress;
    }
    else
        ctx->size = size;
    if (!gApi->createRequest(type, url, ctx, rangeStart, uploadData, uploadLength))
    {
        ZYR_LOG_ERROR("Fail to start '%s' from url '%s'!\n", kTypeLabels[type], url ? url : "(null)");
        // No request took over the context, so no finish would ever free it.
        deleteContext(ctx);
        return false;
    }
    return true;
}

bool startDownloadStream(const char* url, FinishedCallback finished, ProgressCallback progress, DataCallback data,
                         int64_t rangeStart)
{
    return startRequestImpl(rtDownload, url, finished, progress, data, rangeStart, nullptr, nullptr, nullptr, 0);
}

bool startDownload(const char* url, CompleteCallback complete)
{
    return startRequestImpl(rtDownload, url, nullptr, nullptr, nullptr, 0, complete, nullptr, nullptr, 0);
}

bool startSizeRequest(const char* url, SizeCallback size)
{
    return startRequestImpl(rtRequestSize, url, nullptr, nullptr, nullptr, 0, nullptr, size, nullptr, 0);
}

bool startUpload(const char* url, const void* data, int64_t length, FinishedCallback finished,
                 ProgressCallback progress)
{
    return startRequestImpl(rtUpload, url, finished, progress, nullptr, 0, nullptr, nullptr, data, length);
}

bool setSpeedLimit(uint32_t bytesPerSecond)
{
    return gApi && gApi->setSpeedLimit(bytesPerSecond);
}

const FinishedInfo* getNetworkInfo(const char* url)
{
    // The pointer returned leads to the shared record, which the next finish overwrites; a caller
    // that needs the values later must copy them.
    if (!url || gLast.url.empty() || !gLast.valid || strcmp(url, gLast.url.c_str()) != 0)
        return nullptr;
    return &gLast.info;
}

uint32_t getNumStreams()
{
    return gApi ? gApi->getNumStreams() : 0;
}
}  // namespace network_stream
