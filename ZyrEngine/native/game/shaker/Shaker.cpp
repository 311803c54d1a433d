#include "game/shaker/Shaker.h"

#include "core/Assert.h"
#include "core/Vary.h"
#include "graphics/render/Render.h"
#include "graphics/render/View.h"
#include "math/Random.h"

#include <algorithm>

namespace shaker
{
namespace
{
// All 0 while idle.
float gTimeLeft = 0;   // seconds
float gAmplitude = 0;  // scene units
float gStep = 0;       // seconds between two offsets
float gFade = 0;       // seconds of the closing fade; 0 = none

void setOffset(const Vec2& offset)
{
    // Written without the renderer's lock, as the view allows.
    if (Render* render = Render::get())
        render->getView2D()->setOffset(offset);
}

void setShaking(bool on)
{
    if (Render* render = Render::get())
        render->setShaking(on ? 1 : 0);
}

// A random point of [-amplitude, amplitude].
float randomOffset(float amplitude)
{
    return 2 * math::randomFloat() * amplitude - amplitude;
}
}  // namespace

void init(uint32_t order)
{
    vary::addUpdateCallback(update, order);
}

void start(float time, float step, float amplitude, float fade)
{
    ZYR_FATAL_CHECK(time > 0 && step > 0 && amplitude > 0);
    const bool running = gTimeLeft > 0 && gStep > 0 && gAmplitude > 0;
    if (running && amplitude <= gAmplitude)
        return;
    gTimeLeft += time;
    gStep = step;
    gAmplitude = amplitude;
    gFade = fade;
    setShaking(true);
}

void stop()
{
    gTimeLeft = gAmplitude = gStep = gFade = 0;
    setOffset(Vec2(0, 0));
    setShaking(false);
}

void update(float dt)
{
    if (!(gTimeLeft > 0 && gStep > 0 && gAmplitude > 0))
        return;
    const float prev = gTimeLeft;
    gTimeLeft -= dt;
    // The offset holds within a step and changes when a boundary is crossed.
    if (int64_t(prev / gStep) != int64_t(gTimeLeft / gStep))
    {
        const float x = randomOffset(gAmplitude);
        const float y = randomOffset(gAmplitude);
        const float fade = gFade > 0 ? std::min(prev / gFade, 1.0f) : 1.0f;
        setOffset(Vec2(fade * x, fade * y));
    }
    if (gTimeLeft <= 0)
        stop();
}

float getTimeLeft()
{
    return gTimeLeft;
}

float getAmplitude()
{
    return gAmplitude;
}
}  // namespace shaker
