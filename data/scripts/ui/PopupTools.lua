-- The popups' companions: the popup manager that every popup page tells of
-- its life (it fades each popup in and lets it take input once visible, and
-- shows the popups queued for later), the assist panel beside each popup,
-- and the UI tools the pages ask before closing.

PopupManager = {
    FADE_SECONDS = 0.3,
    lastInputKind = -1,
    fading = {},   -- root name -> seconds shown so far
    opened = 0,    -- popups open now
}

function PopupManager.onCreate(root)
    PopupManager.opened = PopupManager.opened + 1
    PopupManager.fading[root:getCharName()] = 0
    root:setAlpha(0, true)
end

function PopupManager.onDestroy(root)
    PopupManager.opened = PopupManager.opened - 1
    PopupManager.fading[root:getCharName()] = nil
end

-- Called by each popup's own update: its fade-in, then input.
function PopupManager.fadeStep(root, dt)
    local name = root:getCharName()
    local shown = PopupManager.fading[name]
    if not shown then
        return
    end
    shown = shown + dt
    local alpha = math.min(1, shown / PopupManager.FADE_SECONDS)
    root:setAlpha(alpha, true)
    if alpha >= 1 then
        PopupManager.fading[name] = nil
        local page = BasePage_getPopupByRoot(root)
        if page then
            page:setBlocked(false)
        end
    else
        PopupManager.fading[name] = shown
    end
end

function PopupManager.onUpdate(dt)
end

function PopupManager.isInProccesing()
    return next(PopupManager.fading) ~= nil
end

-- The first queued popup opens once no popup is open.
function PopupManager.checkNeededPopup()
    if PopupManager.opened > 0 or popupQueue_size() == 0 then
        return
    end
    local key = popupQueue_keyAt(0)
    local info = popupQueue_infoAt(0)
    local script = info and info:getElem("script"):getString() or ""
    local layer = info and info:getElem("layer"):getInt() or 0
    popupQueue_remove(key)
    if script ~= "" then
        showPopupFromLUA(script, layer, false)
    end
end

function PopupManager.onInputEvent(kind)
    PopupManager.lastInputKind = kind
end

-- A small hint panel per popup: how long each has been shown.
AssistPanel = {shown = {}}

function AssistPanel.updatePanel(rootName, dt)
    AssistPanel.shown[rootName] = (AssistPanel.shown[rootName] or 0) + dt
end

function AssistPanel.removePanel(rootName)
    AssistPanel.shown[rootName] = nil
end

UITools = {}

-- A popup closes by the back request only once it has faded in.
function UITools.canClosePopup()
    return not PopupManager.isInProccesing()
end

function UITools.exit()
    UITools.exitRequested = true
end

-- A panel of the popups: a coloured background with a title.
function UITools.makePanel(name, size, position, colour, title)
    local materialName = string.format("panel_%08x", colour)
    ScriptMaterials.make(materialName, Vec2(16, 16), colour)
    local root = UIElement_create(name, true)
    root:setSize(size)
    root:setPosition(position, true)
    root:image():setMaterial(materialName, false)
    local label = UIElement_create("title", true)
    root:addChild(label)
    label:setSize(Vec2(size.x - 24, 40))
    label:setPosition(Vec2(12, 10), true)
    label:text():setup(title, "Arial-BoldMT", 18, 0xffffffff, Vec2(size.x - 24, 40), UIPText.cmDockLeftTop, 0,
        false, 0)
    return root
end

function UITools.addButton(parent, name, text, position, size, colour)
    local button = UIElement_create(name, true)
    parent:addChild(button)
    button:setSize(size)
    button:setPosition(position, true)
    button:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), colour)
    local label = UIElement_create("label", true)
    button:addChild(label)
    label:setSize(size)
    label:setPosition(Vec2(0, 0), true)
    label:text():setup(text, "Arial-BoldMT", 16, 0xffffffff, size, UIPText.cmDockLeftTop, 0, false, 0)
    return button
end
