#pragma once

#include "common/SimpleString.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

namespace gs_protocol
{
class KeyValues;
}

// Downloadable content: zip archives kept under "downloadable_content" in
// the persistent storage, their registry (name, path, digest, open count),
// and their updates from the server (diffs request, downloads with resume,
// patches). Every function takes the module's lock; callers and callbacks
// are on the main thread.
namespace content
{
constexpr uint32_t ENGINE_CONTENT_MAX_NUM = 1024;
constexpr uint32_t kMaxNameLength = 127;
constexpr const char* kDefaultRequestUrl = "proto_gs_api/static_content/check_updates";

struct ContentInfo
{
    SimpleString<128> name;
    SimpleString<256> path;     // "downloadable_content/[<dir>/]<name>.zip"
    bool require = false;       // reported to the server even when absent
    SimpleString<36> md5Value;  // content digest of the archive on the device; "0" when absent
    int32_t openCount = 0;
    file::Archive* archive = nullptr;  // valid while openCount > 0
    int64_t size = 0;                  // file size; the server's announced size after an answer
};

// Started and stopped by the application object, before the config table.
void init();
void shutdown();

file::StorageType getStorage();
const char* getDirectory();

// Rebuilds the registry from the content config's lists.
void setup(plist::Elem root);
ContentInfo* addContentInfo(const char* name, plist::Elem description);
ContentInfo* findContentInfo(const char* name);
ContentInfo* findOrAddContentInfo(const char* name);
uint32_t getNumContentInfos();
void updateArchiveInfo(ContentInfo* info);

bool isDownloaded(const char* name);
bool open(const char* name);
void close(const char* name);
void closeAll();
bool remove(const char* name);
void setPremium(bool premium);

// Updates.
void checkForUpdates(gs_protocol::KeyValues* args);
bool requestContent(const char* const* names, uint32_t count);
bool requestSingleContent(const char* name);
bool requestDiffs(const char* const* names, uint32_t count);
void fillArgsForRequestDiffs(const char* const* names, uint32_t count, gs_protocol::KeyValues& args);
// The diffs answer: for each entry ("name", "type", "url", "size",
// "state") of a registered archive, a download of a new or updated archive,
// or the removal of a deleted one; entries the registry or the checks refuse
// are logged and skipped.
void applyUpdateResponseInfo(plist::Elem answer);
void cancelRequestDiffs();
bool isRequestingDiffs();
void startDownload();
bool retryDownload(const char* name);
bool isDownloading();
// The data callback of the running download's stream: appends the chunk to
// its temporary file; sets *cancel when no download has the URL or the write
// fails. A chunk of 0 bytes is skipped.
void onDownloadingData(const char* url, const uint8_t* bytes, uint32_t count, uint8_t* cancel);
int64_t getDownloadSize();
void resetDownloads();
const char* getRequestUrl();

void onEvent(unsigned char id, void* data);

// Where the account's control parameters are read ("url_static_content" at
// event 118); the account module installs it, null answers "".
using ControlParamSource = const char* (*)(const char* name);
void setControlParamSource(ControlParamSource source);

// Whether a text from the server may name a content archive, its version
// ("state") or its folder ("dir"); each refusal is logged.
bool isValidContentName(const char* name);
bool isValidState(const char* state);
bool isValidDir(const char* dir);
}  // namespace content
