-- A small property list built through the script API, and a walk that
-- writes any tree as one line of text, to compare trees.
local fleet = {}

function fleet.build()
  local root = plist_createNewDict()
  root:addString("name", "Vanguard")
  root:addInt("level", 7)
  root:addFloat("speed", 1.5)
  root:addBool("active", true)
  local ships = root:addArray("ships")
  ships:addString("", "frigate")
  ships:addInt("", -3)
  local hangar = root:addDict("base"):addDict("hangar")
  hangar:addInt("slots", 12)
  return root
end

function fleet.describe(e)
  local kind = e:getType()
  if kind == plist.tArray or kind == plist.tDict then
    local parts = {}
    for i = 0, e:getNumElems() - 1 do
      local child = plist_getElemByIndex(e, i)
      local name = child:getName()
      parts[#parts + 1] = (name ~= "" and name .. "=" or "") .. fleet.describe(child)
    end
    local open, close = "[", "]"
    if kind == plist.tDict then open, close = "{", "}" end
    return open .. table.concat(parts, ",") .. close
  end
  return plist_elemToString(e)
end

return fleet
