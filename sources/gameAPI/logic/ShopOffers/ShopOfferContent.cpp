/*
 * Holds an offer's pictures and names per language and follows the downloads that fetch the
 * pictures. Loading collects the backgrounds, requests the icon and then asks for the background
 * of the current language. The answers come back through callbacks, which either store the picture
 * or mark the offer removed, and then have the lists renewed. The icon becomes a material as soon
 * as it arrives, the background only when it is asked for.
 */
#include "gameAPI/logic/ShopOffers/ShopOfferContent.h"

#include "common/localization/Localization.h"
#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferLists.h"
#include "graphics/2d/Material.h"
#include "tools/game_tools/GameTools.h"

#include "how_offers.pb.h"

namespace gameAPI
{
namespace
{
// Takes the pointer by reference and clears it, so a second call releases nothing twice.
void releaseMaterial(Material*& material)
{
    if (material)
        material->release();
    material = nullptr;
}

// The current language index when it is one of the per-language tables'.
int32_t currentLanguage()
{
    const int32_t language = localization::getLanguage();
    // Any index outside the tables falls back to 0, so the result can be used as an index without
    // a further test.
    return language >= 0 && language < ShopOfferContent::kNumLanguages ? language : 0;
}
}  // namespace

ShopOfferContent::ShopOfferContent(ShopOffer* offer) : mOffer(offer) {}

ShopOfferContent::~ShopOfferContent()
{
    releaseMaterial(mBackgroundMaterial);
    releaseMaterial(mIconMaterial);
}

void ShopOfferContent::load(const game_logic::how_offers::PlayerOffer& offer,
                            const game_logic::how_offers::LocalizedContent& content)
{
    for (const auto& background : content.backgrounds())
    {
        const int32_t language = game_tools::toLanguageIndex(int32_t(background.localisation()));
        auto infos = std::make_shared<image_loader::ImageInfos>(background);
        // Records without pictures or with an unknown language are dropped, so a filled slot
        // always has something to load.
        if (infos->hasItems() && language >= 0 && language < kNumLanguages)
            mBackgrounds[language] = std::move(infos);
    }
    if (content.has_hud_icon_url())
    {
        const image_loader::ImageInfos icon(content.hud_icon_url());
        if (icon.hasItems())
        {
            // The callback captures this object and is kept in a member for as long as the icon
            // may still arrive.
            mIconCallback = std::make_shared<std::function<void(const image_loader::ImageInfos::ImageInfo*)>>(
                [this](const image_loader::ImageInfos::ImageInfo* image) { onIcon(image); });
            mIsIconLoading = image_loader::isInited() && image_loader::loadImage(icon, mIconCallback);
            if (!mIsIconLoading)
                mIconCallback.reset();  // no picture can be had: the offer shows no icon
        }
    }
    for (const auto& name : offer.localized_names())
    {
        const int32_t language = game_tools::toLanguageIndex(int32_t(name.localisation()));
        if (language >= 0 && language < kNumLanguages)
            mLocalizedNames[language] = SimpleString<256>::fromFormat("%.255s", name.text().c_str());
    }
    // Has to follow the loop over the backgrounds, from which it chooses.
    downloadBackground();
}

void ShopOfferContent::downloadBackground()
{
    const int32_t language = currentLanguage();
    // Language 0 stands in for a language without a background; if that is missing as well,
    // nothing is downloaded and the content counts as ready.
    const std::shared_ptr<image_loader::ImageInfos>& chosen =
        mBackgrounds[language] ? mBackgrounds[language] : mBackgrounds[0];
    if (!chosen)
        return;
    mBackgroundCallback = std::make_shared<std::function<void(const image_loader::ImageInfos::ImageInfo*)>>(
        [this](const image_loader::ImageInfos::ImageInfo* image) { onBackground(image); });
    // This is the language asked for, not the one of the fallback picture, because isReady
    // compares it with the current language.
    mBackgroundLanguage = language;
    mIsBackgroundLoading = true;
    shopOfferListsChanged();
    if (!image_loader::isInited() || !image_loader::loadImage(*chosen, mBackgroundCallback))
    {
        mBackgroundCallback.reset();
        // Takes the same path as a failed download: the offer is removed and the loading mark
        // cleared.
        onBackground(nullptr);  // no picture can be had
    }
}

void ShopOfferContent::onIcon(const image_loader::ImageInfos::ImageInfo* image)
{
    mIsIconLoading = false;
    Material* material = image_loader::createMaterial(image);
    if (!material)
    {
        ZYR_LOG_INFO("Fail to load icon for offer '%s'. Removing offer...\n", mOffer->getUid());
        mOffer->setRemoved();
        return;
    }
    // A second icon replaces the first, whose reference must be given back.
    releaseMaterial(mIconMaterial);
    mIconMaterial = material;
    shopOfferListsChanged();
}

void ShopOfferContent::onBackground(const image_loader::ImageInfos::ImageInfo* image)
{
    if (image)
    {
        // Keeps a copy of the picture's description, so the material can be made later, after the
        // callback has returned.
        mBackgroundImage = std::make_unique<image_loader::ImageInfos::ImageInfo>(*image);
    }
    else
    {
        ZYR_LOG_INFO("Fail to load material for offer '%s'. Removing offer...\n", mOffer->getUid());
        mOffer->setRemoved();
    }
    mIsBackgroundLoading = false;
    shopOfferListsChanged();
}

bool ShopOfferContent::isReady() const
{
    // Waits only for the current language: a background still loading for language 3 doesn't hold
    // the offer back once the language is 5.
    return !(mIsBackgroundLoading && mBackgroundLanguage == currentLanguage());
}

Material* ShopOfferContent::createAndGetBackgroundMaterial()
{
    if (mBackgroundMaterial)
        return mBackgroundMaterial;
    if (mBackgroundImage)
        mBackgroundMaterial = image_loader::createMaterial(mBackgroundImage.get());
    // A local name takes precedence over a downloaded picture. This material isn't stored in the
    // member, so freeBackgroundMaterial doesn't release it.
    if (!mLocalBackgroundName.empty())
        return Material::get(mLocalBackgroundName.c_str());
    return mBackgroundMaterial;
}

void ShopOfferContent::freeBackgroundMaterial()
{
    // The picture's description stays, so the material can be made again on the next request.
    releaseMaterial(mBackgroundMaterial);
}

void ShopOfferContent::setCrystalOfferBackground(int32_t order)
{
    // Orders 1 to 5 have their own background: 3 gives "crystal_offer_3", while 0 or 6 gives
    // "crystal_offer_1".
    mLocalBackgroundName = SimpleString<256>::fromFormat("crystal_offer_%d", order >= 1 && order <= 5 ? order : 1);
}

const char* ShopOfferContent::getLocalizedName() const
{
    const SimpleString<256>& name = mLocalizedNames[currentLanguage()];
    // A language without a name shows the one at index 0, which may itself be empty.
    return name.empty() ? mLocalizedNames[0].c_str() : name.c_str();
}
}  // namespace gameAPI
