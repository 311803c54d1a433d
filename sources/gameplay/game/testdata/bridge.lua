-- Helpers of the bridge's tests, loaded into a fresh script state.
function Vec2(x, y)
    return {x = x, y = y}
end

-- The first building of the current base, in type order.
function firstBuilding()
    for t = 0, Building.numBuildingTypes - 1 do
        local b = StarBaseHelper:getBuildingAtIndex(t, 0)
        if b then
            return b
        end
    end
end

-- "type:level@x,y" of every building, in type order.
function listBuildings()
    local out = {}
    for t = 0, Building.numBuildingTypes - 1 do
        for i = 0, StarBaseHelper:getBuildingNum(t) - 1 do
            local b = StarBaseHelper:getBuildingAtIndex(t, i)
            local p = b:getPosition()
            out[#out + 1] = Building:getTypeName(b:getBuildingType()) .. ":" .. b:getLevel() .. "@" .. p.x .. "," .. p.y
        end
    end
    return table.concat(out, " ")
end
