-- A volume row: a slider the player drags, a bar that shows the level and a
-- label that names it. The host pushes the props as `slider`, `bar` and
-- `label`, and the slider's prop events call volume_changed.

function volume_setup(font)
  slider:setup(0, 'volume_knob', 'volume_knob_held', '', '', true)
  bar:setup('volume_level', '', '', 0, 0)
  return label:setup('0%', font, 12, 0xFFFFFFFF, Vec2(0, 0), UIPText.cmDockLeftCenter, 0, false, 0)
end

-- Shows the slider's level on the bar and the label.
function volume_changed()
  local percent = slider:getSliderPercent()
  bar:setProgress(percent)
  return label:change(percent .. '%')
end

function volume_set(percent)
  slider:setSliderPercent(percent)
  return volume_changed()
end
