-- Map objects of the base: one table per scene object, made by the host
-- through LuaCreateGameObject. Each draws its type's picture from the map
-- atlas (textures/map_sprites, made by scripts/make_map_sprites.py) standing
-- on its footprint, or a box of its type's colour where the atlas has no
-- picture, and answers the touch input's and the host's questions.

MapObject = {}
MapObject.__index = MapObject

-- Colours (bytes from the least significant: R, G, B, A) per type name.
local TYPE_COLORS = {
    headquarters = 0xff3070d0,
    titan_mine = 0xff30a0e0,
    energy_generator = 0xffe0c030,
    titan_storage = 0xff2080b0,
    energy_storage = 0xffb0a020,
    dron_pod = 0xff8040c0,
    -- The space base: grey platforms under violet and cyan buildings.
    space_shuttle = 0xffc0c0e0,
    space_platform = 0xff505860,
    space_sb_headquarters = 0xffd05090,
    space_sb_antimatter_storage = 0xffa040e0,
    space_sb_antimatter_generator_tt = 0xffe0e040,
    space_sb_antimatter_generator_te = 0xff40e0e0,
    space_sb_dron_pod = 0xff9060d0,
    space_sb_tech_facility = 0xff60a0f0,
    space_sb_academy = 0xff7050b0,
    space_sb_command_center = 0xffb06090,
    space_sb_heavy_vehicle_factory = 0xff806070,
    space_sb_machine_shop = 0xff9080a0,
    space_sb_hero_pad = 0xffe080c0,
    space_sb_anti_aircraft_tower = 0xff4060c0,
    space_sb_gattling_tower = 0xff3050a0,
    space_sb_multi_rocket = 0xff5040b0,
    space_sb_plasma_tower = 0xff6030d0,
    space_sb_rocket_launcher = 0xff4030a0,
    space_sb_tesla_tower = 0xff8040f0,
    space_sb_wall = 0xff707890,
    space_sb_amplifying_tower = 0xffc040f0,
}
-- The platform the space buildings stand on: it carries cells rather than
-- taking them.
local PLATFORM = "space_platform"
local DEFAULT_COLOR = 0xff909090
local SELECTED_ALPHA = 0.6
-- A double tap marks an object: it is drawn this much larger.
local MARKED_GROWTH = 1.25

-- The picture's footprint diamond: its height over its width, as the map
-- draws its cells.
local DIAMOND = 20.503145 / 35.4717

-- The atlas frame of a type's picture; nil when the atlas has none.
function MapObject.picture(name)
    return Material:get("pic_" .. name)
end

-- The type's picture, or the shared box of its colour, made once.
local function materialFor(name)
    return MapObject.picture(name) or
               ScriptMaterials.make("map_object_" .. name, Vec2(16, 16), TYPE_COLORS[name] or DEFAULT_COLOR)
end

function LuaCreateGameObject(name, object)
    local self = setmetatable({name = name, object = object, selected = false}, MapObject)
    local material = materialFor(name)
    if material then
        self.sprite = Sprite:create(material, 0)
        self.pictured = MapObject.picture(name) ~= nil
    end
    return self
end

-- The box the object answers touches in: centred on the footprint, 1.6 of
-- its half cells a side (grown while marked).
function MapObject:touchBox()
    local gpos = self.object:getGamePosition()
    local size = gpos:getSize()
    local cell = getCellSizes()
    local grow = self.marked and MARKED_GROWTH or 1
    local extent = Vec2(cell.x * size * 1.6 * grow, cell.y * size * 1.6 * grow)
    local centre = gpos:getCenterPositionInPoints()
    return Vec2(centre.x - extent.x / 2, centre.y - extent.y / 2), extent
end

-- A picture stands on the footprint: its bottom diamond covers the
-- footprint's, whatever rises above it reaches up the screen. A box covers
-- the touch box. Drawn in the footprint's order.
function MapObject:updateSprite()
    if not self.sprite then
        return
    end
    local gpos = self.object:getGamePosition()
    local centre = gpos:getCenterPositionInPoints()
    if self.pictured then
        local material = self.sprite:getMaterial()
        local cell = getCellSizes()
        local grow = self.marked and MARKED_GROWTH or 1
        local width = 2 * cell.x * gpos:getSize() * grow
        local height = width * material:getHeight() / math.max(1, material:getWidth())
        self.sprite:setSize(Vec2(width, height))
        self.sprite:setPosFromCenter(Vec2(centre.x, centre.y - (height - width * DIAMOND) / 2))
    else
        local _, extent = self:touchBox()
        self.sprite:setSize(extent)
        self.sprite:setPosFromCenter(centre)
    end
    self.sprite:setLayer(gpos:getZ())
