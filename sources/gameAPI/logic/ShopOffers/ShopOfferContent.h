#pragma once

#include "common/SimpleString.h"
#include "gameAPI/protocol/image_loader/image_loader.h"

#include <cstdint>
#include <memory>

class Material;

namespace game_logic::how_offers
{
class PlayerOffer;
class LocalizedContent;
}  // namespace game_logic::how_offers

namespace gameAPI
{
class ShopOffer;

// What one shop offer shows: its name in every language, its icon and its
// background picture, downloaded through the image loader and turned into
// materials. A crystal offer shows a local background material instead.
class ShopOfferContent
{
public:
    static constexpr int32_t kNumLanguages = 18;

    explicit ShopOfferContent(ShopOffer* offer);
    ~ShopOfferContent();
    ShopOfferContent(const ShopOfferContent&) = delete;
    ShopOfferContent& operator=(const ShopOfferContent&) = delete;

    // Reads the names and backgrounds and starts the icon and background downloads.
    void load(const game_logic::how_offers::PlayerOffer& offer,
              const game_logic::how_offers::LocalizedContent& content);
    // "crystal_offer_<order>" for orders 1 to 5, else "crystal_offer_1".
    void setCrystalOfferBackground(int32_t order);

    // Not waiting for the background of the current language.
    bool isReady() const;
    bool hasIcon() const { return mIconMaterial != nullptr; }
    Material* getIconMaterial() const { return mIconMaterial; }
    // The background, made into a material on first use; the local one of a crystal offer.
    Material* createAndGetBackgroundMaterial();
    // Drops the material; the picture stays, so the next request makes it again.
    void freeBackgroundMaterial();
    // The name in the current language, else language 0, else "".
    const char* getLocalizedName() const;

    int32_t getBackgroundLanguage() const { return mBackgroundLanguage; }
    bool isBackgroundLoading() const { return mIsBackgroundLoading; }
    bool isIconLoading() const { return mIsIconLoading; }
    bool hasBackgroundMaterial() const { return mBackgroundMaterial != nullptr; }
    const char* getLocalBackgroundName() const { return mLocalBackgroundName.c_str(); }

private:
    void downloadBackground();
    void onIcon(const image_loader::ImageInfos::ImageInfo* image);
    void onBackground(const image_loader::ImageInfos::ImageInfo* image);

    std::shared_ptr<image_loader::ImageInfos> mBackgrounds[kNumLanguages];  // per language index; null: none sent
    int32_t mBackgroundLanguage = kNumLanguages;                            // the requested one; 18: none
    image_loader::Callback mBackgroundCallback;
    bool mIsBackgroundLoading = false;
    std::unique_ptr<image_loader::ImageInfos::ImageInfo> mBackgroundImage;  // the arrived picture
    Material* mBackgroundMaterial = nullptr;                                // one reference held
    SimpleString<256> mLocalBackgroundName;
    image_loader::Callback mIconCallback;
    Material* mIconMaterial = nullptr;  // one reference held
    bool mIsIconLoading = false;
    SimpleString<256> mLocalizedNames[kNumLanguages];
    ShopOffer* mOffer;  // the owner
};
}  // namespace gameAPI
