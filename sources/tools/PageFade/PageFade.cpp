#include "tools/PageFade/PageFade.h"

#include "core/Assert.h"
#include "gameAPI/GameQueues.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/render/Texture.h"

namespace
{
constexpr uint32_t kCoverSide = 32;
constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr uint32_t kCoverFlags = SPRITE_FLAG_NEAREST | SPRITE_FLAG_SCREEN_SPACE;

Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

// The covers' shared material; `made` tells that this call made it, with
// the one reference the making gives.
Material* coverMaterial(bool& made)
{
    made = false;
    if (Material* existing = Material::get(PageFader::kMaterialName))
        return existing;
    Texture* texture = Texture::create(Texture::fmt565, kCoverSide, kCoverSide, kOpaqueBlack, nullptr);
    if (!texture)
        return nullptr;
    Material* material =
        texture->getStatus() == Texture::stOk ? Material::create(texture, PageFader::kMaterialName, nullptr) : nullptr;
    // The material holds its own reference to the texture.
    texture->release();
    made = material != nullptr;
    return material;
}
}  // namespace

PageFader::PageFader(Listener* listener) : mListener(listener) {}

PageFader::~PageFader()
{
    if (_getQueue() >= 0)
        vary::remove(this);
    if (mCover)
        Sprite::remove(mCover);
}

void PageFader::onScreenResized()
{
    if (mCover)
        mCover->setSize(screenSize());
}

void PageFader::createCover()
{
    bool made = false;
    Material* material = coverMaterial(made);
    if (!material)
        return;  // the fade runs without a cover
    mCover = Sprite::create(material, kCoverLayer);
    // The covers hold the material: the making's reference goes, so the last
    // cover's end frees it and nothing is left at the engine's shutdown.
    if (made)
        material->release();
    if (!mCover)
        return;
    mCover->keepForOwner();
    mCover->setFlags(kCoverFlags);
    mCover->setPosition(Vec2(0, 0));
    mCover->setSize(screenSize());
}

float PageFader::progress() const
{
    if (mDuration <= 0.0f)
        return 1.0f;
    const float p = mElapsed / mDuration;
    return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

void PageFader::start(int32_t status, float seconds)
{
    if (!mCover)
        createCover();
    if (isFading())
    {
        // Continue from the current darkness in either direction.
        const float p = progress();
        mElapsed = (status == mStatus ? p : 1.0f - p) * seconds;
    }
    else
    {
        mElapsed = 0.0f;
        vary::add(this, game_queues::kRoot);
        if (mCover)
            mCover->setVisible(true);
    }
    mStatus = status;
    mDuration = seconds;
    update(0.0f);
}

bool PageFader::update(float dt)
{
    if (!isFading())
        return true;
    mElapsed += dt;
    const float p = progress();
    if (mCover)
        mCover->setAlpha(mStatus == sFadeIn ? p : 1.0f - p);
    if (p >= 1.0f)
        finish();
    return true;
}

void PageFader::finish()
{
    if (!ZYR_CHECK_TEXT(mStatus == sFadeIn || mStatus == sFadeOut, "mStatus == sFadeIn || mStatus == sFadeOut"))
        return;
    if (_getQueue() >= 0)
        vary::remove(this);
    // Black stays after a fade-in, so the next page appears out of it.
    if (mStatus == sFadeOut && mCover)
        mCover->setVisible(false);
    const int32_t ended = mStatus;
    mStatus = sIdle;
    if (mListener)
        mListener->onFadeDone(ended);
}