end

-- A move away from the established cell gives the cells back first, so a
-- dragged object may be dropped over its own old place.
function MapObject:setPosition(cell)
    if self.established and (self.established.x ~= cell.x or self.established.y ~= cell.y) then
        self:releaseCells()
    end
    self.object:getGamePosition():setPosition(cell)
    self:updateSprite()
end

function MapObject:setPosFromCenter(cell)
    self.object:getGamePosition():setPosFromCenter(cell)
    self:updateSprite()
end

function MapObject:setSize(size)
    self.object:getGamePosition():setSize(size)
    self:updateSprite()
end

-- The mines' map objects by building uid: the HUD shows what each waits
-- with and boosts one.
MapObject.mines = {}
-- Every building's map object by building uid: the HUD's "move" moves the
-- headquarters' one with its building.
MapObject.buildings = {}

-- A wall's cells cost this much to break through; a path that meets one
-- reports it as its obstacle.
MapObject.WALL_WEIGHT = 5

-- A replay's base fights as the attack's did: every building has its logic.
local function inAttack()
    local mode = StarBaseHelper:getMode()
    return mode == StarBase.modeAttack or mode == StarBase.modeReplay
end

-- The building's logic, made once: in an attack every building has one,
-- bound to its uid, through which damage reaches the building.
function MapObject:makeLogic()
    if not self.logic then
        -- A hero pad's logic sends its heroes out (battle/Heroes.lua).
        local pad = self.name == "hero_pad" or self.name == "space_sb_hero_pad"
        self.logic = pad and self.object:createHeropadUpdateLogic() or self.object:createBuildingUpdateLogic()
        if self.logic and self.buildingUID then
            self.logic:setBuildingUID(self.buildingUID)
        end
    end
    return self.logic
end

function MapObject:setStarbaseObjectAPI(building)
    self.building = building
    if building then
        self.buildingUID = building:getUID()
        MapObject.buildings[self.buildingUID] = self
        -- A tower's logic is its kind's (battle/Towers); the others' the building's.
        if inAttack() and not (Towers and Towers.attach(self)) then
            self:makeLogic()
        end
    end
    -- The hero pad, for the HUD's hero panel; each scene gives it anew.
    if building and building.setHeroToDefence then
        MapObject.heroPad = building
    end
    if building and building.getCollected then
        self.mineUID = building:getUID()
        MapObject.mines[self.mineUID] = self
    end
end

-- The defenders' pacing asks a hero pad for its next hero.
function MapObject:spawnHero()
    return Heroes ~= nil and Heroes.spawnFromPad(self)
end

-- "titan_mine 3: waiting 120, boost 8 s" (or "no boost").
function MapObject:mineStatus()
    local b = self.building
    local boost = b:isBoosting() and string.format("boost x%g %d s", b:getBoostMiningCoef(), b:getBoostTimeRemained())
                  or "no boost"
    return string.format("%s %d: waiting %d/%d, %s", self.name, b:getUID(), b:getCollected(), b:getCapacity(), boost)
end

-- Footprint and place from the building.
function MapObject:setupWithAPI()
    if not self.building then
        return
    end
    local gpos = self.object:getGamePosition()
    -- The size is a type query of the Building table; buildings of their own
    -- classes carry only the common instance methods.
    gpos:setSize(Building:getInfo_sizeOnMap(self.building:getBuildingType()))
    -- A platform's logic names its building, which makes it one for the map.
    -- It is the object's one logic: in an attack the binding made it already,
    -- and a second would end that one under the units that hit through it.
    if self.name == PLATFORM then
        self:makeLogic()
    end
    self:setPosition(self.building:getPosition())
end

function MapObject:getInside(point)
    if not self.sprite then
        return false
    end
    local p, s = self:touchBox()
    return point.x >= p.x and point.y >= p.y and point.x < p.x + s.x and point.y < p.y + s.y
end

-- A tap selects; a tap on a selected mine collects what it waits with.
function MapObject:singleTapped()
    if self.selected and self.building and self.building.collectResources then
        self.building:collectResources()
        if HUD and HUD.refresh then
            HUD.refresh()
        end
    end
    return true
