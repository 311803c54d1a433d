#pragma once

#include <cstdint>

// Shakes the whole 2D scene: for a given time the 2D view's offset jumps to
// a new random point every step, within the amplitude on each axis, fading
// out linearly over the last fade-time seconds. While it runs the renderer
// knows the screen shakes (sprites that are nearest-filtered only when still
// turn linear). Main thread.
namespace shaker
{
// Registers the per-frame update with the default update manager, on that
// queue; it stays registered for the manager's life.
void init(uint32_t order);

// Seconds of shaking (added to what is left), seconds between two offsets,
// the largest offset, and the seconds of the closing fade (0: none). All but
// the fade must be above 0 (fatal otherwise). A call that does not raise the
// running shake's amplitude is ignored.
void start(float time, float step, float amplitude, float fade);
// Ends the shake: the view offset back to (0, 0), the renderer told.
void stop();
void update(float dt);

float getTimeLeft();
float getAmplitude();
}  // namespace shaker
