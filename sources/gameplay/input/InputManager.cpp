/*
 * Turns touch records into selecting and dragging of map objects and, while the base is in attack
 * mode, into spawns, zone choices and tech use. onTouch bounds each record, hands it to begin,
 * move or release, then passes it on to the camera unless move keeps it. A short tap spawns at the
 * release; a held finger spawns from update, which must be called with the frame time. All of
 * these share gState, whose per-touch part release clears while the selection and the chosen types
 * stay. Script calls may end objects in between, so pointers are checked again after them. Scripts
 * reach the module through the functions registered at the end.
 */
#include "gameplay/input/InputManager.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "core/Time.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/Map.h"
#include "gameplay/map/SpaceSpawnZone.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"
#include "gameplay/map/TeleportZones.h"
#include "gameplay/update_logic/techs_logic/TechKinds.h"
#include "gameplay/update_logic/UpdateLogic.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/units/Units.h"
#include "lua/LuaZyrPrivate.h"
#include "math/Random.h"
#include "common/SimpleArray.h"
#include "tools/lua_support/GameLuaObjectSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace input_manager
{
namespace
{
struct State
{
    // Not owned: onObjectDestroyed clears it, which is how code that has just called a script
    // learns that the object is gone.
    GameLuaObject* selected = nullptr;
    bool dragging = false;     // the touch began inside the selected, draggable object
    bool dragStarted = false;  // and has since moved past the drag distance
    Vec2 dragOffset;           // scene position of the object's first cell less the touch start's scene point
    Vec2 selectionStartCell;   // first cell of the selected object when it was selected
    Vec2 touchStart;           // screen point
    uint64_t lastReleaseTicks = 0;
    // Set by a tap and cleared by a handled double tap, a tap on nothing or the object's end.
    GameLuaObject* lastTapped = nullptr;
    bool prebuilderMode = false;
    // -1 means no element is chosen; each release sets it back.
    int32_t scrollElem = -1;
    Vec2 prebuilderCell{-1.0f, -1.0f};
    // ---- The attack side
    bool touchActive = false;                      // an attack touch is down
    float holdTime = 0.0f;                         // seconds it has been held
    SimpleArray<Vec2, kMaxTouchCells> touchCells;  // the cells under the changed touches
    bool robominePathShown = false;
    bool spawnArmed = false;  // a held finger spawns bursts; its moves update the cells
    // Negative means none. Values below kFirstHeroSpawn are unit types, from there on hero type
    // plus kFirstHeroSpawn; kSpecialArmySpawn and kSpawnZones are tested by equality.
    int32_t spawnType = -1;
    bool techArmed = false;
    int32_t techType = -1;
    Vec2 techTouchStart;  // screen point
    // Each refusal message once per touch.
    bool wrongStateLatch = false;
    // This latch and the tech one are cleared by begin only when no attack touch was down, so a
    // second finger does not repeat the message. wrongStateLatch is cleared by each begin in an
    // attack and after each spawn.
    bool emptyUnitGroupsLatch = false;
    bool emptyTechGroupsLatch = false;
};
State gState;

// Null without a base or outside attack mode, which makes it the gate of all attack handling here.
gameAPI::AttackInfo* attackSession()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base && base->getMode() == gameAPI::StarBase::modeAttack ? &base->getAttackInfo() : nullptr;
}

void callGlobal(const char* name)
{
    UpdateLogic::callGlobalProc(nullptr, name);
}

// A release passes the real point and cell; a cancelled aim passes a zero point and the cell (-1,
// -1), which lies off the grid.
void untouchTech(const Vec2& point, const Vec2& cell)
{
    UpdateLogic::callGlobalProc("TechnologyHelper", "untouch", point, cell);
}

void hideRobominePath()
{
    UpdateLogic::callGlobalProc("RobomineTrajectory", "hide");
}

Vec2 cellOf(const Vec2& screenPoint)
{
    return map::posToCell(camera::screenToScene(screenPoint));
}

// Replaces the list with the changed touches alone. The cells are neither rounded nor clamped, so
// users of the list must do that themselves.
void collectCells(const InputEvent& record)
{
    gState.touchCells.clear();
    for (int32_t i = 0; i < record.count; ++i)
    {
        ZYR_FATAL_CHECK(gState.touchCells.canAdd());
        gState.touchCells.pushBack(cellOf(record.positions[i]));
    }
}

// The units of the type the groups hold, and how many were spawned.
int32_t groupUnits(const gameAPI::AttackInfo& info, int32_t type)
{
    return info.sumUnitGroupsOfType(type, &gameAPI::AttackInfo::UnitGroup::count, false);
}
// A type is used up when this reaches groupUnits. With no group of the type both are 0, and 0 >= 0
// counts as used up too.
int32_t spawnedUnits(const gameAPI::AttackInfo& info, int32_t type)
{
    return info.sumUnitGroupsOfType(type, &gameAPI::AttackInfo::UnitGroup::spawned, false);
}

// Both axes share the bound kMapWidth - 1: (-2, 5) becomes (0, 5).
Vec2 clampCell(const Vec2& c)
{
    const float last = float(map::kMapWidth - 1);
    return Vec2(std::clamp(c.x, 0.0f, last), std::clamp(c.y, 0.0f, last));
}

// The battle timer and the preview: a spawn in the preview (timer off)
// starts the battle; otherwise the wrong-state message, once.
void startOrRefuse(gameAPI::AttackInfo& info)
{
    // This branch does not stop the spawn by itself: callers test inBattle() next, so in a running
    // battle the spawn goes on after it.
    if (info.getTimerEnabled() || info.getStatus() != gameAPI::AttackInfo::sPreview)
    {
        if (!gState.wrongStateLatch)
            callGlobal("spawnUnitWrongState");
        gState.wrongStateLatch = true;
    }
    else
        info.goToBattle();
}

// The refusal of a spawn cell: the border is shown and the message (the
// wrong-place one unless told) comes once per touch.
void refusePlace(const char* message = "spawnUnitWrongPlace")
{
    // Outside the latch, so every refusal shows the border even when its message has already been
    // given.
    starbase_border::show();
    if (!gState.wrongStateLatch)
        callGlobal(message);
    // The latch is shared with startOrRefuse and the teleport refusal: the first message of a
    // touch silences the others until a spawn succeeds.
    gState.wrongStateLatch = true;
}

// The teleport that accepted a spawn gives it its places. It may have gone
// under an earlier script call: only a listed one is told.
void takeTeleportPlaces(techs_logic::TeleportUpdateLogic* teleport, int32_t places)
{
    if (!teleport)
        return;
    // The pointer is only compared until the list confirms it, because it may dangle by now.
    for (int32_t i = 0; i < TechUpdateLogic::getCount(); ++i)
        if (TechUpdateLogic::getAt(i) == teleport)
        {
            teleport->takePlaces(places);
            return;
        }
}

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
    // An empty record gives the zero point, so callers need no check of their own.
    return Vec2();
}

