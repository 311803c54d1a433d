#pragma once

#include "common/SimpleString.h"
#include "gameAPI/protocol/image_loader/image_loader.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class Material;

namespace game_logic::how_offers
{
class OffersTab;
class LocalizedDiscountContent;
}  // namespace game_logic::how_offers
namespace game_logic::special_offers
{
class ResourceUrl;
}

namespace gameAPI
{
class ShopOffer;
class StarBase;

// One tab of the premium shop: a titled page with an icon holding a group
// of offers. The built-in crystals tab has a local icon; the server's
// discount tab also carries the sale's pictures and a banner per language.
class ShopOffersTab
{
public:
    static constexpr const char* kCrystalsUid = "Crystals";

    explicit ShopOffersTab(StarBase* starBase);
    ~ShopOffersTab();
    ShopOffersTab(const ShopOffersTab&) = delete;
    ShopOffersTab& operator=(const ShopOffersTab&) = delete;

    bool initCrystalsTab();
    // Fills a server tab and starts its icon download.
    void load(const game_logic::how_offers::OffersTab& tab);
    // The discount pictures; false when one of the three images names nothing to download.
    bool loadDiscountContent(const game_logic::how_offers::LocalizedDiscountContent& content);
    void addOffer(const std::shared_ptr<ShopOffer>& offer);

    // The title in the current language, else language 0, else the default.
    const char* getTitle() const;
    // The sale icon of the discount tab, else the icon, else the local icon.
    Material* getIconMaterial() const;
    bool hasIcon() const { return mIconMaterial || !mLocalIconName.empty(); }
    bool isCrystals() const;
    // The largest remaining time of the tab's offers, seconds.
    uint32_t getRemainedTime() const;
    // Marks the tab seen and has the manager write the seen tabs.
    void setSeen();

    const char* getUid() const { return mUid.c_str(); }
    uint32_t getOrder() const { return mOrder; }
    bool isSeen() const { return mIsSeen; }
    bool isDiscount() const { return mIsDiscount; }
    bool isIconLoading() const { return mIsIconLoading; }
    const std::vector<std::shared_ptr<ShopOffer>>& getOffers() const { return mOffers; }
    Material* getHudModulesImageMaterial() const { return mHudModulesImageMaterial; }
    Material* getIconSaleTabMaterial() const { return mIconSaleTabMaterial; }
    Material* getIconShopImageMaterial() const { return mIconShopImageMaterial; }
    Material* getBannerImageMaterial() const { return mBannerImageMaterial; }

private:
    bool loadImage(const game_logic::special_offers::ResourceUrl& url, image_loader::Callback& holder,
                   Material** field);
    void downloadBannerImage();

    SimpleString<256> mTitle;
    std::vector<std::pair<int32_t, SimpleString<256>>> mLocalizedTitles;  // language index, title
    image_loader::Callback mIconCallback;
    Material* mIconMaterial = nullptr;  // one reference held, as for every material below
    bool mIsIconLoading = false;
    SimpleString<64> mLocalIconName;
    image_loader::Callback mHudModulesImageCallback;
    Material* mHudModulesImageMaterial = nullptr;
    image_loader::Callback mIconSaleTabCallback;
    Material* mIconSaleTabMaterial = nullptr;
    image_loader::Callback mIconShopImageCallback;
    Material* mIconShopImageMaterial = nullptr;
    std::shared_ptr<image_loader::ImageInfos> mBackgrounds[18];  // the banner per language index
    image_loader::Callback mBannerCallback;
    Material* mBannerImageMaterial = nullptr;
    uint32_t mOrder = 0;
    SimpleString<256> mUid;
    std::vector<std::shared_ptr<ShopOffer>> mOffers;  // in the order attached
    bool mIsSeen = false;
    bool mIsDiscount = false;
    StarBase* mStarBase;  // not owned
};
}  // namespace gameAPI
