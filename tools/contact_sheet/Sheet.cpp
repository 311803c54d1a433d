/*
 * Turns saved PNG frames into contact sheet pictures and animations. readPng fills an Image with
 * RGBA bytes, drawFitted scales one image into a box of another, Font::draw writes text over an
 * image through FreeType, and writePng or writeAnimatedWebp encodes the outcome. Both writers
 * build the whole file in memory and pass it to writeWhole, which puts it in place by a rename.
 * The loading and writing functions return false on failure and leave the reason in `why`. A Font
 * draws nothing until load has succeeded.
 */
#include "Sheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace contact_sheet
{
namespace
{
// This is 16,777,216 pixels, or 64 MiB at four bytes each. It caps the area on top of the limit
// for each side.
constexpr uint64_t kMaxFramePixels = uint64_t(4096) * 4096;

// Writes `size` bytes to `path` through a temporary file beside it.
bool writeWhole(const std::string& path, const void* data, size_t size, std::string& why)
{
    // The temporary file sits in the same directory, so the rename stays on one file system, and a
    // write that fails halfway leaves the file at `path` as it was.
    const std::string temporary = path + ".part";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
    {
        why = std::string("cannot be made: ") + strerror(errno);
        return false;
    }
    const bool written = fwrite(data, 1, size, file) == size;
    // fclose writes out what is still buffered, so a full disk may show only here. It runs even
    // after a short write, which keeps the file from staying open.
    const bool closed = fclose(file) == 0;
    std::error_code error;
    if (!written || !closed)
    {
        why = "cannot be written whole";
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
        why = "cannot take its place: " + error.message();
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// The code point at `at` of UTF-8 `text`, moving `at` past it; U+FFFD for a
// byte that starts no valid sequence.
uint32_t nextCodepoint(const std::string& text, size_t& at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    uint32_t value = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        value = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        value = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        value = lead & 0x07;
    }
    else
    {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i)
    {
        // The byte that does not fit is not consumed and is read again as a lead byte: C3 41 gives
        // U+FFFD and then 'A'. A complete pair such as C3 A9 gives (3 << 6) | 0x29 = 233, which is
        // U+00E9.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return 0xFFFD;
        value = (value << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return value;
}
}  // namespace

Image::Image(uint32_t w, uint32_t h, uint32_t rgba) : width(w), height(h), pixels(size_t(w) * h * 4)
{
    fill(0, 0, w, h, rgba);
}

void Image::fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t rgba)
{
    // `rgba` reads as 0xRRGGBBAA. Taking it apart by shifts gives the bytes in the order R, G, B,
    // A on any machine.
    const uint8_t value[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    const uint32_t right = std::min(width, x + w);
    const uint32_t bottom = std::min(height, y + h);
    for (uint32_t row = y; row < bottom; ++row)
        for (uint32_t column = x; column < right; ++column)
            memcpy(at(column, row), value, 4);
}

// `out` is changed only after the whole picture has been decoded, so a failed read leaves it as it
// was.
bool readPng(const std::string& path, Image& out, std::string& why)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        why = image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxFrameSide || image.height > kMaxFrameSide ||
        uint64_t(image.width) * image.height > kMaxFramePixels)
    {
        why = "its size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is out of bounds";
        png_image_free(&image);
        return false;
    }
    // libpng converts what the file stores into this format, and PNG_IMAGE_SIZE depends on it, so
    // it has to be set before the buffer is sized.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        why = image.message;
        png_image_free(&image);
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.pixels = std::move(pixels);
    return true;
}

bool writePng(const std::string& path, const Image& source, std::string& why)
{
    // Alpha is dropped, not blended: a half transparent pixel is saved with its plain colour.
    std::vector<uint8_t> rgb(size_t(source.width) * source.height * 3);
    for (size_t i = 0, n = size_t(source.width) * source.height; i < n; ++i)
        memcpy(&rgb[i * 3], &source.pixels[i * 4], 3);
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = source.width;
    image.height = source.height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call measures, the second encodes into memory.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    {
        why = image.message;
        return false;
    }
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr))
    {
        why = image.message;
        return false;
    }
    return writeWhole(path, encoded.data(), size, why);
}

