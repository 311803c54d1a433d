#pragma once

#include "math/Vec2.h"

#include <cstdint>

// Immediate-mode drawing of points, lines, circles and ellipses for
// development overlays: one shader and one fixed vertex array. Shapes can be
// added only during the pass, which the application object runs once a frame
// after the scene; listeners of the events it fires (22 for 3D shapes, then
// 21 for 2D shapes) add them. Every other call is ignored. Main thread only.
namespace debugDraw
{
constexpr uint32_t kMaxVertices = 4096;  // 131072 bytes

enum PrimitiveKind : int32_t
{
    pkPoints = 0,
    pkLineList = 1,
    pkLineStrip = 2,
    pkLineLoop = 3,
};

// x, y, z, w (always 1), then the colour.
struct Vertex
{
    float x, y, z, w;
    float r, g, b, a;
};
static_assert(sizeof(Vertex) == 32, "the debug shader reads 32-byte vertices");

void init();
void shutdown();
// The pass: no effect while one runs, without a vertex array, shader or renderer.
void draw();

void setColor(float r, float g, float b, float a);
// A change flushes what is pending first.
void setPointSize(float size);
// n points of x, y and z each. Lines are drawn as a list: a strip or loop is
// turned into its segments. A call larger than the array is drawn in parts.
void addPrimitives(int32_t kind, const float* points, uint32_t n);
void drawPoint2D(const Vec2& position);
// A 16-segment loop around the centre.
void drawEllipse2D(const Vec2& centre, const Vec2& radii);
void drawCircle2D(const Vec2& centre, float radius);
// Draws what is pending.
void flush();

bool isActive();
// Vertices added and not yet drawn.
uint32_t getNumPendingVertices();

// Sees every batch right before it is drawn; for tests and overlays that
// count what debug drawing costs. Null removes it.
using FlushObserver = void (*)(const Vertex* vertices, uint32_t count, bool lines);
void setFlushObserver(FlushObserver observer);
}  // namespace debugDraw

// The spelling the script bindings use.
namespace debug_draw = debugDraw;
