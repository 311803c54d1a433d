/*
 * Makes a sprite in one call and hands it back placed, or returns null if a step fails. The makers
 * first obtain what the sprite shows (a named material, an animation slot or a freshly rendered
 * text), then create the sprite on its layer. All of them end in place(), which turns the
 * requested point into a corner position through alignPosition(). createText() only forwards to
 * _createTextImpl(), which reads both text encodings.
 */
#include "tools/SpriteCreators.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/text/TextRenderRequest.h"
#include "tools/Tools.h"

namespace
{
// The size comes from the sprite itself, so this can run only after creation.
void place(Sprite* sprite, const Vec2& position, uint32_t spriteFlags, uint32_t alignment)
{
    sprite->setPosition(tools::alignPosition(position, sprite->getSize(), alignment));
    sprite->setFlags(spriteFlags);
}

// Texts for a log line: null prints as empty.
const char* printable(const char* text)
{
    return text ? text : "";
}
}  // namespace

namespace tools
{
Vec2 alignPosition(const Vec2& at, const Vec2& size, uint32_t alignment)
{
    Vec2 position = at;
    // The right bit wins over the centre bit. With a width of 30 and x = 200, right gives 170 and
    // centre gives 185; with neither bit x stays 200. The vertical bits below work the same way,
    // independently of these.
    if (alignment & SPRITE_ALIGN_RIGHT)
        position.x -= size.x;
    else if (alignment & SPRITE_ALIGN_CENTER_X)
        position.x -= size.x / 2;
    if (alignment & SPRITE_ALIGN_BOTTOM)
        position.y -= size.y;
    else if (alignment & SPRITE_ALIGN_CENTER_Y)
        position.y -= size.y / 2;
    return position;
}

Sprite* createSprite(const char* materialName, int32_t layer, const Vec2& position, uint32_t spriteFlags,
                     uint32_t alignment, uint32_t ignoreAssertBits)
{
    // Only bit 0 counts: 2 still reports a failure, 3 does not.
    const bool ignoreAssert = (ignoreAssertBits & 1) != 0;
    Material* mat = Material::get(materialName);
    if (!mat)
    {
        // Logged even when the report is turned off, so an ignored failure still leaves a trace.
        ZYR_LOG_INFO("could not get material %s from atlas\n", printable(materialName));
        (void)ZYR_CHECK(mat || ignoreAssert);
        return nullptr;
    }
    Sprite* sprite = Sprite::create(mat, layer);
    if (!sprite)
    {
        (void)ZYR_CHECK(sprite || ignoreAssert);
        return nullptr;
    }
    place(sprite, position, spriteFlags, alignment);
    return sprite;
}

AnimSprite* createAnimSprite(int32_t animation, int32_t layer, const Vec2& position, uint32_t spriteFlags,
                             uint32_t alignment, uint32_t ignoreAssertBits)
{
    const bool ignoreAssert = (ignoreAssertBits & 1) != 0;
    AnimSprite* sprite = AnimSprite::create(animation, layer);
    if (!sprite)
    {
        (void)ZYR_CHECK(sprite || ignoreAssert);
        return nullptr;
    }
    place(sprite, position, spriteFlags, alignment);
    return sprite;
}

Sprite* createText(const char* text, int32_t widthLimit, int32_t layer, const Vec2& position, uint32_t spriteFlags,
                   const char* fontName, int32_t fontSize, uint32_t colour, uint32_t alignment, int32_t heightLimit,
                   int32_t textAlignment)
{
    return _createTextImpl(text, false, widthLimit, layer, position, spriteFlags, fontName, fontSize, colour, alignment,
                           heightLimit, textAlignment);
}

Sprite* _createTextImpl(const void* text, bool utf32, int32_t widthLimit, int32_t layer, const Vec2& position,
                        uint32_t spriteFlags, const char* fontName, int32_t fontSize, uint32_t colour,
                        uint32_t alignment, int32_t heightLimit, int32_t textAlignment)
{
    TextRenderRequest request;
    request.text = text;
    // The text pointer is untyped; this flag tells the renderer how to read it.
    request.isUtf32 = utf32 ? 1 : 0;
    request.maxWidth = widthLimit;
    request.fontName = fontName;
    request.fontSize = fontSize;
    request.colour = colour;
    request.underline = 0;
    request.maxHeight = heightLimit;
    request.alignment = textAlignment;
    request.ellipsis = 0;
    request.maxLines = 0;
    request.lineSpacing = 0;
    Material* material = Material::createText(request);
    if (!material)
    {
        // The converted text sits in a per-thread string that the next conversion without an
        // output overwrites, so it is used at once in the log line.
        const char* shown = "";
        if (text)
            shown = utf32 ? tools::utf32ToUtf8(static_cast<const wchar_t*>(text)) : static_cast<const char*>(text);
        ZYR_LOG_ERROR("could not render text '%s' with fontName '%s'\n", shown, printable(fontName));
        return nullptr;
    }
    Sprite* sprite = Sprite::create(material, layer);
    // The sprite holds its own reference: the material lives as long as it.
    material->release();
    // The release comes before this check, so the reference from rendering is given up even when
    // no sprite was made.
    if (!ZYR_CHECK(sprite))
        return nullptr;
    place(sprite, position, spriteFlags, alignment);
    return sprite;
}
}  // namespace tools