// Without a base the mode counts as the own one, so selectObject still establishes the object it
// leaves.
gameAPI::StarBase::Mode baseMode()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base ? base->getMode() : gameAPI::StarBase::modeOwn;
}

// A cell coordinate rounded up from the half, kept within [low, high] with
// the lower bound winning, then lowered to an even number.
float evenCell(float c, int32_t low, int32_t high)
{
    // 36.7 gives 37 and then 36; 37.6 gives 38, but with high = 37 it is cut to 37 and ends at 36.
    // The last step can lower the value by one, so low has to be even for the result to stay in
    // range.
    int32_t x = int32_t(c + 0.5f);
    x = std::max(low, std::min(high, x));
    return float(x - x % 2);
}

// The offset keeps the grabbed point under the finger; without it the object's first cell would
// jump to the touch. It is zero when no drag was begun.
Vec2 dragCell(const Vec2& screenPoint, int32_t high)
{
    const Vec2 cell = map::posToCell(camera::screenToScene(screenPoint) + gState.dragOffset);
    return Vec2(evenCell(cell.x, kFirstDragCell, high), evenCell(cell.y, kFirstDragCell, high));
}

// Notes a possible drag in any mode, then does the attack side: new touch cells, cleared latches
// and the start or cancel of a tech aim. It spawns nothing; that is left to release and update.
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
        // With the first cell at scene point (100, 50) and the touch at (103, 52) the offset is
        // (-3, -2); dragCell adds it to each later touch point.
        gState.dragOffset = map::cellToPos(selected->getPosition()) - p;
        gState.dragging = true;
    }
    if (!attackSession())
        return;
    collectCells(record);
    gState.wrongStateLatch = false;
    if (!gState.touchActive)
    {
        gState.emptyUnitGroupsLatch = false;
        gState.emptyTechGroupsLatch = false;
    }
    gState.touchActive = true;
    if (gState.techType < 0)
        return;
    if (gState.techArmed)
    {
        // A second finger cancels the aim.
        gState.techArmed = false;
        untouchTech(Vec2(), Vec2(-1.0f, -1.0f));
    }
    else if (record.count == 1 && record.allCount == 1)
    {
        // Only a lone finger starts an aim. The start is kept in screen points because
        // moveInAttack measures the cancel distance on the screen.
        gState.techTouchStart = touch;
        useTech(gState.techType, p);
    }
}

