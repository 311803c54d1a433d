#include "gameplay/update_logic/UnitBuff.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <cmath>

namespace
{
constexpr float kMinBuff = 0.001f;
}

bool UnitBuff::add(int32_t kind, float v, float t)
{
    ZYR_CHECK_TEXT(kind < BuffType::NUM, "type < BuffType::NUM");
    ZYR_CHECK_TEXT(type == BuffType::NUM || type == kind, "mTypeID == BuffType::NUM || mTypeID == type");
    if (std::fabs(v) < kMinBuff && t < kMinBuff)
        return false;
    value = maxValue = v;
    time = t;
    type = kind;
    return refs++ == 0;
}

bool UnitBuff::destroy()
{
    if (!ZYR_CHECK_TEXT(refs > 0, "mRefs > 0"))
    {
        ZYR_LOG_INFO("error: try to destroy unreferenced buf!\n");
        return false;
    }
    if (--refs > 0)
        return false;
    time = value = maxValue = 0.0f;
    type = BuffType::NUM;
    return true;
}

bool UnitBuff::tick(float dt)
{
    if (!isActive() || time <= 0.0f)
        return true;
    time -= dt;
    return time > 0.0f;
}
