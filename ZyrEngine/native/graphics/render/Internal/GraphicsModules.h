#pragma once

#include <cstdint>

class Render;

// The start and stop sequences of the graphics modules, kept as two tables in
// GraphicsModules.cpp. A module joins by adding its start and stop at their
// places; the two orders differ on purpose.
namespace render_internal
{
struct GraphicsModule
{
    const char* name;
    void (*run)();
};

struct GraphicsModuleList
{
    const GraphicsModule* modules;
    uint32_t count;
};

GraphicsModuleList startModules();
GraphicsModuleList stopModules();
void runModules(const GraphicsModuleList& list);
}  // namespace render_internal

// Makes `instance` the renderer, starts the graphics modules and answers the
// instance's initImpl. Render::init calls it with the back end of its api;
// tests call it with a recording back end.
bool render_start(Render* instance);