// The attack side of a move; false when the record is kept from the camera.
bool moveInAttack(const InputEvent& record, const Vec2& touch)
{
    // Zone mode shares the tech path: zones are toggled at the release, so a held finger has
    // nothing to spawn.
    if (gState.spawnType < 0 || gState.spawnType == kSpawnZones)
    {
        if (gState.techType < 0)
            return true;
        if (gState.techArmed)
        {
            // Emptied first, so a move that cancels the aim leaves no cells behind.
            gState.touchCells.clear();
            const Vec2 d = touch - gState.techTouchStart;
            if (d.x * d.x + d.y * d.y > kTechCancelDistance * kTechCancelDistance)
            {
                gState.techArmed = false;
                untouchTech(Vec2(), Vec2(-1.0f, -1.0f));
                return true;
            }
            collectCells(record);
            // The camera gets no record while an aim follows the finger, or the map would slide
            // under it.
            return false;
        }
        if (camera::isDragging())
        {
            gState.touchActive = false;
            gState.holdTime = 0.0f;
            gState.techArmed = false;
        }
        return true;
    }
    if (gState.spawnArmed)
    {
        // The next burst of update reads these cells, so it lands where the finger is now.
        collectCells(record);
        return false;
    }
    if (camera::isDragging())
    {
        // Once the camera pans, the touch stops counting as a hold until the next begin; otherwise
        // a slow pan would start spawning bursts.
        gState.touchActive = false;
        gState.holdTime = 0.0f;
        gState.spawnArmed = false;
    }
    return true;
}

// False when the record is kept from the camera.
bool move(const InputEvent& record)
{
    const Vec2 touch = firstTouch(record);
    if (gState.prebuilderMode)
    {
        // Comes before the ordinary drag and has no start distance: the first move already places
        // the object.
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
            // Measured from the touch start, squared to spare the root. In the border test 20
            // points (400) are no drag yet and 80 points (6400) are. Once set it holds until the
            // release, even if the finger comes back.
            gState.dragStarted = d.x * d.x + d.y * d.y > kDragStartDistanceSq;
        }
        if (gState.dragStarted)
        {
            // Taking the size off the area's end keeps the whole footprint inside, not just the
            // first cell.
            gState.selected->setPosition(dragCell(touch, kDragAreaEnd - gState.selected->getSize()));
            starbase_border::hide();
        }
        // Kept from the camera even before the drag distance is passed, since the touch began on
        // the selected object.
        return false;
    }
    if (!attackSession())
        return true;
    return moveInAttack(record, touch);
}

void tap(GameLuaObject* picked, const Vec2& p, double elapsedMs)
{
    if (!picked)
    {
        selectObject(nullptr);
        gState.lastTapped = nullptr;
        return;
    }
    // When doubleTapped declines, the tap goes on as a single one. When it accepts, lastTapped is
    // forgotten, so a third quick tap starts a new pair.
    if (picked == gState.lastTapped && elapsedMs <= kDoubleTapMs && picked->doubleTapped(p))
    {
        gState.lastTapped = nullptr;
        return;
    }
    // Must be set before singleTapped: if the script ends the object, onObjectDestroyed clears
    // this and the comparison below fails.
    gState.lastTapped = picked;
    // The object may have ended inside its own script call.
    if (picked->singleTapped() && gState.lastTapped == picked)
        selectObject(picked == gState.selected ? nullptr : picked);
}

