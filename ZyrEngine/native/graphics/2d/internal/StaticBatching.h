#pragma once

#include <cstdint>

class Sprite;

// Static batching: sprites that rarely change, baked run by run into one
// vertex mesh each and drawn by one mesh sprite per run (the batch sprite,
// a member of the global sprite list at the run's layer). A sprite's
// setters mark its batch; the batches are rebuilt once, at the next frame
// begin. Main thread only, no locks.
namespace static_batching
{
struct Batch;

// One sprite with static batching enabled; the sprite holds the pointer.
struct Entry
{
    Sprite* sprite;     // never null
    Batch* batch;       // the batch drawing the sprite now, or null
    uint8_t batchable;  // drawable in a batch now; recomputed at every rebuild
    Entry* prev;
    Entry* next;
};

struct Batch
{
    uint8_t dirty;   // must be rebuilt
    Sprite* sprite;  // draws the baked mesh; owned, null once destroyed
    int32_t count;   // sprites baked into the mesh
};

// Start and stop (the sprite module's init and shutdown). The rebuild runs
// at every frame begin and once more when the engine shuts down.
void init();
void shutdown();

// The entry of a sprite that joins; a null sprite is fatal.
Entry* addSprite(Sprite* sprite);
void removeSprite(Entry* entry);
// The entry's batch must be rebuilt.
void markDirty(Entry* entry);
// The sprite's layer changed: marks, then moves the entry to its new place.
void relink(Entry* entry);
// Rebuilds the batches when anything was marked since the last rebuild.
void rebuild();

// Same texture, layer, mesh-sprite kind, filtering, blending and space.
bool canBatch(const Sprite* a, const Sprite* b);
// The entry's sprite is drawn by a live batch sprite; the renderer draws it
// directly otherwise.
bool isDrawnByBatch(const Entry* entry);

// --- state, as it stands ---
bool needsRebuild();
uint32_t getNumEntries();
const Entry* firstEntry();
uint32_t getNumBatches();
const Batch* getBatch(uint32_t index);
}  // namespace static_batching
