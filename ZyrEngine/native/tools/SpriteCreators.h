#pragma once

#include "math/Vec2.h"

#include <cstdint>

class AnimSprite;
class Sprite;

// One-call makers of positioned sprites: of a material, of an animation, of
// a rendered text. Every failure returns null; no half-made sprite is left.
namespace tools
{
// Alignment bits: which point of the sprite the given position names. The
// position of a sprite is the corner of its quad with the lower coordinates.
enum SpriteAlignment : uint32_t
{
    SPRITE_ALIGN_RIGHT = 0x2,      // x minus the width
    SPRITE_ALIGN_BOTTOM = 0x8,     // y minus the height
    SPRITE_ALIGN_CENTER_X = 0x10,  // x minus half the width, unless SPRITE_ALIGN_RIGHT
    SPRITE_ALIGN_CENTER_Y = 0x20,  // y minus half the height, unless SPRITE_ALIGN_BOTTOM
};

// The position that puts the aligned point of a sprite of `size` at `at`.
Vec2 alignPosition(const Vec2& at, const Vec2& size, uint32_t alignment);

// Bit 0 of `ignoreAssert` turns the failure reports off (the null stays).
Sprite* createSprite(const char* materialName, int32_t layer, const Vec2& position, uint32_t spriteFlags,
                     uint32_t alignment, uint32_t ignoreAssert);
// `animation` is a frames storage slot.
AnimSprite* createAnimSprite(int32_t animation, int32_t layer, const Vec2& position, uint32_t spriteFlags,
                             uint32_t alignment, uint32_t ignoreAssert);
// UTF-8 text rendered into a new material that lives as long as the sprite.
// The limits are pixels; textAlignment is the text renderer's (0 centre,
// 1 left, 2 right).
Sprite* createText(const char* text, int32_t widthLimit, int32_t layer, const Vec2& position, uint32_t spriteFlags,
                   const char* fontName, int32_t fontSize, uint32_t colour, uint32_t alignment, int32_t heightLimit,
                   int32_t textAlignment);
// `text` is UTF-8, or zero-terminated code points when utf32 is set.
Sprite* _createTextImpl(const void* text, bool utf32, int32_t widthLimit, int32_t layer, const Vec2& position,
                        uint32_t spriteFlags, const char* fontName, int32_t fontSize, uint32_t colour,
                        uint32_t alignment, int32_t heightLimit, int32_t textAlignment);
}  // namespace tools
