/*
 * Collects coloured points and line segments and draws them in batches during one pass per draw()
 * call. init() creates the shader and the vertex block; draw() then opens the pass and fires one
 * event under the 3D matrix and one under the 2D matrix. Listeners add primitives, which append()
 * writes into the block and flush() hands to Mesh. Everything lives in gState, and its `active`
 * flag makes the drawing calls do nothing outside a pass.
 */
#include "tools/debug_draw/DebugDraw.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/render/Matrix4.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Render.h"
#include "graphics/render/Shader.h"
#include "graphics/render/VertexLayout.h"

#include <cmath>
#include <cstddef>

namespace debugDraw
{
namespace
{
enum Mode : int32_t
{
    mdPoints = 0,
    mdLines = 1,
    mdNone = 4,
};

// Fixed buffer indices of the Metal back end.
constexpr int32_t kViewProjectionHandle = 2;
constexpr int32_t kPointSizeHandle = 3;
// A batch is drawn before a call could take it past this count.
constexpr uint32_t kFlushLimit = kMaxVertices - 1;
// Tied to the angle step in drawEllipse2D: 16 steps of pi / 8 make one full turn.
constexpr uint32_t kEllipseSegments = 16;
constexpr float kPi = 3.14159f;

// Must match Vertex as append() fills it: four position floats in bytes 0 to 15, then four colour
// floats from byte 16.
const VertexLayout::Attribute kAttributes[] = {
    {VertexLayout::usPosition, 4, VertexLayout::ctFloat, 0},
    {VertexLayout::usColor, 4, VertexLayout::ctFloat, 16},
};

// The shader, handles and vertices last from init() to shutdown(), while count, mode, scale and
// colour start afresh with each pass. `pointSize` remembers the last value sent to the shader.
struct State
{
    Shader* shader = nullptr;
    int32_t viewProjectionHandle = -1;
    int32_t pointSizeHandle = -1;
    Vertex* vertices = nullptr;
    uint32_t count = 0;
    int32_t mode = mdNone;
    float scale = 1;
    float color[4] = {1, 1, 1, 1};
    float pointSize = 0;
    bool active = false;
    FlushObserver observer = nullptr;
};

State gState;

// Setting the count to 0 drops pending vertices without drawing them.
void resetPassState()
{
    gState.count = 0;
    gState.mode = mdNone;
    gState.scale = 1;
    for (float& channel : gState.color)
        channel = 1;
}

void setViewProjection(const Matrix4& matrix)
{
    gState.shader->setUniformData(gState.viewProjectionHandle, &matrix, Shader::utMatrix4, 1, false);
}

// Flushes first when the batch holds a different primitive.
void useMode(int32_t mode)
{
    // The flush must come before the new mode is stored, because flush() reads the mode to choose
    // between points and lines.
    if (gState.mode != mode && gState.mode != mdNone)
        flush();
    gState.mode = mode;
}

// Room for `needed` more vertices, drawing the batch when it is full.
void makeRoom(uint32_t needed)
{
    if (gState.count + needed > kMaxVertices)
        flush();
}

// The current colour is copied into each vertex, so a colour change affects only later vertices
// and needs no flush.
void append(const float* p)
{
    const float s = gState.scale;
    const float* c = gState.color;
    gState.vertices[gState.count++] = {p[0] * s, p[1] * s, p[2] * s, 1, c[0], c[1], c[2], c[3]};
}

void appendSegment(const float* from, const float* to)
{
    // Reserves both ends at once, so that a flush cannot split a segment between two batches.
    makeRoom(2);
    append(from);
    append(to);
}

void appendLines(int32_t kind, const float* points, uint32_t n)
{
    if (kind == pkLineList)
    {
        // An unpaired last point would join the next call's first one.
        for (uint32_t i = 0; i + 1 < n; i += 2)
            appendSegment(points + size_t(3) * i, points + size_t(3) * (i + 1));
        return;
    }
    // A strip of n points gives n - 1 segments. A loop adds the closing one: three points become
    // 0-1, 1-2 and 2-0, six vertices in all. Writing i + 1 < n keeps n = 0 from wrapping.
    for (uint32_t i = 0; i + 1 < n; ++i)
        appendSegment(points + size_t(3) * i, points + size_t(3) * (i + 1));
    if (kind == pkLineLoop && n > 0)
        appendSegment(points + size_t(3) * (n - 1), points);
}
}  // namespace

void init()
{
    // Lets init() run again without leaking the earlier shader and vertex block.
    shutdown();
    Render* render = Render::get();
    if (!render)
    {
        ZYR_LOG(elError, "Couldn't initialize debugDraw subsytem because Render system not initialized!!!\n");
        return;
    }
    if (render->getApi() != 1)
        return;
    const VertexLayout layout = VertexLayout::make(sizeof(Vertex), kAttributes, 2);
    gState.shader = Shader::create("debugDraw", "vertexDebugDraw", 0, "fragmentDebugDraw", 0, layout, nullptr, 0);
    if (!gState.shader || gState.shader->getStatus() != Shader::stOk)
        return;
    gState.viewProjectionHandle = kViewProjectionHandle;
    gState.pointSizeHandle = kPointSizeHandle;
    // Allocated last, so a non-null block tells draw() that every earlier step succeeded.
    gState.vertices = static_cast<Vertex*>(zyr_malloc(kMaxVertices * sizeof(Vertex)));
}

void shutdown()
{
    zyr_free(gState.vertices);
    gState.vertices = nullptr;
    resetPassState();
    gState.active = false;
    if (gState.shader)
        gState.shader->release();
    gState.shader = nullptr;
    gState.viewProjectionHandle = -1;
    gState.pointSizeHandle = -1;
}

void draw()
{
    Render* render = Render::get();
    // The `active` test also stops a listener from starting a second pass inside the running one.
    if (gState.active || !gState.vertices || !gState.shader || !render)
        return;
    gState.active = true;
    // Happens once per pass, so a colour set by a listener of the first event still applies in the
    // second.
    resetPassState();
    render->setShader(gState.shader, gState.vertices);
    // Uniforms do not outlive a frame: the first size is always set.
    gState.pointSize = 0;
    setPointSize(1);

    View3D* view3D = render->getView3D();
    setViewProjection(view3D->getPerspectiveMatrix() * view3D->getViewMatrix());
    event::fireEvent(EVENT_DEBUG_DRAW_FIRST, nullptr);
    // The 3D batch has to be drawn before the matrix changes, or its remaining vertices would
    // appear under the 2D matrix.
    flush();

    setViewProjection(render->getView2D()->getMatrix());
    event::fireEvent(EVENT_DEBUG_DRAW, nullptr);
    flush();

    render->setShader(nullptr, nullptr);
    gState.active = false;
}

void setColor(float r, float g, float b, float a)
{
    if (!gState.active)
        return;
    gState.color[0] = r;
    gState.color[1] = g;
    gState.color[2] = b;
    gState.color[3] = a;
}

void setPointSize(float size)
{
    if (!gState.active || size == gState.pointSize)
        return;
    // The size is a uniform and applies to a whole batch, so waiting vertices must be drawn with
    // the old one first.
    flush();
    gState.pointSize = size;
    gState.shader->setUniformData(gState.pointSizeHandle, &gState.pointSize, Shader::utFloat, 1, false);
}

void addPrimitives(int32_t kind, const float* points, uint32_t n)
{
    // Unknown kinds add nothing.
    if (!gState.active || !points || kind < pkPoints || kind > pkLineLoop)
        return;
    // 2 * n is the most a call can add, reached by a loop. Flushing early keeps a call that fits
    // in one batch; a larger one is split by makeRoom(). The sum is 64-bit because doubling a
    // large n could wrap in 32 bits.
    if (uint64_t(gState.count) + 2 * uint64_t(n) > kFlushLimit)
        flush();
    if (kind == pkPoints)
    {
        useMode(mdPoints);
        for (uint32_t i = 0; i < n; ++i)
        {
            makeRoom(1);
            append(points + size_t(3) * i);
        }
        return;
    }
    useMode(mdLines);
    appendLines(kind, points, n);
}

void drawPoint2D(const Vec2& position)
{
    const float point[3] = {position.x, position.y, 0};
    addPrimitives(pkPoints, point, 1);
}

void drawEllipse2D(const Vec2& centre, const Vec2& radii)
{
    float points[kEllipseSegments * 3];
    for (uint32_t i = 0; i < kEllipseSegments; ++i)
    {
        // Step 0 lies at centre.y + radii.y and step 4, a quarter turn, at centre.x + radii.x. The
        // last point is not repeated, as the loop closes the outline.
        const float angle = float(i) * kPi / 8;
        points[3 * i] = centre.x + radii.x * std::sin(angle);
        points[3 * i + 1] = centre.y + radii.y * std::cos(angle);
        points[3 * i + 2] = 0;
    }
    addPrimitives(pkLineLoop, points, kEllipseSegments);
}

void drawCircle2D(const Vec2& centre, float radius)
{
    drawEllipse2D(centre, Vec2(radius, radius));
}

void flush()
{
    if (!gState.active || gState.count == 0)
        return;
    const bool lines = gState.mode == mdLines;
    // Called before the draw and the reset of the count, so the observer sees the full batch. The
    // mode is kept for further primitives of the same kind.
    if (gState.observer)
        gState.observer(gState.vertices, gState.count, lines);
    Mesh::drawClientVertices(gState.vertices, gState.count, lines ? Mesh::ptLines : Mesh::ptPoints);
    gState.count = 0;
}

bool isActive()
{
    return gState.active;
}

uint32_t getNumPendingVertices()
{
    return gState.count;
}

// Holds a single observer: a new one replaces the old, null turns it off, and shutdown() leaves it
// in place.
void setFlushObserver(FlushObserver observer)
{
    gState.observer = observer;
}
}  // namespace debugDraw
