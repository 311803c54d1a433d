#pragma once

#include <cstdint>

// The module sequences of app::init and app::shutdown, kept as two tables in
// AppModules.cpp so the order is visible in one place. A module joins by
// adding its start and its stop at their places in the tables. The two
// orders differ on purpose: the stop order is not the reverse of the start.
namespace app
{
struct ModuleStep
{
    const char* name;  // what the trace shows
    void (*run)();
};

struct StepList
{
    const ModuleStep* steps;
    uint32_t count;
};

StepList startSteps();
StepList stopSteps();

// Told of every step just before it runs, with `starting` true during init.
// Null stops the trace. Tests read the start and stop orders through it.
using StepObserver = void (*)(bool starting, const char* name);
void setStepObserver(StepObserver observer);

// Runs the steps in order.
void runSteps(const StepList& list, bool starting);

// Steps that belong to the application object itself (App.cpp).
void fetchServerUrl();  // asks the game for its server address
void createAppQueue();  // update queue 0
void startRenderer();   // the renderer of the init block's API, then its scale
}  // namespace app
