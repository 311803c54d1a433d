/*
 * Draws a text for a UI element with up to three sprites (the text, a shadow and an underline) and
 * fills inline tags in it with child elements. The settings are stored first, then both text forms
 * go through one rendering path: old children go, tags become the renderer's boxes, a material is
 * made, sprites get it and are placed, and new children are laid over the boxes. Tags and boxes
 * are matched by order alone, so the item list must follow the text. The element's callbacks then
 * only move, scale or restyle the finished sprites; they do not render again.
 */
#include "ui/elems/props/UIPText.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderRequest.h"
#include "graphics/text/TextRenderer.h"
#include "tools/StringFunctions.h"
#include "tools/encoding/Utf8.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/SpriteColorMatrix.h"
#include "ui/elems/props/UIPImage.h"
#include "ui/elems/props/UIPropHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Shared by all texts of the program. While it is empty, a template tag gets no element and no
// box.
UIPText::TemplateFactory gTemplateFactory;

// The name under which render() finds the bar again, so that texts can share one material.
const char kUnderlineMaterial[] = "_text_underline";

bool startsWith(const std::string& text, size_t at, const char* prefix)
{
    // compare() throws when at is past the end, so callers must pass a position inside the text. A
    // remainder shorter than the prefix simply does not match.
    return text.compare(at, strlen(prefix), prefix) == 0;
}

// A box side in whole pixels from a size: held within the int range (a
// tag's size of the int limit comes back from float a little past it), 0
// for not a number.
int32_t wholePixels(float size)
{
    if (std::isnan(size))
        return 0;
    // INT32_MAX turns into 2147483648 as a float, and converting that to int32_t is undefined. A
    // double holds both limits exactly, so the clamp brings it back to 2147483647.
    return int32_t(std::clamp(double(size), double(INT32_MIN), double(INT32_MAX)));
}

// The inline box of the renderer's markup; the two-number form without depth.
std::string rectMarkup(int32_t width, int32_t height, int32_t depth)
{
    // Three numbers of 11 characters with the punctuation take 43 characters, so the longest box
    // fits.
    char buffer[64];
    if (depth != 0)
        snprintf(buffer, sizeof(buffer), "<rct:(%d,%d,%d)>", width, height, depth);
    else
        snprintf(buffer, sizeof(buffer), "<rct:(%d,%d)>", width, height);
    return buffer;
}
}  // namespace

UIPText::UIPText(UIElement* owner) : UIProp(owner, false) {}

UIPText::~UIPText()
{
    destroySprites();
}

void UIPText::setTemplateFactory(TemplateFactory factory)
{
    gTemplateFactory = std::move(factory);
}

bool UIPText::hasTemplateFactory()
{
    return static_cast<bool>(gTemplateFactory);
}

void UIPText::installHooks()
{
    // Starts from the installed hooks and replaces one, so that those set by others stay in place.
    UIPropHooks hooks = ui_prop_hooks();
    hooks.resetRichTextImageCallback = [] { setTemplateFactory(nullptr); };
    ui_set_prop_hooks(hooks);
}

void UIPText::destroySprites()
{
    Sprite::remove(mTextSprite);
    Sprite::remove(mShadowSprite);
    Sprite::remove(mUnderlineSprite);
    // The pointers are cleared because the callbacks test them and because this runs again from
    // the destructor after release().
    mTextSprite = nullptr;
    mShadowSprite = nullptr;
    mUnderlineSprite = nullptr;
}

// Stores the settings for this and later change() calls, then renders. A box width above 0 is the
// width limit, otherwise the element's width is. A box height above 0 is the height limit and 0
// takes the element's height; a negative one counts lines, so -3 means at most 3 lines and a
// height limit of 0. The element's size is read only here: resizing it later does not change the
// limits.
bool UIPText::setup(const char* text, const char* fontName, int32_t fontSize, uint32_t colour, const Vec2& box,
                    int32_t contentMode, int32_t alignment, bool ellipsis, int32_t lineSpacing)
{
    mFontName = fontName ? fontName : "";
    mFontSize = fontSize;
    mColour = colour;
    ZYR_CHECK_TEXT(contentMode >= 0 && contentMode < numContentModes, "contentMode < numContentModes");
    mContentMode = contentMode;
    mAlignment = alignment;
    mEllipsis = ellipsis ? 1 : 0;
    mLineSpacing = lineSpacing;
    const Vec2 size = getOwner() ? getOwner()->getSize() : Vec2();
    mWidthLimit = box.x > 0 ? box.x : size.x;
    mLineLimit = 0;
    if (box.y > 0)
        mHeightLimit = box.y;
    else if (box.y == 0)
        mHeightLimit = size.y;
    else
    {
        mHeightLimit = 0;
        mLineLimit = int32_t(-box.y);
    }
    return change(text);
}

