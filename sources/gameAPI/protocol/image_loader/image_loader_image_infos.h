#pragma once

#include "common/SimpleString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_logic::special_offers
{
class ResourceUrl;
class LocalisedBackground;
}  // namespace game_logic::special_offers

namespace image_loader
{
// The language variants of one remote image. Variants of language 0 or of
// no language (18) go to the front, so the front is the fallback.
class ImageInfos
{
public:
    // One downloadable variant and the files it is kept in (storage 1).
    struct ImageInfo
    {
        SimpleString<512> url;
        int32_t lang = 18;  // 0..17, 18: no language
        int32_t width = 0;  // pixels of the picture; 0 when not given
        int32_t height = 0;
        SimpleString<256> ext;           // texture extension inside a zip; empty for a plain picture
        bool isZip = false;              // the address ends in ".zip"
        SimpleString<256> unzippedPath;  // zip: filePath + ext, the unpacked texture
        SimpleString<256> filePath;      // "ild/" + MD5 of url + the address's extension

        ImageInfo() = default;
        // An address without a usable extension, or an ext that is no
        // extension, leaves both paths empty (reported).
        ImageInfo(const char* url, int32_t lang, int32_t width, int32_t height, const char* ext);

        // The file the picture is read from: the unpacked texture of a zip.
        const char* getImagePath() const { return isZip ? unzippedPath.c_str() : filePath.c_str(); }
        const char* getFilePath() const { return filePath.c_str(); }
    };

    ImageInfos() = default;
    // One variant of the current language.
    explicit ImageInfos(const char* url);
    // The variant chooseUrl picks, of the current language; nothing when it
    // picks no address.
    explicit ImageInfos(const game_logic::special_offers::ResourceUrl& url);
    // As from its image, in the background's own language.
    explicit ImageInfos(const game_logic::special_offers::LocalisedBackground& background);

    // False (reported "Invalid url") for an empty address.
    bool add(const char* url, int32_t lang, int32_t width, int32_t height, const char* ext);
    // The variant of the current language, else the front one; null when empty.
    const ImageInfo* get() const;
    bool hasItems() const { return !mItems.empty(); }
    size_t size() const { return mItems.size(); }
    const ImageInfo* at(size_t index) const { return index < mItems.size() ? mItems[index].get() : nullptr; }

private:
    void addFrom(const game_logic::special_offers::ResourceUrl& url, int32_t lang);

    std::vector<std::shared_ptr<ImageInfo>> mItems;
};

// The address and texture extension to download of a server's image: with
// optimisation on, the variant of the engine's preferred compressed format
// when the message has it; otherwise the first plain variant with no
// extension (an empty address when there is none).
void chooseUrl(const game_logic::special_offers::ResourceUrl& url, bool optimise, SimpleString<512>& outUrl,
               SimpleString<256>& outExt);

// The extension of an address's path (before "?" and "#", after its host):
// "." and 1 to 8 letters or digits; empty when it has none of that form.
SimpleString<16> urlExtension(const char* url);
// "." followed by 1 to 8 letters or digits.
bool isExtension(const char* text);
}  // namespace image_loader