void drawFitted(const Image& source, Image& target, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    if (source.width == 0 || source.height == 0 || w == 0 || h == 0)
        return;
    // The largest size of the source's aspect within the box.
    uint32_t fitW = w;
    // A 1920 x 1080 source in a 300 x 200 box gets fitH = 168 and sits 16 rows below the top. A
    // 1080 x 1920 source would need 533 rows, so the height rules instead: fitH = 200, fitW = 112
    // and 94 free columns on the left.
    uint32_t fitH = static_cast<uint32_t>(uint64_t(source.height) * w / source.width);
    if (fitH > h)
    {
        fitH = h;
        fitW = static_cast<uint32_t>(uint64_t(source.width) * h / source.height);
    }
    // A very narrow or flat source can round down to zero here, and the loops below divide by both
    // sizes.
    fitW = std::max<uint32_t>(fitW, 1);
    fitH = std::max<uint32_t>(fitH, 1);
    const uint32_t left = x + (w - fitW) / 2;
    const uint32_t top = y + (h - fitH) / 2;
    for (uint32_t row = 0; row < fitH && top + row < target.height; ++row)
    {
        // Each target pixel averages a block of source pixels. From 1080 rows to 168, row 0 takes
        // the source rows 0 to 5 and row 1 takes 6 to 11. When the picture grows, both bounds can
        // be equal, and the maximum with sy0 + 1 keeps one row in the block.
        const uint32_t sy0 = static_cast<uint32_t>(uint64_t(row) * source.height / fitH);
        const uint32_t sy1 = std::max(sy0 + 1, static_cast<uint32_t>(uint64_t(row + 1) * source.height / fitH));
        for (uint32_t column = 0; column < fitW && left + column < target.width; ++column)
        {
            const uint32_t sx0 = static_cast<uint32_t>(uint64_t(column) * source.width / fitW);
            const uint32_t sx1 = std::max(sx0 + 1, static_cast<uint32_t>(uint64_t(column + 1) * source.width / fitW));
            uint64_t sum[3] = {0, 0, 0};
            for (uint32_t sy = sy0; sy < sy1; ++sy)
                for (uint32_t sx = sx0; sx < sx1; ++sx)
                {
                    const uint8_t* p = source.at(sx, sy);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += uint64_t(p[c]) * p[3];
                }
            // The factor 255 matches the alpha weight in the sums, so transparent pixels count as
            // black. One pixel of value 200 with alpha 128 gives (25600 + 127) / 255 = 100; half
            // of `count` is added to round to the nearest value.
            const uint64_t count = uint64_t(sy1 - sy0) * (sx1 - sx0) * 255;
            uint8_t* d = target.at(left + column, top + row);
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
            d[3] = 255;
        }
    }
}

struct Font::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int32_t ascender = 0;
    ~Face()
    {
        // The face belongs to the library and has to go first. The null checks let load drop a
        // Face at whichever step it stopped.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

Font::Font() = default;
Font::~Font() = default;

// A new Face is built on the side and takes the place of the old one only at the end, so a failed
// load keeps the font loaded before.
bool Font::load(const std::string& path, uint32_t pixelSize, std::string& why)
{
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0)
    {
        why = "FreeType does not start";
        return false;
    }
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0)
    {
        why = "not a font FreeType reads";
        return false;
    }
    if (!FT_IS_SCALABLE(face->face) || FT_Set_Pixel_Sizes(face->face, 0, pixelSize) != 0)
    {
        why = "no outlines in that size";
        return false;
    }
    // FreeType gives these metrics in 1/64 pixel, so the shift leaves whole pixels: 1216 becomes
    // 19.
    face->ascender = static_cast<int32_t>(face->face->size->metrics.ascender >> 6);
    face_ = std::move(face);
    return true;
}

bool Font::loaded() const
{
    return face_ != nullptr;
}

// Needs a loaded font. The call overwrites the face's glyph slot, so it must not be made while a
// rendered glyph is still being read. A glyph that does not load takes no room.
int32_t Font::advance(uint32_t codepoint) const
{
    if (FT_Load_Char(face_->face, codepoint, FT_LOAD_DEFAULT) != 0)
        return 0;
    return static_cast<int32_t>(face_->face->glyph->advance.x >> 6);
}

