/*
 * Fills one shop tab, either from built-in crystal values or from a server message, and answers
 * which title, icon and remaining time to show. Each picture takes the same path: its address
 * becomes a loader request, the callback is kept in a member, and the arriving image becomes a
 * material that replaces the one in the matching pointer. The destructor releases those pointers.
 * A request that cannot be started drops its callback and leaves the pointer as it was, so the
 * getters must cope with null. Added offers and an arrived tab icon both call
 * shopOfferListsChanged, because lists of offers depend on them.
 */
#include "gameAPI/logic/ShopOffers/ShopOffersTab.h"

#include "common/localization/Localization.h"
#include "core/Log.h"
#include "gameAPI/logic/ShopOffers/ShopOffer.h"
#include "gameAPI/logic/ShopOffers/ShopOfferLists.h"
#include "gameAPI/logic/ShopOffers/ShopOffers.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "graphics/2d/Material.h"
#include "tools/game_tools/GameTools.h"

#include "how_offers.pb.h"

#include <cstring>

namespace gameAPI
{
namespace
{
using ImageInfo = image_loader::ImageInfos::ImageInfo;

// Nulling the pointer after the release makes a second call harmless and lets the getters test for
// a missing picture.
void releaseMaterial(Material*& material)
{
    if (material)
        material->release();
    material = nullptr;
}

// The result indexes the 18 banner slots directly, so a language outside 0 to 17, such as -1 or
// 18, becomes 0.
int32_t currentLanguage()
{
    const int32_t language = localization::getLanguage();
    return language >= 0 && language < 18 ? language : 0;
}

// A callback that keeps the arrived picture's material in `field`.
image_loader::Callback materialCallback(Material** field)
{
    // The lambda captures the address of the tab's pointer, not its value, so it writes into the
    // tab when the picture arrives.
    return std::make_shared<std::function<void(const ImageInfo*)>>([field](const ImageInfo* image) {
        Material* material = image_loader::createMaterial(image);
        if (!material)
        {
            ZYR_LOG_ERROR("Fail to TODO at url: 'todo'\n");
            return;
        }
        // The old material goes only after the new one exists, so a picture that fails to convert
        // leaves the earlier one in place.
        releaseMaterial(*field);
        *field = material;
    });
}
}  // namespace

ShopOffersTab::ShopOffersTab(StarBase* starBase) : mStarBase(starBase) {}

ShopOffersTab::~ShopOffersTab()
{
    for (Material** field : {&mIconMaterial, &mHudModulesImageMaterial, &mIconSaleTabMaterial, &mIconShopImageMaterial,
                             &mBannerImageMaterial})
        releaseMaterial(*field);
}

void ShopOffersTab::addOffer(const std::shared_ptr<ShopOffer>& offer)
{
    mOffers.push_back(offer);
    shopOfferListsChanged();
}

bool ShopOffersTab::initCrystalsTab()
{
    mTitle = localization::getString("CRYSTALS", "Crystals");
    mUid = kCrystalsUid;
    // The largest uint32_t sorts this tab behind those with a lower order.
    mOrder = 4294967295u;
    mLocalIconName = "crystal_offers_tab_icon";
    return true;
}

void ShopOffersTab::load(const game_logic::how_offers::OffersTab& tab)
{
    // The precision keeps at most 255 bytes, which with the terminator fill 256. The uid and
    // localized titles are cut the same way.
    mTitle = SimpleString<256>::fromFormat("%.255s", tab.title().c_str());
    mLocalizedTitles.reserve(size_t(tab.localized_titles_size()));
    for (const auto& title : tab.localized_titles())
        mLocalizedTitles.emplace_back(game_tools::toLanguageIndex(int32_t(title.localisation())),
                                      SimpleString<256>::fromFormat("%.255s", title.text().c_str()));
    mOrder = tab.order();
    mUid = SimpleString<256>::fromFormat("%.255s", tab.uid().c_str());
    mIsDiscount = tab.is_discount();
    if (!tab.has_icon_image())
        return;
    const image_loader::ImageInfos icon(tab.icon_image());
    const auto& urls = tab.icon_image().hi_res_urls();
    if (!icon.hasItems() || urls.empty() || urls.Get(0).url().empty())
        return;
    const std::string url = urls.Get(0).url();
    // The url is copied into the lambda because the message may be gone when the picture arrives.
    mIconCallback = std::make_shared<std::function<void(const ImageInfo*)>>([this, url](const ImageInfo* image) {
        // Cleared before the material is checked, so a broken picture also ends the loading state.
        mIsIconLoading = false;
        Material* material = image_loader::createMaterial(image);
        if (!material)
        {
            ZYR_LOG_ERROR("Fail to load tab icon at url: '%s'\n", url.c_str());
            return;
        }
        releaseMaterial(mIconMaterial);
        mIconMaterial = material;
        shopOfferListsChanged();
    });
    mIsIconLoading = image_loader::isInited() && image_loader::loadImage(icon, mIconCallback);
    if (!mIsIconLoading)
        mIconCallback.reset();
}

bool ShopOffersTab::loadImage(const game_logic::special_offers::ResourceUrl& url, image_loader::Callback& holder,
                              Material** field)
{
    const image_loader::ImageInfos infos(url);
    if (!infos.hasItems())
        return false;
    holder = materialCallback(field);
    if (!image_loader::isInited() || !image_loader::loadImage(infos, holder))
        holder.reset();  // asked for all the same: the field stays empty
    return true;
}

bool ShopOffersTab::loadDiscountContent(const game_logic::how_offers::LocalizedDiscountContent& content)
{
    // The images are requested in this order and the first one without an address stops the chain,
    // so neither the later images nor the banner are requested.
    if (!loadImage(content.icon_hud_modules_image(), mHudModulesImageCallback, &mHudModulesImageMaterial) ||
        !loadImage(content.icon_sale_tab(), mIconSaleTabCallback, &mIconSaleTabMaterial) ||
        !loadImage(content.icon_shop_image(), mIconShopImageCallback, &mIconShopImageMaterial))
        return false;
    for (const auto& banner : content.backgrounds())
    {
        const int32_t language = game_tools::toLanguageIndex(int32_t(banner.localisation()));
        auto infos = std::make_shared<image_loader::ImageInfos>(banner);
        // A banner without a picture or with a language outside the array is skipped; a second one
        // for the same language replaces the first.
        if (infos->hasItems() && language >= 0 && language < 18)
            mBackgrounds[language] = std::move(infos);
    }
    downloadBannerImage();
    return true;
}

void ShopOffersTab::downloadBannerImage()
{
    const int32_t language = currentLanguage();
    // With language 5 and an empty slot 5, slot 0 is used; if that is empty too, nothing is
    // requested.
    const std::shared_ptr<image_loader::ImageInfos>& chosen =
        mBackgrounds[language] ? mBackgrounds[language] : mBackgrounds[0];
    if (!chosen)
        return;
    mBannerCallback = materialCallback(&mBannerImageMaterial);
    if (!image_loader::isInited() || !image_loader::loadImage(*chosen, mBannerCallback))
        mBannerCallback.reset();
}

const char* ShopOffersTab::getTitle() const
{
    const int32_t language = localization::getLanguage();
    for (const auto& [index, title] : mLocalizedTitles)
        if (index == language)
            return title.c_str();
    for (const auto& [index, title] : mLocalizedTitles)
        if (index == 0)
            return title.c_str();
    return mTitle.c_str();
}

Material* ShopOffersTab::getIconMaterial() const
{
    if (mIsDiscount && mIconSaleTabMaterial)
        return mIconSaleTabMaterial;
    if (mIconMaterial)
        return mIconMaterial;
    if (!mLocalIconName.empty())
        return Material::get(mLocalIconName.c_str());
    return nullptr;
}

bool ShopOffersTab::isCrystals() const
{
    return strcmp(mUid.c_str(), kCrystalsUid) == 0;
}

uint32_t ShopOffersTab::getRemainedTime() const
{
    // Stays 0 for a tab without offers; offers with 500 and 3000 seconds left give 3000.
    uint32_t largest = 0;
    for (const std::shared_ptr<ShopOffer>& offer : mOffers)
        largest = std::max(largest, game_tools::getTimeLeft(offer->getEndTime()));
    return largest;
}

void ShopOffersTab::setSeen()
{
    // Set before the save so that the manager finds this tab already marked.
    mIsSeen = true;
    if (mStarBase)
        mStarBase->getShopOffers().saveSeenTabs();
}
}  // namespace gameAPI