// Handles a finger's end in order: zone toggle, tap, spawn, end of the aim, and then the clearing
// of the touch state. A camera pan, prebuilder mode or a selected proxy skips the middle three.
void release(const InputEvent& record)
{
    gameAPI::AttackInfo* info = attackSession();
    if (!camera::isDragging() && info && info->inBattle() && gState.spawnType == kSpawnZones)
    {
        // Independent of the object tap below. kSpawnZones fails the spawn test further down, so a
        // zone tap spawns no unit.
        const int32_t zone = space_spawn_zone::findZoneAt(camera::screenToScene(firstTouch(record)));
        if (zone >= 0)
            space_spawn_zone::select(zone, !space_spawn_zone::isSelected(zone));
    }
    const bool proxy = gState.selected && gState.selected->isProxy();
    if (!gState.prebuilderMode && !camera::isDragging() && !proxy)
    {
        uint64_t now = 0;
        // Measured between releases, not between touch starts; tap compares it with kDoubleTapMs.
        const double elapsed = zyr_time::getElapsedMs(gState.lastReleaseTicks, &now);
        gState.lastReleaseTicks = now;
        const Vec2 p = camera::screenToScene(firstTouch(record));
        // After a drag there is no tap, which would otherwise unselect the object just dropped.
        if (!gState.dragStarted)
            tap(pick(p), p, elapsed);
        // The session is asked for again because the tap may have run scripts since info was read.
        if (attackSession() && gState.spawnType >= 0 && gState.spawnType < kSpawnZones)
        {
            collectCells(record);
            const Vec2 cell = map::posToCell(p);
            // Rounded to the nearest whole cell, then kept on the grid: (20.4, 19.6) becomes (20,
            // 20).
            const Vec2 c = clampCell(Vec2(std::round(cell.x), std::round(cell.y)));
            if (gState.spawnType == kSpecialArmySpawn)
                spawnSpecialUnits(c, gameAPI::AttackInfo::atMercenaries);
            else if (gState.spawnType < kFirstHeroSpawn)
                spawnUnit(gState.spawnType, c, true);
            else
            {
                ZYR_LOG_INFO("GET HERO TYPE = %d\n", gState.spawnType);
                // Hero types start at zero, so kFirstHeroSpawn + 0 spawns hero type 0.
                spawnHero(gState.spawnType - kFirstHeroSpawn, c);
            }
        }
        if (attackSession() && gState.techType >= 0 && gState.techArmed)
        {
            collectCells(record);
            untouchTech(p, map::posToCell(p));
        }
    }
    // Runs for every ended touch, also one that did nothing above. With another finger still down
    // the hold ends as well, and a new begin is needed to start one.
    gState.touchActive = false;
    gState.holdTime = 0.0f;
    if (gState.robominePathShown)
        hideRobominePath();
    gState.robominePathShown = false;
    gState.spawnArmed = false;
    gState.techArmed = false;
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
    // Comes after the handlers, so release reads camera::isDragging() as it stood before this
    // record.
    if (toCamera && camera::isInited())
        camera::onTouch(record, app::inputKeys());
}

// Only forgets: unlike selectObject(nullptr), it neither puts the selected object back nor tells
// it that it is unselected.
void reset()
{
    gState = State();
}

// Spawns for a held finger. The hold has to pass kHoldThreshold; each burst then takes
// kBurstInterval off, so the next one comes that much later. With a threshold of 0.5 and an
// interval of 0.1, say, a hold of 0.52 bursts and drops to 0.42. One call makes at most one burst.
void update(float dt)
{
    gameAPI::AttackInfo* info = attackSession();
    if (!info || !gState.touchActive)
        return;
    gState.holdTime += dt;
    if (gState.holdTime <= kHoldThreshold || gState.spawnType < 0 || gState.spawnType >= kMaxUnitSpawnType)
        return;
    const int32_t type = gState.spawnType;
    if (type == gameAPI::units::utRoboMine)
    {
        // The path follows the finger every frame; the mine comes at the release.
        if (spawnedUnits(*info, type) >= groupUnits(*info, type))
            return;
        // Armed even though nothing is spawned here: move then refreshes the cells and holds the
        // camera still.
        gState.spawnArmed = true;
        gState.robominePathShown = true;
        if (gState.touchCells.size() < 1 || !info->inBattle())
            return;
        Vec2 c = gState.touchCells[0];
        if (map::isCellOutOfSpace(c))
            map::clampToGrid(c);
        // May shift c to a free neighbour, so the path is shown where the mine can go. Zero places
        // keep teleport zones out of the search.
        if (!findSpawnCell(c, 0))
            hideRobominePath();
        else
            UpdateLogic::callGlobalProc("RobomineTrajectory", "showAtCell", c);
        return;
    }
    gState.spawnArmed = true;
    // The cells may change under the spawns' script calls: a copy.
    const SimpleArray<Vec2, kMaxTouchCells> cells = gState.touchCells;
    for (const Vec2& cell : cells)
    {
        // Shifts each try by at most one cell per axis, so a burst spreads out. The sum can leave
        // the grid, hence the clamp below.
        const float dx = float(math::randomInt(-1, 1));
        const float dy = float(math::randomInt(-1, 1));
        spawnUnit(type, clampCell(Vec2(cell.x + dx, cell.y + dy)), false);
    }
    gState.holdTime -= kBurstInterval;
}

