#include "gameplay/input/InputManager.h"

#include "app/InputEvent.h"
#include "core/Time.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/lua_support/GameLuaObjectSupport.h"

#include <algorithm>
#include <cstdlib>

namespace input_manager
{
namespace
{
struct State
{
    GameLuaObject* selected = nullptr;
    bool dragging = false;     // the touch began inside the selected, draggable object
    bool dragStarted = false;  // and has since moved past the drag distance
    Vec2 dragOffset;           // scene position of the object's first cell less the touch start's scene point
    Vec2 selectionStartCell;   // first cell of the selected object when it was selected
    Vec2 touchStart;           // screen point
    uint64_t lastReleaseTicks = 0;
    GameLuaObject* lastTapped = nullptr;
    bool prebuilderMode = false;
    int32_t scrollElem = -1;
    Vec2 prebuilderCell{-1.0f, -1.0f};
};
State gState;

// The platform fills the counts; nothing past the fixed arrays is read.
InputEvent sanitized(const InputEvent& record)
{
    InputEvent out = record;
    out.count = std::clamp(out.count, int32_t(0), InputEvent::kMaxTouches);
    out.allCount = std::clamp(out.allCount, int32_t(0), InputEvent::kMaxTouches);
    return out;
}

// The first changed touch, or the first of all touches when none changed.
Vec2 firstTouch(const InputEvent& record)
{
    if (record.count > 0)
        return record.positions[0];
    if (record.allCount > 0)
        return record.allPositions[0];
    return Vec2();
}

gameAPI::StarBase::Mode baseMode()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? base->getMode() : gameAPI::StarBase::modeOwn;
}

// A cell coordinate rounded up from the half, kept within [low, high] with
// the lower bound winning, then lowered to an even number.
float evenCell(float c, int32_t low, int32_t high)
{
    int32_t x = int32_t(c + 0.5f);
    x = std::max(low, std::min(high, x));
    return float(x - x % 2);
}

Vec2 dragCell(const Vec2& screenPoint, int32_t high)
{
    const Vec2 cell = map::posToCell(camera::screenToScene(screenPoint) + gState.dragOffset);
    return Vec2(evenCell(cell.x, kFirstDragCell, high), evenCell(cell.y, kFirstDragCell, high));
}

void begin(const InputEvent& record)
{
    const Vec2 touch = firstTouch(record);
    const Vec2 p = camera::screenToScene(touch);
    gState.touchStart = touch;
    GameLuaObject* selected = gState.selected;
    // Each script call may end the object; the selection then forgets it.
    if (selected && selected->getInside(p) && gState.selected == selected && selected->canDrag() &&
        gState.selected == selected)
    {
        gState.dragOffset = map::cellToPos(selected->getPosition()) - p;
        gState.dragging = true;
    }
}

// False when the record is kept from the camera.
bool move(const InputEvent& record)
{
    const Vec2 touch = firstTouch(record);
    if (gState.prebuilderMode)
    {
        gState.prebuilderCell = dragCell(touch, kLastPrebuilderCell);
        if (gState.selected)
            gState.selected->setPosition(gState.prebuilderCell);
        return false;
    }
    if (gState.selected && gState.dragging)
    {
        if (!gState.dragStarted)
        {
            const Vec2 d = touch - gState.touchStart;
            gState.dragStarted = d.x * d.x + d.y * d.y > kDragStartDistanceSq;
        }
        if (gState.dragStarted)
            gState.selected->setPosition(dragCell(touch, kDragAreaEnd - gState.selected->getSize()));
        return false;
    }
    return true;
}

void tap(GameLuaObject* picked, const Vec2& p, double elapsedMs)
{
    if (!picked)
    {
        selectObject(nullptr);
        gState.lastTapped = nullptr;
        return;
    }
    if (picked == gState.lastTapped && elapsedMs <= kDoubleTapMs && picked->doubleTapped(p))
    {
        gState.lastTapped = nullptr;
        return;
    }
    gState.lastTapped = picked;
    // The object may have ended inside its own script call.
    if (picked->singleTapped() && gState.lastTapped == picked)
        selectObject(picked == gState.selected ? nullptr : picked);
}

void release(const InputEvent& record)
{
    const bool proxy = gState.selected && gState.selected->isProxy();
    if (!gState.prebuilderMode && !camera::isDragging() && !proxy)
    {
        uint64_t now = 0;
        const double elapsed = zyr_time::getElapsedMs(gState.lastReleaseTicks, &now);
        gState.lastReleaseTicks = now;
        const Vec2 p = camera::screenToScene(firstTouch(record));
        if (!gState.dragStarted)
            tap(pick(p), p, elapsed);
    }
    gState.dragging = false;
    gState.dragStarted = false;
    gState.dragOffset = Vec2();
    gState.prebuilderMode = false;
    gState.scrollElem = -1;
    gState.prebuilderCell = Vec2(-1.0f, -1.0f);
}
}  // namespace

