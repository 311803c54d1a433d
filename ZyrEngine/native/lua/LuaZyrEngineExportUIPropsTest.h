#pragma once

// What the script tests of the UI props share: the engine on a 64 x 48
// software-GPU view, the element "el" of 20 x 10 under "page", a Lua state
// with Vec2, and helpers that push props and elements to the scripts and draw
// a frame.

#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Render.h"
#include "lua/LuaTestSupport.h"
#include "lua/LuaZyrEngineExport.h"
#include "metal/Png.h"
#include "metal/FrameState.h"
#include "testing/LogCapture.h"
#include "ui/elems/UIElement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zyr_test
{
constexpr uint32_t kRed = 0xFF0000FFu;

class LuaUIPropsFixture : public LuaFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        LuaFixture::SetUp();
        mPage = UIElement::create("page", UIElement::getRoot(), 0, true);
        mElement = UIElement::create("el", mPage, 0, true);
        mElement->setSize(Vec2(20, 10));
        createState();
        ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
        // The element class, when no unit has published it yet.
        lua_State* L = luaZyr::getState();
        luaL_getmetatable(L, luaZyr::LuaType<UIElement>::luaClass().getMetatableName());
        if (lua_isnil(L, -1))
            luaZyr::LuaType<UIElement>::luaClass().publish(L);
        lua_settop(L, 0);
        mAsserts.clear();
        mLog.clear();
    }

    void TearDown() override
    {
        mPage->remove();
        LuaFixture::TearDown();
        mView.reset();
    }

    // The prop of kind P on `element`, made on first use, as the global `name`.
    template <class P>
    P* pushProp(const char* name, UIElement* element = nullptr)
    {
        P* prop = (element ? element : mElement)->getOrCreateProp<P>();
        lua_State* L = luaZyr::getState();
        luaZyr::toLua(L, prop);
        lua_setglobal(L, name);
        return prop;
    }

    void pushElement(const char* name, UIElement* element)
    {
        lua_State* L = luaZyr::getState();
        luaZyr::toLua(L, element);
        lua_setglobal(L, name);
    }

    // An element of `size` at `position` on `layer` under `parent`.
    static UIElement* element(const char* name, UIElement* parent, int32_t layer, Vec2 position, Vec2 size)
    {
        UIElement* e = UIElement::create(name, parent, layer, true);
        e->setPosition(position, true);
        e->setSize(size);
        return e;
    }

    // A 16 x 16 material of one colour, made by the scripts; the colour is
    // the texel, bytes R, G, B, A from the least significant.
    void colour(const std::string& name, uint32_t argb)
    {
        ASSERT_EQ(eval("return Material_createWithColor('" + name + "', " + std::to_string(argb) + ")"), "true");
    }

    std::string path(const UIElement* element = nullptr) const
    {
        UIElement::Path out;
        (element ? element : mElement)->getPath(out, nullptr);
        return out.c_str();
    }

    // Draws one frame and keeps what it shows.
    void frame()
    {
        Render* render = Render::get();
        mView->setResizeHandler([render](uint32_t w, uint32_t h) { render->resize(int32_t(w), int32_t(h)); });
        mView->startFrame();
        render->beginFrame();
        render->draw();
        render->endFrame();
        mView->finishFrame();
        mFrame = mtl::captureTexture(*static_cast<TextureMT*>(render->getMainRT())->getMTLTexture());
    }

    // The pixel of the last frame as 0xRRGGBB.
    uint32_t pixel(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &mFrame.rgba[(size_t(y) * mFrame.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    std::shared_ptr<mtl::FrameState> mView;
    UIElement* mPage = nullptr;
    UIElement* mElement = nullptr;
    AssertCapture mAsserts;
    mtl::Image mFrame;
};
}  // namespace zyr_test
