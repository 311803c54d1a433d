/*
 * Builds clouds from plist descriptions and runs them in an update queue. Once the queue exists
 * and the description tree is loaded, an entry's type is looked up in that tree, and the cloud
 * made from it is handed to the queue, which then owns it. A cloud with a path waits at its start,
 * moves along it and draws a new path when the pass time is up; progress and camera zoom together
 * give the sprite's position, scale and alpha. Clouds read the tree again at each new pass, so
 * they need it for as long as they run.
 */
#include "gameplay/idle/Idle.h"

#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/Sprite.h"
#include "math/Random.h"
#include "tools/SpriteCreators.h"
#include "tools/game_tools/GameTools.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
float num(plist::Elem dict, const char* key)
{
    return plist::getFloat(plist::getElem(dict, key), 0.0f);
}

bool isDict(plist::Elem e)
{
    return e && plist::getType(e) == plist::tDict;
}
}  // namespace

namespace idle
{
namespace
{
plist::Element* gDescription = nullptr;
}  // namespace

void init(const char* file)
{
    vary::QueueParams params;
    params.capacity = 512;
    params.minStep = 0.01f;
    params.maxStep = 0.25f;
    params.name = "GAME_IDLES_VARY_QUEUE";
    // A second start keeps the queue and the clouds already in it.
    if (!vary::hasQueue(kQueue))
        vary::createQueue(kQueue, params);
    plist::Elem old(gDescription);
    plist::clear(old);
    gDescription = nullptr;
    if (!file::isExists(file::stData, file))
    {
        ZYR_LOG_INFO("file not found (%s)\n", file);
        return;
    }
    gDescription = tools::loadPlistFromFile(file, file::stData);
}

void shutdown()
{
    // The queue goes first: its clouds hold handles into the description tree, which is cleared
    // next.
    vary::destroyQueue(kQueue);
    plist::Elem old(gDescription);
    plist::clear(old);
    gDescription = nullptr;
}

void create(plist::Elem entry)
{
    create(entry, plist::Elem(gDescription));
}

void create(plist::Elem entry, plist::Elem types)
{
    const char* type = plist::getString(plist::getElem(entry, "type"), "");
    plist::Elem description = plist::getElem(types, type);
    if (!description)
        return;
    // A type missing from the dictionary was dropped silently above; one that is listed but is not
    // "clouds" is reported here.
    if (!ZYR_CHECK_TEXT(strcmp(type, "clouds") == 0, "Invalid idle type!"))
        return;
    auto* cloud = new CloudObject(description);
    // This sets the final place of a cloud without a path. A moving cloud keeps it only until its
    // first update.
    cloud->setPosition(
        Vec2(float(plist::getInt(plist::getElem(entry, "x"), 0)), float(plist::getInt(plist::getElem(entry, "y"), 0))));
    // A refused cloud has no owner, so it is deleted here.
    if (!vary::add(cloud, kQueue))
        delete cloud;
}
}  // namespace idle

// ---- CloudObject

CloudObject::CloudObject(plist::Elem description) : mDescription(description)
{
    plist::Elem scale = plist::getElem(description, "scale");
    if (isDict(scale))
    {
        const float base = num(scale, "scale");
        // A base of 0 or none counts as 1: with scale_rnd 2 and a draw of 0.5 the result is 1 + 2
        // * 0.5 = 2.
        mCloudScale = (base == 0.0f ? 1.0f : base) + num(scale, "scale_rnd") * math::randomFloat();
    }
    plist::Elem image = plist::getElem(description, "image");
    if (isDict(image))
    {
        // In 64 bits: |INT32_MIN| and start + draw do not fit in 32.
        const int64_t rnd = std::llabs(int64_t(plist::getInt(plist::getElem(image, "rnd"), 0)));
        const int64_t drawn = rnd != 0 ? math::randomInt(0, int32_t(rnd - 1)) : 0;
        const int64_t sum = plist::getInt(plist::getElem(image, "start"), 0) + drawn;
        const int32_t index = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        const char* format = plist::getString(plist::getElem(image, "name"), "");
        // The format comes from data and gets exactly one integer, so any other set of conversions
        // would not match the argument passed.
        if (game_tools::countIntegerConversions(format) == 1)
        {
            SimpleString<128> name;
            name.format(format, index);
            mSprite = tools::createSprite(name.c_str(), mLayer, Vec2(), 0, 0, 1);
            if (mSprite)
                mSprite->keepForOwner();
            else
                ZYR_LOG_WARNING("configs/idle.plist: no material '%s' for a cloud\n", name.c_str());
        }
        else
            ZYR_LOG_WARNING("configs/idle.plist: the cloud image name '%s' is not a format of one integer\n", format);
    }
    else
        ZYR_LOG_ERROR("\n");
    // Runs after the scale and sprite are set, because it places the sprite at once.
    newPass();
    // The first pass is already under way and does not wait.
    mElapsedPassTime = math::randomFloat() * mPassTime;
    // newPass has zeroed this; raising it to the delay makes update skip the wait.
    mElapsedDelay = mDelay;
}

