#pragma once

#include <cstdint>

// Keeps a list of heavy resources (atlases, file materials, sounds, models,
// animations) with the state each should be in, and brings the actual states
// in line either at once on the calling thread or in the background on the
// loader thread "zyr_resource_loader". A background run reports its progress
// by event 75 (percent, at most once per frame) and its end by event 76
// (1 when cancelled). Every public call is made on the main thread.
namespace resource_loader
{
// Resource types; 4 has no name and is never supported.
enum ResourceType : int32_t
{
    rtAtlas = 0,
    rtMaterial = 1,
    rtSound = 2,
    rtModel = 3,
    rtAnimation = 5,
    numResourceTypes = 6
};

enum ResourceState : int32_t
{
    rsLoaded = 0,
    rsUnloaded = 1,
    rsNumStates = 2  // the answer for a resource that is not registered
};

// The per-resource locks are shared by records in turn from this many
// sections, so registering many resources uses a bounded part of the pool.
constexpr uint32_t kNumResourceLocks = 64;
// Pause of the loader thread while the application is in the background.
constexpr uint32_t kBackgroundSleepMs = 30;

void init();
// Waits for a background run to end (cancelling it), unloads everything on
// the calling thread and forgets every resource.
void shutdown();
bool isInitialized();

// A resource is named by (type, name, directory, storage), compared exactly.
// Both calls register an unknown resource and clear its failed mark.
// wantLoaded adds the resource's weight to the run's total unless it is
// loaded; this is the call through which other modules (game sounds'
// deferred preloading among them) ask for a resource.
void wantLoaded(int32_t type, const char* name, const char* directory, int32_t storage);
void wantUnloaded(int32_t type, const char* name, const char* directory, int32_t storage);
void wantAllUnloaded();

// The want call, then that resource processed on the calling thread.
bool loadInstantly(int32_t type, const char* name, const char* directory, int32_t storage);
bool unloadInstantly(int32_t type, const char* name, const char* directory, int32_t storage);

// Processes every pending resource on the calling thread, unloads first.
void processResourcesBlocking();
// Starts the background run; while one runs, only the progress restarts.
void processResourcesAsync();
// Asks a running background run to stop; false when none runs.
bool cancelAsyncProcess();
bool isProcessingAsync();

// rsLoaded, rsUnloaded, or rsNumStates when not registered.
int32_t getResourceState(int32_t type, const char* name, const char* directory, int32_t storage);

// Registers a new resource, unloaded and wanted unloaded. Refuses bad
// arguments and an identity already registered, with a report.
bool add(int32_t type, const char* name, const char* directory, int32_t storage);

// Diagnostics: the registered resources, the weights of the current run,
// and how often the loader thread has paused while in the background.
uint32_t getNumResources();
int32_t getLoadedWeight();
int32_t getTotalWeight();
uint32_t getNumBackgroundPauses();
}  // namespace resource_loader
