/*
 * Keeps the statically batched sprites in a linked list sorted by layer and bakes runs of
 * compatible neighbours into shared meshes. Changes only set flags: the batch concerned becomes
 * dirty and gDirty asks for a rebuild, which the frame-begin event then runs. The rebuild detaches
 * the entries of dirty batches, destroys those batches, and walks the list to bake the entries
 * left without one. Entries and batches are both owned here, and a batch must have no entry
 * pointing to it when it is destroyed.
 */
#include "graphics/2d/internal/StaticBatching.h"

#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/MeshSprite.h"
#include "graphics/2d/SSI/SSISpriteBatching.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/RenderCommand.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace static_batching
{
namespace
{
// The flag bits that set how a sprite is drawn; a batch's members agree on
// them and its batch sprite carries them.
constexpr unsigned int kStateFlags =
    SPRITE_FLAG_NEAREST | SPRITE_FLAG_SCREEN_SPACE | SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_NEAREST_UNLESS_SHAKING;
constexpr float kDegreesToRadians = 0.017453292f;

// The mesh sprite of one batch: the baked mesh with the members' texture.
// Its destructor tells the batch, so that whoever destroys it first (the
// rebuild, the sprite module's shutdown) does it once.
class BatchSprite final : public MeshSprite
{
public:
    BatchSprite(Mesh* mesh, Texture* texture, int32_t layer, Batch* batch)
        : MeshSprite(mesh, texture, layer), mBatch(batch)
    {
    }

protected:
    ~BatchSprite() override
    {
        if (mBatch)
            mBatch->sprite = nullptr;
    }

private:
    // Not owned. The destructor writes through it, so destroyBatch destroys the sprite before it
    // frees the batch.
    Batch* mBatch;
};

// Head of the list, the entry of the highest layer; the list owns its entries.
Entry* gFirst = nullptr;
Entry* gLast = nullptr;
uint32_t gNumEntries = 0;
// Owns the batches. Batches that survive a rebuild stay in front of the ones it adds, so the order
// here need not follow the entry list.
std::vector<Batch*> gBatches;
// Kept apart from the batches' own dirty flags because an entry without a batch has none to mark
// and still needs a rebuild.
bool gDirty = false;

void onEvent(unsigned char, void*)
{
    rebuild();
}

const Texture* textureOf(const Sprite* sprite)
{
    if (sprite->isMeshSprite())
        return sprite->getMeshTexture();
    return sprite->getMaterial() ? sprite->getMaterial()->getTexture() : nullptr;
}

// Leaves gDirty alone; the callers outside rebuild set it themselves, or the mark would wait
// unnoticed.
void markBatch(Batch* batch)
{
    if (batch)
        batch->dirty = 1;
}

// A sprite that fails here keeps its entry and is asked again at the next rebuild. Only the
// default shader info qualifies, because the batch sprite draws all its members with one info of
// its own.
bool isBatchable(const Sprite* sprite)
{
    const Vec2& size = sprite->getSize();
    const Vec2& scale = sprite->getScale();
    const SpriteShaderInfo* info = sprite->getShaderInfo();
    return sprite->isVisible() && sprite->getAlpha() != 0 && size.x != 0 && size.y != 0 && scale.x != 0 &&
           scale.y != 0 && info && info->getKind() == SpriteShaderInfo::kDefault;
}

// Changes the links only: the entry keeps its batch pointer, and gNumEntries is left to the
// caller.
void unlink(Entry* entry)
{
    if (entry->prev)
        entry->prev->next = entry->next;
    else
        gFirst = entry->next;
    if (entry->next)
        entry->next->prev = entry->prev;
    else
        gLast = entry->prev;
    entry->prev = entry->next = nullptr;
}

// After `at`, or at the head for null.
void linkAfter(Entry* entry, Entry* at)
{
    entry->prev = at;
    entry->next = at ? at->next : gFirst;
    if (entry->next)
        entry->next->prev = entry;
    else
        gLast = entry;
    if (at)
        at->next = entry;
    else
        gFirst = entry;
}

// Layers descend from the first entry; within a layer, compatible entries
// stand together. The walk starts at the last entry.
void insert(Entry* entry)
{
    // With red and green entries on layer 1, a new red one passes green, remembers it as
    // lastOfLayer, meets red and is linked right after it. A blue one matches neither and goes
    // after green, the end of the layer.
    const int32_t layer = entry->sprite->getLayer();
    Entry* lastOfLayer = nullptr;
    Entry* at = gLast;
    for (; at; at = at->prev)
    {
        const int32_t atLayer = at->sprite->getLayer();
        if (atLayer > layer)
        {
            if (lastOfLayer)
                at = lastOfLayer;
            break;
        }
        if (atLayer == layer)
        {
            if (canBatch(at->sprite, entry->sprite))
                break;
            if (!lastOfLayer)
                lastOfLayer = at;
        }
    }
    // A null `at` means the walk ran off the head. The entry then closes its layer, or becomes the
    // new head when no entry shares its layer and none is higher.
    linkAfter(entry, at ? at : lastOfLayer);
    // Both neighbours' batches are marked, compatible or not, so a run that the entry extends or
    // lands in is baked again.
    if (entry->prev)
        markBatch(entry->prev->batch);
    if (entry->next)
        markBatch(entry->next->batch);
}

// The six vertices of a sprite's quad: two triangles, corners 0 1 2 and 3 1 2.
void writeQuad(const Sprite* sprite, SpriteVertex* out)
{
    const Vec2& position = sprite->getPosition();
    const Vec2& size = sprite->getSize();
    const Vec2& scale = sprite->getScale();
    const Material* material = sprite->getMaterial();
    const bool flipX = sprite->hasFlag(SPRITE_FLAG_FLIP_X);
    const bool flipY = sprite->hasFlag(SPRITE_FLAG_FLIP_Y);
    const Vec2 offset = sprite->getMaterialOffset();
    const float ox = flipX ? -offset.x : offset.x;
    const float oy = flipY ? -offset.y : offset.y;
    float u1 = material ? material->getUMin() : 0, u2 = material ? material->getUMax() : 1;
    float v1 = material ? material->getVMin() : 0, v2 = material ? material->getVMax() : 1;
    // Flips are baked into the texture coordinates while the corners stay put, which is why
    // sprites that differ only in flipping can share a batch.
    if (flipX)
        std::swap(u1, u2);
    if (flipY)
        std::swap(v1, v2);

    // Scale and rotation work around the centre of the unscaled box. Position (10, 20), size 16 x
    // 16 and scale 2 give the centre (18, 28) and, unrotated and without offset, x from 2 to 34.
    const float hx = size.x / 2, hy = size.y / 2;
    const float cx = position.x + hx, cy = position.y + hy;
    const float angle = sprite->getAngle();
    const float cosA = angle != 0 ? std::cos(angle * kDegreesToRadians) : 1.0f;
    const float sinA = angle != 0 ? std::sin(angle * kDegreesToRadians) : 0.0f;
    // Both tables list the corners in the same order, so one index serves position and texture
    // coordinate.
    const float local[4][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}, {hx, hy}};
    const float uv[4][2] = {{u1, v1}, {u2, v1}, {u1, v2}, {u2, v2}};
    const float* colour = sprite->getColor();
    SpriteVertex corners[4];
    for (int i = 0; i < 4; ++i)
    {
        // The material offset is added before scaling and rotation, so it follows both: an offset
        // of 3 at scale 1.5 moves the quad by 4.5 along its own x axis.
        const float lx = (ox + local[i][0]) * scale.x;
        const float ly = (oy + local[i][1]) * scale.y;
        SpriteVertex& v = corners[i];
        v.x = angle != 0 ? cx + lx * cosA - ly * sinA : cx + lx;
        v.y = angle != 0 ? cy + lx * sinA + ly * cosA : cy + ly;
        v.u = uv[i][0];
        v.v = uv[i][1];
        // Colour and alpha travel with each vertex, so they don't have to agree within a batch.
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.a = colour[3];
    }
    const int order[6] = {0, 1, 2, 3, 1, 2};
    for (int i = 0; i < 6; ++i)
        out[i] = corners[order[i]];
}

// Bakes the batchable entries from first to last (N of them) into one mesh
// drawn by a new batch sprite. When the mesh cannot be made the entries stay
// without a batch, so the renderer draws them one by one until a later
// rebuild succeeds.
void createBatch(Entry* first, Entry* last, int32_t numBatchable)
{
    if (numBatchable < 1)
        return;
    Batch* batch = static_cast<Batch*>(zyr_calloc(sizeof(Batch)));
    const uint32_t maxNumVerts = uint32_t(numBatchable) * 6;
    auto* vertices = static_cast<SpriteVertex*>(zyr_malloc(maxNumVerts * sizeof(SpriteVertex)));
    // No entry points to the batch yet, so giving up here needs no undoing.
    if (!ZYR_CHECK(batch && vertices))
    {
        zyr_free(batch);
        zyr_free(vertices);
        return;
    }
    uint32_t numVerts = 0;
    // The end is tested after the body because `last` belongs to the run and may also be `first`.
    for (Entry* entry = first;; entry = entry->next)
    {
        if (entry->batchable)
        {
            ZYR_FATAL_CHECK(numVerts + 6 <= maxNumVerts);
            writeQuad(entry->sprite, vertices + numVerts);
            numVerts += 6;
            entry->batch = batch;
            ++batch->count;
        }
        if (entry == last)
            break;
    }
    // The mesh is made with maxNumVerts vertices, so a count from the rebuild that is too high
    // would leave some of them unwritten.
    ZYR_FATAL_CHECK(numVerts == maxNumVerts);

    Mesh* mesh = Mesh::create(vertices, maxNumVerts, Mesh::ptTriangles, SpriteShaderInfo::spriteVertexLayout());
    zyr_free(vertices);
    if (!mesh || mesh->getStatus() != Mesh::stOk)
    {
        ZYR_LOG_ERROR("Couldn't create the mesh of a static batch of %d sprites\n", batch->count);
        if (mesh)
            mesh->release();
        // The batch is about to be freed, so the entries already pointed at it must let go first.
        for (Entry* entry = first;; entry = entry->next)
        {
            if (entry->batch == batch)
                entry->batch = nullptr;
            if (entry == last)
                break;
        }
        zyr_free(batch);
        return;
    }
    // The first entry can speak for the run: a run opens on a batchable entry, and canBatch made
    // the others agree with it on texture, layer and state flags.
    Texture* texture = first->sprite->getMaterial() ? first->sprite->getMaterial()->getTexture() : nullptr;
    auto* sprite = new BatchSprite(mesh, texture, first->sprite->getLayer(), batch);
    sprite->keepForOwner();  // the rebuild destroys it
    // Other flags stay behind: a flip, for instance, is in the vertices already.
    sprite->addFlags(first->sprite->getFlags() & kStateFlags);
    SSISpriteBatching* info = SSISpriteBatching::obtain();
    sprite->setShaderInfo(info);
    if (info)
        info->release();
    batch->sprite = sprite;
    batch->dirty = 0;
    gBatches.push_back(batch);
    mesh->release();
}

// Touches neither the entries nor gBatches. Callers clear or free the entries that point here
// first and drop the batch from the vector afterwards.
void destroyBatch(Batch* batch)
{
    if (batch->sprite)
        batch->sprite->destroy();  // clears batch->sprite
    zyr_free(batch);
}
}  // namespace

