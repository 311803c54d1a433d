/*
 * Moves and zooms the 2D view over the map. Touches, the wheel, keys and script functions change a
 * shared state of target, velocity and scale; updateMotion() then eases the view toward it, while
 * calls with aForce jump there directly. The view position is the point at the middle of the
 * screen in scaled map points, so a scene point must be multiplied by the scale before it is
 * compared with it. Scale changes go through applyZoom(), which keeps the layers, the UI input and
 * the sounds on one scale and moves the view to suit. init() has to run first, as it registers the
 * layer scale and computes the limits.
 */
#include "gameplay/camera/Camera.h"

#include "app/InputEvent.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "game/GameSound/GameSoundGroup.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Render.h"
#include "graphics/render/View.h"
#include "lua/LuaZyrPrivate.h"
#include "ui/elems/UIElement.h"

#include <algorithm>
#include <cmath>

namespace camera
{
namespace
{
constexpr float kStartScale = 0.5f;
constexpr int32_t kFirstScaledLayer = -4000;
constexpr int32_t kLastScaledLayer = 6000;
// Per-update factors of the glide, the zoom and the inertia.
constexpr float kGlide = 0.4f;
constexpr float kSlowGlide = 0.06f;
constexpr float kZoom = 0.25f;
constexpr float kSlowZoom = 0.06f;
constexpr float kInertia = 0.9f;
constexpr float kKeySpeed = 1000.0f;  // points per second
constexpr float kDragGlide = 0.3f;
// A finger's motion feeds the velocity with this weight, averaged with the last.
constexpr float kFlickWeight = 0.75f;
// The gesture threshold: (1 - scale percent) x 100, at least this.
constexpr float kMinDragThreshold = 20.0f;
// A wheel notch zooms by this share of the scale range.
constexpr float kWheelStep = 0.25f;
// Following the army: the share of the way per update, and the offset of
// the headquarters' centre from its first cell.
constexpr float kFollowFactor = 0.04f;
constexpr float kHQCentre = 1.5f;

// Key codes of the arrow keys (two platforms' codes) and the flags they set.
struct KeyFlag
{
    int32_t code;
    uint8_t flag;
};
// Both code sets lead to the same flags: 37 and 1104 each stand for flag 2, left.
constexpr KeyFlag kKeyFlags[] = {{37, 2}, {38, 8}, {39, 1}, {40, 4}, {1103, 1}, {1104, 2}, {1105, 4}, {1106, 8}};

// Mixes two kinds of coordinates: the target and velocity are in scaled points like the view,
// whereas zoomPoint and touchStartScene are unscaled scene points that stay valid when the scale
// changes.
struct State
{
    bool inited = false;
    float scale = kStartScale;
    // Stays -1 when there was no renderer at init(); applyZoom() and shutdown() then leave the
    // layers alone.
    int32_t layerScale = -1;
    float minScale = 1.0f;
    float maxScale = 1.0f;
    // The scale that updateMotion() works toward; "scale" is the one in force now.
    float targetScale = kStartScale;
    // The screen point that keeps its scene point during a zoom; not used for centring while
    // zoomAtPoint is set.
    Vec2 zoomCentre;
    uint8_t keys = 0;  // 1 right, 2 left, 4 down, 8 up
    Vec2 target;
    Vec2 velocity;
    bool dragging = false;
    bool slow = false;
    bool frozen = false;
    bool followArmy = false;
    bool zoomAtPoint = false;
    Vec2 zoomPoint;
    Vec2 touchStartScene;      // scene point between the fingers at the touch start
    float startDistance = -1;  // screen distance of the two fingers then; -1 for one finger
};
State gState;

// Zero without a renderer, so the calculations built on it still run.
Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

View2D* view()
{
    Render* render = Render::get();
    return render ? render->getView2D() : nullptr;
}

// Lower bound half the screen, upper bound the scaled map less half the
// screen; the lower bound wins when the map is smaller than the screen.
Vec2 clampView(const Vec2& p)
{
    const Vec2 half = screenSize() * 0.5f;
    const Vec2 world = map::getWorldSize() * gState.scale;
    return Vec2(std::max(half.x, std::min(world.x - half.x, p.x)), std::max(half.y, std::min(world.y - half.y, p.y)));
}

// The smallest scale is the larger of the two ratios, so the map covers the screen on both axes. A
// 1000x600 screen on a 4000x2000 map gives 0.25 and 0.3, hence 0.3. A map without a size keeps
// 1.0, which avoids a division by zero.
void computeLimits()
{
    gState.maxScale = TextureLoader::isLowResEnabled() ? 0.5f : 1.0f;
    const Vec2 world = map::getWorldSize();
    const Vec2 screen = screenSize();
    gState.minScale = 1.0f;
    if (world.x > 0.0f && world.y > 0.0f)
        gState.minScale = std::max(screen.x / world.x, screen.y / world.y);
}

float clampScale(float s)
{
    // The lower limit is applied last and wins if the limits cross: with 1.2 and 1.0 the result is
    // 1.2, so the map still covers the screen.
    return std::max(gState.minScale, std::min(gState.maxScale, s));
}

bool differs(const Vec2& a, const Vec2& b, float by)
{
    return std::fabs(a.x - b.x) > by || std::fabs(a.y - b.y) > by;
}

// The screen size enters both the smallest scale and the bounds of the view, so both are worked
// out anew around the current view.
void onScreenResized(unsigned char, void*)
{
    gState.target = getView();
    reset();
}
}  // namespace

void init()
{
    gState = State();
    gState.inited = true;
    if (Render* render = Render::get())
    {
        // Must come before reset(): applyZoom() passes the scale to the renderer through this
        // index.
        gState.layerScale = render->addLayerScale(kFirstScaledLayer, kLastScaledLayer, 1.0f);
        render->setLayerScale(gState.layerScale, kStartScale);
    }
    GameSoundGroup::setScale(kStartScale);
    reset();
    gState.keys = 0;
    gState.target = Vec2();
    event::regCallback(EVENT_SCREEN_RESIZED, onScreenResized);
}

void shutdown()
{
    // Without init(), or on a second call, nothing is registered, so there is nothing to take
    // back.
    if (!gState.inited)
        return;
    event::unregCallback(EVENT_SCREEN_RESIZED, onScreenResized);
    if (Render* render = Render::get(); render && gState.layerScale >= 0)
        render->removeLayerScale(gState.layerScale);
    gState = State();
}

bool isInited()
{
    return gState.inited;
}

// Stops motion and zoom where they are and fits the view to fresh limits. An unfinished glide ends
// here, since applyZoom() sets the target from the current view.
void reset()
{
    gState.velocity = Vec2();
    gState.dragging = false;
    computeLimits();
    gState.targetScale = gState.scale;
    gState.zoomAtPoint = false;
    gState.zoomCentre = screenSize() * 0.5f;
    // Passing the current scale looks idle, but applyZoom() clamps it to the limits just computed.
    applyZoom(gState.zoomCentre, gState.scale);
    setTarget(aForce, gState.target.x, gState.target.y);
}

// With aForce the view jumps to the target; with any other action the target is just stored and
// updateMotion() covers the way.
void setTarget(int32_t action, float x, float y)
{
    gState.target = clampView(Vec2(x, y));
    if (action == aForce)
        if (View2D* v = view())
            v->setPosition(gState.target);
}

Vec2 getTarget()
{
    return gState.target;
}

// Leaves the target alone, unlike setTarget(); that lets updateMotion() take a step without losing
// the goal of the glide.
void setView(float x, float y)
{
    if (View2D* v = view())
        v->setPosition(clampView(Vec2(x, y)));
}

Vec2 getView()
{
    View2D* v = view();
    return v ? v->getPosition() : Vec2();
}

// Changes the scale so that the scene point under the given screen point stays there. With a
// screen 1000 wide, the view at 800 and the scale going from 0.5 to 1, screen x 700 shows scene x
// 2000 before and 1000 after; the view moves by 1000 to 1800, where 700 shows 2000 again. The
// bounds of the map can still shift the result.
void applyZoom(const Vec2& point, float scale)
{
    // Has to be taken before the scale changes, since screenToScene() divides by the scale in
    // force.
    const Vec2 before = screenToScene(point);
    gState.scale = clampScale(scale);
    if (Render* render = Render::get(); render && gState.layerScale >= 0)
        render->setLayerScale(gState.layerScale, gState.scale);
    // Scene elements of the UI take touches and sounds fade at the map's
    // scale; a camera without limits yet (not started) has none to give.
    if (gState.scale > 0)
    {
        if (UIElement* root = UIElement::getRoot())
            root->setInputScale(Vec2(gState.scale, gState.scale), true);
        GameSoundGroup::setScale(gState.scale);
    }
    // With a chosen scene point the view is centred on it directly: scene x 2000 at scale 0.5 puts
    // the view at 1000.
    Vec2 next;
    if (gState.zoomAtPoint)
        next = gState.zoomPoint * gState.scale;
    else
    {
        const Vec2 after = screenToScene(point);
        next = getView() - (after - before) * gState.scale;
    }
    // Sets the target too. An old target belongs to the old scale, and the next update would glide
    // back toward it.
    setTarget(aForce, next.x, next.y);
}

// The view drifts toward the middle of the attacking army and the headquarters.
void followTheArmy()
{
    Vec2 sum;
    int32_t count = 0;
    UnitUpdateLogic::forEachUnit([&](UnitUpdateLogic* unit) {
        if (unit->isEnemy() && unit->isAlive() && unit->getPosition())
        {
            sum = sum + unit->getPosition()->getCenterPosition();
            ++count;
        }
        return true;
    });
    // With no living enemy on the map the view stays put; the average below would also divide by
    // zero.
    if (count == 0)
        return;
    const Vec2 army = map::cellToPos(sum / float(count));
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    gameAPI::Building* hqBuilding = base ? base->getCurrentHQ() : nullptr;
    if (!ZYR_CHECK(hqBuilding))
        return;
    const Vec2 h = map::cellToPos(hqBuilding->getPosition() + Vec2(kHQCentre, kHQCentre));
    const Vec2 v = getView();
    // The midpoint is in scene points and the view in scaled ones, hence the factor.
    const Vec2 goal = (army + h) * 0.5f * gState.scale;
    // A gap of 100 points shrinks by 4 in the first update and by 3.84 in the next, so the view
    // slows as it gets near.
    setTarget(aForce, v.x + (goal.x - v.x) * kFollowFactor, v.y + (goal.y - v.y) * kFollowFactor);
}

void update(float dt)
{
    // Comes first so that following the army starts from the view this leaves and has the last
    // word in the update.
    updateMotion(dt);
    if (gState.followArmy)
        followTheArmy();
}

void setFollowingArmy(bool on)
{
    gState.followArmy = on;
}

bool isFollowingArmy()
{
    return gState.followArmy;
}

// One step in a fixed order: keys, then either the drag alone or inertia, glide and zoom. The drag
// returns early, so neither inertia nor an eased zoom works against the finger.
void updateMotion(float dt)
{
    const Vec2 v0 = getView();
    if (gState.keys)
    {
        const float step = kKeySpeed * dt;
        // Opposite keys held together cancel out. With dt 0.02 a key moves the view by 20 points.
        const float dx = (gState.keys & 1 ? step : 0.0f) - (gState.keys & 2 ? step : 0.0f);
        const float dy = (gState.keys & 4 ? step : 0.0f) - (gState.keys & 8 ? step : 0.0f);
        setTarget(aForce, v0.x + dx, v0.y + dy);
    }
    if (gState.dragging)
    {
        // The view covers 0.3 of the remaining way: from 100 points it moves 30, then 21. The
        // velocity gathered by the finger is kept for the release.
        if (differs(gState.target, v0, 0.1f))
            setView(v0.x + (gState.target.x - v0.x) * kDragGlide, v0.y + (gState.target.y - v0.y) * kDragGlide);
        return;
    }
    // Each update moves the view by the velocity and then cuts it to nine tenths: 10, 9, 8.1 and
    // so on, about 100 points in all. Below 0.01 on both axes it is set to zero so that the motion
    // ends.
    if (std::fabs(gState.velocity.x) >= 0.01f || std::fabs(gState.velocity.y) >= 0.01f)
    {
        setTarget(aForce, v0.x + gState.velocity.x, v0.y + gState.velocity.y);
        gState.velocity = gState.velocity * kInertia;
    }
    else
        gState.velocity = Vec2();
    // Read again because inertia may just have moved the view. That move set the target as well,
    // so the glide below adds nothing to it.
    const Vec2 now = getView();
    if (differs(gState.target, now, 0.1f))
    {
        const float f = gState.slow ? kSlowGlide : kGlide;
        setView(now.x + (gState.target.x - now.x) * f, now.y + (gState.target.y - now.y) * f);
    }
    if (std::fabs(gState.targetScale - gState.scale) > 0.01f)
    {
        const float z = gState.slow ? kSlowZoom : kZoom;
        // From 0.5 toward 1.0 the normal factor gives 0.625 and then 0.71875. Once within 0.01 the
        // scale is set to the target exactly, as the approach alone would stop short of it.
        float next = gState.scale + (gState.targetScale - gState.scale) * z;
        const bool arrived = std::fabs(gState.targetScale - next) <= 0.01f;
        if (arrived)
            next = gState.targetScale;
        if (gState.zoomAtPoint)
        {
            // The flag may be cleared only after this call, which still reads it to centre the
            // last step on the scene point.
            applyZoom(gState.zoomCentre, next);
            if (arrived)
                gState.zoomAtPoint = false;
        }
        else
            applyZoom(gState.zoomCentre, next);
    }
}

// The further out the view is zoomed, the longer the motion needed to start a drag: 50 at half the
// range, while at 0.9 the computed 10 is raised to 20.
float getDragThreshold()
{
    return std::max((1.0f - getScalePercent()) * 100.0f, kMinDragThreshold);
}

Vec2 getVelocity()
{
    return gState.velocity;
}

float getTargetScale()
{
    return gState.targetScale;
}

namespace
{
float length(const Vec2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

void setKey(int32_t code, bool down)
{
    for (const KeyFlag& key : kKeyFlags)
        if (key.code == code)
        {
            if (down)
                gState.keys |= key.flag;
            else
                gState.keys &= uint8_t(~key.flag);
        }
}

// Until a drag has begun, a motion is only measured against the threshold; the one that passes it
// starts the drag without moving the view.
void onMoved(const InputEvent& record, const Vec2& mid, float distance, const Vec2& scenePoint)
{
    if (!gState.dragging)
    {
        const float t = getDragThreshold();
        const Vec2 d = gState.touchStartScene - scenePoint;
        // For one finger both distances are -1 and cancel out, so the way across the scene alone
        // decides. For two fingers a change of their spread is enough.
        gState.dragging = std::fabs(distance - gState.startDistance) > t || std::fabs(d.x) + std::fabs(d.y) > t;
        return;
    }
    const Vec2& a = record.allPositions[0];
    const Vec2& a0 = record.allPreviousPositions[0];
    if (record.allCount == 1)
    {
        // Previous minus current: a finger moving 10 to the right shifts the view 10 to the left,
        // so the map goes along with the finger.
        const Vec2 shift = a0 - a;
        // Averaging smooths the speed at release: from rest, two shifts of 8 give 3 and then 4.5.
        gState.velocity = (shift * kFlickWeight + gState.velocity) * 0.5f;
        setTarget(aAnimate, gState.target.x + shift.x, gState.target.y + shift.y);
        return;
    }
    const Vec2& c0 = record.allPreviousPositions[1];
    const float previous = length(a0 - c0);
    // The scale follows the spread of the fingers: from 200 to 220 at scale 0.5 it becomes 0.55.
    gState.targetScale = (previous > 0.0f ? distance / previous : 0.0f) * gState.scale;
    gState.zoomAtPoint = false;
    gState.zoomCentre = mid;
    applyZoom(mid, gState.targetScale);
    const Vec2 shift = (a0 + c0) * 0.5f - mid;
    // Reads the view after applyZoom() has moved it; the shift of the fingers' midpoint comes on
    // top of the zoom.
    const Vec2 v = getView() + shift;
    setTarget(aForce, v.x, v.y);
    gState.velocity = (shift * kFlickWeight + gState.velocity) * 0.5f;
}
}  // namespace

void onTouch(const InputEvent& record, const InputKeys& keys)
{
    if (gState.frozen)
        return;
    switch (record.type)
    {
    case InputEvent::itWheel:
    {
        const float range = gState.maxScale - gState.minScale;
        // A notch is a quarter of the range: between 0.3 and 1.0 it changes the scale by 0.175,
        // inward for a negative delta. Only the target is set, and updateMotion() eases toward it.
        gState.targetScale = clampScale(gState.scale + (record.wheelDelta.y < 0.0f ? kWheelStep : -kWheelStep) * range);
        return;
    }
    case InputEvent::itKeyDown:
    case InputEvent::itKeyUp:
        setKey(keys.keyCode, record.type == InputEvent::itKeyDown);
        return;
    case InputEvent::itBegan:
    case InputEvent::itMoved:
    case InputEvent::itEnded:
        break;
    default:
        return;
    }
    if (record.type == InputEvent::itEnded)
    {
        // The record still counts the lifting finger: a pinch that loses
        // one finger goes on as a drag.
        if (record.allCount <= 1)
            gState.dragging = false;
        gState.keys = 0;
        return;
    }
    if (record.allCount < 1)
        return;
    // One finger stands for itself; with more, the first two give the midpoint and the spread, and
    // further ones are ignored.
    Vec2 mid = record.allPositions[0];
    float distance = -1.0f;
    if (record.allCount == 1)
        gState.startDistance = -1.0f;
    else
    {
        mid = (record.allPositions[0] + record.allPositions[1]) * 0.5f;
        distance = length(record.allPositions[0] - record.allPositions[1]);
    }
    const Vec2 q = screenToScene(mid);
    switch (record.type)
    {
    case InputEvent::itBegan:
        gState.touchStartScene = q;
        gState.startDistance = distance;
        // Puts the target where the view is, which ends a glide still under way as soon as the map
        // is touched.
        gState.target = getView();
        gState.keys = 0;
        break;
    default:
        onMoved(record, mid, distance, q);
        break;
    }
}

// Zooms around a screen point, at once with aForce and otherwise step by step in updateMotion().
// Drops a scene point set by setScaleAndCenter(), which would take precedence over it.
void setScale(float scale, const Vec2& screenPoint, int32_t action)
{
    gState.zoomAtPoint = false;
    gState.zoomCentre = screenPoint;
    gState.targetScale = scale;
    if (action == aForce)
        applyZoom(screenPoint, scale);
}

// Stores the aim only; the zoom steps of updateMotion() bring the scene point to the middle of the
// screen.
void setScaleAndCenter(float scale, const Vec2& scenePoint)
{
    gState.zoomAtPoint = true;
    gState.zoomPoint = scenePoint;
    gState.targetScale = scale;
}

void setSlow(bool slow)
{
    gState.slow = slow;
}

void setFrozen(bool frozen)
{
    gState.frozen = frozen;
    // The lift of the finger would be ignored while frozen, so the drag has to be ended here.
    if (frozen)
        gState.dragging = false;
}

bool isFrozen()
{
    return gState.frozen;
}

bool isDragging()
{
    return gState.dragging;
}

float getScale()
{
    return gState.scale;
}

float getMinScale()
{
    return gState.minScale;
}

float getMaxScale()
{
    return gState.maxScale;
}

// The place of the scale in its range: 0.65 between 0.3 and 1.0 gives 0.5. Limits that are equal
// or crossed fail the check and give 1, which also avoids a division by zero.
float getScalePercent()
{
    if (!ZYR_CHECK_TEXT(gState.maxScale > gState.minScale, "gMaxScale > gMinScale"))
        return 1.0f;
    return (gState.scale - gState.minScale) / (gState.maxScale - gState.minScale);
}

// With a screen 1000 wide, the view at 800 and scale 0.5, screen x 700 becomes (700 + 800 - 500) /
// 0.5 = 2000.
Vec2 screenToScene(const Vec2& point)
{
    return (point + getView() - screenSize() * 0.5f) / gState.scale;
}

// The inverse of screenToScene(); a change to one needs the same change in the other. In the same
// example 2000 x 0.5 - (800 - 500) gives 700 again.
Vec2 sceneToScreen(const Vec2& point)
{
    return point * gState.scale - (getView() - screenSize() * 0.5f);
}

namespace
{
int numberArg(lua_State* L, int index)
{
    return luaZyr::fromLua<int>(L, index);
}

int l_setScaleSlow(lua_State* L)
{
    setSlow(luaZyr::fromLua<bool>(L, 1));
    return 0;
}

int l_enableFollowingArmy(lua_State* L)
{
    setFollowingArmy(luaZyr::fromLua<bool>(L, 1));
    return 0;
}

int l_setFreeze(lua_State* L)
{
    setFrozen(luaZyr::fromLua<bool>(L, 1));
    return 0;
}

int l_convertScreenToWorld(lua_State* L)
{
    return luaZyr::toLua(L, screenToScene(luaZyr::fromLua<Vec2>(L, 1)));
}

int l_convertWorldToScreen(lua_State* L)
{
    return luaZyr::toLua(L, sceneToScreen(luaZyr::fromLua<Vec2>(L, 1)));
}

// Takes x, y and the action, one of the "cameraqor" constants registered below; the position is in
// scaled points, as l_getPos returns it.
int l_setPos(lua_State* L)
{
    const float x = luaZyr::fromLua<float>(L, 1);
    const float y = luaZyr::fromLua<float>(L, 2);
    setTarget(numberArg(L, 3), x, y);
    return 0;
}

// Returns where the view is now, not its target, so scripts see the value change during a glide.
int l_getPos(lua_State* L)
{
    return luaZyr::toLua(L, getView());
}

int l_setScale(lua_State* L)
{
    const float scale = luaZyr::fromLua<float>(L, 1);
    const Vec2 point = luaZyr::fromLua<Vec2>(L, 2);
    setScale(scale, point, numberArg(L, 3));
    return 0;
}

int l_setScaleAndCenter(lua_State* L)
{
    const float scale = luaZyr::fromLua<float>(L, 1);
    setScaleAndCenter(scale, luaZyr::fromLua<Vec2>(L, 2));
    return 0;
}

int l_getScale(lua_State* L)
{
    return luaZyr::toLua(L, getScale());
}

int l_getScalePrc(lua_State* L)
{
    return luaZyr::toLua(L, getScalePercent());
}

int l_getMaxScale(lua_State* L)
{
    return luaZyr::toLua(L, getMaxScale());
}

// The scripts call the camera by these names, so renaming an entry breaks them.
const luaL_Reg kFunctions[] = {
    {"camera_setScaleSlow", l_setScaleSlow},
    {"camera_enableFollowingArmy", l_enableFollowingArmy},
    {"camera_setFreeze", l_setFreeze},
    {"camera_convertScreenToWorld", l_convertScreenToWorld},
    {"camera_convertWorldToScreen", l_convertWorldToScreen},
    {"camera_setPos", l_setPos},
    {"camera_getPos", l_getPos},
    {"camera_setScale", l_setScale},
    {"camera_setScaleAndCenter", l_setScaleAndCenter},
    {"camera_getScale", l_getScale},
    {"camera_getScalePrc", l_getScalePrc},
    {"camera_getMaxScale", l_getMaxScale},
};

const luaZyr::LuaConstant kActions[] = {{"aAnimate", aAnimate}, {"aForce", aForce}, {"numActions", numActions}};

// Constructed along with the program's other static objects, so no function here has to start the
// registration.
const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaFunctions(kFunctions);
    luaZyr::addLuaConstants("cameraqor", kActions);
});
}  // namespace
}  // namespace camera
