/*
 * Draws a slider on its owner element as a thumb and two fills, and turns touches into a
 * whole-number percent, mPosition. The sprites hold no place of their own: layout() derives their
 * positions, fill widths and texture cuts from that percent and the owner's present geometry. A
 * touch runs from handleInput() through follow() to setSliderPosition(), and a position event goes
 * out when the percent changes. A listener may take the owner away while it is told, so send()
 * returns whether the owner is still there.
 */
#include "ui/elems/props/UIPSlider.h"

#include "app/InputEvent.h"
#include "core/Assert.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"
#include "ui/elems/props/UIPScroller.h"

#include <algorithm>

namespace
{
// A moved touch is the holding one when its previous place is this close (squared).
constexpr float kSameTouchSq = 1.0f;

float lengthSq(const Vec2& v)
{
    return v.x * v.x + v.y * v.y;
}

// The new material gains its reference before the old one loses its own, so passing the material
// already held cannot destroy it in between. Null just lets go.
void replace(Material*& held, Material* material)
{
    if (material)
        material->addRef();
    if (held)
        held->release();
    held = material;
}
}  // namespace

UIPSlider::~UIPSlider()
{
    release();
}

// Visits the sprites that exist; a slider may lack a thumb or either fill, so the callbacks need
// no null check.
template <class F>
void UIPSlider::forEachSprite(F&& f)
{
    for (Sprite* sprite : {mThumb, mFirstFill, mSecondFill})
    {
        if (sprite)
            f(sprite);
    }
}

// --- set-up ---

Sprite* UIPSlider::createFill(Material* material, bool nearest, float& fullWidth, float& textureWidth)
{
    // Cleared first, so that a fill that cannot be made leaves zero widths and not those of an
    // earlier set-up.
    fullWidth = 0;
    textureWidth = 0;
    if (!material)
        return nullptr;
    // layout() rewrites the texture coordinates of a fill, so each fill works on its own copy and
    // the caller's material stays as it was.
    Material* copy = Material::clone(material, nullptr);
    if (!copy)
        return nullptr;
    Sprite* sprite = createSprite(copy, kFillLayerOffset);
    // The sprite holds the copy's only reference: it goes with the sprite.
    copy->release();
    if (!sprite)
        return nullptr;
    if (nearest)
        sprite->addFlags(SPRITE_FLAG_NEAREST);
    fullWidth = sprite->getSize().x;
    // The full span has to be saved now, because layout() moves one edge of it and it could not be
    // read back from the material later.
    textureWidth = copy->getUMax() - copy->getUMin();
    return sprite;
}

void UIPSlider::setup(int32_t sliderType, Material* thumb, Material* pressedThumb, Material* firstFill,
                      Material* secondFill, bool nearest)
{
    // The unsigned cast turns a negative type into a huge one, so a single comparison refuses both
    // ends.
    if (uint32_t(sliderType) >= uint32_t(numSliderTypes))
    {
        ZYR_REPORT("sliderType < numSliderTypes");
        return;
    }
    if (!ZYR_CHECK(getOwner()))
        return;
    mSliderType = sliderType;
    replace(mThumbMaterial, thumb);
    replace(mPressedThumbMaterial, pressedThumb);
    Sprite::remove(mThumb);
    mThumb = mThumbMaterial ? createSprite(mThumbMaterial, kThumbLayerOffset) : nullptr;
    Sprite::remove(mFirstFill);
    Sprite::remove(mSecondFill);
    mFirstFill = createFill(firstFill, nearest, mFirstFillWidth, mFirstFillTextureWidth);
    mSecondFill = createFill(secondFill, nearest, mSecondFillWidth, mSecondFillTextureWidth);
    // The percent is not reset by a new set-up, so the new sprites are placed where the old ones
    // stood.
    layout();
}

// --- position ---

int32_t UIPSlider::length() const
{
    const Vec2& size = getOwner()->getSize();
    return UIPScroller::truncated(mSliderType == sltHorizontal ? size.x : size.y);
}

int32_t UIPSlider::thumbLength() const
{
    // Without a thumb the travel is the whole length.
    if (!mThumb)
        return 0;
    return UIPScroller::truncated(mSliderType == sltHorizontal ? mThumb->getSize().x : mThumb->getSize().y);
}

// Takes an offset from the owner's left or top edge as the wanted thumb centre, and returns
// whether the percent changed. With length 200 and thumb 20, the centre is held within 10 to 190,
// and 55 gives (55 - 10) / 180 = 25 percent. An offset of 56 is cut to 25 as well, so nothing
// moves.
bool UIPSlider::setSliderPosition(float a)
{
    if (!ZYR_CHECK(mSliderType < numSliderTypes) || !getOwner())
        return false;
    const int32_t l = length();
    const int32_t t = thumbLength();
    const int32_t g = t / 2;
    int32_t position = 0;
    // A thumb as long as the slider leaves no travel: the position is 0.
    if (l > 0 && l - t > 0)
    {
        const float along = std::min(std::max(a, float(g)), float(l - g));
        position = UIPScroller::truncated((along - float(g)) / float(l - t) * 100.0f);
    }
    if (position == mPosition)
        return false;
    mPosition = position;
    layout();
    return true;
}