void init()
{
    shutdown();  // a second start begins from a clean state
    event::regCallback(EVENT_FRAME_BEGIN, onEvent);
    event::regCallback(EVENT_ENGINE_SHUTDOWN, onEvent);
}

void shutdown()
{
    event::unregCallback(EVENT_FRAME_BEGIN, onEvent);
    event::unregCallback(EVENT_ENGINE_SHUTDOWN, onEvent);
    gDirty = false;
    // Entries go before batches, so none is left pointing to a freed batch. The sprites are not
    // told; their entry pointers are dead from here on.
    while (Entry* entry = gFirst)
    {
        unlink(entry);
        zyr_free(entry);
    }
    gNumEntries = 0;
    for (Batch* batch : gBatches)
        destroyBatch(batch);
    gBatches.clear();
}

Entry* addSprite(Sprite* sprite)
{
    ZYR_FATAL_CHECK(sprite);
    auto* entry = static_cast<Entry*>(zyr_calloc(sizeof(Entry)));
    if (!ZYR_CHECK(entry))
        return nullptr;
    // Must be set before insert, which reads the sprite's layer. The entry starts without a batch,
    // so its sprite is drawn directly until a rebuild bakes it.
    entry->sprite = sprite;
    insert(entry);
    ++gNumEntries;
    gDirty = true;
    return entry;
}