void Font::draw(Image& target, const std::string& text, int32_t x, int32_t y, uint32_t maxWidth, uint32_t rgb) const
{
    if (!face_)
        return;
    // The code points that fit, with ".." in place of the rest.
    std::vector<uint32_t> codepoints;
    for (size_t at = 0; at < text.size();)
        codepoints.push_back(nextCodepoint(text, at));
    int32_t width = 0;
    for (uint32_t c : codepoints)
        width += advance(c);
    if (width > static_cast<int32_t>(maxWidth))
    {
        const int32_t dots = 2 * advance('.');
        int32_t used = 0;
        size_t keep = 0;
        // Room for the two dots is held back at each step. With maxWidth 100, letters 10 wide and
        // dots 4 wide, twelve letters need 120; nine are kept, and 90 + 8 = 98 fits. In a box too
        // narrow even for the dots, the clipping below cuts them.
        while (keep < codepoints.size() && used + advance(codepoints[keep]) + dots <= static_cast<int32_t>(maxWidth))
            used += advance(codepoints[keep++]);
        codepoints.resize(keep);
        codepoints.push_back('.');
        codepoints.push_back('.');
    }
    const uint8_t colour[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    int32_t penX = x;
    const int32_t baseline = y + face_->ascender;
    for (uint32_t c : codepoints)
    {
        if (FT_Load_Char(face_->face, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face_->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        {
            for (uint32_t row = 0; row < bitmap.rows; ++row)
            {
                const int32_t ty = baseline - glyph->bitmap_top + static_cast<int32_t>(row);
                if (ty < 0 || ty >= static_cast<int32_t>(target.height))
                    continue;
                for (uint32_t column = 0; column < bitmap.width; ++column)
                {
                    const int32_t tx = penX + glyph->bitmap_left + static_cast<int32_t>(column);
                    if (tx < 0 || tx >= static_cast<int32_t>(target.width) || tx >= x + static_cast<int32_t>(maxWidth))
                        continue;
                    const uint32_t alpha = bitmap.buffer[row * bitmap.pitch + column];
                    uint8_t* d = target.at(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty));
                    // `alpha` is the glyph's coverage. White at 128 over a value of 100 gives
                    // (32640 + 12700 + 127) / 255 = 178. The target's own alpha byte stays as it
                    // is.
                    for (int k = 0; k < 3; ++k)
                        d[k] = static_cast<uint8_t>((colour[k] * alpha + d[k] * (255 - alpha) + 127) / 255);
                }
            }
        }
        penX += static_cast<int32_t>(glyph->advance.x >> 6);
    }
}

bool writeAnimatedWebp(const std::string& path, const std::vector<Image>& frames, int frameMs, std::string& why)
{
    if (frames.empty())
    {
        why = "no frames";
        return false;
    }
    const int width = static_cast<int>(frames[0].width);
    const int height = static_cast<int>(frames[0].height);
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
    {
        why = "libwebp's version does not match its headers";
        return false;
    }
    // Lossy frames throughout. The encoder folds a frame that repeats the one
    // before into that one's time, so such a pair is a single frame.
    options.allow_mixed = 0;
    config.quality = 80;
    config.method = 4;
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(WebPAnimEncoderNew(width, height, &options),
                                                                         WebPAnimEncoderDelete);
    if (!encoder)
    {
        why = "the encoder does not start";
        return false;
    }
    int timestamp = 0;
    for (const Image& frame : frames)
    {
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
        {
            why = "libwebp's version does not match its headers";
            return false;
        }
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        // The first frame sets the canvas size. The size test comes first because the import reads
        // width * 4 bytes for each canvas row and would run past a smaller frame's pixels.
        const bool ok = static_cast<int>(frame.width) == width && static_cast<int>(frame.height) == height &&
                        WebPPictureImportRGBA(&picture, frame.pixels.data(), width * 4) &&
                        WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
        WebPPictureFree(&picture);
        if (!ok)
        {
            why = std::string("a frame does not encode: ") + WebPAnimEncoderGetError(encoder.get());
            return false;
        }
        timestamp += frameMs;
    }
    WebPData data;
    WebPDataInit(&data);
    // The call without a picture marks the end. Timestamps are start times, so this last one gives
    // the final frame its duration: three frames of 100 ms start at 0, 100 and 200, and the end is
    // 300.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
        !WebPAnimEncoderAssemble(encoder.get(), &data))
    {
        why = std::string("the animation does not assemble: ") + WebPAnimEncoderGetError(encoder.get());
        WebPDataClear(&data);
        return false;
    }
    const bool written = writeWhole(path, data.bytes, data.size, why);
    WebPDataClear(&data);
    return written;
}
}  // namespace contact_sheet
