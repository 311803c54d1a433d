#pragma once

// The remote images the loader's tests serve: zips built with libzip, and
// one with a payload byte changed after its CRC was taken.

#include "graphics/TextureLoaders/TextureFileTestSupport.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace image_loader_test
{
struct ZipEntry
{
    std::string name;
    std::string bytes;
};

// A zip archive of the entries, deflated unless `stored`.
inline std::string zipFile(const std::vector<ZipEntry>& entries, bool stored = false)
{
    static int counter = 0;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qor_image_zip_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".zip");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return std::string();
    for (const ZipEntry& entry : entries)
    {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index >= 0)
            zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return out;
}

// An 8 x 8 PVRTC texture, the smallest the format pads to.
inline std::string pvrTexture()
{
    return zyr_test::legacyPvrFile(8, 8, zyr_test::kPvrTypePVRTC4);
}

// A stored zip of one texture whose payload no longer matches its CRC.
inline std::string zipWithWrongCrc()
{
    const std::string payload = "texture bytes that the CRC no longer covers";
    std::string bytes = zipFile({{"picture.pvrtc", payload}}, true);
    const size_t at = bytes.find(payload);
    if (at != std::string::npos)
        bytes[at] ^= 0x20;
    return bytes;
}
}  // namespace image_loader_test