int32_t UIPSlider::getSliderPosition() const
{
    if (!ZYR_CHECK(mSliderType < numSliderTypes) || !getOwner())
        return 0;
    const int32_t l = length();
    const int32_t t = thumbLength();
    // The way back gives the thumb's centre: 25 percent of 180 plus 10 is 55.
    return UIPScroller::truncated(float(l - t) * float(mPosition) * 0.01f + float(t / 2));
}

void UIPSlider::setSliderPercent(int32_t percent)
{
    if (!ZYR_CHECK(mSliderType < numSliderTypes) || !getOwner())
        return;
    if (percent == mPosition)
        return;
    const int32_t l = length();
    const int32_t t = thumbLength();
    // Going through the offset reuses the clamping: with the same sizes 150 percent asks for 280,
    // is held at 190 and becomes 100. No event is sent; that is left to follow().
    setSliderPosition(float(t / 2) + float(percent) * 0.01f * float(l - t));
}

void UIPSlider::layout()
{
    const UIElement* owner = getOwner();
    if (!owner)
        return;
    const Vec2& p = owner->getGlobalPositionLT();
    const float w = owner->getSize().x;
    const float h = owner->getSize().y;
    const Vec2 thumb = mThumb ? mThumb->getSize() : Vec2();
    const float along = mSliderType == sltHorizontal ? w - thumb.x : h - thumb.y;
    const float half = mSliderType == sltHorizontal ? thumb.x / 2 : thumb.y / 2;
    // The thumb's centre along the slider, where the two fills also meet. For a horizontal slider
    // 200 wide with a 20 wide thumb, 25 percent gives 45 + 10 = 55, so the first fill is 55 wide
    // and the second 145.
    const float c = float(UIPScroller::truncated(float(mPosition) * 0.01f * along + half));
    if (mThumb)
    {
        const Vec2 centre = mSliderType == sltHorizontal ? p + Vec2(c, h / 2) : p + Vec2(w / 2, c);
        mThumb->setPosition(centre - thumb / 2);
    }
    // The fills lie along x, vertically centred, whatever the type.
    if (mFirstFill)
    {
        const float fillH = mFirstFill->getSize().y;
        mFirstFill->setPosition(Vec2(p.x, p.y + h / 2 - fillH / 2));
        mFirstFill->setSize(Vec2(c, fillH));
        Material* m = mFirstFill->getMaterial();
        // Only the right edge of the cut moves, so the left one stays a fixed anchor for the next
        // call. At 25 percent the first quarter of the span is shown.
        m->setTexCoords(m->getUMin(), m->getVMin(), m->getUMin() + float(mPosition) * 0.01f * mFirstFillTextureWidth,
                        m->getVMax());
    }
    if (mSecondFill)
    {
        const float fillH = mSecondFill->getSize().y;
        mSecondFill->setPosition(Vec2(p.x + c, p.y + h / 2 - fillH / 2));
        mSecondFill->setSize(Vec2(w - c, fillH));
        Material* m = mSecondFill->getMaterial();
        // The mirror case: the right edge is the anchor, and at 25 percent the last three quarters
        // are shown.
        m->setTexCoords(m->getUMax() - float(100 - mPosition) * 0.01f * mSecondFillTextureWidth, m->getVMin(),
                        m->getUMax(), m->getVMax());
    }
}

// --- prop slots ---

void UIPSlider::onPositionChanged(const Vec2&)
{
    layout();
}

void UIPSlider::onSizeChanged(const Vec2&)
{
    layout();
}

void UIPSlider::onScaleChanged(const Vec2& factor)
{
    // The thumb's size and the fills' heights keep this scaling, while layout() works out the
    // fills' widths anew from the owner.
    forEachSprite([&factor](Sprite* s) { s->setSize(Vec2(s->getSize().x * factor.x, s->getSize().y * factor.y)); });
    mFirstFillWidth *= factor.x;
    mSecondFillWidth *= factor.x;
    layout();
}

void UIPSlider::onVisibilityChanged(bool visible)
{
    forEachSprite([visible](Sprite* s) { s->setVisible(visible); });
}

void UIPSlider::onLayerChanged(int32_t globalLayer)
{
    // These are the offsets used at creation, so the sprites keep their order relative to the
    // owner.
    if (mThumb)
        mThumb->setLayer(globalLayer + kThumbLayerOffset);
    if (mFirstFill)
        mFirstFill->setLayer(globalLayer + kFillLayerOffset);
    if (mSecondFill)
        mSecondFill->setLayer(globalLayer + kFillLayerOffset);
}

