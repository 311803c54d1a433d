#pragma once

#include "network/NetworkInfo.h"

#include <cstdint>

// The engine's download streams: files fetched or sent over HTTP(S) outside
// the game-server protocol. Callbacks run on the main thread from the
// per-frame update; every text passed to them is the stream's URL.
namespace network_stream
{
// At the end of a download without complete-with-data, or of an upload.
using FinishedCallback = void (*)(bool success, const char* url, int64_t bytes);
// After each hand-over; setting *cancel stops the stream with no later callback.
using ProgressCallback = void (*)(const char* url, int32_t percent, int64_t bytes, uint8_t* cancel);
// One received chunk of a download with callbacks; the flag is not read.
using DataCallback = void (*)(const char* url, const uint8_t* data, uint32_t length, uint8_t* flag);
// A download collected in memory; set *keep to take the data (zyr_free).
using CompleteCallback = void (*)(bool success, const char* url, uint8_t* data, uint32_t length, uint8_t* keep);
// A size request (headers only): the announced length, -1 when none.
using SizeCallback = void (*)(bool success, const char* url, int64_t size);

enum RequestType : int32_t
{
    rtDownload = 0,
    rtRequestSize = 1,
    rtUpload = 2
};

// The timing and result of the stream being finished right now.
struct FinishedInfo
{
    GSProtocol::NetworkInfo networkInfo;
    int32_t curlCode = -1;
};

bool init();
void shutdown();
void update(float dt);

bool startRequestImpl(int32_t type, const char* url, FinishedCallback finished, ProgressCallback progress,
                      DataCallback data, int64_t rangeStart, CompleteCallback complete, SizeCallback size,
                      const void* uploadData, int64_t uploadLength);
bool startDownloadStream(const char* url, FinishedCallback finished, ProgressCallback progress, DataCallback data,
                         int64_t rangeStart);
bool startDownload(const char* url, CompleteCallback complete);
bool startSizeRequest(const char* url, SizeCallback size);
bool startUpload(const char* url, const void* data, int64_t length, FinishedCallback finished,
                 ProgressCallback progress);
// False when there is no stream transport to take the limit (0 = none).
bool setSpeedLimit(uint32_t bytesPerSecond);

// The record of the stream whose finished callback runs now, when the URL is
// its URL and its timings were measured; else null.
const FinishedInfo* getNetworkInfo(const char* url);

// Streams not yet reported; for tests.
uint32_t getNumStreams();
}  // namespace network_stream