// Moves cell to a place a spawn can use. A free cell is accepted at once without a base check, so
// the caller must have made that check already.
bool findSpawnCell(Vec2& cell, int32_t places)
{
    // Nearest first, straight along the axes up to three cells, and the first match wins. If (20,
    // 20) and (21, 20) are blocked and (19, 20) is free, the spawn goes to (19, 20).
    static const Vec2 kNeighbours[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0}, {-2, 0},
                                       {0, 2}, {0, -2}, {3, 0}, {-3, 0}, {0, 3}, {0, -3}};
    if (map::isCellFree(cell))
        return true;
    for (const Vec2& d : kNeighbours)
        if (!map::isBaseCell(cell + d, places, nullptr) && map::isCellFree(cell + d))
        {
            cell = cell + d;
            return true;
        }
    // Off a space base the touched cell passed the base check, so its free
    // neighbours are near enough even inside the border.
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base || !base->isSpaceBase())
        for (const Vec2& d : kNeighbours)
            if (map::isCellFree(cell + d))
            {
                cell = cell + d;
                return true;
            }
    // The last resort, for spawns that take places; heroes and the mine's path pass 0 and skip it.
    return places >= 1 && map::findFreeCellInTeleportZone(cell);
}

bool checkSpawnCell(Vec2& cell, int32_t places, techs_logic::TeleportUpdateLogic** teleport)
{
    // A teleport zone with room for the places opens its cells.
    techs_logic::TeleportUpdateLogic* met = nullptr;
    // The places matter here: a teleport zone with enough room makes a base cell count as open.
    // met reports the teleport found, even one too full.
    const bool closed = map::isBaseCell(cell, places, &met);
    // Only a teleport with room for the places accepted the cell: one met
    // without it gives none of its places to a spawn the border allows.
    if (teleport)
        *teleport = met && met->getCapacityLeft() >= places ? met : nullptr;
    // A closed cell is refused as it is; no neighbour is tried for it.
    if (!closed && findSpawnCell(cell, places))
        return true;
    // A teleport holding 3 accepts a unit of 2 places and has 1 left; the next such unit needs 2,
    // so it gets the teleport's message instead of the border.
    if (met && met->getCapacityLeft() < places)
    {
        if (!gState.wrongStateLatch)
            UpdateLogic::callGlobalProc("TechnologyHelper", "spawnUnitFromTeleportError");
        gState.wrongStateLatch = true;
    }
    else
        refusePlace();
    return false;
}

// The order of the checks decides the message: an exhausted type first, then the cell, then the
// battle state. The places are taken last, so a refused spawn costs a teleport nothing.
void spawnUnit(int32_t unitType, const Vec2& at, bool release)
{
    gameAPI::AttackInfo* info = attackSession();
    if (!info)
        return;
    if (spawnedUnits(*info, unitType) >= groupUnits(*info, unitType))
    {
        if (!gState.emptyUnitGroupsLatch)
            callGlobal("spawnUnitEmptyUnitGroups");
        gState.emptyUnitGroupsLatch = true;
        return;
    }
    Vec2 cell = at;
    const int32_t places = gameAPI::units::getUnitPlacesCount(unitType, 1);
    techs_logic::TeleportUpdateLogic* teleport = nullptr;
    if (!checkSpawnCell(cell, places, &teleport))
        return;
    startOrRefuse(*info);
    // A tap in the preview may only start the battle: while the status is still going to battle,
    // nothing is spawned.
    if (!info->inBattle())
        return;
    takeTeleportPlaces(teleport, places);
    UpdateLogic::callGlobalProc(nullptr, "spawnUnit", unitType, cell, release);
    // After a success a later refusal in the same touch may speak again.
    gState.wrongStateLatch = false;
}

