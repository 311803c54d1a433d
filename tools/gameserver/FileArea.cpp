/*
 * Builds in memory a fixed set of downloads and hands them to the game server: property lists, PNG
 * pictures, zips and replies that fail on purpose. build() makes the whole list once, on the first
 * use of fileArea(), with helpers that each return a file's bytes as a string. installFileArea()
 * registers the list with a server, and fileAreaFile() finds one entry in it, so what is served
 * can be compared with what was built. Both refer to the same static list.
 */
#include "FileArea.h"

#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace gameserver
{
namespace
{
// Takes ownership of `root`: the tree is destroyed here, so a caller must not touch it or its
// children afterwards. A failed save gives an empty string.
std::string saved(plist::Element* root, bool binary)
{
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, binary, &length);
    std::string out;
    if (bytes)
        out.assign(reinterpret_cast<const char*>(bytes), binary ? length : length - 1);  // XML counts its zero
    zyr_free(bytes);
    plist::destroyElement(root);
    return out;
}

// The "count" value is taken from the list itself, so it matches the number of strings in
// "entries". Three entries, for example, give a count of 3.
std::string dataSet(const std::vector<std::string>& entries, const char* title, bool binary)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(root, "title", title);
    plist::addInt(root, "count", int32_t(entries.size()));
    const plist::Elem list = plist::addArray(root, "entries");
    for (const std::string& entry : entries)
        plist::addString(list, nullptr, entry.c_str());
    return saved(root, binary);
}

// A zip of one entry, deflated unless `stored`, built through a temporary file.
std::string zipOf(const std::string& name, const std::string& bytes, bool stored)
{
    static int counter = 0;
    // The process id keeps servers running side by side apart, and the counter keeps the zips of
    // one process apart.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("gameserver_zip_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".zip");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return std::string();
    // The last argument 0 means that libzip neither copies nor frees the buffer. `bytes` must
    // therefore stay alive until zip_close(), which is when the data is read.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index >= 0)
        zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    zip_close(archive);
    // The archive reaches the disk only in zip_close(), so the file can't be read back any
    // earlier. It is removed once its bytes are in `out`.
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return out;
}

// A picture without transparency, as RGBA with an opaque alpha: the
// device takes that texture format as it is, where an RGB picture is
// converted on every load.
std::string opaquePng(uint32_t width, uint32_t height, uint8_t value)
{
    // libpng writes through the callback, which appends each piece to `out`; no file is involved.
    // The picture is one grey, since red, green and blue all get `value`.
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 4, value);
    // Every fourth byte is an alpha. For a width of 2 the row has 8 bytes, and bytes 3 and 7
    // become 0xff. The same row then serves for the full height.
    for (size_t i = 3; i < row.size(); i += 4)
        row[i] = 0xff;
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The paths given to add() are relative to kFileAreaFolder, which is put in front: "img/icon.png"
// is listed as "files/img/icon.png".
std::vector<FileAreaFile> build()
{
    std::vector<FileAreaFile> files;
    auto add = [&files](const char* path, FileReply reply) {
        files.push_back({std::string(kFileAreaFolder) + path, std::move(reply)});
    };
    add("sets/news.plist", FileReply{dataSet({"alpha", "beta"}, "Fleet news", false)});
    add("sets/counts.plist", FileReply{dataSet({"titan", "energy", "antimatter"}, "Resource counts", true)});
    add("sets/daily.plist", FileReply{dataSet({"daily offer"}, "Daily offers", false)});
    add("sets/broken.plist", FileReply{"this is no property list"});
    add("sets/missing.plist", FileReply{"", 404});

    add("img/banner.png", FileReply{zyr_test::pngFile(16, 8, true, 0xc0)});
    add("img/icon.png", FileReply{zyr_test::pngFile(2, 2)});
    add("img/badge.png", FileReply{zyr_test::pngFile(3, 3)});
    add("img/offer.zip",
        FileReply{zipOf("offer.pvrtc", zyr_test::legacyPvrFile(8, 8, zyr_test::kPvrTypePVRTC4), false)});
    const std::string payload = "texture bytes that the CRC no longer covers";
    std::string wrong = zipOf("offer.pvrtc", payload, true);
    // The entry is stored, not deflated, so its payload appears literally in the archive and can
    // be found. Flipping bit 0x20 turns the first letter "t" (0x74) into "T" (0x54), while the CRC
    // in the headers still belongs to the old text.
    const size_t at = wrong.find(payload);
    if (at != std::string::npos)
        wrong[at] ^= 0x20;
    add("img/wrong_crc.zip", FileReply{wrong});
    add("img/not_a.zip", FileReply{"these bytes are no archive"});
    add("img/missing.png", FileReply{"", 404});
    // The premium shop's pictures: tab icons, an offer icon, an offer
    // background per language and the discount sale's four.
    add("img/shop/tab_specials.png", FileReply{zyr_test::pngFile(12, 12, true, 0xd0)});
    add("img/shop/tab_sale.png", FileReply{zyr_test::pngFile(12, 12, true, 0x60)});
    add("img/shop/offer_icon.png", FileReply{zyr_test::pngFile(10, 10, true, 0xf0)});
    add("img/shop/offer_bg_en.png", FileReply{opaquePng(48, 24, 0x90)});
    add("img/shop/offer_bg_ru.png", FileReply{opaquePng(48, 24, 0x50)});
    add("img/shop/sale_hud.png", FileReply{zyr_test::pngFile(16, 16, true, 0xb0)});
    add("img/shop/sale_tab.png", FileReply{zyr_test::pngFile(12, 12, true, 0x30)});
    add("img/shop/sale_shop.png", FileReply{opaquePng(32, 16, 0xa0)});
    add("img/shop/sale_banner.png", FileReply{opaquePng(64, 16, 0x70)});
    // The special offers' button, background, shop picture and wheel icon.
    add("img/special/button.png", FileReply{zyr_test::pngFile(8, 8, true, 0xe0)});
    add("img/special/background.png", FileReply{opaquePng(40, 20, 0x40)});
    add("img/special/shop.png", FileReply{opaquePng(20, 10, 0xc8)});
    add("img/special/fortune.png", FileReply{zyr_test::pngFile(8, 8, true, 0x28)});
    // The news pictures.
    add("img/news/fleet.png", FileReply{zyr_test::pngFile(16, 8, true, 0x90)});
    add("img/news/event.png", FileReply{zyr_test::pngFile(16, 8, true, 0x48)});
    add("img/news/sale.png", FileReply{opaquePng(16, 8, 0xe8)});
    FileReply dropped{zyr_test::pngFile(16, 8)};
    dropped.dropAfter = 10;
    add("img/dropped.png", dropped);
    return files;
}
}  // namespace

const std::vector<FileAreaFile>& fileArea()
{
    // A function's static is initialised once, even with several threads calling. It lives until
    // the program ends, so references to its entries stay valid.
    static const std::vector<FileAreaFile> files = build();
    return files;
}

// `path` must include the "files/" folder. The search is linear and compares whole paths.
const FileReply& fileAreaFile(const std::string& path)
{
    // Static, because the function returns a reference that must outlive the call.
    static const FileReply missing{"", 404};
    for (const FileAreaFile& file : fileArea())
        if (file.path == path)
            return file.reply;
    return missing;
}

// The entries with status 404 are registered like the others.
void installFileArea(GameServer& server)
{
    for (const FileAreaFile& file : fileArea())
        server.setFile(file.path, file.reply);
}
}  // namespace gameserver
