#pragma once

// The first module the application object starts and the next-to-last it stops.
namespace prerequisites
{
// Seeds the C library's pseudo-random generator with the calendar time.
void init();
void shutdown();
}  // namespace prerequisites
