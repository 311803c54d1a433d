#pragma once

#include <cstdint>

class Texture;

// Packs small rendered texts into a few shared 1024 x 512 textures made of
// rows of 32 texels. Each text gets a one-texel transparent border. The
// switch is off unless a caller turns it on; text materials then get
// textures of their own. No lock: the caller holds the material mutex.
namespace text_sheet
{
constexpr uint32_t kSheetWidth = 1024;
constexpr uint32_t kSheetHeight = 512;
constexpr uint32_t kRowHeight = 32;
constexpr uint32_t kMaxSheets = 4;

struct Slot;

struct TextImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowLength = 0;  // texels from one row of pixels to the next
    int32_t format = 0;      // texture format id
    const void* pixels = nullptr;
};

struct Placement
{
    Slot* slot = nullptr;
    Texture* texture = nullptr;  // the sheet's; no reference for the caller
    uint32_t x = 0;              // the text's own rectangle, without the border
    uint32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
};

void init();
void shutdown();
bool isEnabled();
void setEnabled(bool enabled);

// Places and uploads the text; false when it is too large or no sheet has room.
bool add(const TextImage& image, Placement& out);
// Frees the slot's spans and the slot; null does nothing.
void freeSlot(Slot* slot);

// --- inspection ---
uint32_t getNumSheets();
Texture* getSheetTexture(uint32_t sheet);
// The widest free span of a row of a sheet.
uint32_t getWidestFree(uint32_t sheet, uint32_t row);
}  // namespace text_sheet
