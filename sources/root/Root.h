#pragma once

#include <cstdint>

// The game's own start-up, event hub and shutdown on top of the engine. The
// view controller calls init after the engine started and shutdown before it
// stops; everything here runs on the main thread.
namespace root
{
// The game-server base address: the override when one is set (the program's
// --server-url), else "https://" and the main or proxy host chosen by the
// device's country code; "" when that host is not set. The hosts are
// settings (setServerHosts), empty until set.
const char* getServerUrl();
// The address of the main or proxy host alone, as getServerUrl gives it
// without an override.
const char* getHostServerUrl();
// An empty or null url removes the override.
void setServerUrlOverride(const char* url);
// The main and proxy hosts; null keeps a host as it is.
void setServerHosts(const char* mainHost, const char* proxyHost);

bool init();
void shutdown();
void onEvent(unsigned char id, void* data);
void onDeferredStart();
void restartGame();

// The player chose another country: the chat disconnects, and its release
// (event 112) connects it again with the new country. Nothing without a base.
void reconnectChat();
bool isChatReconnectRequested();

// The error callback of the Lua state: counted, shown one alert at a time.
void onLuaError(const char* message);
uint32_t getLuaErrorCount();
// Told of every Lua error's message as it is counted; null stops it.
using LuaErrorObserver = void (*)(const char* message);
void setLuaErrorObserver(LuaErrorObserver observer);

bool isGameStarted();
// Read by the scripts; nothing in this game sets it, and an authenticated
// account clears it.
bool isFirstGameLaunch();
// The platform's question how long the application may run on in the
// background: 0 without a star base, else the base's answer.
int32_t getBackgroundRunSeconds();
// Seconds of the inactivity limit read at start-up.
int32_t getInactivityLimit();

// The start, stop, deferred-start and restart steps, in order; a step's name
// is what the trace shows.
struct Step
{
    const char* name;
    void (*run)();
};
struct StepList
{
    const Step* steps;
    uint32_t count;
};
StepList startSteps();
StepList stopSteps();
StepList deferredStartSteps();
StepList restartSteps();

// Keeps the root's script functions in the program.
void linkScriptFunctions();

// Told of every step just before it runs; null stops the trace.
using StepObserver = void (*)(const char* list, const char* step);
void setStepObserver(StepObserver observer);
}  // namespace root
