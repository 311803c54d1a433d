-- Run first in every new script state: the vector type the engine pushes
-- and reads, and small helpers of the game scripts.

-- Runs are repeatable: the scripts' random numbers start from one seed.
math.randomseed(533)

Vec2 = {}
Vec2.__index = Vec2

setmetatable(Vec2, {
    __call = function(_, x, y)
        return setmetatable({x = x or 0, y = y or 0}, Vec2)
    end,
})

function Vec2.__add(a, b)
    return Vec2(a.x + b.x, a.y + b.y)
end

function Vec2.__sub(a, b)
    return Vec2(a.x - b.x, a.y - b.y)
end

function Vec2.__mul(a, k)
    return Vec2(a.x * k, a.y * k)
end

function Vec2.__eq(a, b)
    return a.x == b.x and a.y == b.y
end

function Vec2.__tostring(v)
    return string.format("%g,%g", v.x, v.y)
end

-- A table's keys in sorted order.
function sortedKeys(t)
    local keys = {}
    for k in pairs(t) do
        keys[#keys + 1] = k
    end
    table.sort(keys, function(a, b)
        return tostring(a) < tostring(b)
    end)
    return keys
end

-- Clamps a number to [lo, hi].
function clamp(v, lo, hi)
    if v < lo then
        return lo
    end
    if v > hi then
        return hi
    end
    return v
end

-- Materials the scripts make by name: each name is asked for once per
-- script state, which then holds one reference to it (of a material that
-- exists already, as one left drawing by an earlier state, a reference of
-- its own) until the main page that shows the scene ends
-- (ScriptMaterials.releaseAll). Answers the material, nil when none can be
-- made.
ScriptMaterials = {names = {}}

function ScriptMaterials.make(name, size, colour)
    if not ScriptMaterials.names[name] then
        if not Material_createWithSizeAndColor(name, size, colour) then
            return nil
        end
        ScriptMaterials.names[name] = true
    end
    return Material:get(name)
end

function ScriptMaterials.releaseAll()
    for _, name in ipairs(sortedKeys(ScriptMaterials.names)) do
        Material_release(name)
    end
    ScriptMaterials.names = {}
end

-- A state can end without its page's end (a restart makes the next state
-- first): its references go when the state closes.
ScriptMaterials.closer = newproxy(true)
getmetatable(ScriptMaterials.closer).__gc = function()
    ScriptMaterials.releaseAll()
end
