#include "pages/BasePage.h"

#include "app/InputEvent.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaCalls.h"
#include "graphics/render/Render.h"
#include "lua/LuaZyr.h"

#include <cstring>

ZYR_LUA_CLASS(BasePage, "BasePage")

namespace
{
constexpr const char* kElementMetatable = "luaL_UIElement";

game::ScriptObject elementObject(UIElement* element)
{
    return {element, kElementMetatable};
}

Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

void sendToCrashLog(const char* format, const char* name)
{
    SimpleString<256> line;
    line.format(format, name);
    platform::crashLogMessage(line.c_str());
}

// ---- Script class: the page's own switches ----

int basePage_setBlocked(lua_State* L)
{
    BasePage* self = luaZyr::luaSelf<BasePage>(L);
    const bool blocked = luaZyr::fromLua<bool>(L, 2);
    if (self)
        self->setBlocked(blocked);
    return 0;
}

const luaL_Reg kBasePageMethods[] = {
    {"setBlocked", basePage_setBlocked},
};

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaClass<BasePage>(kBasePageMethods); });
}  // namespace

BasePage::InitPageParams BasePage::readParams(const PageParams& params)
{
    return params.isType<InitPageParams>() ? params.getValue<InitPageParams>() : InitPageParams();
}

PageParams BasePage::makeParams(const InitPageParams& init)
{
    PageParams params;
    params.setValue(init);
    return params;
}

SimpleString<128> BasePage::pageNameFromPath(const char* path)
{
    const char* name = path ? path : "";
    while (const char* slash = strchr(name, '/'))
        name = slash + 1;
    SimpleString<128> out;
    out.format("%.*s", int(strcspn(name, ".")), name);
    return out;
}

bool BasePage::init(const PageParams& params)
{
    mRoot = nullptr;
    mBlocked = false;
    const InitPageParams init = readParams(params);
    mName = pageNameFromPath(init.mScriptPath.c_str());
    Page::init(params);

    // The script runs again every time a page is made from it.
    luaZyr::loadScript(init.mScriptPath.c_str(), file::stData);
    mRoot = static_cast<UIElement*>(game::callLuaFuncObject(
        kElementMetatable, mName.c_str(), "onCreate", screenSize(), init.mInitPageType, init.mStrParam1.c_str(),
        init.mIntParam, init.mStrParam2.c_str(), init.mWithPhantomArmy));
    if (mRoot)
    {
        mRoot->addListener(this);
        mRoot->setLayer(init.mLayer);
        if (UIElement* screen = UIElement::getRoot())
            screen->addChild(mRoot);
    }
    event::regListener(EVENT_SCREEN_RESIZED, this);
    sendToCrashLog("show page: %s", mName.c_str());
    return true;
}

void BasePage::deinit()
{
    event::unregListener(EVENT_SCREEN_RESIZED, this);
    if (mRoot)
        game::callLuaProc("IconsManager", "unload", mRoot->getCharName());
    if (game::isInited())
        game::callLuaProc(nullptr, "onPageDestroy", elementObject(mRoot));
    game::callLuaProc(mName.c_str(), "onDestroy");
    // The script removes the element in its "onDestroy"; the page only forgets it.
    if (mRoot && !mRoot->isRemoved())
        mRoot->removeListener(this);
    mRoot = nullptr;
    Page::deinit();

    Page* top = page_manager::getTopPage();
    const BasePage* topPage = dynamic_cast<const BasePage*>(top);
    const char* topName = top && top != this ? (topPage ? topPage->mName.c_str() : top->getName().c_str()) : "none";
    sendToCrashLog("return to page: %s", topName);
}

void BasePage::update(float dt)
{
    if (mRoot)
        mRoot->update(dt);
    game::callLuaProc(mName.c_str(), "onUpdate", dt);
    if (gameAPI::profile::getStarBase())
    {
        game::callLuaProc("Notification", "onUpdate", dt);
        game::callLuaProc("NoInternetNotification", "onUpdate", dt);
    }
    game::callLuaProc("PopupManager", "checkNeededPopup");
}

void BasePage::onInput(const InputEvent& event)
{
    onInputEvent(event);
}

bool BasePage::onInputEvent(const InputEvent& event)
{
    game::callLuaProc("PopupManager", "onInputEvent", int32_t(event.type));
    return false;
}

bool BasePage::onButtonClicked(UIElement*, const char* path)
{
    return game::callLuaFunc<bool>(mName.c_str(), "onButtonClicked", path);
}

bool BasePage::onCustomPropEvent(UIElement*, const char* path, int kind, int event, long parameter)
{
    return game::callLuaFunc<bool>(mName.c_str(), "onCustomPropEvent", path, unsigned(kind), unsigned(event),
                                   parameter);
}

void BasePage::onEvent(unsigned char id, void*)
{
    if (id != EVENT_SCREEN_RESIZED || !mRoot)
        return;
    mRoot->setSize(screenSize());
    game::callLuaProc(mName.c_str(), "onChangeRootSize");
}

void BasePage::onPopupClosed(const std::string&, PageParams&)
{
    game::callLuaProc(mName.c_str(), "onCloseTopPopup");
}

const char* game::getBasePageMetatableName()
{
    return luaZyr::LuaType<BasePage>::luaClass().getMetatableName();
}
