-- The first of the HUD's stacked popups: it tells what it is and opens the
-- typewriter popup over itself.

InfoPopup = {}

local SIZE = Vec2(420, 220)

function InfoPopup.onCreate(screenSize)
    local position = Vec2(math.floor((screenSize.x - SIZE.x) / 2), 140)
    local root = UITools.makePanel("InfoPopup", SIZE, position, 0xff643c28, "Popups: the first of two")
    UITools.addButton(root, "more", "more", Vec2(20, 150), Vec2(170, 50), 0xff3a6ea5)
    UITools.addButton(root, "closeInfo", "close", Vec2(230, 150), Vec2(170, 50), 0xff8a3a3a)
    InfoPopup.root = root
    return root
end

function InfoPopup.onDestroy()
    if InfoPopup.root then
        UIElement:remove(InfoPopup.root)
    end
    InfoPopup.root = nil
end

function InfoPopup.onUpdate(dt)
    if InfoPopup.root then
        PopupManager.fadeStep(InfoPopup.root, dt)
    end
end

function InfoPopup.onButtonClicked(name)
    if name == "more" then
        showPopupFromLUA("scripts/ui/TypewriterPopup.lua", 20000, false)
        return true
    end
    if name == "closeInfo" or name == "CloseButton" then
        closeConcretePopup(InfoPopup.root)
        return true
    end
    return false
end

function InfoPopup.onCustomPropEvent(name, kind, event, data)
    return false
end

function InfoPopup.onChangeRootSize(screenSize)
    if InfoPopup.root then
        InfoPopup.root:setPosition(Vec2(math.floor((screenSize.x - SIZE.x) / 2), 140), true)
    end
end