// Uses the font, colour and limits of the last setup(); before one there is no font name, and the
// call returns false.
bool UIPText::change(const char* text)
{
    return render(text, false);
}

// The code points must end with a 0, which is where render() stops reading.
bool UIPText::change(const uint32_t* codePoints)
{
    return render(codePoints, true);
}

// placeItems() numbers the children from 1 without gaps, so the first missing name ends the
// search. Changing the naming there means changing it here.
void UIPText::removeEmbeddedChildren()
{
    UIElement* owner = getOwner();
    for (int32_t i = 1; owner; ++i)
    {
        UIElement* child = owner->getChild(UIElement::Name::fromFormat("emb_%d", i).c_str());
        if (!child)
            break;
        child->remove();
    }
}

// Returns false and leaves the current sprites alone when there is no text pointer, font name,
// font size or element. An empty text is a success that removes the sprites. The children of the
// previous text go before anything is parsed, as the new ones take the same names.
bool UIPText::render(const void* text, bool isUtf32)
{
    if (!text || mFontName.c_str()[0] == 0 || mFontSize == 0 || !getOwner())
        return false;
    const bool empty = isUtf32 ? *static_cast<const uint32_t*>(text) == 0 : *static_cast<const char*>(text) == 0;
    removeEmbeddedChildren();
    if (empty)
    {
        destroySprites();
        return true;
    }

    // The tags are read in UTF-8.
    std::string utf8Text;
    if (isUtf32)
    {
        for (const uint32_t* p = static_cast<const uint32_t*>(text); *p; ++p)
            utf8::encode(*p, utf8Text);
    }
    else
        utf8Text = static_cast<const char*>(text);
    std::vector<EmbeddedItem> items;
    if (parseMarkup(utf8Text, items))
    {
        // From here the request points into utf8Text, which must stay unchanged until the material
        // is made. When no tag became a box, the caller's own pointer and encoding are used
        // instead.
        text = utf8Text.c_str();
        isUtf32 = false;
    }

    TextRenderRequest request;
    request.text = text;
    request.isUtf32 = isUtf32 ? 1 : 0;
    request.maxWidth = int32_t(mWidthLimit);
    request.fontName = mFontName.c_str();
    request.fontSize = mFontSize;
    request.colour = mColour;
    request.underline = 0;
    request.maxHeight = int32_t(mHeightLimit);
    request.maxLines = mLineLimit;
    request.alignment = mAlignment;
    request.reserved = 1;
    request.ellipsis = mEllipsis;
    request.lineSpacing = mLineSpacing;
    Material* material = Material::createText(request);
    // An existing sprite keeps its previous material on failure, but template elements made by the
    // parser have no parent yet and must be removed here.
    if (!material)
    {
        ZYR_LOG_ERROR("Could not render text '%s' with fontName '%s'\n", utf8Text.c_str(), mFontName.c_str());
        dropItems(items);
        return false;
    }
    // This asks about the last text rendered, so it has to be read before another one is.
    mRightToLeft = zyr_freetype::isLastTextRtl() ? 1 : 0;
    UIElement* owner = getOwner();

    // An existing sprite is kept and only gets the new material; the nearest flag is added just
    // when the sprite is made.
    if (mTextSprite)
        mTextSprite->setMaterial(material, true);
    else if ((mTextSprite = createSprite(material, 0)) && mNearest)
        mTextSprite->addFlags(SPRITE_FLAG_NEAREST);

    if (mShadow)
    {
        if (mShadowSprite)
            mShadowSprite->setMaterial(material, true);
        else if ((mShadowSprite = createSprite(material, -1)))
        {
            // Black, at the alpha the sprite already has.
            mShadowSprite->setColorRGBA(0, 0, 0, mShadowSprite->getAlpha());
            if (mNearest)
                mShadowSprite->addFlags(SPRITE_FLAG_NEAREST);
        }
    }
    else
    {
        Sprite::remove(mShadowSprite);
        mShadowSprite = nullptr;
    }

    // The old underline goes before the lookup below: if it was the last user, the bar goes with
    // it, and looking it up earlier would give a material about to be freed.
    Sprite::remove(mUnderlineSprite);
    mUnderlineSprite = nullptr;
    if (mUnderline && mTextSprite)
    {
        Material* bar = Material::get(kUnderlineMaterial);
        if (bar)
            mUnderlineSprite = createSprite(bar, -1);
        else
        {
            const uint32_t width = uint32_t(mTextSprite->getSize().x);
            // An empty width still gives a one pixel texture. A bar 100 wide stored in a 128 wide
            // texture gets a right edge of 100 / 128 = 0.78125.
            Texture* _tex = Texture::create(Texture::fmt8888, width > 0 ? width : 1, 2, 0xFFFFFFFFu, nullptr);
            ZYR_FATAL_CHECK(_tex);
            bar = Material::create(_tex, kUnderlineMaterial, nullptr);
            // The texture may be padded: the frame is the bar itself.
            if (bar)
                bar->setTexCoords(0, 0, float(width > 0 ? width : 1) / float(_tex->getWidth()),
                                  2.0f / float(_tex->getHeight()));
            // Released whether or not the material was made, so a failed creation does not keep
            // the texture.
            _tex->release();
            if (bar)
            {
                mUnderlineSprite = createSprite(bar, -1);
                // The underline sprites share the bar; the last one frees it.
                bar->release();
            }
        }
        if (mUnderlineSprite)
        {
            // The colour brings its own alpha, so the element's alpha must be set after it.
            mUnderlineSprite->setColorARGB(mColour);
            mUnderlineSprite->setAlpha(owner->getAlpha());
            if (mNearest)
                mUnderlineSprite->addFlags(SPRITE_FLAG_NEAREST);
        }
    }

    material->release();  // the sprites hold it now
    if (mContentMode == cmParentFit && mTextSprite)
    {
        owner->setSize(mTextSprite->getSize());
        // A listener may have removed the element meanwhile.
        if (!getOwner())
        {
            dropItems(items);
            return false;
        }
    }
    // Must come before placeItems(), which measures the boxes from the text sprite's position.
    placeSprites();
    if (!items.empty())
        placeItems(items);
    return mTextSprite != nullptr;
}

