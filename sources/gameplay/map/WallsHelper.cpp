/*
 * Keeps a list of wall segments and moves them together as the row's anchor moves. Adding a
 * segment stores the caller's pointers and creates a ground rectangle; each later move writes the
 * footprint's cell, centres the sprite on it and picks the rectangle's material. The stored
 * pointers are used without a check on every move, so they must stay valid until the list is
 * cleared.
 */
#include "gameplay/map/WallsHelper.h"

#include "core/Log.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"

WallsHelper& WallsHelper::getInstance()
{
    // Never destroyed: at exit the sprite system is gone already, and the
    // rectangles are cleared with the star base before that.
    static WallsHelper* sInstance = new WallsHelper();
    return *sInstance;
}

WallsHelper::WallsHelper()
{
    mEntries.reserve(kReserved);
}

bool WallsHelper::addWall(GamePosition* position, Sprite* sprite, const Vec2& offset, const char* source)
{
    if (!position || !sprite)
    {
        ZYR_LOG_WARNING("%s: the wall needs a GamePosition and a Sprite object (%s missing); no entry added\n",
                        source ? source : "WallsHelper", !position ? "position" : "sprite");
        return false;
    }
    // Looked up again on each add while still null, so a material that was missing once can be
    // found by a later wall.
    if (!mRed)
        mRed = Material::get("ground_rect_red");
    if (!mGreen)
        mGreen = Material::get("ground_rect_green");
    Entry entry;
    entry.position = position;
    entry.sprite = sprite;
    entry.offset = offset;
    if (mGreen)
    {
        entry.groundRect = Sprite::create(mGreen, kGroundRectLayer);
        entry.groundRect->keepForOwner();
    }
    else
        ZYR_LOG_WARNING("WallsHelper: no material \"ground_rect_green\"; the wall has no ground rectangle\n");
    mEntries.push_back(entry);
    return true;
}

void WallsHelper::clearAll()
{
    // The rectangles go before the list, since the entries hold the pointers to them; the callers'
    // positions and sprites are left alone.
    for (Entry& entry : mEntries)
        if (entry.groundRect)
            Sprite::remove(entry.groundRect);
    mEntries.clear();
    mRed = nullptr;
    mGreen = nullptr;
}

void WallsHelper::setPosition(const Vec2& anchor)
{
    for (Entry& entry : mEntries)
    {
        const Vec2 cell = anchor + entry.offset;
        entry.position->setPosition(cell);
        entry.sprite->setPosition(map::cellToPos(cell) - entry.sprite->getSize() * 0.5f);
        if (!entry.groundRect)
            continue;
        // The material is set only when it changes. If the red one is missing, the rectangle keeps
        // its present material.
        Material* wanted = map::canEstablishSquare(cell, kWallSize) ? mGreen : mRed;
        if (wanted && entry.groundRect->getMaterial() != wanted)
            entry.groundRect->setMaterial(wanted, false);
        entry.groundRect->setPosition(map::cellToPos(cell + Vec2(0.5f, 0.5f)) - entry.groundRect->getSize() * 0.5f);
    }
}
