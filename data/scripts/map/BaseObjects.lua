-- Garbage and decorations on the map, and the HUD's second column for them
-- and for the shield and the surfaces. A garbage object draws its type's
-- picture from the map atlas over a dark ground decal; a decoration draws
-- its type's picture. Where the atlas has none, a box of the type's colour
-- stands in (a garbage box shaded by its picture variant). When the game
-- state removes one (a finished or instant removal, a sale) its scene
-- object goes too.

BaseObjects = {garbage = {}, decorations = {}}

-- Colours (bytes from the least significant: R, G, B, A) per type name.
local COLORS = {
    asteroid1 = 0xff506070, asteroid2 = 0xff405868, satellite3 = 0xff80a0b0, ship1 = 0xff6080a0,
    old_tesla = 0xff4090c0, phantom_energy = 0xffd0d040, phantom_dron_pod = 0xffc060c0,
    flag_rus = 0xff2030e0, flag_usa = 0xffe03020, dec_ancient_idol_1 = 0xff30c0a0, dec_bones = 0xffe0e0e0,
}
local DEFAULT_COLOR = 0xff707070
local DECAL_COLOR = 0xff203040
-- The garbage footprint's side in cells.
local GARBAGE_SIZE = 2

local function material(name, color)
    return ScriptMaterials.make("base_object_" .. name, Vec2(16, 16), color)
end

-- A variant darkens the type's colour a little per step.
local function shaded(color, variant)
    local k = 1 - 0.12 * ((variant or 1) - 1)
    local r = math.floor((color % 256) * k)
    local g = math.floor((math.floor(color / 256) % 256) * k)
    local b = math.floor((math.floor(color / 65536) % 256) * k)
    return 0xff000000 + b * 65536 + g * 256 + r
end

local setStarbaseObjectAPI = MapObject.setStarbaseObjectAPI
function MapObject:setStarbaseObjectAPI(object)
    if object and object.getGarbageType then
        self.garbage = object
        self.garbageUID = object:getUID()
        BaseObjects.garbage[self.garbageUID] = self
        local variant = object:getSprite()
        local picture = MapObject.picture(self.name)
        local m = picture or material(self.name .. "_" .. variant, shaded(COLORS[self.name] or DEFAULT_COLOR, variant))
        if self.sprite then
            self.sprite:destroy()
        end
        self.sprite = m and Sprite:create(m, 0)
        self.pictured = picture ~= nil
        local decal = MapObject.picture("decal") or
                          material("decal_" .. object:getDecal(), shaded(DECAL_COLOR, object:getDecal()))
        self.decal = decal and Sprite:create(decal, 0)
        self.object:getGamePosition():setSize(GARBAGE_SIZE)
        return
    end
    if object and object.getDecorationType then
        self.decoration = object
        self.decorationUID = object:getUID()
        BaseObjects.decorations[self.decorationUID] = self
        local picture = MapObject.picture(self.name)
        local m = picture or material(self.name, COLORS[self.name] or DEFAULT_COLOR)
        if self.sprite then
            self.sprite:destroy()
        end
        self.sprite = m and Sprite:create(m, 0)
        self.pictured = picture ~= nil
        self.object:getGamePosition():setSize(BaseObjects.decorationSize(object:getDecorationType()))
        return
    end
    setStarbaseObjectAPI(self, object)
end

-- Footprint sides of the decoration types (the flags and idols 2 cells).
function BaseObjects.decorationSize(decorationType)
    if decorationType == Decoration.dtOldSpaceship then
        return 8
    elseif decorationType == Decoration.dtAtomium or decorationType == Decoration.dtBones then
        return 6
    end
    return 2
end

local setupWithAPI = MapObject.setupWithAPI
function MapObject:setupWithAPI()
    local placed = self.garbage or self.decoration
    if placed then
        self:setPosition(placed:getPosition())
        return
    end
    setupWithAPI(self)
end

local updateSprite = MapObject.updateSprite
function MapObject:updateSprite()
    updateSprite(self)
    if self.decal and self.sprite then
        local _, size = self:touchBox()
        self.decal:setSize(Vec2(size.x * 1.2, size.y * 0.6))
        local gpos = self.object:getGamePosition()
        self.decal:setPosFromCenter(gpos:getCenterPositionInPoints())
        self.decal:setLayer(gpos:getZ() - 1)
    end
end

local canDrag = MapObject.canDrag
function MapObject:canDrag()
    return canDrag(self) or (self.selected and self.decoration ~= nil)
end

-- A dropped decoration tells the game state its new cell.
local establishHere = MapObject.establishHere
function MapObject:establishHere()
    establishHere(self)
    if self.decoration then
        local cell = self.object:getGamePosition():getPosition()
        if self.decoration:setPosition(cell) then
            GameEvents.write(string.format("decoration %d dropped at %d,%d", self.decorationUID, cell.x, cell.y))
            if HUD and HUD.refresh then
                HUD.refresh()
            end
        end
    end
end

function MapObject:isProxy()
    return self.building == nil and self.garbage == nil and self.decoration == nil
end

local destroy = MapObject.destroy
function MapObject:destroy()
    if self.garbageUID and BaseObjects.garbage[self.garbageUID] == self then
        BaseObjects.garbage[self.garbageUID] = nil
    end
    if self.decorationUID and BaseObjects.decorations[self.decorationUID] == self then
        BaseObjects.decorations[self.decorationUID] = nil
    end
    if self.decal then
        self.decal:destroy()
        self.decal = nil
    end
    destroy(self)
end

-- The game state removed the object: its scene object goes.
local function dropSceneObject(list, uid)
    local mapObject = list[uid]
    if mapObject then
        list[uid] = nil
        mapObject.garbage = nil
        mapObject.decoration = nil
        mapObject.object:removeSelf()
    end