// Adds count times places over the army's groups: 3 units of 2 places and 1 of 5 make 11. An army
// without groups or places fails the check and gives -1.
int32_t getSpecialArmyPlaces(int32_t army)
{
    gameAPI::AttackInfo* info = attackSession();
    int32_t places = 0;
    const int32_t groups = info ? info->getNumUnitGroups(army) : 0;
    for (int32_t g = 0; g < groups; ++g)
        places +=
            info->getUnitGroupCount(army, g) * gameAPI::units::getUnitPlacesCount(info->getUnitGroupType(army, g), 1);
    if (!ZYR_CHECK_TEXT(groups > 0 && places > 0, "Logic error!!!"))
        return -1;
    return places;
}

void spawnSpecialUnits(const Vec2& at, int32_t army)
{
    gameAPI::AttackInfo* info = attackSession();
    if (!info)
        return;
    Vec2 cell = at;
    const int32_t places = getSpecialArmyPlaces(army);
    techs_logic::TeleportUpdateLogic* teleport = nullptr;
    if (!checkSpawnCell(cell, places, &teleport))
        return;
    // The army comes out as a whole, so a single spawned unit means it is used up. Unlike in
    // spawnUnit, this is tested after the cell.
    if (info->isAnyUnitSpawned(army))
    {
        if (!gState.emptyUnitGroupsLatch)
            callGlobal("spawnUnitEmptyUnitGroups");
        gState.emptyUnitGroupsLatch = true;
        return;
    }
    startOrRefuse(*info);
    if (!info->inBattle())
        return;
    for (int32_t g = 0; g < info->getNumUnitGroups(army); ++g)
        for (int32_t n = info->getUnitGroupCount(army, g); n > 0; --n)
        {
            Vec2 c(cell.x + float(math::randomInt(-1, 1)), cell.y + float(math::randomInt(-1, 1)));
            // The scattered cell has not been through checkSpawnCell; when it is taken or in the
            // closed base, the unit falls back to the accepted one.
            if (!map::isCellFree(c) || map::isBaseCell(c, places, nullptr))
                c = cell;
            if (army >= gameAPI::AttackInfo::atReinforcements && army <= gameAPI::AttackInfo::atDaily)
                UpdateLogic::callGlobalProc(nullptr, "spawnSpecialUnit", army, g, c);
            gState.wrongStateLatch = false;
        }
    // Taken once for the whole army, after its units; the -1 of an army without places takes
    // nothing.
    if (places >= 1)
        takeTeleportPlaces(teleport, places);
}

void spawnHero(int32_t heroType, const Vec2& at)
{
    gameAPI::AttackInfo* info = attackSession();
    if (!info)
        return;
    if (heroType > kLastHeroType)
    {
        // No hero of that type comes; a free cell of the base says nothing.
        if (!(map::isCellFree(at) && map::isBaseCell(at, 0, nullptr)) && !gState.wrongStateLatch)
            callGlobal("spawnUnitWrongState");
        gState.wrongStateLatch = true;
        return;
    }
    if (!info->canSpawnHero(heroType))
    {
        if (!gState.emptyUnitGroupsLatch)
            callGlobal("spawnUnitEmptyUnitGroups");
        gState.emptyUnitGroupsLatch = true;
        return;
    }
    Vec2 cell = at;
    // Heroes take no places: no teleport zone opens the base to them.
    if (map::isBaseCell(cell, 0, nullptr) || !findSpawnCell(cell, 0))
    {
        // The cell was refused either way; the zone test only picks the message, so that a hero
        // tapped into a teleport zone gets its own.
        refusePlace(map::isInTeleportZone(cell) ? "spawnHeroTeleport" : "spawnUnitWrongPlace");
        return;
    }
    startOrRefuse(*info);
    if (!info->inBattle())
        return;
    UpdateLogic::callGlobalProc(nullptr, "spawnHero", heroType, cell);
    gState.wrongStateLatch = false;
}

