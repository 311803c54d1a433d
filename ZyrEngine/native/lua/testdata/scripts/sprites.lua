-- Helpers of the sprite and material tests: values as text, table-driven
-- checks of setters and getters, and the walk of the global sprite list.
local M = {}

-- A value as text: vectors as (x, y), materials by name, whole numbers in
-- full and others with %g.
function M.show(v)
  if v == nil then
    return "nil"
  elseif type(v) == "table" then
    return string.format("(%g, %g)", v.x, v.y)
  elseif type(v) == "number" then
    return string.format(v == math.floor(v) and "%d" or "%g", v)
  elseif type(v) == "userdata" and getmetatable(v) == Material then
    return "Material:" .. v:getName()
  end
  return tostring(v)
end

-- Runs each case on `object`: the setter `set[1]` with the arguments that
-- follow it (when a case has one), then the getter `get`, whose result as
-- text must be `want`. Answers the mismatches, one line each, or "".
function M.check(object, cases)
  local out = {}
  for i, c in ipairs(cases) do
    if c.set then
      object[c.set[1]](object, unpack(c.set, 2))
    end
    local got = M.show(object[c.get](object))
    if got ~= c.want then
      out[#out + 1] = string.format("case %d %s: got %s, want %s", i, c.get, got, c.want)
    end
  end
  return table.concat(out, "\n")
end

-- The sprites from Sprite._root() along _next: "<count> <whether every one
-- came as a Sprite object>".
function M.walk()
  local count, allSprites = 0, true
  local s = Sprite._root()
  while s do
    count = count + 1
    allSprites = allSprites and getmetatable(s) == Sprite
    s = s:_next()
  end
  return count .. " " .. tostring(allSprites)
end

return M
