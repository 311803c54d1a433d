/*
 * Draws a progress bar from up to three sprites, a start cap, a main part and an end cap, placed
 * along one of four directions. setup() builds the sprites on their own material copies and notes
 * their full size and texture area. layout() places the parts at full length over the owner and
 * works out which share of the bar each one covers. applyProgress() then cuts them back to the
 * current progress, using the values that layout() stored, so it relies on a layout having run.
 * Changes of position, size or scale go through layout() again, while the other notices are passed
 * straight to the sprites.
 */
#include "ui/elems/props/UIPBar.h"

#include "core/Assert.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"

#include <algorithm>
#include <cmath>

UIPBar::UIPBar(UIElement* owner) : UIProp(owner, false) {}

UIPBar::~UIPBar()
{
    destroyParts();
}

void UIPBar::destroyParts()
{
    // Resetting the part leaves no pointer to a removed sprite behind, as the destructor comes
    // here again after release().
    for (Part& part : mParts)
    {
        Sprite::remove(part.sprite);
        part = Part();
    }
}

void UIPBar::setup(Material* main, Material* startCap, Material* endCap, int32_t direction, bool nearest, float step)
{
    // The order matters: the index picks the part, and applyProgress() fills the parts in index
    // order, start cap first.
    Material* const materials[numParts] = {startCap, main, endCap};
    for (int32_t i = 0; i < numParts; ++i)
    {
        Part& part = mParts[i];
        Sprite::remove(part.sprite);
        part = Part();
        if (!materials[i] || !getOwner())
            continue;
        // A copy per part, because applyProgress() rewrites the texture coordinates; on a shared
        // material that would change other sprites' pictures as well.
        Material* copy = Material::clone(materials[i], nullptr);
        if (!copy)
            continue;
        part.sprite = createSprite(copy, 0);
        copy->release();  // the sprite holds the copy now
        // With no sprite to hold the copy, it must not be read below.
        if (!part.sprite)
            continue;
        // Kept apart from the sprite and its material, as both are overwritten with cut values
        // while the bar is partly filled.
        part.fullWidth = part.sprite->getSize().x;
        part.fullHeight = part.sprite->getSize().y;
        part.u1 = copy->getUMin();
        part.v1 = copy->getVMin();
        part.textureWidth = copy->getUMax() - copy->getUMin();
        part.textureHeight = copy->getVMax() - copy->getVMin();
        if (nearest)
            part.sprite->addFlags(SPRITE_FLAG_NEAREST);
        // An additive setting made before this setup() carries over to the new sprites.
        if (mAdditive)
            part.sprite->addFlags(SPRITE_FLAG_ADDITIVE);
    }
    ZYR_CHECK(step >= 0 && step <= 1.f);
    ZYR_CHECK(main);
    // A direction out of range is reported and the previous one stays in force.
    if (ZYR_CHECK_TEXT(direction >= 0 && direction < numDirections, "direction < numDirections"))
        mDirection = direction;
    mStep = step;
    layout();
}

// A null or empty name leaves that part out, so a bar without caps needs no special call. Bars set
// up by name use nearest filtering.
void UIPBar::setup(const char* mainName, const char* startCapName, const char* endCapName, int32_t direction,
                   float step)
{
    auto lookUp = [](const char* name) { return name && *name ? Material::get(name) : nullptr; };
    setup(lookUp(mainName), lookUp(startCapName), lookUp(endCapName), direction, true, step);
}

