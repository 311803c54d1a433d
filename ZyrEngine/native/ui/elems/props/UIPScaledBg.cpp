/*
 * Draws a stretchable frame from up to nine sprites around an element. Setup turns a name format
 * into nine materials, replaces the old sprites and ends in layout, which runs again whenever the
 * element moves, resizes or scales. Corner sizes and edge thicknesses are stored nowhere but in
 * the sprites, so layout reads them back from there and a scale has to be applied to the sprites
 * before it. Visibility, layer, alpha, colour and mask changes are simply passed on to each
 * existing part.
 */
#include "ui/elems/props/UIPScaledBg.h"

#include "core/Assert.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"

#include <algorithm>

// Indexed by Part: setup pairs entry i with mParts[i], so the two orders must change together.
const char* const UIPScaledBg::kSuffixes[numParts] = {"lt", "ct", "rt", "lc", "c", "rc", "lb", "cb", "rb"};

UIPScaledBg::UIPScaledBg(UIElement* owner) : UIProp(owner, false) {}

UIPScaledBg::~UIPScaledBg()
{
    destroyParts();
}

void UIPScaledBg::destroyParts()
{
    // By reference, so the slot itself is nulled and a release followed by the destructor does not
    // remove a sprite twice.
    for (Sprite*& part : mParts)
    {
        Sprite::remove(part);
        part = nullptr;
    }
}

// Copies character by character instead of calling a printf function, so a stray "%d" cannot read
// an argument that was never passed: "100%%_%s_%d" with "cb" gives "100%_cb_%d".
bool UIPScaledBg::formatPartName(const char* nameFormat, const char* suffix, SimpleString<64>& out)
{
    out.clear();
    if (!nameFormat)
        return true;
    // Built here and set once: a name past the capacity is cut there, and
    // the caller reports it once, not each character that did not fit.
    char name[64];
    // 63 characters, the same limit that setup names in its report.
    const uint32_t capacity = sizeof name - 1;
    uint32_t length = 0;
    bool fits = true;
    auto put = [&](char c) {
        if (length < capacity)
            name[length++] = c;
        else
            fits = false;
    };
    for (const char* p = nameFormat; *p && fits; ++p)
    {
        if (p[0] == '%' && p[1] == 's')
        {
            // A null suffix counts as empty. Characters past the capacity are dropped by put,
            // which also ends the outer loop.
            for (const char* s = suffix ? suffix : ""; *s; ++s)
                put(*s);
            // Steps over the second character of the pair; the loop itself steps over the first.
            ++p;
        }
        else if (p[0] == '%' && p[1] == '%')
        {
            put('%');
            ++p;
        }
        else
            put(*p);
    }
    // The buffer has no terminator, so the length has to go with it.
    out.set(name, length);
    return fits;
}

void UIPScaledBg::setup(const char* nameFormat, bool nearest)
{
    Material* materials[numParts] = {};
    SimpleString<64> name;
    bool fits = true;
    for (int32_t i = 0; i < numParts; ++i)
    {
        // The call stands left of the &&, so each name is built even after one was cut. The other
        // way round, the parts after the first cut would reuse its name.
        fits = formatPartName(nameFormat, kSuffixes[i], name) && fits;
        materials[i] = Material::get(name.c_str());
    }
    // Checked after the loop, so nine cut names make one report.
    ZYR_CHECK_MSG(fits, "scaled background: part names of '%s' cut at %u characters", nameFormat,
                  unsigned(name.capacity() - 1));
    setup(materials, nearest);
}

void UIPScaledBg::setup(Material* const materials[numParts], bool nearest)
{
    destroyParts();
    if (!getOwner())
        return;
    const Material* lt = materials[pLeftTop];
    const Material* ct = materials[pCenterTop];
    const Material* rt = materials[pRightTop];
    // Reports only; the parts that do have a material are still built and laid out.
    ZYR_CHECK(lt && ct && rt);
    for (int32_t i = 0; i < numParts; ++i)
    {
        if (!materials[i])
            continue;
        mParts[i] = createSprite(materials[i], 0);
        if (mParts[i] && nearest)
            mParts[i]->addFlags(SPRITE_FLAG_NEAREST);
    }
    layout();
}

