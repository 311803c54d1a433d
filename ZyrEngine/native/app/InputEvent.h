#pragma once

#include "math/Vec2.h"

#include <cstddef>
#include <cstdint>

// One touch (or pointer) event as the platform layer fills it. The
// application object scales the four position arrays to design units and
// forwards a copy with event 3.
struct InputEvent
{
    static constexpr int32_t kMaxTouches = 10;

    enum Type : int32_t
    {
        itBegan = 0,
        itMoved = 1,
        itEnded = 2,  // a cancelled touch is reported as ended
        itWheel = 3,
        itKeyDown = 4,  // keyboards only
        itKeyUp = 5,
        itPointerOver = 6,
        itPointerCheckLeave = 7,
    };

    int32_t type = itBegan;
    Vec2 positions[kMaxTouches];          // the touches of this event
    Vec2 previousPositions[kMaxTouches];  // the previous position of each of them
    int32_t count = 0;                    // valid entries of the two arrays above, 0..10
    Vec2 allPositions[kMaxTouches];       // every touch on the screen
    Vec2 allPreviousPositions[kMaxTouches];
    int32_t allCount = 0;      // 0..10
    Vec2 wheelPosition;        // type 3 only; never scaled
    Vec2 wheelDelta;           // type 3 only; never scaled
    uint8_t reserved[8] = {};  // always zero
};

// What a keyboard adds to an input event. The event record keeps its own
// layout, so the keys travel beside it: the application object holds them
// while it delivers the event (app::inputKeys).
struct InputKeys
{
    int32_t keyCode = 0;    // types 4 and 5 only
    bool modifier = false;  // a modifier key is held
};

static_assert(offsetof(InputEvent, count) == 164);
static_assert(offsetof(InputEvent, allPositions) == 168);
static_assert(offsetof(InputEvent, allCount) == 328);
static_assert(offsetof(InputEvent, wheelPosition) == 332);
static_assert(offsetof(InputEvent, wheelDelta) == 340);
static_assert(offsetof(InputEvent, reserved) == 348);
static_assert(sizeof(InputEvent) == 356);