void useTech(int32_t techType, const Vec2& point)
{
    gameAPI::AttackInfo* info = attackSession();
    // Disarmed first, so each early return below leaves no aim behind.
    gState.techArmed = false;
    if (!info)
        return;
    if (!info->isDefenseMode())
    {
        const int32_t group = info->getTechGroupByType(gameAPI::AttackInfo::atMain, techType);
        // A missing group is treated like a used-up one. Defense mode skips this count altogether.
        if (group < 0 || info->getTechGroupNumUsed(gameAPI::AttackInfo::atMain, group) >=
                             info->getTechGroupSize(gameAPI::AttackInfo::atMain, group))
        {
            if (!gState.emptyTechGroupsLatch)
                callGlobal("useTechEmptyTechGroups");
            gState.emptyTechGroupsLatch = true;
            return;
        }
    }
    if (!info->inBattle())
        return;
    // Opens the aim that untouchTech later closes, by a release or by a cancel.
    gState.techArmed = true;
    UpdateLogic::callGlobalProc(nullptr, "useTech", techType, point);
}

void setSpawnType(int32_t type)
{
    gState.spawnType = type;
}

int32_t getSpawnType()
{
    return gState.spawnType;
}

void setTechType(int32_t type)
{
    gState.techType = type;
    // Called on every change, so choosing another tech also switches the range off.
    UpdateLogic::callGlobalProc(nullptr, "setHQRangeEnabled", type == kHQRangeTech);
}

int32_t getTechType()
{
    return gState.techType;
}

bool isTouchActive()
{
    return gState.touchActive;
}

bool isSpawnArmed()
{
    return gState.spawnArmed;
}

bool isTechArmed()
{
    return gState.techArmed;
}

bool isRobominePathShown()
{
    return gState.robominePathShown;
}

// Finishes with the old object before taking the new one: puts it back if it cannot stand,
// establishes it, unmarks it. The null object just unselects.
void selectObject(GameLuaObject* object)
{
    if (GameLuaObject* old = gState.selected)
    {
        // Only an object that has moved and cannot stay goes back: one selected at (30, 30) and
        // left at a bad (34, 30) returns to (30, 30).
        if (old->canDrag() && old->getPosition() != gState.selectionStartCell && !old->canEstablishHere())
        {
            // A platform that could stand where it is, but for the link to
            // the others, is told why it goes back.
            if (old->isSpacePlatform() && map::canEstablishPlatform(old->getPosition(), old->getSize(), false))
                old->callScript("onEstablishFailDueToLostContact");
            old->setPosition(gState.selectionStartCell);
            // The drag hid the border; it is shown again to tell where the base is.
            starbase_border::show();
        }
        // In the other modes, attack among them, the object is unselected without being
        // established.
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

// Has to be called when an object ends, or the selection and the last tap would point to a dead
// one. Ending the drag too lets the rest of the touch go to the camera.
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

// Takes the object whose centre is nearest to the point. Platforms are ranked apart and win only
// when nothing else is hit, so a building standing on one can be picked even if the platform's
// centre is closer. On equal distance the earlier in the list stays.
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

// Lasts until the next release, which clears it and skips its own tap and spawn.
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

// (-1, -1) until a move in prebuilder mode sets a cell, and again after the release.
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

int l_setSpawnType(lua_State* L)
{
    setSpawnType(luaZyr::fromLua<int32_t>(L, 1));
    return 0;
}

int l_setTechType(lua_State* L)
{
    setTechType(luaZyr::fromLua<int32_t>(L, 1));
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

// Scripts call these names, so renaming one breaks the scripts that use it.
const luaL_Reg kFunctions[] = {
    {"input_getSelectedObject", l_getSelectedObject},
    {"input_selectObject", l_selectObject},
    {"input_unselectObject", l_unselectObject},
    {"input_setSpawnType", l_setSpawnType},
    {"input_setTechType", l_setTechType},
    {"input_selectScrollElem", l_selectScrollElem},
    {"input_editorIsBuilderMode", l_isBuilderMode},
    {"input_editorIsPrebuilderMode", l_isPrebuilderMode},
    {"input_editorSetPrebuilderMode", l_setPrebuilderMode},
};

// Constructed during static initialization, which hands over the registration; nothing else here
// refers to it.
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace
}  // namespace input_manager