void UIPScaledBg::layout()
{
    UIElement* owner = getOwner();
    if (!owner)
        return;
    // Read before anything is resized below; an absent part counts as 0 x 0, so its neighbours
    // extend into its room.
    Vec2 sizes[numParts];
    for (int32_t i = 0; i < numParts; ++i)
        sizes[i] = mParts[i] ? mParts[i]->getSize() : Vec2();
    const Vec2 p = owner->getGlobalPositionLT();
    const float w = owner->getSize().x;
    const float h = owner->getSize().y;
    const float right = p.x + w;
    const float bottom = p.y + h;
    Sprite* const* s = mParts;

    if (s[pLeftTop])
        s[pLeftTop]->setPosition(p);
    if (s[pRightTop])
        s[pRightTop]->setPosition(Vec2(right - sizes[pRightTop].x, p.y));
    if (s[pLeftBottom])
        s[pLeftBottom]->setPosition(Vec2(p.x, bottom - sizes[pLeftBottom].y));
    // Aligned with the right top column and the left bottom row.
    if (s[pRightBottom])
        s[pRightBottom]->setPosition(Vec2(right - sizes[pRightTop].x, bottom - sizes[pLeftBottom].y));
    if (s[pCenterTop])
    {
        s[pCenterTop]->setPosition(Vec2(p.x + sizes[pLeftTop].x, p.y));
        // Only the width is stretched: 100 - 10 - 10 = 80 between two corners of 10. The thickness
        // stays the sprite's own.
        s[pCenterTop]->setSize(Vec2(w - sizes[pLeftTop].x - sizes[pRightTop].x, sizes[pCenterTop].y));
    }
    if (s[pCenterBottom])
    {
        s[pCenterBottom]->setPosition(Vec2(p.x + sizes[pLeftBottom].x, bottom - sizes[pCenterBottom].y));
        s[pCenterBottom]->setSize(Vec2(w - sizes[pLeftBottom].x - sizes[pRightBottom].x, sizes[pCenterBottom].y));
    }
    // Height that a side edge leaves free at one end: the corner's, else that of the top or bottom
    // edge, else nothing. With no right top corner but a centre top 10 high, the right edge still
    // starts 10 down.
    auto edgeSpan = [&](int32_t corner, int32_t edge) {
        if (s[corner])
            return sizes[corner].y;
        if (s[edge])
            return sizes[edge].y;
        return 0.0f;
    };
    if (s[pLeftCenter])
    {
        const float top = edgeSpan(pLeftTop, pCenterTop);
        const float lower = edgeSpan(pLeftBottom, pCenterBottom);
        s[pLeftCenter]->setPosition(Vec2(p.x, p.y + top));
        // For a height of 50 with 10 taken at both ends, 30 remain.
        s[pLeftCenter]->setSize(Vec2(sizes[pLeftCenter].x, h - top - lower));
    }
    if (s[pRightCenter])
    {
        const float top = edgeSpan(pRightTop, pCenterTop);
        const float lower = edgeSpan(pRightBottom, pCenterBottom);
        s[pRightCenter]->setPosition(Vec2(right - sizes[pRightCenter].x, p.y + top));
        s[pRightCenter]->setSize(Vec2(sizes[pRightCenter].x, h - top - lower));
    }
    // The centre comes last because it is measured from the edges. With neither pair of opposite
    // edges present it keeps the position and size it has.
    if (!s[pCenter])
        return;
    // From the edges as just placed.
    if (s[pCenterTop] && s[pCenterBottom])
    {
        const Sprite* t = s[pCenterTop];
        const Sprite* b = s[pCenterBottom];
        // The smaller x and the larger width cover both edges when their corners differ in width.
        // The height runs from the top edge's lower side to the bottom edge: 40 - 10 = 30.
        const float x = std::min(t->getPosition().x, b->getPosition().x);
        const float y = t->getPosition().y + t->getSize().y;
        s[pCenter]->setPosition(Vec2(x, y));
        s[pCenter]->setSize(Vec2(std::max(t->getSize().x, b->getSize().x), b->getPosition().y - y));
    }
    else if (s[pLeftCenter] && s[pRightCenter])
    {
        const Sprite* l = s[pLeftCenter];
        const Sprite* r = s[pRightCenter];
        // Fills the gap between the side edges, for instance 90 - 10 = 80 wide.
        const float x = l->getPosition().x + l->getSize().x;
        const float y = std::min(l->getPosition().y, r->getPosition().y);
        s[pCenter]->setPosition(Vec2(x, y));
        s[pCenter]->setSize(Vec2(r->getPosition().x - x, std::max(l->getSize().y, r->getSize().y)));
    }
}

void UIPScaledBg::setColor(uint32_t argb)
{
    for (Sprite* part : mParts)
        if (part)
        {
            // The colour word carries an alpha of its own, so the element's alpha has to be set
            // after it.
            part->setColorARGB(argb);
            if (getOwner())
                part->setAlpha(getOwner()->getAlpha());
        }
}

void UIPScaledBg::onPositionChanged(const Vec2&)
{
    layout();
}

void UIPScaledBg::onSizeChanged(const Vec2&)
{
    layout();
}

void UIPScaledBg::onScaleChanged(const Vec2& factor)
{
    // Corners must have their new size before layout measures them. Doubling a width of 100 makes
    // the corners 20 wide, and the top edge then gets 200 - 20 - 20 = 160.
    for (Sprite* part : mParts)
        if (part)
            part->setSize(Vec2(part->getSize().x * factor.x, part->getSize().y * factor.y));
    layout();
}

void UIPScaledBg::onVisibilityChanged(bool visible)
{
    for (Sprite* part : mParts)
        if (part)
            part->setVisible(visible);
}

void UIPScaledBg::onLayerChanged(int32_t globalLayer)
{
    for (Sprite* part : mParts)
        if (part)
            part->setLayer(globalLayer);
}

void UIPScaledBg::onAlphaChanged(float alpha)
{
    for (Sprite* part : mParts)
        if (part)
            part->setAlpha(alpha);
}

void UIPScaledBg::onColorAdjusted(float hue, float saturation, float brightness)
{
    for (Sprite* part : mParts)
        if (part)
            if (SpriteShaderInfo* info = getSpriteColorMatrix(part))
                static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
}

void UIPScaledBg::onMaskChanged(std::shared_ptr<Sprite> maskSprite)
{
    for (Sprite* part : mParts)
        if (part)
            part->setMaskSprite(maskSprite);
}

void UIPScaledBg::release()
{
    destroyParts();
}
