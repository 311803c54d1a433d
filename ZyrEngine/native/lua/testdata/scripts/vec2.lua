function Vec2(x, y)
  return { x = x, y = y }
end