void UIPBar::layout()
{
    UIElement* owner = getOwner();
    if (!owner || mDirection < 0 || mDirection >= numDirections)
        return;
    // Every part at its full size and picture first.
    for (Part& part : mParts)
        if (part.sprite)
        {
            // The last applyProgress() may have left the sprite and its texture cut. Starting from
            // the full state keeps cuts from adding up over repeated layouts.
            part.sprite->setSize(Vec2(part.fullWidth, part.fullHeight));
            Material* m = part.sprite->getMaterial();
            m->setTexCoords(part.u1, part.v1, part.u1 + part.textureWidth, part.v1 + part.textureHeight);
        }
    const float w = owner->getSize().x;
    const float h = owner->getSize().y;
    const Vec2 lt = owner->getGlobalPositionLT();
    const Vec2 rt = owner->getGlobalPositionByAnchor(uiaEnd, uiaBegin);
    const Vec2 lb = owner->getGlobalPositionByAnchor(uiaBegin, uiaEnd);
    Part& start = mParts[pStartCap];
    Part& main = mParts[pMain];
    Part& end = mParts[pEndCap];
    // The caps keep their length and the main part gets the rest: a bar 200 wide with two caps of
    // 10 leaves 180.
    const float capsW = start.fullWidth + end.fullWidth;  // 0 for a missing cap
    const float capsH = start.fullHeight + end.fullHeight;

    switch (mDirection)
    {
    case dLeftToRight:
    {
        // Positions are top left corners, so the pen starts at the left edge and moves right by
        // the width of the start cap.
        Vec2 pen = lt;
        if (start.sprite)
            start.sprite->setPosition(pen);
        pen.x += start.fullWidth;
        if (end.sprite)
            end.sprite->setPosition(Vec2(rt.x - end.fullWidth, rt.y));
        if (main.sprite)
        {
            main.fullWidth = w - capsW;
            main.sprite->setPosition(pen);
            main.sprite->setSize(Vec2(main.fullWidth, main.sprite->getSize().y));
        }
        break;
    }
    case dRightToLeft:
    {
        // Mirrored: the start cap sits at the right edge, so widths are subtracted. With the right
        // edge at 200, a start cap of 10 lands at 190 and a main part of 180 at 10.
        const Vec2 pen = rt;
        if (start.sprite)
            start.sprite->setPosition(Vec2(pen.x - start.fullWidth, pen.y));
        if (end.sprite)
            end.sprite->setPosition(lt);
        if (main.sprite)
        {
            main.fullWidth = w - capsW;
            main.sprite->setPosition(Vec2(pen.x - start.fullWidth - main.fullWidth, pen.y));
            main.sprite->setSize(Vec2(main.fullWidth, main.sprite->getSize().y));
        }
        break;
    }
    case dBottomToTop:
    {
        // y grows downwards, so the start cap stands one height above the bottom edge and the main
        // part above that.
        const Vec2 pen = lb;
        if (start.sprite)
            start.sprite->setPosition(Vec2(pen.x, pen.y - start.fullHeight));
        if (end.sprite)
            end.sprite->setPosition(lt);
        if (main.sprite)
        {
            main.fullHeight = h - capsH;
            main.sprite->setPosition(Vec2(pen.x, pen.y - start.fullHeight - main.fullHeight));
            main.sprite->setSize(Vec2(main.sprite->getSize().x, main.fullHeight));
        }
        break;
    }
    case dTopToBottom:
    {
        // The vertical twin of left to right, with the pen moving down.
        Vec2 pen = lt;
        if (start.sprite)
            start.sprite->setPosition(pen);
        pen.y += start.fullHeight;
        if (end.sprite)
            end.sprite->setPosition(Vec2(lb.x, lb.y - end.fullHeight));
        if (main.sprite)
        {
            main.fullHeight = h - capsH;
            main.sprite->setPosition(pen);
            main.sprite->setSize(Vec2(main.sprite->getSize().x, main.fullHeight));
        }
        break;
    }
    default:
        break;
    }

    for (Part& part : mParts)
    {
        if (!part.sprite)
            continue;
        // The position at full length is the fixed point from which applyProgress() moves a part.
        // The share is its fraction of the bar: 10, 180 and 10 of 200 give 0.05, 0.9 and 0.05.
        // Across the bar a part is stretched to the owner's size.
        if (horizontal())
        {
            part.baseX = part.sprite->getPosition().x;
            part.share = w > 0 ? part.fullWidth / w : 0;
            part.sprite->setSize(Vec2(part.sprite->getSize().x, h));
        }
        else
        {
            part.baseY = part.sprite->getPosition().y;
            part.share = h > 0 ? part.fullHeight / h : 0;
            part.sprite->setSize(Vec2(w, part.sprite->getSize().y));
        }
    }
    // The parts are at full length now and have to be cut to the current progress again.
    applyProgress(mProgress);
}

