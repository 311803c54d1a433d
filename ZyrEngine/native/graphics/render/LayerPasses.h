#pragma once

#include <cstdint>
#include <vector>

// What the renderer applies to ranges of layers: clip rectangles, scale
// factors and hidden ranges. Ranges include both ends.

struct LayerClipPass
{
    int32_t id;
    int32_t minLayer, maxLayer;
    float rect[4];        // x, y, width, height
    int32_t screenSpace;  // nonzero: the rectangle is relative to the view origin
};

struct LayerScale
{
    int32_t id;
    int32_t minLayer, maxLayer;
    float scale;
};

struct HiddenLayerRange
{
    int32_t id;
    int32_t minLayer, maxLayer;
};

// The registered lists; they live until their ids are removed. Each list
// takes ids from a counter of its own that only grows.
struct LayerPassLists
{
    std::vector<LayerClipPass> clipPasses;
    std::vector<LayerScale> scales;
    std::vector<HiddenLayerRange> hidden;
    // Disjoint and ascending; emptied by every change of `hidden` and
    // rebuilt by the next frame's start.
    std::vector<HiddenLayerRange> merged;
    int32_t nextClipId = 0;
    int32_t nextScaleId = 1;
    int32_t nextHiddenId = 1;
};

// A clip rectangle in force: its pass and the rectangle actually used.
struct ActiveClipRect
{
    uint32_t pass;     // index into the registered clip passes
    int32_t maxLayer;  // the pass's last layer
    float rect[4];
};

// The frame's walk over the registered lists, moving forward with the
// layer-sorted sprites.
struct LayerPassWork
{
    std::vector<uint32_t> pendingClips;       // sorted by minLayer
    std::vector<ActiveClipRect> activeClips;  // sorted by maxLayer
    std::vector<uint32_t> pendingScales;      // sorted by minLayer
    std::vector<uint32_t> activeScales;       // sorted by maxLayer
    int32_t hiddenIndex = -1;                 // into the merged ranges; -1 none
};

// One entry of the stencil state stack.
struct StencilState
{
    int32_t func;  // 0 always, 1 equal
    int32_t op;    // 0 keep, 1 increment, 2 decrement
    uint8_t ref;
};
