#pragma once
// The rasteriser behind the render encoder: load actions and one draw call
// over the encoder's state, already validated.
#include <cstdint>
#include <vector>

#include "metal/CommandBuffer.h"

namespace mtl::detail
{

struct DrawContext;
struct Span;

// The inline arithmetic of a default-library fragment function (Other: none,
// the function is called per pixel).
enum class Shade : uint8_t
{
    Sprite,
    SpriteHUE,
    SpriteMesh,
    SpriteColor,
    Stencil,
    DebugDraw,
    Other
};
// Replace: the fragment's colour is written as it is; Alpha: source-alpha
// over; Factors: any factors or write mask, evaluated per channel.
enum class BlendKind : uint8_t
{
    Replace,
    Alpha,
    Factors
};
enum class TargetKind : uint8_t
{
    Bgra8,
    Rgba8,
    Any
};

using WriteFn = void (*)(const DrawContext& ctx, const Span& span);

// What a pipeline state's draws run, chosen when the state is made.
struct PipelinePlan
{
    Shade shade = Shade::Other;
    BlendKind blend = BlendKind::Factors;
    TargetKind target = TargetKind::Any;
    WriteFn write = nullptr;
    // Every channel written is the fragment's alone: a draw over every pixel
    // leaves nothing of what the target held.
    bool replaces = false;
    // Some colour channel is written. Draws of the default library's shades
    // that write none only run the stencil.
    bool writesColour = true;
};

PipelinePlan planPipeline(const RenderPipelineDescriptor& descriptor);

// Clears are deferred fills of the texture (see Texture::deferFill).
void clearColorTarget(Texture& texture, const ClearColor& color);
void clearStencilTarget(Texture& texture, uint32_t value);

// Draws count vertices starting at first; with indices, vertex ids are
// indices[first + i]. With several raster threads, draws of the default
// library's shades may wait in a queue (their vertices shaded and their
// targets settled at once, but for the clear of the part of the colour
// target each reaches, which the raster threads write in their own rows)
// and run together with the draws after them, each raster thread taking
// bands of rows through all of them.
void executeDraw(const RenderCommandEncoder::State& state, PrimitiveType type, const uint32_t* indices, uint32_t first,
                 uint32_t count);

// Runs the queued draws. Whatever reads or writes a texture's bytes other
// than a draw (uploads, read-backs, clears, presenting, captures) and the
// end of an encoder call it first, so that draws still act as if they ran
// when encoded.
void flushDraws();

// Whether a queued draw writes the texture or samples it: a clear of one it
// does not touch need not run the queue first.
bool drawsQueuedWith(const Texture* texture);

// Whether the sprite loop takes eight pixels at a time on CPUs that have
// AVX2 (the default) or always four; both give the same bytes.
void allowWideSpriteLoop(bool allowed);

// Whether the eight-pixel loop, on CPUs that have AVX-512 (F, VL, BW and
// DQ), is the build that reads a row's texels with wide reads and permutes
// (the default) or the AVX2 one; both give the same bytes.
void allowAvx512SpriteLoop(bool allowed);

// Whether the AVX-512 build runs the sprite rows sixteen pixels at a time
// (the default) or eight; both give the same bytes.
void allowSixteenPixelSpriteRows(bool allowed);

// Whether the integer form's filtered sprites whose texture coordinates
// follow the pixel's column and row apart (an upright quad's triangle with
// the texture's corner at its right angle) take their columns from a table
// worked out once a draw (the default) or work them out at every pixel;
// both give the same bytes.
void allowSpriteColumnTables(bool allowed);

// Whether sprites whose vertex colours are all within 0..1 run the sprite
// loop's integer form (the default), whose bytes are within a level of the
// float form's, or the float form, whose bytes are the span path's. Both
// widths of each form give the same bytes.
void allowIntegerSpriteLoop(bool allowed);

// Whether pipeline states made from now on write 8-bit targets with blends
// of any factors or write mask four channels at once (the default) or one
// channel at a time; both give the same bytes.
void allowFourChannelFactorWriter(bool allowed);

// The channels in 0..1 that the sprite loop reads from eight texels' words
// (byte k of a word is channel k), through its eight-lane decoding when
// wide and the CPU has AVX2 (the AVX-512 build where the CPU has it and it
// is allowed), else four lanes at a time.
void spriteLoopChannels(const uint32_t words[8], bool wide, float channels[4][8]);

// A run of two targets' draws where those of the second read rows of the
// first near their own (the screen's pass over the scene it shows): how the
// second's rows are cut into bands by the first's, and which bands of the
// first each of them reads.
struct RowReader
{
    int y0 = 0, y1 = 0;       // a draw's rows on the second target, end exclusive
    int first = 0, last = 0;  // pixel row y reads rows y + first..y + last of the first
};
struct FollowingBands
{
    std::vector<int> edges;          // the first row of each band of the second, then its end
    std::vector<uint32_t> from, to;  // the bands of the first that band k reads: from[k] up to to[k]
};
// The second target's rows y0..y1 cut at the first's band edges (its rows
// edgesA, then its end; height rows in all), moved by how far the readers
// read: each band of the second then reads the rows of one band of the
// first and those of the band before it. With seams, each such band is cut
// in two again, so that the most of it reads one band of the first alone
// and only a seam as high as the readers' spread reads two. Rows past the
// first's edges read the edge's.
FollowingBands followingBands(const std::vector<int>& edgesA, int height, int y0, int y1,
                              const std::vector<RowReader>& readers, bool seams);

// How many bands of a joined run's second target have run, since the start,
// on a thread that drew none of the first target's rows they read: those
// read them from another core's cache or from memory.
uint64_t joinedBandsAway();

// How many rows of runs with draws that hide what is under them have had
// their hidden pixels worked out, since the start: each row of such a run
// once (a run cut for one thread whose bands another thread runs too works
// out the rows of those that start while the first works out all).
uint64_t hiddenRowsWorkedOut();

}  // namespace mtl::detail
