#pragma once

#include "common/SimpleString.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Material;
class Sprite;

// A text in a UI element, rendered once into a material and drawn as one
// sprite, with an optional shadow (a black copy one layer below) and an
// optional underline. Before rendering, the prop's square-bracket tags
// become inline boxes of the renderer's markup, and after it a child
// element "emb_<n>" is placed over each box: an image ("[img:name]"), an
// empty reserved box ("[ui:(w,h)]") or an element built by the installed
// template factory ("[templ:name]"). The game's own strings use the tags;
// text from players or the server goes through escapeTextTags first.
class UIPText : public UIProp
{
public:
    static constexpr int32_t kType = uiptText;
    static constexpr uint32_t kMaxTagName = 255;  // characters of an image or template name

    enum ContentMode : int32_t
    {
        cmParentFit = 0,       // at the element's top-left; the element takes the text's size
        cmDockLeftTop = 1,     // at the element's top-left
        cmDockLeftCenter = 2,  // left edge, centred vertically
        cmDockCenter = 3,      // centred
        numContentModes = 4,
    };

    // (template name, the prop, in/out size) -> an element outside the tree,
    // or null. A size of (0, 0) on the way in means none was written.
    using TemplateFactory = std::function<UIElement*(const char* name, UIPText* prop, Vec2& size)>;

    // What a tag resolved to, in text order.
    struct EmbeddedItem
    {
        enum Kind : int32_t
        {
            kImage = 0,
            kReservedBox = 1,
            kTemplate = 2,
        };
        int32_t kind = kImage;
        Material* material = nullptr;  // kImage
        UIElement* element = nullptr;  // kTemplate
    };

    explicit UIPText(UIElement* owner);

    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& globalLT) override;
    void onSizeChanged(const Vec2& size) override;
    void onScaleChanged(const Vec2& factor) override;
    void onVisibilityChanged(bool visible) override;
    void onLayerChanged(int32_t globalLayer) override;
    void onAlphaChanged(float alpha) override;
    void onColorAdjusted(float hue, float saturation, float brightness) override;
    void onMaskChanged(std::shared_ptr<Sprite> maskSprite) override;
    void release() override;

    // Stores the settings and renders. The box's x is the width limit (the
    // element's width when not above 0); its y the height limit, the
    // element's height when 0, and when negative no height limit and at most
    // -y lines.
    bool setup(const char* text, const char* fontName, int32_t fontSize, uint32_t colour, const Vec2& box,
               int32_t contentMode, int32_t alignment, bool ellipsis, int32_t lineSpacing);
    // Renders a new UTF-8 text with the stored settings; an empty text
    // removes the sprites. False when nothing could be rendered.
    bool change(const char* text);
    // The same for zero-terminated 32-bit code points.
    bool change(const uint32_t* codePoints);

    const char* getFontName() const { return mFontName.c_str(); }
    int32_t getFontSize() const { return mFontSize; }
    uint32_t getFontColor() const { return mColour; }
    // Applies at the next rendering.
    void setFontColor(uint32_t colour) { mColour = colour; }
    int32_t getContentMode() const { return mContentMode; }
    int32_t getAlignment() const { return mAlignment; }
    float getWidthLimit() const { return mWidthLimit; }
    float getHeightLimit() const { return mHeightLimit; }
    int32_t getLineLimit() const { return mLineLimit; }
    void setAngle(float angle);
    float getAngle() const { return mAngle; }
    bool isRTLText() const { return mRightToLeft != 0; }
    Sprite* getTextSprite() const { return mTextSprite; }
    Sprite* getShadowSprite() const { return mShadowSprite; }
    Sprite* getUnderlineSprite() const { return mUnderlineSprite; }

    // Switched on or off for the next rendering.
    void setShadow(bool shadow) { mShadow = shadow ? 1 : 0; }
    void setShadowOffset(const Vec2& offset) { mShadowOffset = offset; }
    void setUnderline(bool underline) { mUnderline = underline ? 1 : 0; }
    void setNearest(bool nearest) { mNearest = nearest ? 1 : 0; }

    // Shows the text and shadow when true and the element is visible and
    // not hidden; hides them otherwise.
    void setTextVisible(bool visible);

    // Replaces the process-wide template factory; empty removes it.
    static void setTemplateFactory(TemplateFactory factory);
    static bool hasTemplateFactory();
    // Fills the rich-text entry of the prop hooks (the UI root's start).
    static void installHooks();

    // Turns the tags of `text` into inline boxes and appends what each
    // resolved to; true when at least one did. Exposed for tests.
    bool parseMarkup(std::string& text, std::vector<EmbeddedItem>& items);

protected:
    ~UIPText() override;

private:
    bool render(const void* text, bool isUtf32);
    void destroySprites();
    void removeEmbeddedChildren();
    void placeSprites();
    void placeItems(std::vector<EmbeddedItem>& items);
    static void dropItems(std::vector<EmbeddedItem>& items);
    // One tag at `at`; the parse goes on at `next`. False ends the parse.
    bool parseTag(std::string& text, size_t at, size_t& next, std::vector<EmbeddedItem>& items, bool& resolved);

    Sprite* mTextSprite = nullptr;
    Sprite* mShadowSprite = nullptr;
    Sprite* mUnderlineSprite = nullptr;
    int32_t mContentMode = cmParentFit;
    SimpleString<32> mFontName = "Bender";
    int32_t mFontSize = 14;
    uint32_t mColour = 0xFFFFFFFFu;
    int32_t mAlignment = 0;
    float mWidthLimit = 0;
    float mHeightLimit = 0;
    int32_t mLineLimit = 0;
    uint8_t mEllipsis = 0;
    int32_t mLineSpacing = 0;
    float mAngle = 0;
    uint8_t mShadow = 0;
    Vec2 mShadowOffset;
    uint8_t mUnderline = 0;
    uint8_t mNearest = 0;
    uint8_t mRightToLeft = 0;
};
