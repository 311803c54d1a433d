-- The second stacked popup: its message types itself over one second.

TypewriterPopup = {}

local SIZE = Vec2(460, 260)
local MESSAGE = "Incoming transmission: <clr:#ffd060>the fleet</clr> is ready. " ..
    "Every word arrives on its own line before it would wrap."
local TYPE_SECONDS = 1.0

function TypewriterPopup.onCreate(screenSize)
    local position = Vec2(math.floor((screenSize.x - SIZE.x) / 2), 200)
    local root = UITools.makePanel("TypewriterPopup", SIZE, position, 0xff3a4a1e, "Popups: the second of two")
    local body = UIElement_create("message", true)
    root:addChild(body)
    body:setSize(Vec2(SIZE.x - 40, 140))
    body:setPosition(Vec2(20, 50), true)
    body:text():setup(" ", "Arial-BoldMT", 16, 0xffffffff, Vec2(SIZE.x - 40, 140), UIPText.cmDockLeftTop, 1,
        false, 0)
    UITools.addButton(root, "closeTyped", "close", Vec2(20, 200), Vec2(170, 46), 0xff8a3a3a)
    TypewriterPopup.root = root
    TypewriterPopup.body = body
    TypewriterPopup.elapsed = 0
    TypewriterPopup.length = textLengthWithoutTags(MESSAGE)
    return root
end

function TypewriterPopup.onDestroy()
    if TypewriterPopup.root then
        UIElement:remove(TypewriterPopup.root)
    end
    TypewriterPopup.root = nil
    TypewriterPopup.body = nil
end

function TypewriterPopup.onUpdate(dt)
    if not TypewriterPopup.root then
        return
    end
    PopupManager.fadeStep(TypewriterPopup.root, dt)
    if TypewriterPopup.elapsed < TYPE_SECONDS then
        TypewriterPopup.elapsed = TypewriterPopup.elapsed + dt
        tools_fillTextString(TypewriterPopup.body, MESSAGE, TypewriterPopup.elapsed / TYPE_SECONDS,
            TypewriterPopup.length)
    end
end

function TypewriterPopup.onButtonClicked(name)
    if name == "closeTyped" or name == "CloseButton" then
        closeConcretePopup(TypewriterPopup.root)
        return true
    end
    return false
end

function TypewriterPopup.onCustomPropEvent(name, kind, event, data)
    return false
end