end

function MapObject:doubleTapped(point)
    self.doubleTaps = (self.doubleTaps or 0) + 1
    self.marked = not self.marked
    self:updateSprite()
    return true
end

-- The selected object, which the construction buttons act on.
function MapObject:setSelected(selected)
    self.selected = selected
    if selected then
        MapObject.current = self
    elseif MapObject.current == self then
        MapObject.current = nil
    end
    if self.sprite then
        self.sprite:setAlpha(selected and SELECTED_ALPHA or 1)
    end
end

function MapObject:canDrag()
    return self.selected and self.building ~= nil
end

function MapObject:canEstablishHere()
    local gpos = self.object:getGamePosition()
    if self.name == PLATFORM then
        return checkEstablishPlatformHere(gpos:getPosition(), gpos:getSize())
    end
    return checkEstablishHere(gpos:getPosition(), gpos:getSize())
end

-- Damage from an attacker, applied to the building through its logic; the
-- sprite fades with the health left.
function MapObject:receiveDamage(damage)
    if not self.logic then
        return false
    end
    local taken = self.logic:makeDamage(damage)
    self:showHealth()
    if self.towerLogic and self.building and self.building:getHealth() <= 0 and Towers then
        Towers.onFallen(self)
    end
    return taken
end

function MapObject:showHealth()
    if self.sprite and self.building then
        local share = self.building:getHealth() / math.max(1, self.building:getMaxHealth())
        self.sprite:setAlpha(0.2 + 0.8 * math.max(0, share))
    end
end

-- A battle unit's damage intake asks its attacker these.
function MapObject:isBuilding()
    return self.building ~= nil
end

function MapObject:getBuildingType()
    return self.building and self.building:getBuildingType() or -1
end

function MapObject:canDeactivateShield()
    return false
end

function MapObject:isWall()
    return self.name == "wall"
end

-- Takes the footprint's cells (a platform carries them) and tells the
-- building its new cell. A wall's cells are walkable at a cost.
function MapObject:establishHere()
    self:releaseCells()
    local gpos = self.object:getGamePosition()
    if self.name == PLATFORM then
        fillCellsWithSpacePlatform(gpos:getPosition(), gpos:getSize(), self.object)
    else
        fillCellsWithObject(gpos:getPosition(), gpos:getSize(), self.object)
    end
    if self:isWall() then
        fillCellsWithWeight(gpos:getPosition(), gpos:getSize(), MapObject.WALL_WEIGHT, self.object)
    end
    self.established = gpos:getPosition()
    self.establishedSize = gpos:getSize()
    if self.building and self.building:setPosition(gpos:getPosition()) and HUD and HUD.refresh then
        HUD.refresh()
    end
end

-- Gives the cells back before a move. It reads nothing of the scene
-- object, which has already ended when "destroy" comes.
function MapObject:releaseCells()
    if self.established then
        if self.name == PLATFORM then
            releaseCellsWithSpacePlatform(self.established, self.establishedSize)
        else
            releaseCellsWithObject(self.established, self.establishedSize)
        end
        if self:isWall() then
            releaseCellsWithWeight(self.established, self.establishedSize)
        end
        self.established = nil
    end
end

function MapObject:isProxy()
    return self.building == nil
end

function MapObject:getType()
    return self.name
end

-- Units walk around buildings, never through them; walls they break.
function MapObject:isWalkable()
    return self:isWall()
end

function MapObject:destroy()
    self.ended = true
    -- The building may be gone already: only the uid kept at binding is read.
    if self.mineUID and MapObject.mines[self.mineUID] == self then
        MapObject.mines[self.mineUID] = nil
    end
    if self.buildingUID and MapObject.buildings[self.buildingUID] == self then
        MapObject.buildings[self.buildingUID] = nil
    end
    if MapObject.current == self then
        MapObject.current = nil
    end
    self:releaseCells()
    if self.sprite then
        self.sprite:destroy()
        self.sprite = nil
    end
    -- A tower's bullets and plate are its table's own.
    for _, b in ipairs(self.bullets or {}) do
        b.sprite:destroy()
    end
    self.bullets = nil
    if self.plate then
        self.plate:destroy()
        self.plate = nil
    end
end

function MapObject:onEvent(id)
end

