#pragma once

#include "gameAPI/protocol/image_loader/image_loader_image_infos.h"

#include <cstdint>
#include <functional>
#include <memory>

class Material;

// Remote images named by the server: downloaded once, kept as files in the
// documents storage ("ild/") between runs with an index "ild/il", and handed
// to the requester once they are files. Main thread only; the file work runs
// on the worker thread (image_loader_async_worker.h).
namespace image_loader
{
// Called with the ready variant (valid during the call) or null when the
// image could not be had. The requester owns it; the loader keeps a weak
// reference, so a released callback is skipped.
using Callback = std::shared_ptr<std::function<void(const ImageInfos::ImageInfo*)>>;

enum ImageState : int32_t
{
    sNone = 0,    // no file: must be downloaded
    sQueued = 1,  // waiting for a download slot
    sDownloading = 2,
    sProcessing = 3,  // a worker job is under way
    sReady = 4,       // the image file exists
    sCreating = 5,    // only while an entry is built
};

// Entries unused for this long (server time) are dropped at the start.
constexpr int64_t kMaxUnusedSeconds = 2592000;
constexpr uint32_t kMaxDownloads = 2;

void init();
void shutdown();
bool isInited();

// Asks for an image; the callback is called later, never from inside.
// False (reported) without a variant or a callback.
bool loadImage(const ImageInfos& infos, const Callback& callback);
// The material of a ready image with one reference for the caller, or null.
Material* createMaterial(const ImageInfos::ImageInfo* info);

// Compressed variants are chosen only while this is on: config 0's
// "image_optimization.platforms" child named after the platform, true when
// absent.
bool isImageOptimizationEnabled();

// For tests: the entries by address.
uint32_t getNumEntries();
// The entry's state, or -1 when the address has no entry.
int32_t getState(const char* url);
int64_t getLastUse(const char* url);
}  // namespace image_loader
