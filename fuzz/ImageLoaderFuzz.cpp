// The remote image loader's outside input: with an even first byte the rest
// is its stored index "ild/il", read by the loader's start (which drops and
// rewrites entries) before its stop; with an odd one the rest is a
// downloaded zip that the loader's worker checks and unpacks.
#include "FuzzSupport.h"

#include "app/App.h"
#include "core/Memory.h"
#include "core/Task.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "gameAPI/protocol/image_loader/image_loader_async_worker.h"

#include <cstring>

namespace
{
constexpr file::StorageType kDocuments = file::StorageType(1);

void unpack(const uint8_t* data, size_t size)
{
    static bool done = false;
    done = false;
    auto* worker = new image_loader::AsyncWorker();
    worker->setCallback([](image_loader::Task*) { done = true; });
    auto* job = new image_loader::Task(image_loader::ImageInfos::ImageInfo("http://h/fuzz.zip", 0, 8, 8, ".pvrtc"));
    job->data = static_cast<uint8_t*>(zyr_malloc(uint32_t(size)));
    std::memcpy(job->data, data, size);
    job->size = uint32_t(size);
    worker->add(job);
    for (int frame = 0; frame < 20000 && !done; ++frame)
    {
        app::update(0.01f);
        task::sleep(1);
    }
    worker->stop();
    while (task::countRunning("zyr_il_worker") != 0)
        task::sleep(1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startEngine();
        vary::QueueParams params;
        params.capacity = 16;
        params.name = "VARY_ROOT_QUEUE";
        vary::createQueue(image_loader::AsyncWorker::kUpdateQueue, params);
        image_loader::AsyncWorker::setIdleWaitMs(0);
        image_loader::AsyncWorker::setMaxUnzippedSize(1u << 20);
        file::createDirectory(kDocuments, "ild");
        return true;
    }();
    (void)started;
    if (size < 2)
        return 0;
    if (data[0] & 1)
    {
        unpack(data + 1, size - 1);
        return 0;
    }
    file::writeData(kDocuments, "ild/il", data + 1, uint32_t(size - 1));
    image_loader::init();
    image_loader::shutdown();
    file::remove(kDocuments, "ild/il");
    return 0;
}
