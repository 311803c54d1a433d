/*
 * Saves textures as numbered PNG files and stops for good at the first failure. save() captures
 * the pixels, makes the folder, writes and checks a temporary file, then renames it. Errors on
 * that path go through fail(), whose state later refuses further saves and feeds summary() and the
 * exit status.
 */
#include "FrameSaver.h"

#include "core/Log.h"
#include "metal/Png.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qor
{
FrameSaver::FrameSaver(std::string folder, uint32_t limit) : mFolder(std::move(folder)), mLimit(limit) {}

std::string FrameSaver::pathOf(uint32_t number) const
{
    char name[32];
    // Four digits are a minimum width: 7 gives frame_0007.png, 12345 gives frame_12345.png.
    snprintf(name, sizeof name, "frame_%04u.png", number);
    return (std::filesystem::path(mFolder) / name).string();
}

bool FrameSaver::fail(uint32_t number, const std::string& path, std::string reason)
{
    ZYR_LOG_ERROR("Couldn't save frame %u to '%s': %s\n", number, path.c_str(), reason.c_str());
    mFailed = true;
    mFailure = "frame " + std::to_string(number) + " to '" + path + "': " + std::move(reason);
    return false;
}

bool FrameSaver::save(const mtl::Texture& frame, uint32_t number)
{
    namespace fs = std::filesystem;
    // Both refusals are silent: reaching the limit is no failure, and an earlier failure has
    // already been logged.
    if (mFailed || (mLimit != 0 && mSaved >= mLimit))
        return false;
    const std::string path = pathOf(number);
    mtl::Image image = mtl::captureTexture(frame);
    if (image.rgba.empty())
        return fail(number, path, "the frame's pixel format cannot be captured");
    std::error_code error;
    fs::create_directories(mFolder, error);
    if (error || !fs::is_directory(mFolder, error))
        return fail(number, path, "'" + mFolder + "' is not a folder" + (error ? ": " + error.message() : ""));

    // A full disk may only show when the file is closed, which the PNG
    // writer does not check: the temporary file is read back before it
    // takes the frame's name, so no cut frame is ever left under it.
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    // Read before the image is moved into opaque(), for comparison with the file read back.
    const uint32_t width = image.width, height = image.height;
    mtl::Image check;
    const bool written = mtl::writePng(opaque(std::move(image)), temporary) && mtl::readPng(temporary, check) &&
                         check.width == width && check.height == height;
    if (!written)
    {
        fs::remove(temporary, error);
        return fail(number, path, "the PNG could not be written whole (is the disk full?)");
    }
    // The temporary file lies in the same folder, so the rename replaces the name in one step
    // without copying data.
    fs::rename(temporary, path, error);
    if (error)
    {
        fs::remove(temporary, error);
        return fail(number, path, "the PNG could not take its name: " + error.message());
    }
    // Counted only after the rename, so a failed frame does not use up the limit.
    ++mSaved;
    return true;
}

std::string FrameSaver::summary() const
{
    std::string line =
        "qor: " + std::to_string(mSaved) + (mSaved == 1 ? " frame" : " frames") + " saved to '" + mFolder + "'";
    if (mFailed)
        line += "; saving failed at " + mFailure;
    return line;
}

mtl::Image FrameSaver::opaque(mtl::Image image)
{
    // Alpha is the fourth byte of each texel: two texels have it at indices 3 and 7.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return image;
}
}  // namespace qor