void UIPText::dropItems(std::vector<EmbeddedItem>& items)
{
    // Template elements never linked into the tree would be lost.
    for (EmbeddedItem& item : items)
        if (item.element && !item.element->getParent())
            item.element->remove();
    items.clear();
}

// Box i belongs to item i, because parseTag() writes one box for each item it adds, in text order.
// If the counts differ the pairing is unknown, so no child is made and the unlinked template
// elements are removed.
void UIPText::placeItems(std::vector<EmbeddedItem>& items)
{
    UIElement* owner = getOwner();
    const std::vector<zyr_freetype::RectPlacement>& rects = zyr_freetype::getRectPlacements();
    if (!owner || !ZYR_CHECK_TEXT(rects.size() == items.size(), "Invalid text rects count!"))
    {
        dropItems(items);
        return;
    }
    // The boxes are reported in the text's own pixels: from where its sprite sits.
    const Vec2 origin = mTextSprite ? mTextSprite->getPosition() - owner->getGlobalPositionLT() : Vec2();
    for (size_t i = 0; i < items.size(); ++i)
    {
        const EmbeddedItem& item = items[i];
        const zyr_freetype::RectPlacement& rect = rects[i];
        UIElement* child =
            UIElement::create(UIElement::Name::fromFormat("emb_%d", int32_t(i + 1)).c_str(), owner, 1, true);
        // A reserved box gets neither an image nor a template: its child stays empty and can be
        // found by its emb_ name.
        if (item.kind == EmbeddedItem::kImage)
            child->getOrCreateProp<UIPImage>()->setMaterial(item.material, true);
        else if (item.kind == EmbeddedItem::kTemplate && item.element)
            child->addChild(item.element);
        // Relative to the element: with the element at (100, 50) and the text sprite at (110, 60),
        // origin is (10, 10), and a box at (5, 0) puts the child at (15, 10).
        child->setPosition(origin + Vec2(float(rect.x), float(rect.y)), true);
        child->setSize(Vec2(float(rect.width), float(rect.height)));
    }
    items.clear();
}

