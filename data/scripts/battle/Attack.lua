-- The scripted attack on the base the loopback server offers: written-out
-- orders by whole seconds of battle time (spawns at fixed cells through
-- spawnUnitAll, spawnMercs and spawnHero, hits through hitUnit and a
-- building's makeDamage, a technology, and a finish with its reason), the two
-- statistics the finish request carries, and a battle panel with the
-- session's status, timer, destroyed percent, loot and star port. On the
-- battle map a director (a scene object with a timed-events updater) plays
-- the orders every frame and finds the walkers' paths, drawn as markers;
-- buildings take their hits through their logics. Every order, path and
-- status change is journalled. A session that waits in
-- going-to-battle longer than GOING_TO_BATTLE_LIMIT seconds (its scene or
-- the server's start never came) goes back to the own base.

Attack = {
    FINISH_REASON = "scripted_end",
    -- Off, the battle is the player's: no orders play and no walks are found.
    scripted = true,
    GOING_TO_BATTLE_LIMIT = 20,
    -- The first object a battle spawns takes this uid, the next one more.
    FIRST_OBJECT_UID = 10000,
    playing = false,
    done = {},
    spawned = 0,
    waitedGoing = 0,
    lastStatus = nil,
}

local function info()
    return StarBaseHelper:getAttackInfoPtr()
end

local function note(text)
    GameEvents.write("attack " .. text)
end

-- A spawn's uid when it succeeded; the journal names it either way. On the
-- battle map the spawned attacker gets its unit logic (battle/Units.lua),
-- whose id is the same uid: every spawn makes one, in spawn order.
local function spawned(what, ok, unitType, cell, heroType)
    local uid = -1
    if ok then
        uid = Attack.FIRST_OBJECT_UID + Attack.spawned
        Attack.spawned = Attack.spawned + 1
        Attack.onSpawned(what, uid)
        -- A hero fights under its own logic where the heroes' script runs.
        if heroType and Heroes and Heroes.adopt and MapObject and createGameObject then
            Heroes.adopt(heroType, cell, uid)
        elseif unitType and Units and Units.adopt and MapObject and createGameObject then
            Units.adopt(unitType, cell, uid)
        end
    end
    note(string.format("%s: %s%s", what, tostring(ok), ok and (" uid " .. uid) or ""))
    return uid
end

-- A share of a unit's health: through its unit logic's intake when it has
-- one (the unit's script reports the hit), else straight to the record.
function Attack.hitUnit(uid, percent)
    local unit = Units and Units.byUID and Units.byUID[uid]
    if unit and unit.logic then
        return unit.logic:receiveDamage(unit.maxHealth * percent / 100, nil)
    end
    return StarBaseHelper:hitUnit(uid, percent)
end

local function building(uid)
    return StarBaseHelper:getBuildingByUID(uid)
end

-- The building's scene object on the battle map, when the base is on it.
local function mapObject(uid)
    return MapObject and MapObject.buildings and MapObject.buildings[uid]
end

-- Half of a building's health, or all of it. On the battle map the damage
-- goes through the building's logic, which hands it to the scene object's
-- "receiveDamage" and records the hit; without the map, straight to the
-- building.
local function damageBuilding(uid, share)
    local b = building(uid)
    if not b then
        note("no building " .. uid)
        return false
    end
    local amount = b:getMaxHealth() * share
    local object = mapObject(uid)
    local ok
    if object and object.logic then
        ok = object.logic:receiveDamage(amount, Attack.director)
    else
        ok = b:makeDamage(amount)
    end
    note(string.format("building %d takes %d%%: %s, health %d", uid, math.floor(share * 100 + 0.5), tostring(ok),
                       math.floor(b:getHealth())))
    return ok
end

-- Set once the walks are defined below.
function Attack.onSpawned(what, uid)
end

-- The battle, second by second: each order runs once when the battle time
-- reaches its second. Cells are map cells of the attack base's edge.
Attack.ORDERS = {
    {1, "three riders of the main army", function()
        for i = 0, 2 do
            Attack.riders[i + 1] = spawned("rider", StarBaseHelper:spawnUnitAll(units.utRider, Vec2(10 + i, 10), false),
                                           units.utRider, Vec2(10 + i, 10))
        end
        -- The star port held no more: a fourth is refused.
        spawned("fourth rider", StarBaseHelper:spawnUnitAll(units.utRider, Vec2(13, 10), false))
    end},
    {2, "the reinforcements and the daily unit", function()
        spawned("helicopter", StarBaseHelper:spawnUnitAll(units.utHelicopter, Vec2(10, 12), false),
                units.utHelicopter, Vec2(10, 12))
        spawned("helicopter", StarBaseHelper:spawnUnitAll(units.utHelicopter, Vec2(11, 12), false),
                units.utHelicopter, Vec2(11, 12))
        spawned("grenadier", StarBaseHelper:spawnUnitAll(units.utGrenadier, Vec2(12, 12), false),
                units.utGrenadier, Vec2(12, 12))
    end},
    {3, "the mercenaries", function()
        spawned("mercenary", StarBaseHelper:spawnMercs(0, Vec2(10, 14)), units.utRider, Vec2(10, 14))
        spawned("mercenary", StarBaseHelper:spawnMercs(0, Vec2(11, 14)), units.utRider, Vec2(11, 14))
    end},
    {4, "the tank", function()
        Attack.tank = spawned("tank", StarBaseHelper:spawnHero(heroes.tank, Vec2(12, 14)), units.utMarine, Vec2(12, 14),
                              heroes.tank)
    end},
    {5, "a rocket on the headquarters", function()
        local used = info():techUse(0, 0, Vec2(22, 22))
        note("technology: " .. tostring(used))
        -- The strike itself lands on what stands in its range when its time is up.
        if used and Techs then
            Techs.launch(techs.ttAirStrike, info():getTechGroupLevel(0, 0), Vec2(22, 22))
        end
    end},
    {6, "the towers shoot, the riders hit the headquarters", function()
        note("rider hit: " .. tostring(Attack.hitUnit(Attack.riders[1], 40)))
        note("rider killed: " .. tostring(Attack.hitUnit(Attack.riders[2], 100)))
        damageBuilding(1, 0.5)
    end},
    {8, "the storage and a tower fall", function()
        damageBuilding(2, 1)
        damageBuilding(5, 1)
        note("tank hit: " .. tostring(StarBaseHelper:hitHero(heroes.tank, Attack.tank, 70)))
    end},
    {10, "the headquarters falls", function()
        damageBuilding(1, 1)
    end},
    {12, "the end", function()
        note("finish: " .. tostring(StarBaseHelper:finishBattle(Attack.FINISH_REASON)))
    end},
}

-- The attackers that walk: each, once spawned, gets a path from its spawn
-- cell to its target building, found by the director; the answer is
-- journalled and drawn as markers.
Attack.WALKS = {
    {what = "rider", cell = Vec2(10, 10), target = 1},
    {what = "grenadier", cell = Vec2(12, 12), target = 3},
    {what = "helicopter", cell = Vec2(10, 12), target = 5, walker = "kFlyWalker"},
}
-- Marker colours (bytes from the least significant: R, G, B, A).
local MARKER_COLORS = {path = 0xff40e040, closest = 0xffe0e040, obstacle = 0xff4040e0, wall = 0xffe040e0}
local MARKER_SIZE = 10

local function marker(kind, cell)
    local m = ScriptMaterials and ScriptMaterials.make("path_marker_" .. kind, Vec2(MARKER_SIZE, MARKER_SIZE),
                                                        MARKER_COLORS[kind])
    if not m then
        return
    end
    local sprite = Sprite:create(m, 0)
    sprite:setPosFromCenter(cellToPos(cell))
    sprite:setLayer(9000)
    Attack.markers[#Attack.markers + 1] = sprite
end

local function cellText(c)
    return string.format("%g,%g", c.x, c.y)
end

local function objectName(o)
    local t = o and o:getLuaObj()
    return t and (t.name .. (t.buildingUID and (" " .. t.buildingUID) or "")) or "none"
end

-- One walk's search; false while the search waits for a later frame.
local function findPath(walk)
    local target = mapObject(walk.target)
    if not target then
        return true
    end
    if not walk.path then
        walk.path = createPath(walk.cell, 2, 2, pathFinder[walk.walker or "kDefaulWalker"], nil)
        walk.path:setUnitID(walk.uid)
        walk.path:setShootOverWall(false)
    end
    local p = walk.path
    p:gotoTarget(target.object)
    if p:getResult() == 2 then
        return false
    end
    local closest = getClosestPointToTarget(target.object, walk.cell)
    local wall = pathFinder_findClosestWallOnAttackLines(closest, true, true, true, true)
    note(string.format("path of %s %d to %s: result %d, obstacle %s, closest %s, wall on the lines %s",
                       walk.what, walk.uid, objectName(target.object), p:getResult(),
                       objectName(p:getObstacle()), cellText(closest), wall and wall.name .. " " ..
                       tostring(wall.buildingUID) or "none"))
    marker("path", walk.cell)
    marker("closest", closest)
    if p:getObstacle() then
        marker("obstacle", p:getObstacle():getPosition())
    end
    if wall then
        marker("wall", wall.object:getPosition())
    end
    return true
end

function Attack.clearMarkers()
    for _, sprite in ipairs(Attack.markers or {}) do
        sprite:destroy()
    end
    Attack.markers = {}
end

-- The battle's director: a scene object whose timed-events updater plays
-- the orders and finds the walks' paths every frame, and ends with the battle.
BattleDirector = {}
BattleDirector.__index = BattleDirector

local createObject = LuaCreateGameObject
function LuaCreateGameObject(name, object)
    if name == "battle_director" then
        return setmetatable({name = name, object = object}, BattleDirector)
    end
    return createObject and createObject(name, object)
end

-- No touch target: taps on the battle map go to the touch input's spawns.
function BattleDirector:getInside(point)
    return false
end

function BattleDirector:update(dt)
    if not Attack.playing or not StarBaseHelper:inBattle() then
        note("the director ends")
        return false
    end
    Attack.play()
    for _, walk in ipairs(Attack.walks) do
        if walk.uid and not walk.found then
            walk.found = findPath(walk)
        end
    end
    return true
end

function BattleDirector:destroy()
    Attack.clearMarkers()
    for _, walk in ipairs(Attack.walks) do
        if walk.path then
            walk.path:destroy()
            walk.path = nil
        end
    end
    if Attack.director == self then
        Attack.director = nil
    end
end

-- A walk's attacker has spawned with this uid.
function Attack.onSpawned(what, uid)
    for _, walk in ipairs(Attack.walks or {}) do
        if walk.what == what and not walk.uid then
            walk.uid = uid
            return
        end
    end
end

function Attack.start()
    Attack.playing = true
    Attack.done = {}
    Attack.spawned = 0
    Attack.riders = {}
    Attack.tank = -1
    Attack.walks = {}
    for i, walk in ipairs(Attack.WALKS) do
        Attack.walks[i] = {what = walk.what, cell = walk.cell, target = walk.target, walker = walk.walker}
    end
    Attack.clearMarkers()
    note("battle starts" .. (Attack.scripted and "" or " (the player's)"))
    -- Units spawned by touch walk and fight under their own driver.
    if Units and Units.start then
        Units.start()
    end
    -- On the battle map the director drives the battle every frame.
    if MapObject and createGameObject then
        local object = createGameObject("battle_director")
        local director = object and object:getLuaObj()
        if director and object:createTimedEventsUpdater() then
            Attack.director = director
        end
    end
end

-- Runs every order whose second the battle time has reached.
function Attack.play()
    if not Attack.scripted or not Attack.playing or not StarBaseHelper:inBattle() then
        return
    end
    local t = StarBaseHelper:getAttackBattleTime()
    for i, order in ipairs(Attack.ORDERS) do
        if not Attack.done[i] and t >= order[1] then
            Attack.done[i] = true
            note(string.format("order %d at %d s: %s", i, t, order[2]))
            order[3]()
            if not StarBaseHelper:inBattle() then
                return
            end
        end
    end
end

-- The battle's figures, one line each.
function Attack.describe()
    if StarBaseHelper:getMode() ~= StarBase.modeAttack then
        return {}
    end
    local a = info()
    local names = {[AttackInfo.sInvalid] = "invalid", [AttackInfo.sInited] = "set up",
                   [AttackInfo.sPreview] = "preview", [AttackInfo.sGoingToBattle] = "going to battle",
                   [AttackInfo.sBattle] = "battle", [AttackInfo.sFinishing] = "finishing",
                   [AttackInfo.sFinished] = "finished"}
    local port = a:getSelectedStarPortIndex()
    return {
        string.format("attack on %s: %s, %d s left", StarBaseHelper:getPlayerName(),
                      names[a:getStatus()] or "?", math.max(0, math.floor(StarBaseHelper:getAttackDisplayRemainedTime()))),
        string.format("destroyed %d%%, loot %d titan (%d with bonuses) of %d", a:getDestroyedPercent(),
                      a:getLootedResource(resources.rtTitan), a:getLootedResourceWithBonuses(resources.rtTitan),
                      a:getAvailableResource(resources.rtTitan)),
        string.format("star port %d of %d (uid %d, %d places)", port, a:getNumStarports(),
                      port >= 0 and a:getStarPortUID(port) or 0,
                      port >= 0 and a:getStarPortUnitsCapacity(port) or 0),
    }
end

-- The match log of a finished attack, one line.
function Attack.describeMatch()
    local log = StarBaseHelper:getBattleMatchLog()
    if not log:isValid() then
        return "no match log"
    end
    return string.format("match %s: %d stars, %d%% destroyed, %d trophies, %s", log:getMatchId(), log:getNumStars(),
                         log:getDestroyedPersent(), log:getNumTrophies(), log:isAttackerWin() and "won" or "lost")
end

-- The scripts' statistics for the finish request: what was spawned and
-- what is still alive, by unit type.
function getBattleAnalyticsString()
    local parts = {}
    for t = 0, units.numUnitTypes - 1 do
        local n = StarBaseHelper:getAllUnitNumSpawned(t)
        if n > 0 then
            parts[#parts + 1] = string.format("%d:%d", t, n)
        end
    end
    return "spawned " .. table.concat(parts, ",") .. " destroyed " .. StarBaseHelper:getDestroyedPercent()
end

function getBattleAliveUnitsString()
    local parts = {}
    for t = 0, units.numUnitTypes - 1 do
        local alive = StarBaseHelper:getAllUnitNumSpawned(t) - StarBaseHelper:getAllUnitNumKilled(t)
        if alive > 0 then
            parts[#parts + 1] = string.format("%d:%d", t, alive)
        end
    end
    return table.concat(parts, ",")
end

-- The session's status reaches the scripts on every change.
function onAttackStatusChanged()
    if StarBaseHelper:getMode() == StarBase.modeReplay and Replay then
        return Replay.onStatusChanged()
    end
    if StarBaseHelper:getMode() ~= StarBase.modeAttack then
        return
    end
    local status = info():getStatus()
    if status == Attack.lastStatus then
        return
    end
    Attack.lastStatus = status
    Attack.waitedGoing = 0
    note("status " .. status)
    if status == AttackInfo.sBattle then
        Attack.start()
    elseif status == AttackInfo.sFinished then
        Attack.playing = false
        note(Attack.describeMatch())
    end
    Attack.show()
end

-- Once a frame: the recovery of a session stuck going to battle.
function Attack.update(dt)
    if StarBaseHelper:getMode() ~= StarBase.modeAttack then
        return
    end
    if info():getStatus() == AttackInfo.sGoingToBattle then
        Attack.waitedGoing = Attack.waitedGoing + dt
        if Attack.waitedGoing >= Attack.GOING_TO_BATTLE_LIMIT then
            Attack.waitedGoing = 0
            note("no battle after " .. Attack.GOING_TO_BATTLE_LIMIT .. " s: back to the own base")
            requestOwnStarBase(0)
        end
    end
end

function Attack.show()
    if Attack.text then
        Attack.text:text():change(table.concat(Attack.describe(), "\n"))
    end
end

-- The battle timer's whole seconds drive the orders and the panel (the
-- game's event handler calls this with "onBattleTimerSecondsChanged").
function Attack.onTimerSeconds()
    Attack.play()
    Attack.show()
end

-- The battle's scene loads once the attack goes to battle: the loader's end
-- (event 76) lets the session ask the server for the start.
function Attack.onLoadingAttackStart()
    note("loading the battle")
    resource_loader_processResourcesAsync()
end
