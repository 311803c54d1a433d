/*
 * Inflates a complete zlib or gzip stream held in memory. zip_decompress prepares a growable
 * output buffer, a scratch chunk and the zlib state; inflateAll then fills the chunk again and
 * again and appends it to the output. The caller gets a block only when the stream reached its
 * proper end.
 */
#include "tools/compression/Inflate.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "core/MemoryBuffer.h"

#include <zlib.h>

namespace
{
constexpr uint32_t kChunkSize = 64 * 1024;
constexpr int kGzipWindowBits = 31;  // 15 bits of window, plus 16: gzip header and trailer

// Runs inflation to the stream's end into `out`. Answers the failing zlib
// code, or Z_OK.
int inflateAll(z_stream& stream, uint8_t* chunk, MemoryBuffer& out)
{
    for (;;)
    {
        stream.next_out = chunk;
        stream.avail_out = kChunkSize;
        int result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR is not in this list, because it is judged below, after the produced bytes
        // are stored. Z_NEED_DICT is a positive code and no dictionary is ever supplied, so it
        // counts as damaged data.
        if (result == Z_NEED_DICT || result == Z_MEM_ERROR || result == Z_DATA_ERROR || result == Z_STREAM_ERROR)
            return result == Z_NEED_DICT ? Z_DATA_ERROR : result;
        const uint32_t produced = kChunkSize - stream.avail_out;
        if (produced > 0 && !out.write(chunk, produced))
        {
            ZYR_LOG_ERROR("Fail to write unzipped data chunk with size %u\n", produced);
            return Z_MEM_ERROR;
        }
        // Has to come before the check for used-up input: the last call often consumes all input
        // and leaves room in the chunk, which would otherwise look like a truncated stream.
        if (result == Z_STREAM_END)
            return Z_OK;
        // All input used and room left, or no progress at all: the stream
        // stops before its end.
        if (result == Z_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0))
            return Z_BUF_ERROR;
    }
}
}  // namespace

uint8_t* zip_decompress(const void* data, uint32_t size, uint32_t* inOutSize, bool gzip)
{
    if (!data || size == 0)
        return nullptr;

    const uint32_t capacity = inOutSize && *inOutSize != 0 ? *inOutSize : size;
    MemoryBuffer out(MemoryBuffer::fGrowable | MemoryBuffer::fOwnData | MemoryBuffer::fSafeMode);
    uint8_t* chunk = static_cast<uint8_t*>(zyr_malloc(kChunkSize));
    if (!out.allocate(capacity) || !chunk)
    {
        zyr_free(chunk);
        ZYR_LOG_ERROR("Fail to write unzipped data chunk with size %u\n", capacity);
        return nullptr;
    }

    z_stream stream = {};
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = size;
    int result = gzip ? inflateInit2(&stream, kGzipWindowBits) : inflateInit(&stream);
    if (result != Z_OK)
    {
        zyr_free(chunk);
        ZYR_LOG_ERROR("Fail to unzip data with size %u, inflateInit error is %d\n", size, result);
        return nullptr;
    }

    result = inflateAll(stream, chunk, out);
    inflateEnd(&stream);
    zyr_free(chunk);
    if (result != Z_OK)
    {
        ZYR_LOG_ERROR("Fail to unzip data with size %u, inflateInit error is %d\n", size, result);
        return nullptr;
    }

    uint32_t used = 0;
    uint8_t* block = out.detach(&used);
    // Written only on success, so after a failure the caller still has the value it passed in.
    if (inOutSize)
        *inOutSize = used;
    return block;
}