CloudObject::~CloudObject()
{
    if (mSprite)
        mSprite->destroy();
}

void CloudObject::newPass()
{
    plist::Elem moving = plist::getElem(mDescription, "moving");
    if (!isDict(moving))
    {
        mMoving = false;
        return;
    }
    mMoving = true;
    // One draw serves both x and y, so starts lie on a straight line segment, not anywhere in a
    // rectangle.
    const float r1 = math::randomFloat();
    mPathStart = Vec2(num(moving, "startX") + num(moving, "startX_rnd") * r1,
                      num(moving, "startY") + num(moving, "startY_rnd") * r1);
    const float r2 = math::randomFloat();
    mPathEnd =
        Vec2(num(moving, "endX") + num(moving, "endX_rnd") * r2, num(moving, "endY") + num(moving, "endY_rnd") * r2);
    mPassTime = num(moving, "time") + num(moving, "time_rnd") * math::randomFloat();
    mDelay = num(moving, "dellay") + num(moving, "dellay_rnd") * math::randomFloat();
    mElapsedPassTime = 0;
    mElapsedDelay = 0;
    place();
}

void CloudObject::place()
{
    const float k = mPassTime > 0 ? mElapsedPassTime / mPassTime : 1.0f;
    const float p = camera::isInited() ? camera::getScalePercent() : 0.0f;
    const Vec2 world = map::getWorldSize();
    const Vec2 along = mPathStart + (mPathEnd - mPathStart) * k;
    // The map's centre stays fixed under this: world / 2 * (1 + p) - world * p / 2 is world / 2
    // again.
    const Vec2 position = along * (1 + p) - world * (p * 0.5f);
    if (mSprite)
    {
        const float s = (1 + p) * mCloudScale;
        mSprite->setScale(Vec2(s, s));
        // At p = 0.1 alpha is 0.25; from about 0.133 on it would be negative and is held at 0.
        const float alpha = 1 - 7.5f * p;
        mSprite->setAlpha(alpha > 0 ? alpha : 0);
    }
    setPosition(position);
}

bool CloudObject::update(float dt)
{
    if (!mMoving)
        return true;
    if (mElapsedDelay < mDelay)
    {
        if (mSprite)
            mSprite->setPosition(mPathStart - mSprite->getSize() * 0.5f);
        mElapsedDelay += dt;
        return true;
    }
    mElapsedPassTime += dt;
    // Time beyond the pass is dropped, not carried into the next one.
    if (mElapsedPassTime >= mPassTime)
    {
        newPass();
        return true;
    }
    place();
    return true;
}

Vec2 CloudObject::getPosition() const
{
    // Reports the sprite's centre, so without a sprite the stored position is not returned.
    return mSprite ? mSprite->getCenter() : Vec2();
}

void CloudObject::setPosition(const Vec2& position)
{
    mPosition = position;
    if (mSprite)
    {
        mSprite->setPosition(position - mSprite->getSize() * 0.5f);
        mSprite->setLayer(mLayer);
    }
}