void UIPSlider::onAlphaChanged(float alpha)
{
    forEachSprite([alpha](Sprite* s) { s->setAlpha(alpha); });
}

void UIPSlider::onMaskChanged(std::shared_ptr<Sprite> maskSprite)
{
    forEachSprite([&maskSprite](Sprite* s) { s->setMaskSprite(maskSprite); });
}

void UIPSlider::onColorAdjusted(float hue, float saturation, float brightness)
{
    forEachSprite([=](Sprite* s) {
        // Sprites without a colour matrix are passed over.
        if (SpriteShaderInfo* info = getSpriteColorMatrix(s))
            static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
    });
}

void UIPSlider::onDisabledChanged(bool disabled)
{
    if (!disabled || !mHeld)
        return;
    // The hold is cleared before the event goes out, so a listener that calls back in finds the
    // slider already let go.
    mHeld = 0;
    showThumb(mThumbMaterial);
    send(evReleased, 0);
}

void UIPSlider::release()
{
    Sprite::remove(mThumb);
    Sprite::remove(mFirstFill);
    Sprite::remove(mSecondFill);
    // Cleared so that the destructor, running after an earlier release, does not reach removed
    // sprites. The fills' materials need no release here, as they go with their sprites.
    mThumb = mFirstFill = mSecondFill = nullptr;
    replace(mThumbMaterial, nullptr);
    replace(mPressedThumbMaterial, nullptr);
}

// --- input ---

void UIPSlider::showThumb(Material* material)
{
    // Without a pressed material the thumb simply keeps its present look.
    if (mThumb && material)
        mThumb->setMaterial(material, true);
}

bool UIPSlider::send(unsigned event, long parameter)
{
    UIElement::notifyPropEvent(getOwner(), uiptSlider, event, parameter);
    return getOwner() != nullptr;
}

bool UIPSlider::inside(const Vec2& point) const
{
    const Vec2& p = getOwner()->getGlobalPositionLT();
    const Vec2& size = getOwner()->getSize();
    // The left and top edges belong to the slider, the right and bottom ones do not.
    return point.x >= p.x && point.x < p.x + size.x && point.y >= p.y && point.y < p.y + size.y;
}

float UIPSlider::offsetAlong(const Vec2& point) const
{
    const Vec2& p = getOwner()->getGlobalPositionLT();
    return mSliderType == sltHorizontal ? point.x - p.x : point.y - p.y;
}

bool UIPSlider::follow(const Vec2& point)
{
    // Remembered even if the percent stays the same, since the next move is matched against this
    // place.
    mTouchPosition = point;
    if (setSliderPosition(offsetAlong(point)))
        return send(evPositionChanged, mPosition);
    return true;
}

bool UIPSlider::handleInput(const InputEvent& event)
{
    if (event.count <= 0 || !getOwner())
        return false;
    const int32_t count = std::min(event.count, InputEvent::kMaxTouches);
    // The touch that holds the thumb: close to its last place, or inside.
    const auto holding = [&](int32_t i) {
        // The first test keeps a drag alive outside the slider: from (50, 10), a previous place of
        // (50.5, 10.5) is 0.5 away squared and matches.
        return lengthSq(event.previousPositions[i] - mTouchPosition) < kSameTouchSq || inside(event.positions[i]);
    };
    switch (event.type)
    {
    case InputEvent::itBegan:
        if (mHeld)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!inside(event.positions[i]))
            {
                mHeld = 0;
                continue;
            }
            mHeld = 1;
            mTouchPosition = event.positions[i];
            showThumb(mPressedThumbMaterial);
            // If the listener took the owner away there is no geometry left to follow, but the
            // touch still counts as used.
            if (!send(evPressed, 0))
                return true;
            // The thumb's centre jumps to the touch at once, so a press anywhere on the slider
            // sets the position.
            follow(event.positions[i]);
            return true;
        }
        return false;

    case InputEvent::itMoved:
        if (!mHeld)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!holding(i))
                continue;
            follow(event.positions[i]);
            return true;
        }
        return false;

    case InputEvent::itEnded:
        if (!mHeld)
            return false;
        // Only the first matching touch ends the hold: the release is sent once.
        for (int32_t i = 0; i < count; ++i)
        {
            if (!holding(i))
                continue;
            // Cleared before the last position event: a listener that disables the slider there
            // would otherwise cause a second release from onDisabledChanged().
            mHeld = 0;
            showThumb(mThumbMaterial);
            if (!follow(event.positions[i]))
                return true;
            send(evReleased, 0);
            return false;
        }
        return false;

    default:
        return false;
    }
}