end

local handler = GameEvents.handler
local onGarbageRemoved = handler.onGarbageRemoved
handler.onGarbageRemoved = function(self, uid)
    onGarbageRemoved(self, uid)
    dropSceneObject(BaseObjects.garbage, uid)
    if HUD and HUD.refresh then
        HUD.refresh()
    end
end
local onDecorationSold = handler.onDecorationSold
handler.onDecorationSold = function(self, uid)
    onDecorationSold(self, uid)
    dropSceneObject(BaseObjects.decorations, uid)
end

-- ---- The HUD's lines --------------------------------------------------------------

local function sortedUIDs(list)
    local uids = {}
    for uid in pairs(list) do
        uids[#uids + 1] = uid
    end
    table.sort(uids)
    return uids
end

-- "garbage asteroid1 30 v1 d2: removing 4 s" and the like, then the
-- decorations, the shield and the surface.
function BaseObjects.describe()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return {}
    end
    local lines = {}
    for i = 0, StarBaseHelper:getGarbageCount() - 1 do
        local g = StarBaseHelper:getGarbageByIndex(i)
        local state = g:isRemoving() and string.format("removing %d s, drone %d", g:getRemoveRemainedTime(), g:droneUID())
                      or "idle"
        lines[#lines + 1] = string.format("garbage %s %d v%d d%d: %s", Garbage:getTypeName(g:getGarbageType()),
                                          g:getUID(), g:getSprite(), g:getDecal(), state)
    end
    local base = StarBaseHelper:getStarBase()
    for i = 0, base:getDecorationsCount() - 1 do
        local d = base:getDecoration(i)
        local p = d:getPosition()
        lines[#lines + 1] = string.format("decoration %s %d at %d,%d", Decoration:getTypeName(d:getDecorationType()),
                                          d:getUID(), p.x, p.y)
    end
    lines[#lines + 1] = string.format("shield: %d s left of %d, one_day reload %d", StarBaseHelper:getShieldRemainedTime(),
                                      StarBaseHelper:getShieldFullTime(), StarBaseHelper:getShieldReloadTime(Shield.stOneDay))
    local surfaces = StarBaseHelper:getSurfacesPtr()
    lines[#lines + 1] = string.format("surface: %s, moon owned %s", Surfaces:getTypeName(surfaces:getCurrentSurfaceType()),
                                      tostring(surfaces:isPurchased(Surfaces.surfaceCrystals)))
    return lines
end

local describe = HUD.describe
function HUD.describe()
    local text = describe()
    local lines = BaseObjects.describe()
    if #lines == 0 then
        return text
    end
    return text .. "\n" .. table.concat(lines, "\n")
end

-- ---- The HUD's buttons: each tap takes the next step ---------------------------------

-- The garbage button: a removal by a drone, a second one, its cancel, then
-- a phantom cleared at once.
local function firstGarbageOfType(garbageType)
    for i = 0, StarBaseHelper:getGarbageCount() - 1 do
        local g = StarBaseHelper:getGarbageByIndex(i)
        if g:getGarbageType() == garbageType then
            return g
        end
    end
    return nil
end

BaseObjects.garbageSteps = {
    function()
        local g = firstGarbageOfType(Garbage.gtAsteroid1)
        return g and g:startRemove()
    end,
    function()
        local g = firstGarbageOfType(Garbage.gtShip1)
        return g and g:startRemove()
    end,
    function()
        local g = firstGarbageOfType(Garbage.gtShip1)
        return g and g:cancelRemove()
    end,
    function()
        local g = firstGarbageOfType(Garbage:getTypeByName("phantom_dron_pod"))
        if g then
            g:removeInstantly()
        end
        return g ~= nil
    end,
}

-- The decoration button buys a flag, then sells it; in between the player
-- moves it by dragging its map object. It stands left of the base, clear
-- of the HUD's buttons, so that touches over it reach the map.
BaseObjects.BUY_CELL = Vec2(10, 24)
BaseObjects.decorSteps = {
    function()
        StarBaseHelper:hudAnalytics("open_shop", "decorations")
        BaseObjects.bought = StarBaseHelper:createDecoration(Decoration.dtFlagRus, BaseObjects.BUY_CELL)
        return BaseObjects.bought ~= nil
    end,
    function()
        local d = BaseObjects.bought
        BaseObjects.bought = nil
        return d and d:sell()
    end,
}

BaseObjects.shieldSteps = {
    function()
        return StarBaseHelper:purchase(Shield.stOneDay)
    end,
    function()
        local surfaces = StarBaseHelper:getSurfacesPtr()
        surfaces:purchase(Surfaces.surfaceCrystals)
        return surfaces:isPurchased(Surfaces.surfaceCrystals)
    end,
    function()
        local surfaces = StarBaseHelper:getSurfacesPtr()
        surfaces:setCurrentSurfaceType(Surfaces.surfaceCrystals)
        return surfaces:getCurrentSurfaceType() == Surfaces.surfaceCrystals
    end,
}

local function runStep(name, steps)
    BaseObjects.taps = BaseObjects.taps or {}
    local n = (BaseObjects.taps[name] or 0) + 1
    BaseObjects.taps[name] = n
    local step = steps[n]
    local done = step and step() or false
    GameEvents.write(string.format("%s step %d: %s", name, n, tostring(done)))
    HUD.refresh()
    return true
end

-- The HUD's second column (its buttons are made with the HUD) taps here.
function BaseObjects.onButtonClicked(name)
    if name == "garbage" then
        return runStep(name, BaseObjects.garbageSteps)
    elseif name == "decor" then
        return runStep(name, BaseObjects.decorSteps)
    elseif name == "shield" then
        return runStep(name, BaseObjects.shieldSteps)
    end
    return false
end