// Rewrites the tags in place and returns true when at least one became a box. An unclosed tag ends
// the scan, but boxes written before it stay. The loop ends because each round either moves past a
// "[" or box, or shortens the text.
bool UIPText::parseMarkup(std::string& text, std::vector<EmbeddedItem>& items)
{
    bool resolved = false;
    size_t at = 0;
    while ((at = text.find('[', at)) != std::string::npos)
    {
        size_t next = at + 1;
        if (!parseTag(text, at, next, items, resolved))
            break;
        at = next;
    }
    return resolved;
}

// Handles the "[" at position at. Returns false only when a known tag has no "]"; otherwise next
// tells where to go on. The caller presets next to at + 1, so a "[" left as written is stepped
// over.
bool UIPText::parseTag(std::string& text, size_t at, size_t& next, std::vector<EmbeddedItem>& items, bool& resolved)
{
    enum
    {
        tImage,
        tBox,
        tTemplate
    } kind;
    const size_t rest = text.size() - at;
    size_t prefix = 0;
    if (rest >= 5 && startsWith(text, at, "[img:"))
    {
        kind = tImage;
        prefix = 5;
    }
    else if (rest >= 5 && startsWith(text, at, "[ui:("))
        kind = tBox;
    else if (rest >= 7 && startsWith(text, at, "[templ:"))
    {
        kind = tTemplate;
        prefix = 7;
    }
    else
        return true;  // an ordinary "["

    const size_t close = text.find(']', at);
    if (close == std::string::npos)
    {
        ZYR_REPORT("Fail to find closing tag!");
        return false;
    }
    std::string tag = text.substr(at, close - at + 1);
    if (kind == tTemplate)
    {
        // "[templ: item; sz:(20,10)]" is read as "[templ:item;sz:(20,10)]". Only the copy gets
        // shorter, so edits of the text must use at and close, not the length of tag.
        tools::replaceAll(tag, ": ", ":");
        tools::replaceAll(tag, "; ", ";");
    }

    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    bool hasSize = false;
    const size_t sizeAt = tag.find(";sz:(");
    // Both numbers are needed. If only the width can be read, hasSize stays false and the image's
    // or template's own size replaces it below.
    if (sizeAt != std::string::npos)
        hasSize = sscanf(tag.c_str() + sizeAt, ";sz:(%d,%d)", &width, &height) == 2;
    const size_t depthAt = tag.find(";off:");
    if (depthAt != std::string::npos && sscanf(tag.c_str() + depthAt, ";off:%d", &depth) != 1)
        depth = 0;

    // The scan goes on at the same position, which now holds what followed the tag.
    auto removeTag = [&] {
        text.erase(at, close - at + 1);
        next = at;
        return true;
    };

    EmbeddedItem item;
    if (kind == tBox)
    {
        if (sscanf(tag.c_str(), "[ui:(%d,%d)", &width, &height) != 2)
            return true;  // not a box after all: left as written
        item.kind = EmbeddedItem::kReservedBox;
    }
    else
    {
        // The name runs to the first ";" when options follow, else to the "]".
        const bool withOptions = sizeAt != std::string::npos || depthAt != std::string::npos;
        // In "[img:coin;sz:(16,16)]" the name runs from 5 to the ";" at 9, giving "coin". Without
        // a size or offset option a ";" belongs to the name, so "[img:a;b]" asks for "a;b".
        size_t nameEnd = withOptions ? tag.find(';', prefix) : tag.size() - 1;
        if (nameEnd == std::string::npos)
            nameEnd = tag.size() - 1;
        const std::string name = tag.substr(prefix, nameEnd - prefix);
        if (name.size() > kMaxTagName)
        {
            ZYR_CHECK_TEXT(false, kind == tImage ? "strlen(imageName) < ARR_SZ(imageName)"
                                                 : "strlen(templName) < ARR_SZ(templName)");
            return removeTag();
        }
        if (kind == tImage)
        {
            item.kind = EmbeddedItem::kImage;
            item.material = name.empty() ? nullptr : Material::get(name.c_str());
            if (!ZYR_CHECK_TEXT(item.material, "image"))
                return removeTag();
            if (!hasSize)
            {
                const Vec2 frame = Sprite::materialFrameSize(item.material);
                width = wholePixels(frame.x);
                height = wholePixels(frame.y);
            }
        }
        else
        {
            item.kind = EmbeddedItem::kTemplate;
            // Stays zero when the tag gives no size; the box then takes the size of the finished
            // element.
            Vec2 size = hasSize ? Vec2(float(width), float(height)) : Vec2();
            item.element = gTemplateFactory ? gTemplateFactory(name.c_str(), this, size) : nullptr;
            if (!ZYR_CHECK_TEXT(item.element, "templElem"))
                return removeTag();
            if (!hasSize)
                size = item.element->getSize();
            width = wholePixels(size.x);
            height = wholePixels(size.y);
        }
    }

    const std::string box = rectMarkup(width, height, depth);
    text.replace(at, close - at + 1, box);
    // Continues after the box, so its text is not scanned. "a[ui:(20,10)]b" becomes
    // "a<rct:(20,10)>b" with at 1 and next 14, the "b".
    next = at + box.size();
    items.push_back(item);
    resolved = true;
    return true;
}

