/*
 * Turns touch and pointer input on a UI element into button events and a matching look.
 * handleInput tests positions against the touch rectangle, reports through send and calls
 * setVisualState, which changes the owner and up to two sprites, a main one and an additive one.
 * Event handlers may detach the property from its owner, so the code stops when send returns
 * false. A state's offset and scale are applied to the owner itself and must come off before
 * another state's go on. update runs the additive sprite's blink separately from input.
 */
#include "ui/elems/props/UIPButton.h"

#include "game/GameSound/GameSound.h"

#include "app/InputEvent.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"
#include "ui/elems/props/UIPScroller.h"

#include <algorithm>
#include <climits>

namespace
{
bool playGameSound(const char* templateName, void*)
{
    return GameSound::playByName(templateName, nullptr);
}

// The click sound is a game sound by default; tests put a recorder here.
UIPButton::SoundPlayer gClickSoundPlayer = playGameSound;

// The smallest phase length the blink divides by.
constexpr float kMinBlinkPhase = 1.1920929e-7f;
// An add-sprite alpha at or below this hides the sprite.
constexpr float kBlinkHiddenAlpha = 0.001f;

const Vec2 kNoOffset(0, 0);
const Vec2 kNoScale(1, 1);

Vec2 mul(const Vec2& a, const Vec2& b)
{
    return Vec2(a.x * b.x, a.y * b.y);
}

Vec2 div(const Vec2& a, const Vec2& b)
{
    return Vec2(a.x / b.x, a.y / b.y);
}

float lengthSq(const Vec2& v)
{
    return v.x * v.x + v.y * v.y;
}

// The part of r inside limit; empty (at limit's nearest point) when they miss.
Rect intersect(const Rect& r, const Rect& limit)
{
    const float x0 = std::max(r.pos.x, limit.pos.x);
    const float y0 = std::max(r.pos.y, limit.pos.y);
    const float x1 = std::min(r.pos.x + r.size.x, limit.pos.x + limit.size.x);
    const float y1 = std::min(r.pos.y + r.size.y, limit.pos.y + limit.size.y);
    return Rect(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}
}  // namespace

void UIPButton::setClickSoundPlayer(SoundPlayer player)
{
    gClickSoundPlayer = player;
}

UIPButton::SoundPlayer UIPButton::getClickSoundPlayer()
{
    return gClickSoundPlayer;
}

UIPButton::~UIPButton()
{
    release();
}

// --- looks ---

void UIPButton::setStateInfo(int stateIndex, const char* materialName, const Vec2& offset, const Vec2& scale,
                             unsigned colour)
{
    UIElement* owner = getOwner();
    if (!ZYR_CHECK(owner))
        return;
    Material* material = nullptr;
    if (materialName && *materialName)
    {
        material = Material::get(materialName);
        if (!material)
        {
            UIElement::Path path;
            owner->getPath(path, nullptr);
            ZYR_LOG_ERROR("Fail to set button state info of UI element at path '%s', material with name '%s' not "
                          "found!\n",
                          path.c_str(), materialName);
        }
    }
    const uint32_t state = uint32_t(stateIndex);
    if (state >= numStates)
    {
        ZYR_REPORT("state < numStates");
        return;
    }
    StateInfo& info = mStateInfos[state];
    // The new reference is taken before the old one is dropped, so setting the same material again
    // cannot free it in between.
    if (material)
        material->addRef();
    if (info.material)
        info.material->release();
    info.material = material;

    const bool current = state == mState;
    // The current look's offset and scale come off before the new ones go on.
    if (current)
        takeBackLook(info);
    info.offset = offset;
    info.scale = scale;
    info.colour = colour;
    // Forced because the state is unchanged, and without taking back since that was done above
    // with the old values.
    if (current)
        setVisualState(state, true, false);
    if (state == bsNormal && mSizeFromNormalState && getOwner())
        applySizeFromNormalState();
}

// Undoes applyLook as long as info still holds the values that were applied: a width of 100 scaled
// by 1.5 is 150, and 150 / 1.5 gives 100 again. Scale components must not be zero.
void UIPButton::takeBackLook(const StateInfo& info)
{
    UIElement* owner = getOwner();
    if (!(info.offset == kNoOffset))
        owner->setPosition(owner->getPosition() - info.offset, true);
    if (!(info.scale == kNoScale))
        owner->setScaledSize(div(owner->getSize(), info.scale), false);
}

void UIPButton::applyLook(const StateInfo& info)
{
    UIElement* owner = getOwner();
    if (!(info.offset == kNoOffset))
        owner->setPosition(owner->getPosition() + info.offset, true);
    if (!(info.scale == kNoScale))
        owner->setScaledSize(mul(owner->getSize(), info.scale), false);
}

void UIPButton::applySizeFromNormalState()
{
    if (Material* material = mStateInfos[bsNormal].material)
        getOwner()->setSize(Sprite::materialFrameSize(material));
}

float UIPButton::spriteAlpha() const
{
    const UIElement* owner = getOwner();
    return owner->getAlpha() * owner->getAlphaRate();
}

// Switches material, colour, offset and scale to the given state. With force the current state is
// applied again; takeBack is false when the caller has already removed the old offset and scale,
// which would otherwise come off twice.
void UIPButton::setVisualState(uint32_t state, bool force, bool takeBack)
{
    UIElement* owner = getOwner();
    if (!owner)
        return;
    if (state >= numStates)
    {
        ZYR_REPORT("state < numStates");
        return;
    }
    if (state == mState && !force)
        return;
    if (takeBack)
        takeBackLook(mStateInfos[mState]);
    mState = state;
    const StateInfo& info = mStateInfos[state];

    if (Material* material = info.material)
    {
        if (!mMainSprite)
        {
            mMainSprite = createSprite(material, 0);
            if (mMainSprite && owner->getSize() == Vec2())
                owner->setSize(mMainSprite->getSize());
            if (mMainSprite && !mSizeFromNormalState)
                mMainSprite->setSize(owner->getSize());
        }
        if (mWithAddImage && !mAddSprite && mMainSprite)
        {
            mAddSprite = createSprite(material, 1);
            if (mAddSprite)
            {
                mAddSprite->setVisible(false);
                mAddSprite->addFlags(SPRITE_FLAG_ADDITIVE);
                mAddSprite->setSize(mMainSprite->getSize());
            }
        }
        for (Sprite* sprite : {mMainSprite, mAddSprite})
        {
            if (!sprite)
                continue;
            sprite->setMaterial(material, mSizeFromNormalState != 0);
            if (mSizeFromNormalState)
                sprite->setPosition(owner->getGlobalPositionLT());
        }
    }

    if (mAddSprite)
    {
        // Other states, such as checked or disabled, leave its visibility as it was.
        if (state == bsPressed)
            mAddSprite->setVisible(true);
        else if (state == bsNormal)
            mAddSprite->setVisible(false);
    }
    const float alpha = spriteAlpha();
    if (mMainSprite)
    {
        // The colour carries an alpha of its own, so the element's alpha is set after it and wins.
        mMainSprite->setColorARGB(info.colour);
        mMainSprite->setAlpha(alpha);
    }
    if (mAddSprite)
    {
        mAddSprite->setColorARGB(info.colour);
        mAddSprite->setAlpha(alpha * mAddAlpha);
    }
    applyLook(info);
}

bool UIPButton::setMode(int mode)
{
    if (uint32_t(mode) >= Mode::Num)
    {
        ZYR_REPORT("mode < Mode::Num");
        return false;
    }
    if (!ZYR_CHECK(mode != Mode::Radio))
        return false;
    mMode = uint32_t(mode);
    return true;
}

// Stores the flag in every mode but changes the look just for check boxes and radio buttons. It
// sends no event itself; click does that after calling it.
void UIPButton::setChecked(bool checked)
{
    mChecked = checked ? 1 : 0;
    if (mMode == Mode::CheckBox || mMode == Mode::Radio)
        setVisualState(checked ? bsChecked : bsNormal, false);
}

void UIPButton::setSizeFromNormalState(bool on)
{
    if ((on ? 1 : 0) == mSizeFromNormalState)
        return;
    // Resizes the owner while the flag is still off, because onSizeChanged ignores sizes once it
    // is on.
    if (on && getOwner())
        applySizeFromNormalState();
    mSizeFromNormalState = on ? 1 : 0;
}

void UIPButton::buttonHighlightVisibility(bool visible)
{
    if (mMainSprite)
        mMainSprite->setVisible(mPressed || visible);
}

// Reaches the sprites that exist now; nothing is stored for sprites made later.
void UIPButton::setFlag(int flag, bool on)
{
    for (Sprite* sprite : {mMainSprite, mAddSprite})
    {
        if (sprite)
            sprite->setFlag(unsigned(flag), on);
    }
}

// --- blink ---

void UIPButton::startBlink(float fadeIn, float fadeOut, int times)
{
    mBlinkFadeIn = fadeIn;
    mBlinkFadeOut = fadeOut;
    mBlinkTime = 0;
    // The counter runs up towards zero with two phases per blink, even for fade-in and odd for
    // fade-out: 3 blinks start at -6 and end after -1. Zero or negative times start at 0, which
    // blinks without end. The 64-bit product keeps a large count from overflowing before the
    // clamp, and INT32_MIN is even, so it too starts with a fade-in.
    mBlinkPhase = int32_t(std::clamp<int64_t>(-2 * int64_t(times), INT32_MIN, 0));
    if (mAddSprite)
    {
        mAddSprite->setVisible(true);
        mAddSprite->setAlpha(0);
    }
}

void UIPButton::stopBlink()
{
    // A zero fade-in time is the off switch that update tests.
    mBlinkFadeIn = 0;
    mBlinkTime = 0;
    if (mAddSprite)
        mAddSprite->setVisible(mPressed || mHovered);
}

void UIPButton::setBlinkInterpolate(int curve)
{
    if (curve >= bcLinear && curve <= bcStep)
        mBlinkCurve = curve;
}

float UIPButton::linear(float t) const
{
    return t;
}

float UIPButton::easeIn(float t) const
{
    return t * t;
}

float UIPButton::easeOut(float t) const
{
    return 1 - (1 - t) * (1 - t);
}

float UIPButton::step(float t) const
{
    // update asks for t below 1, so this gives 0 for the whole phase: hidden during fade-in, full
    // during fade-out, a hard on and off.
    return t >= 1 ? 1.0f : 0.0f;
}

float UIPButton::curve(float t) const
{
    switch (mBlinkCurve)
    {
    case bcLinear:
        return linear(t);
    case bcEaseIn:
        return easeIn(t);
    case bcEaseOut:
        return easeOut(t);
    default:
        return step(t);
    }
}

// Advances the blink by dt. Each call finishes at most one phase, and time beyond its end is
// dropped, not carried over.
void UIPButton::update(float dt)
{
    if (!mAddSprite || mBlinkFadeIn <= 0)
        return;
    mBlinkTime += dt;
    const bool fadingOut = (mBlinkPhase & 1) != 0;
    // The lower bound keeps a zero fade-out time from dividing by zero.
    const float t = mBlinkTime / std::max(fadingOut ? mBlinkFadeOut : mBlinkFadeIn, kMinBlinkPhase);
    if (t < 1)
    {
        // With the linear curve, 0.05 into a phase of 0.2 gives t = 0.25, so the alpha is 0.25 of
        // mAddAlpha when fading in and 0.75 of it when fading out.
        float a = std::clamp(curve(t), 0.0f, 1.0f);
        if (fadingOut)
            a = 1 - a;
        if (a <= kBlinkHiddenAlpha)
        {
            mAddSprite->setVisible(false);
        }
        else
        {
            mAddSprite->setVisible(true);
            mAddSprite->setAlpha(a * mAddAlpha);
        }
        return;
    }
    mAddSprite->setAlpha(fadingOut ? 0.0f : mAddAlpha);
    mBlinkTime = 0;
    if (mBlinkPhase == -1)
        mBlinkFadeIn = 0;  // the last fade-out of a counted blink
    // Endless blinking wraps round before the counter overflows, keeping
    // the fade direction.
    mBlinkPhase = mBlinkPhase == INT32_MAX - 1 ? 1 : mBlinkPhase + 1;
}

// --- prop slots ---

void UIPButton::onPositionChanged(const Vec2& globalLT)
{
    for (Sprite* sprite : {mMainSprite, mAddSprite})
    {
        if (sprite)
            sprite->setPosition(globalLT);
    }
}

void UIPButton::onSizeChanged(const Vec2& size)
{
    if (mSizeFromNormalState)
        return;
    for (Sprite* sprite : {mMainSprite, mAddSprite})
    {
        if (sprite)
            sprite->setSize(size);
    }
}

// Sprites that do not follow the element's size are scaled from their own size; the others take
// the element's. The extra touch margin scales along with them.
void UIPButton::onScaleChanged(const Vec2& factor)
{
    const Vec2 size = getOwner() ? getOwner()->getSize() : Vec2();
    for (Sprite* sprite : {mMainSprite, mAddSprite})
    {
        if (sprite)
            sprite->setSize(mSizeFromNormalState ? mul(sprite->getSize(), factor) : size);
    }
    mAdditionalSpace = mul(mAdditionalSpace, factor);
}

// Showing brings back the main sprite alone. Hiding ends a press or hover through reset, which
// sends the matching events.
void UIPButton::onVisibilityChanged(bool visible)
{
    if (mMainSprite)
        mMainSprite->setVisible(visible);
    if (visible)
        return;
    if (mAddSprite)
        mAddSprite->setVisible(false);
    if (mPressed || mHovered)
        reset();
}

void UIPButton::onLayerChanged(int32_t globalLayer)
{
    if (mMainSprite)
        mMainSprite->setLayer(globalLayer);
    if (mAddSprite)
        mAddSprite->setLayer(globalLayer + 1);
}

void UIPButton::onAlphaChanged(float alpha)
{
    if (mMainSprite)
        mMainSprite->setAlpha(alpha);
    if (mAddSprite)
        mAddSprite->setAlpha(alpha * mAddAlpha);
}

void UIPButton::onDisabledChanged(bool disabled)
{
    if (!disabled)
    {
        setVisualState(bsNormal, false);
        return;
    }
    // Ends the press first, so its release event goes out before the disabled look; a handler may
    // have detached the property by then.
    if (mPressed || mHovered)
    {
        reset();
        if (!getOwner())
            return;
    }
    setVisualState(bsDisabled, false);
}

void UIPButton::onColorAdjusted(float hue, float saturation, float brightness)
{
    for (Sprite* sprite : {mMainSprite, mAddSprite})
    {
        if (!sprite)
            continue;
        if (SpriteShaderInfo* info = getSpriteColorMatrix(sprite))
            static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
    }
}

void UIPButton::onMaskChanged(std::shared_ptr<Sprite> maskSprite)
{
    for (Sprite* sprite : {mMainSprite, mAddSprite})
    {
        if (sprite)
            sprite->setMaskSprite(maskSprite);
    }
}

// Gives up the sprites and the material references held by the states. Everything is cleared on
// the way, so the destructor can call it again after an earlier release.
void UIPButton::release()
{
    Sprite::remove(mMainSprite);
    Sprite::remove(mAddSprite);
    mMainSprite = nullptr;
    mAddSprite = nullptr;
    for (StateInfo& info : mStateInfos)
    {
        if (info.material)
            info.material->release();
        info = StateInfo();
    }
}

// --- input ---

bool UIPButton::send(unsigned event, long parameter)
{
    // Handlers run inside this call and may detach the property, so callers must stop when the
    // result is false. For press and release events the parameter tells the source: 0 for touch or
    // reset, 1 for pointer hover, 2 for a touch on a hovered button.
    UIElement::notifyPropEvent(getOwner(), uiptButton, event, parameter);
    return getOwner() != nullptr;
}

// Takes the owner's input rectangle with the extra margin, then cuts it by the mask element and
// the scroll area. The margin goes in first, so it cannot reach past either limit. Without an
// owner the result is a default Rect.
Rect UIPButton::getTouchRect() const
{
    const UIElement* owner = getOwner();
    if (!owner)
        return Rect();
    Vec2 inflate = mAdditionalSpace;
    Rect rect = owner->getInputRect(inflate);
    if (const UIElement* mask = owner->getMaskElement())
    {
        Vec2 none;
        rect = intersect(rect, mask->getInputRect(none));
    }
    UIPScroller::clipToScrollArea(owner, rect);
    return rect;
}

bool UIPButton::inside(const Vec2& point) const
{
    return getTouchRect().contains(point);
}

// Compares the element's own position, not the pointer's, to notice that the button moved during
// the press. Needs an owner; the limit is a squared distance.
bool UIPButton::movedSincePress() const
{
    return lengthSq(getOwner()->getGlobalPositionLT() - mPressPosition) > kPressMoveLimitSq;
}

// Abandons drag, press and hover without a click. Flags are cleared before their event is sent, so
// a handler that calls back in does not send it again.
void UIPButton::reset()
{
    if (mDragging)
    {
        mDragging = 0;
        if (!send(evDragEnded, 0))
            return;
    }
    if (mPressed || mHovered)
    {
        mPressed = 0;
        mHovered = 0;
        if (!send(evReleased, 0))
            return;
    }
    if (mAddSprite)
        mAddSprite->setVisible(false);
    if (mMode == Mode::Button)
        setVisualState(getOwner()->isDisabled() ? bsDisabled : bsNormal, false);
}

// Finishes a touch that ended on the button. The result is true on every path, since the touch is
// used up even if a handler detached the property.
bool UIPButton::click()
{
    if (!(mHovered ? send(evPressed, 2) : send(evReleased, 0)))
        return true;
    if (mMode == Mode::CheckBox || mMode == Mode::Radio)
    {
        setChecked(!mChecked);
        if (!send(mChecked ? evChecked : evUnchecked, 0))
            return true;
    }
    mPressed = 0;
    if (mHovered && movedSincePress())
    {
        mDragSum = Vec2();
        return true;
    }
    if (gClickSoundPlayer)
        gClickSoundPlayer("click", nullptr);
    mDragSum = Vec2();
    send(evClicked, 0);
    return true;
}

// Returns true when the event is used up. An empty event, the disabled state or a missing owner
// refuses input at once.
bool UIPButton::handleInput(const InputEvent& event)
{
    if (event.count <= 0 || mState == bsDisabled || !getOwner())
        return false;
    const int32_t count = std::min(event.count, InputEvent::kMaxTouches);
    switch (event.type)
    {
    case InputEvent::itBegan:
    case InputEvent::itMoved:
    case InputEvent::itEnded:
        break;
    case InputEvent::itPointerOver:
    case InputEvent::itPointerCheckLeave:
        if (mMouseMoveEventsDisabled)
            return false;
        break;
    default:
        return false;
    }

    switch (event.type)
    {
    case InputEvent::itBegan:
        if (mPressed)
            return false;
        if (!inside(event.positions[0]))
        {
            mPressed = 0;
            return false;
        }
        mPressed = 1;
        // A hovered button already shows the pressed look, so a press shows as a return to normal
        // instead.
        if (mHovered)
        {
            if (!send(evReleased, 2))
                return true;
            setVisualState(bsNormal, false);
        }
        else
        {
            if (!send(evPressed, 0))
                return true;
            setVisualState(bsPressed, false);
        }
        // Taken after the look has changed, so applying the pressed state's offset is not counted
        // as movement.
        mPressPosition = getOwner()->getGlobalPositionLT();
        mDragSum = Vec2();
        return true;

    case InputEvent::itMoved:
    {
        if (!mPressed)
            return false;
        bool in = false;
        for (int32_t i = 0; i < count && !in; ++i)
            in = inside(event.positions[i]);
        if (mDragEnabled)
        {
            // The length is squared, so with a threshold of 100 the sum must pass 10 units. It is
            // tested before this move is added, so the drag starts on a later move; evDragMoved
            // goes out either way.
            if (!mDragging && lengthSq(mDragSum) > mDragThreshold)
            {
                mDragging = 1;
                if (!send(evDragStarted, 0))
                    return true;
            }
            const Vec2 move = event.positions[0] - event.previousPositions[0];
            const int32_t dx = UIPScroller::truncated(move.x);
            const int32_t dy = UIPScroller::truncated(move.y);
            mDragSum += Vec2(float(dx), float(dy));
            if (!send(evDragMoved, UIPScroller::packPair(dx, dy)))
                return true;
            mLastDragPosition = event.positions[0];
            return true;
        }
        const uint32_t idle = mChecked ? bsChecked : bsNormal;
        uint32_t target;
        // If the element itself moved, the press is given up, unless the button is hovered.
        if (movedSincePress())
        {
            if (mHovered)
                return true;
            mPressed = 0;
            target = idle;
        }
        else
        {
            target = in ? uint32_t(bsPressed) : idle;
        }
        // Sliding off and back on sends one event per change, not one per move.
        if (target != mState)
        {
            if (!send(target == bsPressed ? evPressed : evReleased, 0))
                return true;
            setVisualState(target, false);
        }
        return true;
    }

    case InputEvent::itEnded:
        if (!mPressed)
            return false;
        // Plain buttons return to normal before the click event, while check boxes get their look
        // from setChecked.
        if (mMode == Mode::Button)
            setVisualState(bsNormal, false);
        for (int32_t i = 0; i < count; ++i)
        {
            // The touch that ends is matched to the dragging one by its previous position; a drag
            // ends without a click.
            if (mDragEnabled && mDragging && event.previousPositions[i] == mLastDragPosition)
            {
                mDragging = 0;
                if (!send(evReleased, 0) || !send(evDragEnded, 0))
                    return true;
                mPressed = 0;
                mDragSum = Vec2();
                return true;
            }
            if (inside(event.positions[i]))
                return click();
        }
        // No touch ended inside, so the press is dropped without an event and the input counts as
        // unused.
        mPressed = 0;
        return false;

    case InputEvent::itPointerOver:
        if (mHovered)
            return true;
        if (!inside(event.positions[0]))
            return false;
        if (!send(evPressed, 1))
            return true;
        setVisualState(bsPressed, false);
        mHovered = 1;
        return true;

    case InputEvent::itPointerCheckLeave:
        if (!mHovered || inside(event.positions[0]))
            return false;
        // No release is sent while a touch is still down; the look and the hover flag are reset
        // either way.
        if (!mPressed && !send(evReleased, 1))
            return true;
        setVisualState(mChecked ? bsChecked : bsNormal, false);
        mHovered = 0;
        return false;

    default:
        return false;
    }
}
