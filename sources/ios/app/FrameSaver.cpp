#include "FrameSaver.h"

#include "core/Log.h"
#include "metal/Png.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qor
{
FrameSaver::FrameSaver(std::string folder, uint32_t limit) : mFolder(std::move(folder)), mLimit(limit)
{
}

std::string FrameSaver::pathOf(uint32_t number) const
{
    char name[32];
    snprintf(name, sizeof name, "frame_%04u.png", number);
    return (std::filesystem::path(mFolder) / name).string();
}

bool FrameSaver::save(const mtl::Texture& frame)
{
    if (mFailed || (mLimit != 0 && mSaved >= mLimit))
        return false;
    mtl::Image image = mtl::captureTexture(frame);
    std::error_code error;
    std::filesystem::create_directories(mFolder, error);
    const std::string path = pathOf(mSaved + 1);
    if (image.rgba.empty() || error || !mtl::writePng(opaque(std::move(image)), path))
    {
        ZYR_LOG_ERROR("Couldn't save frame %u to '%s'\n", mSaved + 1, path.c_str());
        mFailed = true;
        return false;
    }
    ++mSaved;
    return true;
}

mtl::Image FrameSaver::opaque(mtl::Image image)
{
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return image;
}
}  // namespace qor