void removeSprite(Entry* info)
{
    if (!ZYR_CHECK(info))
        return;
    // The batch is marked while the entry can still name it. Its mesh keeps the sprite's vertices
    // until the rebuild.
    markBatch(info->batch);
    unlink(info);
    zyr_free(info);
    --gNumEntries;
    gDirty = true;
}

void markDirty(Entry* info)
{
    if (!ZYR_CHECK(info))
        return;
    markBatch(info->batch);
    gDirty = true;
}

void relink(Entry* entry)
{
    markDirty(entry);
    if (!entry)
        return;
    // The sprite must already have its new layer. Unlinking comes first because insert would
    // otherwise meet the entry itself, find it compatible and link it to itself.
    unlink(entry);
    insert(entry);
}

void rebuild()
{
    if (!gDirty)
        return;
    // A new or changed sprite joins its compatible neighbours.
    for (Entry* entry = gFirst; entry; entry = entry->next)
    {
        if (entry->batch)
            continue;
        // Marking a neighbour is what lets it be baked again together with this entry. Drawability
        // isn't looked at, so a hidden entry beside a compatible batch has that batch baked again
        // at each rebuild.
        if (entry->prev && entry->prev->batch && canBatch(entry->prev->sprite, entry->sprite))
            markBatch(entry->prev->batch);
        if (entry->next && entry->next->batch && canBatch(entry->next->sprite, entry->sprite))
            markBatch(entry->next->batch);
    }
    // Runs after all marking is done and before any batch is freed, so no entry keeps a dangling
    // pointer.
    for (Entry* entry = gFirst; entry; entry = entry->next)
        if (entry->batch && entry->batch->dirty)
            entry->batch = nullptr;
    auto dirty = std::stable_partition(gBatches.begin(), gBatches.end(), [](const Batch* b) { return !b->dirty; });
    for (auto it = dirty; it != gBatches.end(); ++it)
        destroyBatch(*it);
    gBatches.erase(dirty, gBatches.end());

    Entry* runFirst = nullptr;
    Entry* runLast = nullptr;
    int32_t numBatchable = 0;
    for (Entry* entry = gFirst; entry;)
    {
        if (entry->batch)
        {
            // An entry that keeps its batch ends the open run, since a run must be unbroken in the
            // list.
            if (runFirst)
                createBatch(runFirst, runLast, numBatchable);
            runFirst = nullptr;
            entry = entry->next;
            continue;
        }
        entry->batchable = isBatchable(entry->sprite) ? 1 : 0;
        if (!runFirst)
        {
            if (entry->batchable)
            {
                runFirst = runLast = entry;
                numBatchable = 1;
            }
            entry = entry->next;
            continue;
        }
        // Comparing with the first entry is enough: canBatch tests equality only, so whatever
        // matches the first matches the rest.
        if (!canBatch(runFirst->sprite, entry->sprite))
        {
            // The entry is considered again with no run open.
            createBatch(runFirst, runLast, numBatchable);
            runFirst = nullptr;
            continue;
        }
        // A member that cannot be drawn now is carried along without vertices.
        numBatchable += entry->batchable;
        // Visible, hidden, visible of one kind gives numBatchable 1, 1, 2: the mesh gets 12
        // vertices and the batch a count of 2.
        runLast = entry;
        entry = entry->next;
    }
    // The last run has no following entry to close it.
    if (runFirst)
        createBatch(runFirst, runLast, numBatchable);
    // Cleared even when a mesh could not be made, so the retry waits for the next mark instead of
    // coming every frame.
    gDirty = false;
}

// Two sprites without a texture match as well. Position, size, angle, colour and flips are not
// compared, because writeQuad bakes them per sprite.
bool canBatch(const Sprite* a, const Sprite* b)
{
    return textureOf(a) == textureOf(b) && a->getLayer() == b->getLayer() && a->isMeshSprite() == b->isMeshSprite() &&
           (a->getFlags() & kStateFlags) == (b->getFlags() & kStateFlags);
}

bool isDrawnByBatch(const Entry* entry)
{
    // Stays true while the batch is dirty: the old mesh goes on drawing the sprite until the
    // rebuild.
    return entry && entry->batch && entry->batch->sprite;
}

bool needsRebuild()
{
    return gDirty;
}

uint32_t getNumEntries()
{
    return gNumEntries;
}

const Entry* firstEntry()
{
    return gFirst;
}

uint32_t getNumBatches()
{
    return uint32_t(gBatches.size());
}

// Null past the end. The pointer holds until a rebuild or shutdown destroys the batch.
const Batch* getBatch(uint32_t index)
{
    return index < gBatches.size() ? gBatches[index] : nullptr;
}
}  // namespace static_batching