void onTouch(const InputEvent& raw)
{
    const InputEvent record = sanitized(raw);
    bool toCamera = true;
    switch (record.type)
    {
        case InputEvent::itEnded:
            release(record);
            break;
        case InputEvent::itMoved:
            toCamera = move(record);
            break;
        case InputEvent::itBegan:
            begin(record);
            break;
        default:
            break;
    }
    if (toCamera && camera::isInited())
        camera::onTouch(record);
}

void reset()
{
    gState = State();
}

void selectObject(GameLuaObject* object)
{
    if (GameLuaObject* old = gState.selected)
    {
        if (old->canDrag() && old->getPosition() != gState.selectionStartCell && !old->canEstablishHere())
            old->setPosition(gState.selectionStartCell);
        const gameAPI::StarBase::Mode mode = baseMode();
        if (mode == gameAPI::StarBase::modeOwn || mode == gameAPI::StarBase::modeDeveloper ||
            mode == gameAPI::StarBase::modeEditor)
            old->establishHere();
        old->setSelected(false);
    }
    gState.selected = object;
    if (object)
    {
        gState.selectionStartCell = object->getPosition();
        object->setSelected(true);
    }
}

GameLuaObject* getSelectedObject()
{
    return gState.selected;
}

void onObjectDestroyed(GameLuaObject* object)
{
    if (!object)
        return;
    if (gState.selected == object)
    {
        gState.selected = nullptr;
        gState.dragging = false;
        gState.dragStarted = false;
    }
    if (gState.lastTapped == object)
        gState.lastTapped = nullptr;
}

GameLuaObject* pick(const Vec2& point)
{
    int32_t count = 0;
    GameLuaObject** objects = map::getGameObjects(count);
    GameLuaObject* best = nullptr;
    GameLuaObject* bestPlatform = nullptr;
    float bestDistance = 0.0f;
    float bestPlatformDistance = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        GameLuaObject* object = objects[i];
        if (!object || !object->getInside(point))
            continue;
        const Vec2 d = object->getGamePosition()->getCenterPositionInPoints() - point;
        const float distance = d.x * d.x + d.y * d.y;
        if (object->isSpacePlatform())
        {
            if (!bestPlatform || distance < bestPlatformDistance)
            {
                bestPlatform = object;
                bestPlatformDistance = distance;
            }
        }
        else if (!best || distance < bestDistance)
        {
            best = object;
            bestDistance = distance;
        }
    }
    return best ? best : bestPlatform;
}

bool isDragging()
{
    return gState.dragging;
}

bool isDragStarted()
{
    return gState.dragStarted;
}

bool isPrebuilderMode()
{
    return gState.prebuilderMode;
}

void setPrebuilderMode()
{
    gState.prebuilderMode = true;
}

bool isBuilderMode()
{
    return gState.prebuilderMode && gState.scrollElem != -1;
}

void selectScrollElem(int32_t element)
{
    gState.scrollElem = element;
}

Vec2 getPrebuilderCell()
{
    return gState.prebuilderCell;
}

namespace
{
int l_getSelectedObject(lua_State* L)
{
    return lua_support::pushGameObject(L, gState.selected);
}

int l_selectObject(lua_State* L)
{
    selectObject(lua_support::readGameObject(L, 1));
    return 0;
}

int l_unselectObject(lua_State*)
{
    selectObject(nullptr);
    return 0;
}

int l_selectScrollElem(lua_State* L)
{
    selectScrollElem(luaZyr::fromLua<int32_t>(L, 1));
    return 0;
}

int l_isBuilderMode(lua_State* L)
{
    return luaZyr::toLua(L, isBuilderMode());
}

int l_isPrebuilderMode(lua_State* L)
{
    return luaZyr::toLua(L, isPrebuilderMode());
}

int l_setPrebuilderMode(lua_State*)
{
    setPrebuilderMode();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"input_getSelectedObject", l_getSelectedObject},
    {"input_selectObject", l_selectObject},
    {"input_unselectObject", l_unselectObject},
    {"input_selectScrollElem", l_selectScrollElem},
    {"input_editorIsBuilderMode", l_isBuilderMode},
    {"input_editorIsPrebuilderMode", l_isPrebuilderMode},
    {"input_editorSetPrebuilderMode", l_setPrebuilderMode},
};

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace
}  // namespace input_manager
