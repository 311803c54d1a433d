-- The scripts' two profiles: the local one (kept on the device) counts the
-- saves and remembers the HUD's last button; the server one counts the saves
-- of the own base that changed something. Each load writes a journal line,
-- so a restart shows what the scripts got back.

Profiles = {local_ = nil, server = nil}

local function intOf(profile, name)
    if not profile then
        return 0
    end
    local e = profile:getElem(name)
    return e and e:getInt() or 0
end

local function textOf(profile, name)
    if not profile then
        return ""
    end
    local e = profile:getElem(name)
    return e and e:getString() or ""
end

function onLoadProfile(profile)
    Profiles.local_ = profile
    GameEvents.write(string.format("onLoadProfile saves=%d lastPanel=%s", intOf(profile, "saves"),
                                   textOf(profile, "lastPanel")))
end

function onLoadProfileServer(profile)
    Profiles.server = profile
    GameEvents.write(string.format("onLoadProfileServer saves=%d", intOf(profile, "saves")))
end

function onSaveProfile(profile)
    if not profile then
        return
    end
    profile:addInt("saves", intOf(profile, "saves") + 1)
    profile:addString("lastPanel", (HUD and HUD.lastPanel) or "none")
end

-- The server copy changes only when the HUD asked for a change since the
-- last save, so two saves in a row post it once.
function onSaveProfileServer(profile)
    if not profile or not Profiles.serverChanged then
        return
    end
    Profiles.serverChanged = false
    profile:addInt("saves", intOf(profile, "saves") + 1)
end