// Works from the element's current global position and the text sprite's current size, so it can
// be called after any change to either. Without a text sprite nothing moves. Docking centres the
// text: with a centre at y 60 and a text 20 high, the top is at 50.
void UIPText::placeSprites()
{
    UIElement* owner = getOwner();
    if (!owner || !mTextSprite)
        return;
    const Vec2 size = mTextSprite->getSize();
    const Vec2 lt = owner->getGlobalPositionLT();
    const Vec2 centre = owner->getGlobalPositionCenter();
    Vec2 position = lt;
    if (mContentMode == cmDockLeftCenter)
        position = Vec2(lt.x, centre.y - size.y / 2);
    else if (mContentMode == cmDockCenter)
        position = centre - size / 2;
    mTextSprite->setPosition(position);
    mTextSprite->setAngle(mAngle);
    if (mShadowSprite)
    {
        mShadowSprite->setPosition(position + mShadowOffset);
        mShadowSprite->setAngle(mAngle);
    }
    if (mUnderlineSprite)
        mUnderlineSprite->setPosition(Vec2(position.x, position.y + size.y));
}

void UIPText::setAngle(float angle)
{
    // Kept as well as applied, so that sprites made by a later render get the angle too.
    mAngle = angle;
    placeSprites();
}

void UIPText::setTextVisible(bool visible)
{
    UIElement* owner = getOwner();
    // Asking for a visible text cannot show it while the element itself is invisible or hidden.
    const bool show = visible && owner && owner->isVisible() && !owner->isHidden();
    if (mTextSprite)
        mTextSprite->setVisible(show);
    if (mShadowSprite)
        mShadowSprite->setVisible(show);
}

void UIPText::onPositionChanged(const Vec2&)
{
    placeSprites();
}

// Only docks the text anew; lines keep their breaks until the text is rendered again.
void UIPText::onSizeChanged(const Vec2&)
{
    placeSprites();
}

// Stretches the finished sprites without rendering again, and leaves the stored font size and
// limits as they were. Placing comes last because docking depends on the new sprite size.
void UIPText::onScaleChanged(const Vec2& factor)
{
    for (Sprite* sprite : {mTextSprite, mShadowSprite, mUnderlineSprite})
        if (sprite)
            sprite->setSize(Vec2(sprite->getSize().x * factor.x, sprite->getSize().y * factor.y));
    placeSprites();
}

void UIPText::onVisibilityChanged(bool visible)
{
    for (Sprite* sprite : {mTextSprite, mShadowSprite, mUnderlineSprite})
        if (sprite)
            sprite->setVisible(visible);
}

void UIPText::onLayerChanged(int32_t globalLayer)
{
    if (mTextSprite)
        mTextSprite->setLayer(globalLayer);
    if (mUnderlineSprite)
        mUnderlineSprite->setLayer(globalLayer);
    // One layer below the text, the same offset render() gives a new shadow.
    if (mShadowSprite)
        mShadowSprite->setLayer(globalLayer - 1);
}

void UIPText::onAlphaChanged(float alpha)
{
    for (Sprite* sprite : {mTextSprite, mShadowSprite, mUnderlineSprite})
        if (sprite)
            sprite->setAlpha(alpha);
}

void UIPText::onColorAdjusted(float hue, float saturation, float brightness)
{
    // The cast relies on getSpriteColorMatrix() returning a colour matrix info or null.
    if (mTextSprite)
        if (SpriteShaderInfo* info = getSpriteColorMatrix(mTextSprite))
            static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
}

void UIPText::onMaskChanged(std::shared_ptr<Sprite> maskSprite)
{
    for (Sprite* sprite : {mTextSprite, mShadowSprite, mUnderlineSprite})
        if (sprite)
            sprite->setMaskSprite(maskSprite);
}

// Frees the sprites only; the stored settings stay.
void UIPText::release()
{
    destroySprites();
}
