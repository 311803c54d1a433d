-- dive(n) nests n calls and raises at the bottom; no tail calls, so every
-- level stays on the stack.
function dive(n)
  if n <= 1 then
    error("bottom")
  end
  local r = dive(n - 1)
  return r
end