void UIPBar::applyProgress(float progress)
{
    ZYR_CHECK(progress >= 0 && progress <= 100);
    if (mDirection < 0 || mDirection >= numDirections)
        return;
    // With a step, progress is rounded down to whole steps: 60 with step 0.25 gives floor(2.404) =
    // 2 steps, or 0.5. The added 0.001 keeps a value on a step boundary from dropping a step
    // through float rounding.
    const float f = mStep > 0 ? mStep * std::floor((progress * 0.01f + 0.001f) / mStep) : progress * 0.01f;
    float sum = 0;
    for (Part& part : mParts)
    {
        const float share = part.share;
        // The filled fraction of this part, after the parts before it have used up their shares.
        // At f = 0.5 with shares 0.05, 0.9 and 0.05 the start cap is full, the main part gets (0.5
        // - 0.05) / 0.9 = 0.5 and the end cap 0. The test on the share avoids a division by zero.
        const float d = share > 0 ? std::clamp((f - sum) / share, 0.0f, 1.0f) : 0.0f;
        sum += share;
        if (!part.sprite)
            continue;
        Sprite* sprite = part.sprite;
        Material* m = sprite->getMaterial();
        // Taken from the stored texture area, since the material may hold the coordinates of an
        // earlier cut.
        const float u2 = part.u1 + part.textureWidth;
        const float v2 = part.v1 + part.textureHeight;
        const Vec2 size = sprite->getSize();
        switch (mDirection)
        {
        case dLeftToRight:
            // Size and texture shrink by the same fraction, so the picture is cropped and not
            // squeezed.
            sprite->setSize(Vec2(d * part.fullWidth, size.y));
            m->setTexCoords(part.u1, m->getVMin(), part.u1 + d * part.textureWidth, m->getVMax());
            break;
        case dRightToLeft:
            // The right edge stays put and the left edge moves: base 10, full width 180 and d =
            // 0.5 give x = 100 and width 90. The texture keeps its right end to match. Counting
            // from baseX keeps repeated calls from drifting.
            sprite->setPosition(Vec2(part.baseX + part.fullWidth - d * part.fullWidth, sprite->getPosition().y));
            sprite->setSize(Vec2(d * part.fullWidth, size.y));
            m->setTexCoords(u2 - d * part.textureWidth, m->getVMin(), u2, m->getVMax());
            break;
        case dBottomToTop:
            // The bottom edge stays put and the top moves up as the bar fills, with the texture
            // keeping its lower end.
            sprite->setPosition(Vec2(sprite->getPosition().x, part.baseY + part.fullHeight - d * part.fullHeight));
            sprite->setSize(Vec2(size.x, d * part.fullHeight));
            m->setTexCoords(m->getUMin(), v2 - d * part.textureHeight, m->getUMax(), v2);
            break;
        case dTopToBottom:
            sprite->setSize(Vec2(size.x, d * part.fullHeight));
            m->setTexCoords(m->getUMin(), part.v1, m->getUMax(), part.v1 + d * part.textureHeight);
            break;
        default:
            break;
        }
    }
}

void UIPBar::setProgress(float progress)
{
    // Values outside 0 to 100 are clamped, so 150 fills the bar. Tiny changes are skipped without
    // being stored, so a slow creep still gets through once it adds up to 0.001.
    const float value = std::clamp(progress, 0.0f, 100.0f);
    if (std::fabs(value - mProgress) < 0.001f)
        return;
    mProgress = value;
    applyProgress(mProgress);
}

void UIPBar::setColor(uint32_t argb)
{
    for (Part& part : mParts)
        if (part.sprite)
        {
            part.sprite->setColorARGB(argb);
            // The colour brings an alpha of its own, so the owner's is set again afterwards.
            if (getOwner())
                part.sprite->setAlpha(getOwner()->getAlpha());
        }
}

void UIPBar::setAddEffect(bool additive)
{
    // Remembered so that sprites made by a later setup() get the flag too.
    mAdditive = additive ? 1 : 0;
    for (Part& part : mParts)
        if (part.sprite)
            part.sprite->setFlag(SPRITE_FLAG_ADDITIVE, additive);
}

// The size of the filled area, not of the owner: a bar 200 wide with caps of 10 at 50 percent
// gives 10 + 90 + 0 = 100. Lengths add up along the bar, while the size across it comes from the
// last part present.
Vec2 UIPBar::getRealSize() const
{
    if (mDirection < 0 || mDirection >= numDirections)
        return Vec2();
    Vec2 size;
    for (const Part& part : mParts)
    {
        if (!part.sprite)
            continue;
        const Vec2 s = part.sprite->getSize();
        if (horizontal())
            size = Vec2(size.x + s.x, s.y);
        else
            size = Vec2(s.x, size.y + s.y);
    }
    return size;
}

void UIPBar::onPositionChanged(const Vec2&)
{
    // The sprites stand at global positions and do not follow the owner by themselves.
    layout();
}

void UIPBar::onSizeChanged(const Vec2&)
{
    layout();
}

void UIPBar::onScaleChanged(const Vec2&)
{
    layout();
}

void UIPBar::onVisibilityChanged(bool visible)
{
    for (Part& part : mParts)
        if (part.sprite)
            part.sprite->setVisible(visible);
}

void UIPBar::onLayerChanged(int32_t globalLayer)
{
    for (Part& part : mParts)
        if (part.sprite)
            part.sprite->setLayer(globalLayer);
}

void UIPBar::onAlphaChanged(float alpha)
{
    for (Part& part : mParts)
        if (part.sprite)
            part.sprite->setAlpha(alpha);
}

void UIPBar::onColorAdjusted(float hue, float saturation, float brightness)
{
    // Sprites are skipped while no colour matrix can be had. The cast relies on
    // getSpriteColorMatrix() returning no other kind of shader info.
    for (Part& part : mParts)
        if (part.sprite)
            if (SpriteShaderInfo* info = getSpriteColorMatrix(part.sprite))
                static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
}

void UIPBar::onMaskChanged(std::shared_ptr<Sprite> maskSprite)
{
    // The parts share the one mask sprite.
    for (Part& part : mParts)
        if (part.sprite)
            part.sprite->setMaskSprite(maskSprite);
}

void UIPBar::release()
{
    // The parts are empty afterwards, so a late notice finds no sprite to change.
    destroyParts();
}
