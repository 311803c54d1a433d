#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct InputEvent;
struct InputKeys;

// The engine's spine: starts every module in a fixed order, carries the
// frame, forwards the platform's life-cycle notifications as events and
// drives the initial loading. Every entry point runs on the main thread; the
// flags and counters are atomic so other threads may read them.
namespace app
{
constexpr uint32_t kPathSize = 256;
constexpr uint32_t kIdentifierSize = 64;

// Filled by the platform layer and copied whole by init. The storage roots
// carry no trailing "/" (files are named "<root>/<path>").
struct InitParams
{
    char dataPath[kPathSize];             // read-only application data: the resource folder plus "data" (storage 0)
    char documentsPath[kPathSize];        // storage 1
    char sparePath[kPathSize];            // storage 6; empty on this platform
    char persistentPath[kPathSize];       // storage 2
    char cachePath[kPathSize];            // storage 3
    char resourcePath[kPathSize];         // the bundle's resource folder (storage 5)
    char deviceId[kIdentifierSize];       // persistent device id, sent with the client information
    char advertisingId[kIdentifierSize];  // empty on this platform
    char thirdId[kIdentifierSize];        // empty on this platform; sent with the client information
    int32_t renderApi;                    // renderer back end (1 = Metal); -1 none chosen
    float uiScale;                        // design units to drawable pixels
    float spareScale;                     // not used by the engine
    float touchScale;                     // platform touch coordinates to design units
};

// Empty texts, render API -1, every scale 1.
void initDefaultParams(InitParams& params);

// Copies `text` into a parameter field. A text that does not fit is reported
// and refused, leaving the field empty: a cut path would name another folder.
bool setParamText(char* field, size_t capacity, const char* text);
template <size_t N>
bool setParamText(char (&field)[N], const char* text)
{
    return setParamText(field, N, text);
}

// Starts the engine. A second init without shutdown is fatal.
void init(const InitParams& params);
// Stops the engine. Without init it is fatal.
void shutdown();

// Advances every update queue of the default manager by `dt` seconds.
void update(float dt);
// Renders one frame; without a renderer it does nothing.
void draw();

// Scales a copy of the touches to design units and fires event 3 with it.
// The keys (none by default) are held for the listeners while it is fired.
void onTouches(const InputEvent& touches);
void onTouches(const InputEvent& touches, const InputKeys& keys);
// The keys of the input event being delivered now; none outside a delivery.
const InputKeys& inputKeys();

void onBecomeActive();     // event 1
void onResignActive();     // event 2
void onEnterBackground();  // event 13
void onEnterForeground();  // event 14
void onMemoryWarning();    // event 6
// Installed as the allocator's failure notice: event 7 with the size as the
// value, at once; from the next update instead when the failing thread holds
// a module's lock and not the bus's.
void onAllocationFailure(uint32_t size);

// The application's own handler: the initial-loading chain 116 -> 30 -> 33 -> 34/35.
void onEvent(unsigned char id, void* data);
// Announces the end of the initial loading: analytics, event 5, the
// platform's loading-complete and hide-splash slots.
void onInitialLoadingComplete();

// The current run number: 1 for the first run, 0 while the engine is stopped.
uint32_t getInitCount();
bool isInitialLoadingComplete();
bool isActive();
bool isInBackground();
const InitParams& getInitParams();
// The game-server address taken from the game at init.
const char* getServerUrl();
// The application version sent to analytics (a build setting).
const char* getAppVersion();
}  // namespace app
