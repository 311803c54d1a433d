/*
 * Turns image addresses from the server into a list of variants, one per language, and derives
 * from each address the local files it is kept in. The constructors go through add(), those taking
 * a server message by way of chooseUrl(), which picks a compressed or a plain address. The list
 * keeps language-neutral variants at the front, and get() relies on that order for its fallback.
 */
#include "gameAPI/protocol/image_loader/image_loader_image_infos.h"

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "tools/Tools.h"
#include "tools/game_tools/GameTools.h"

#include "special_offers.pb.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace image_loader
{
namespace
{
// Treated like language 0 when a variant is added: both go to the front of the list.
constexpr int32_t kNoLanguage = 18;
}  // namespace

// Accepts a dot followed by 1 to 8 letters or digits: ".pvrtc" passes, while "." and ".tar.gz"
// fail. As separators are refused, an accepted extension cannot change the folder of a file name
// it is appended to.
bool isExtension(const char* text)
{
    if (!text || text[0] != '.')
        return false;
    const size_t length = std::strlen(text + 1);
    if (length < 1 || length > 8)
        return false;
    for (size_t i = 1; i <= length; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

SimpleString<16> urlExtension(const char* url)
{
    SimpleString<16> out;
    if (!url)
        return out;
    std::string_view text(url);
    text = text.substr(0, text.find_first_of("?#"));
    // The path starts after the host: a "." of the host is no extension.
    const size_t scheme = text.find("://");
    if (scheme != std::string_view::npos)
    {
        // Skips the three characters of "://". An address with no slash after the host has no path
        // and so no extension.
        const size_t path = text.find('/', scheme + 3);
        text = path == std::string_view::npos ? std::string_view() : text.substr(path);
    }
    const size_t slash = text.rfind('/');
    if (slash != std::string_view::npos)
        text = text.substr(slash + 1);
    const size_t dot = text.rfind('.');
    // 9 is the dot plus the 8 characters isExtension() allows, so the candidate fits its buffer.
    if (dot == std::string_view::npos || text.size() - dot > 9)
        return out;
    SimpleString<16> candidate;
    candidate.format("%.*s", int(text.size() - dot), text.data() + dot);
    if (isExtension(candidate.c_str()))
        out = candidate;
    return out;
}

ImageInfos::ImageInfo::ImageInfo(const char* address, int32_t language, int32_t w, int32_t h, const char* extension)
    : url(address ? address : ""), lang(language), width(w), height(h), ext(extension ? extension : "")
{
    // Both early returns leave filePath empty, and the worker fails a job that has bytes but no
    // path to write to.
    if (!ext.empty() && !isExtension(ext.c_str()))
    {
        ZYR_REPORT("Invalid texture extension!");
        ext.clear();
        return;
    }
    const SimpleString<16> urlExt = urlExtension(url.c_str());
    if (urlExt.empty())
    {
        ZYR_REPORT("Url without extension!");
        return;
    }
    // 32 hex digits and the terminator. The whole address is hashed, query included, so addresses
    // that differ only there get separate files.
    SimpleString<33> md5;
    tools::md5Hex(url.c_str(), url.length(), md5);
    filePath.format("ild/%s%s", md5.c_str(), urlExt.c_str());
    if (std::strcmp(urlExt.c_str(), ".zip") == 0)
    {
        ZYR_CHECK(width != 0);
        ZYR_CHECK(height != 0);
        isZip = true;
        // For example "ild/<md5>.zip" with ".pvrtc" becomes "ild/<md5>.zip.pvrtc", so the unpacked
        // texture lies next to its zip.
        unzippedPath.format("%s%s", filePath.c_str(), ext.c_str());
    }
}

ImageInfos::ImageInfos(const char* url)
{
    add(url, localization::getLanguage(), 0, 0, "");
}

ImageInfos::ImageInfos(const game_logic::special_offers::ResourceUrl& url)
{
    addFrom(url, localization::getLanguage());
}

ImageInfos::ImageInfos(const game_logic::special_offers::LocalisedBackground& background)
{
    // Converted to the index that get() compares with the current language.
    addFrom(background.image_url(), game_tools::toLanguageIndex(int32_t(background.localisation())));
}

void ImageInfos::addFrom(const game_logic::special_offers::ResourceUrl& url, int32_t lang)
{
    SimpleString<512> address;
    SimpleString<256> ext;
    chooseUrl(url, isImageOptimizationEnabled(), address, ext);
    if (!address.empty())
        add(address.c_str(), lang, url.width(), url.height(), ext.c_str());
}

bool ImageInfos::add(const char* url, int32_t lang, int32_t width, int32_t height, const char* ext)
{
    if (!url || !*url)
    {
        ZYR_REPORT("Invalid url");
        return false;
    }
    auto info = std::make_shared<ImageInfo>(url, lang, width, height, ext);
    // Adding languages 3, 0 and 5 gives the order 0, 3, 5, so get() falls back to 0 when the
    // current language is 7.
    if (lang == 0 || lang == kNoLanguage)
        mItems.insert(mItems.begin(), std::move(info));
    else
        mItems.push_back(std::move(info));
    return true;
}

// The list owns the result, and an empty list gives null. Without a match the front variant is
// returned, even if it belongs to some other language.
const ImageInfos::ImageInfo* ImageInfos::get() const
{
    if (mItems.empty())
        return nullptr;
    const int32_t language = localization::getLanguage();
    for (const auto& item : mItems)
        if (item->lang == language)
            return item.get();
    return mItems.front().get();
}

void chooseUrl(const game_logic::special_offers::ResourceUrl& url, bool optimise, SimpleString<512>& outUrl,
               SimpleString<256>& outExt)
{
    outUrl.clear();
    outExt.clear();
    if (optimise)
    {
        const std::string_view preferred(TextureLoader::getCompressedExtension());
        const game_logic::special_offers::ResourceUrlWithFormat* variant = nullptr;
        if (preferred == ".etc2" && url.has_etc2())
            variant = &url.etc2();
        else if (preferred == ".pvrtc" && url.has_pvrtc())
            variant = &url.pvrtc();
        else if (preferred == ".dds" && url.has_dds())
            variant = &url.dds();
        if (variant)
        {
            outUrl = variant->url().c_str();
            outExt.format("%.*s", int(preferred.size()), preferred.data());
            return;
        }
    }
    // Reached when optimisation is off or the message lacks the platform's format; outExt then
    // stays empty.
    if (url.hi_res_urls_size() > 0)
        outUrl = url.hi_res_urls(0).url().c_str();
}
}  // namespace image_loader
