/*
 * These tests run Lua snippets against the engine's exported graphics API and check both what the
 * scripts get back and what the engine objects look like afterwards. A test evaluates a snippet to
 * a string, compares it, then reads C++ state such as reference counts, texture counts or the
 * pointer held by a Lua global. Script globals live on between evaluations within a test, so later
 * steps often use objects made by earlier ones. The base fixture brings up the device, the script
 * state and the loading callbacks; the sprite fixture adds two materials and a list of frame
 * storages. Teardown order matters, because sprites, storages and materials refer to one another
 * and textures need the device.
 */
#include "lua/LuaZyrEngineExport.h"

#include "common/resource_loader/ResourceLoader.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderer.h"
#include "lua/LuaTestSupport.h"
#include "metal/FrameState.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{
namespace rl = resource_loader;
using zyr_test::pngFile;

// Number of loading-ended events since SetUp. It lives outside the fixture because the registered
// handler is a lambda without captures and cannot reach a member.
int gLoadingEnded = 0;

// The whole engine on the software GPU with a Lua state whose scripts define
// Vec2 and load the helpers of testdata/scripts/sprites.lua as `sprites`.
class LuaGraphicsTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        LuaFixture::SetUp();
        // Both context callbacks just answer 1 and create nothing. They are in place before a test
        // can start the background load.
        platform::setCreateGraphicsContextForLoading([] { return int32_t(1); });
        platform::setReleaseGraphicsContextForLoading([] { return int32_t(1); });
        gLoadingEnded = 0;
        event::regCallback(EVENT_LOADING_ENDED, [](unsigned char, void*) { ++gLoadingEnded; });
        createState();
        // The vector script goes first: the snippets and the sprite cases build Vec2 values. A
        // failed ASSERT here leaves SetUp, so the steps below it are skipped.
        ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
        ASSERT_EQ(eval("sprites = require 'sprites' return type(sprites)"), "table");
        // Cleared last, so that the exact counts the tests expect cover their own messages and not
        // those of the startup.
        mAsserts.clear();
        mLog.clear();
    }

    // Teardown runs opposite to SetUp: sprites go while the engine is still up, then the engine
    // and its Lua state, and the device last, since textures depend on it.
    void TearDown() override
    {
        // The root is asked for again on each pass because removing a sprite deletes it at once;
        // stepping on from the removed one would read freed memory.
        while (Sprite* sprite = Sprite::_root())
            Sprite::remove(sprite);
        LuaFixture::TearDown();
        mView.reset();
    }

    // An image of one colour in the data storage.
    void writeImage(const std::string& path, uint32_t width, uint32_t height)
    {
        writeData(path, pngFile(width, height));
    }

    // "images/<name>.png" (32 x 32) with the frame list "images/<name>.plist"
    // of two frames, "<name>_a" (16 x 16 at 0, 0) and "<name>_b" (16 x 8 at 16, 0).
    void writeAtlas(const std::string& name)
    {
        // The image and the frame list share one stem, and tests load the atlas by the image name
        // alone. The size written here must match the 32 x 32 in the list's texture entry.
        writeImage("images/" + name + ".png", 32, 32);
        // Builds one frame entry of the list. The y is fixed at 0, so frames sit side by side: the
        // first covers x 0 to 15 and the second 16 to 31, which just fills the 32 pixel width.
        const auto frame = [](const std::string& frameName, int x, int w, int h) {
            return "<key>" + frameName + "</key><dict><key>x</key><integer>" + std::to_string(x) +
                   "</integer><key>y</key><integer>0</integer><key>width</key><integer>" + std::to_string(w) +
                   "</integer><key>height</key><integer>" + std::to_string(h) + "</integer></dict>";
        };
        writeData("images/" + name + ".plist",
                  "<plist version=\"1.0\"><dict><key>frames</key><dict>" + frame(name + "_a", 0, 16, 16) +
                      frame(name + "_b", 16, 16, 8) +
                      "</dict><key>texture</key><dict><key>width</key><integer>32</integer>"
                      "<key>height</key><integer>32</integer></dict></dict></plist>");
    }

    // One frame of 20 ms on the virtual clock.
    void frame()
    {
        // The virtual clock and the step passed to the update must tell the same time: 20 ms here
        // is the 0.02 s below.
        mClock.advanceMs(20);
        app::update(0.02f);
    }

    // The engine object that global `name` holds, read as class T.
    template <class T>
    T* global(const char* name)
    {
        // The pointer is borrowed: it is good only as long as the engine object lives, whatever
        // the Lua global still holds. The whole Lua stack is emptied at the end, so this must not
        // be called while values on it are still needed.
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, name);
        T* object = luaZyr::fromLua<T*>(L, -1);
        lua_settop(L, 0);
        return object;
    }

    // References held on a material, or 0 if no material has that name; a destroyed material and
    // one that was never made look the same here. The lookup itself adds no reference, so the
    // number is what the others hold.
    static int32_t refs(const char* material)
    {
        const Material* found = Material::get(material);
        return found ? found->getRefCount() : 0;
    }

    // Made before the rest of the engine and dropped after it.
    std::shared_ptr<mtl::FrameState> mView;
    // Collects the engine's assert reports, so that a test can count an expected one by its
    // expression text or show that there was none.
    zyr_test::AssertCapture mAsserts;
};

// ---- Publication -----------------------------------------------------------------

TEST_F(LuaGraphicsTest, ConstantsClassesAndFunctionsArePublished)
{
    // The values are joined in the order asked: 0 1 2 3 5 for the resource types, 6 for their
    // number, then 0 1 2 for the states. Scripts and the state checks below rely on these numbers.
    EXPECT_EQ(eval("local r = resource_loader return table.concat({r.rtAtlas, r.rtMaterial, r.rtSound, r.rtModel, "
                   "r.rtAnimation, r.numResourceTypes, r.rsLoaded, r.rsUnloaded, r.rsNumStates}, ' ')"),
              "0 1 2 3 5 6 0 1 2");
    // Nine constants: none for type 4.
    EXPECT_EQ(eval("local n = 0 for k, v in pairs(resource_loader) do n = n + 1 end return n"), "9");

    // One row per exported class. The names are split at spaces and looked up one by one, while
    // the count is compared with the number registered, so a new method needs both its name and a
    // higher count here.
    const struct
    {
        const char* name;
        const char* metatable;
        const char* methods;
        uint32_t count;
    } classes[] = {
        {"Texture", luaZyrEngineExport::getTextureMetatableName(), "_debugPrintAllTextures get", 2},
        {"Material", luaZyrEngineExport::getMaterialMetatableName(),
         "get getName getWidth getHeight getTexCoordX1 getTexCoordY1 getTexCoordX2 getTexCoordY2 setTexCoordX1 "
         "setTexCoordX2 setTexCoordY1 setTexCoordY2 getTexOffsetX getTexOffsetY setTexOffsetX setTexOffsetY clone "
         "unloadAtlas loadAtlas",
         19},
        {"Sprite", luaZyrEngineExport::getSpriteMetatableName(),
         "init shutdown create remove destroy getLayer setLayer setFlag getMaterial setMaterial isVisible "
         "setVisible getPosition setPosition setPositionX setPositionY getCenter setPosFromCenter "
         "getMaterialOffset getSize setSize setSizeX setSizeY getAngle setAngle getScale1 setScale1 setScaleX "
         "setScaleY setScale getColorARGB setColorARGB setColorRGBA getColorR getColorG getColorB getAlpha "
         "setColorR setColorG setColorB setAlpha setSBatchingEnabled _root _next",
         44},
        {"AnimSprite", luaZyrEngineExport::getAnimSpriteMetatableName(),
         "update setFrame getFrameRate setFrameRate getCurFrame getNumFrames changeFrames isFinished setFlag init "
         "shutdown create remove destroy getLayer setLayer getMaterial setMaterial isVisible setVisible "
         "getPosition setPosition setPositionX setPositionY getCenter setPosFromCenter getMaterialOffset getSize "
         "setSize setSizeX setSizeY getAngle setAngle getScale1 setScale1 setScaleX setScaleY setScale "
         "getColorARGB setColorARGB setColorRGBA getColorR getColorG getColorB getAlpha setColorR setColorG "
         "setColorB setAlpha getFrameStorageId removeFramesStorage getStorageFrame _root _next",
         54},
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.metatable), std::string("luaL_") + c.name);
        // The global class table is the very metatable in the registry and also its own __index.
        // That is why scripts can compare getmetatable(object) with the class and why
        // object:method() finds the functions in it.
        EXPECT_EQ(eval(std::string("return ") + c.name + " == debug.getregistry()." + c.metatable + " and " + c.name +
                       ".__index == " + c.name),
                  "true");
        // Each method in the class's own table; the count shows nothing else was added.
        EXPECT_EQ(eval(std::string("local missing = {} for m in string.gmatch('") + c.methods +
                       "', '%S+') do if type(rawget(" + c.name +
                       ", m)) ~= 'function' then missing[#missing + 1] = m end end "
                       "return table.concat(missing, ' ')"),
                  "");
    }
    EXPECT_EQ(luaZyr::LuaType<Texture>::luaClass().getNumMethods(), classes[0].count);
    EXPECT_EQ(luaZyr::LuaType<Material>::luaClass().getNumMethods(), classes[1].count);
    EXPECT_EQ(luaZyr::LuaType<Sprite>::luaClass().getNumMethods(), classes[2].count);
    // setFlag is registered twice: first among the animated sprite's own
    // methods, then with the shared ones.
    EXPECT_EQ(luaZyr::LuaType<AnimSprite>::luaClass().getNumMethods(), classes[3].count + 1);
    // The only method of Sprite that AnimSprite lacks: its 54 names are the other 43 of Sprite
    // plus 11 of its own. rawget keeps any inherited lookup from hiding a difference.
    EXPECT_EQ(eval("return rawget(AnimSprite, 'setSBatchingEnabled')"), "nil");

    // Same probe as for the methods: the names not found are joined into the answer, so a failure
    // prints which functions are missing.
    EXPECT_EQ(eval("local missing = {} for f in string.gmatch('resource_loader_wantLoaded "
                   "resource_loader_processResourcesAsync resource_loader_processResourcesBlocking "
                   "resource_loader_wantAllUnloaded resource_loader_cancelAsyncProcess "
                   "resource_loader_getResourceState resource_loader_loadInstantly resource_loader_unloadInstantly "
                   "Material_create Material_createWithSizeAndColor Material_createWithColor "
                   "Material_createMaterialWithText Material_release Sprite_adjustColor', '%S+') do "
                   "if type(_G[f]) ~= 'function' then missing[#missing + 1] = f end end "
                   "return table.concat(missing, ' ')"),
              "");

    // A method that needs its object, given a number, raises the standard
    // argument error naming the metatable.
    const struct
    {
        const char* call;
        const char* error;
    } refusals[] = {
        {"Material.getName(5)", "bad argument #1 to 'getName' (luaL_Material expected, got number)"},
        {"Sprite.getLayer(5)", "bad argument #1 to 'getLayer' (luaL_Sprite expected, got number)"},
        {"AnimSprite.getCurFrame(5)", "bad argument #1 to 'getCurFrame' (luaL_AnimSprite expected, got number)"},
        {"AnimSprite.getLayer(5)", "bad argument #1 to 'getLayer' (luaL_AnimSprite expected, got number)"},
    };
    for (const auto& r : refusals)
    {
        // The error text comes back as the result of eval. It is searched for the message and not
        // compared whole, since Lua may put the script position in front.
        const std::string error = eval(std::string("return ") + r.call);
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

// ---- Resource loader -------------------------------------------------------------

TEST_F(LuaGraphicsTest, ResourceLoaderFunctionsReachTheLoader)
{
    writeImage("images/ship.png", 8, 4);
    // The four arguments that name one resource, shared by the calls below. They must be the same
    // in each call, or the state asked for would belong to another entry.
    const std::string ship = "resource_loader.rtMaterial, 'ship.png', 'images', 0";
    const std::string state = "return resource_loader_getResourceState(" + ship + ")";
    // A resource nobody has asked for answers 2, the value of rsNumStates, and the question alone
    // does not register it: the loader still counts none.
    EXPECT_EQ(eval(state), "2");
    EXPECT_EQ(rl::getNumResources(), 0u);

    // Wanting a resource only registers it, so the state is 1 (unloaded) until processing turns it
    // to 0 (loaded). Unloading works the same way in two steps, and the entry then stays known as
    // 1 and does not go back to 2.
    EXPECT_EQ(eval("resource_loader_wantLoaded(" + ship + ") " + state), "1");
    EXPECT_EQ(eval("resource_loader_processResourcesBlocking() " + state), "0");
    EXPECT_EQ(refs("ship.png"), 1);  // the loader's claim
    EXPECT_EQ(eval("resource_loader_wantAllUnloaded() resource_loader_processResourcesBlocking() " + state), "1");
    EXPECT_EQ(refs("ship.png"), 0);

    // The instant calls do their work at once, with no processing step, and report success; a file
    // that does not exist gives false.
    EXPECT_EQ(eval("return resource_loader_loadInstantly(" + ship + ")"), "true");
    EXPECT_EQ(eval(state), "0");
    EXPECT_EQ(eval("return resource_loader_unloadInstantly(" + ship + ")"), "true");
    EXPECT_EQ(eval(state), "1");
    EXPECT_EQ(eval("return resource_loader_loadInstantly(resource_loader.rtMaterial, 'none.png', 'images', 0)"),
              "false");

    // The background run: started from a script, ended by the loader thread.
    EXPECT_EQ(eval("resource_loader_wantLoaded(" + ship + ") resource_loader_processResourcesAsync() return 0"), "0");
    EXPECT_TRUE(rl::isProcessingAsync());
    // The limit is in real time because the loader runs on a real thread while the fixture's clock
    // is virtual. Without it a load that never ended would hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gLoadingEnded == 0 && std::chrono::steady_clock::now() < deadline)
    {
        // Each pass runs an engine frame, then sleeps 1 ms to leave time to the loader thread.
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Exactly one event for the run. If the wait timed out the count is 0 and the test stops here,
    // as the state checks below would mean nothing.
    ASSERT_EQ(gLoadingEnded, 1);
    EXPECT_EQ(eval(state), "0");
    EXPECT_EQ(eval("resource_loader_cancelAsyncProcess() return 0"), "0");
    EXPECT_FALSE(rl::isProcessingAsync());
    EXPECT_EQ(eval("return resource_loader_unloadInstantly(" + ship + ")"), "true");
}

TEST_F(LuaGraphicsTest, AResourceTypeThatIsNotANumberCountsAsZero)
{
    // The string 'atlas' is read as 0, which is rtAtlas, so the query finds the entry the first
    // call registered and answers 1. Nothing is processed, so no atlas file is needed.
    EXPECT_EQ(eval("resource_loader_wantLoaded(resource_loader.rtAtlas, 'fleet', '', 0) "
                   "return resource_loader_getResourceState('atlas', 'fleet', '', 0)"),
              "1");
    // Only the second call passes a string, hence a single complaint.
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_TRUE(mLog.contains("Callstack:\n"));
    EXPECT_EQ(rl::getResourceState(rl::rtAtlas, "fleet", "", 0), rl::rsUnloaded);
}

// ---- Textures and materials --------------------------------------------------------

TEST_F(LuaGraphicsTest, TexturesAreFoundByNameAlikeWithADotOrAColon)
{
    // The test owns the one reference that create gives and releases it at the end.
    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0xFF00FF00u, "lua_green");
    ASSERT_NE(texture, nullptr);
    // Called with a colon, Lua passes the class table as the first argument, so the binding has to
    // step over it to find the name. Both an empty and an unknown name give nil.
    EXPECT_EQ(eval("return Texture.get('')"), "nil");
    EXPECT_EQ(eval("return Texture:get('absent')"), "nil");
    // Each lookup makes a new script object, so a and b differ in Lua although both stand for the
    // same engine texture.
    EXPECT_EQ(eval("a = Texture.get('lua_green') b = Texture:get('lua_green') "
                   "return getmetatable(a) == Texture and a ~= b"),
              "true");
    EXPECT_EQ(global<Texture>("a"), texture);
    EXPECT_EQ(global<Texture>("b"), texture);
    // Collecting the script objects leaves the texture alone.
    EXPECT_EQ(eval("a, b = nil, nil collectgarbage('collect') return 0"), "0");
    EXPECT_EQ(texture->getRefCount(), 1);

    mLog.clear();
    EXPECT_EQ(eval("Texture._debugPrintAllTextures() return 0"), "0");
    EXPECT_TRUE(mLog.contains("texture name: 'lua_green', size: 4x4"));
    EXPECT_TRUE(mLog.contains("total texture mem size: "));
    texture->release();
}

// Each successful Material_create must be paired with one Material_release. The script objects
// that Material.get returns hold no reference and do not keep the material alive.
TEST_F(LuaGraphicsTest, MaterialCreateHoldsOneScriptReferencePerCall)
{
    writeImage("images/ship.png", 8, 4);
    EXPECT_EQ(eval("return tostring(Material_create('ship.png', 'images')) .. ' ' .. "
                   "tostring(Material_create('ship.png', 'images'))"),
              "true true");
    EXPECT_EQ(refs("ship.png"), 2);
    // The loader's claim was dropped after the first call.
    EXPECT_EQ(rl::getResourceState(rl::rtMaterial, "ship.png", "images", 0), rl::rsUnloaded);
    // The name without ".png" finds it too.
    EXPECT_EQ(eval("local m = Material.get('ship') return m:getName() .. ' ' .. m:getWidth() .. 'x' .. m:getHeight()"),
              "ship.png 8x4");
    // Two references were taken: the first release leaves one and the material is still found, the
    // second destroys it.
    EXPECT_EQ(eval("Material_release('ship.png') return Material.get('ship.png') ~= nil"), "true");
    EXPECT_EQ(eval("Material_release('ship.png') return Material.get('ship.png')"), "nil");
    // Releasing a name that is already gone, or was never known, does nothing and raises no error.
    EXPECT_EQ(eval("Material_release('ship.png') Material_release('never') return 0"), "0");

    // A missing file and a nil name both give false, and no half-made material stays behind under
    // the name.
    EXPECT_EQ(eval("return Material_create('none.png', 'images')"), "false");
    EXPECT_EQ(eval("return Material_create(nil, 'images')"), "false");
    EXPECT_EQ(Material::get("none.png"), nullptr);
}

TEST_F(LuaGraphicsTest, ColourMaterialsAreMadeOnceAndCounted)
{
    // Later counts are compared with this start value, since the engine may hold textures of its
    // own.
    const uint32_t textures = Texture::getNumTextures();
    EXPECT_EQ(eval("return Material_createWithColor('red', 0xFF0000FF)"), "true");
    EXPECT_EQ(eval("local m = Material.get('red') return m:getWidth() .. 'x' .. m:getHeight()"), "16x16");
    // The name is already taken, so the new size and colour are ignored and the existing material
    // gains a second reference. The texture count below confirms it: two more textures, one for
    // 'red' and one for 'bar'.
    EXPECT_EQ(eval("return Material_createWithSizeAndColor('red', Vec2(2, 2), 0)"), "true");
    EXPECT_EQ(refs("red"), 2);
    // Fractions of the size are cut off, not rounded: 8.9 x 2.2 gives 8 x 2.
    EXPECT_EQ(eval("return Material_createWithSizeAndColor('bar', Vec2(8.9, 2.2), 0xFFFFFFFF)"), "true");
    EXPECT_EQ(eval("local m = Material.get('bar') return m:getWidth() .. 'x' .. m:getHeight()"), "8x2");
    // The material holds the texture's only reference.
    const Material* bar = Material::get("bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getTexture()->getRefCount(), 1);
    EXPECT_EQ(Texture::getNumTextures(), textures + 2);
    EXPECT_TRUE(mAsserts.reports().empty());

    // A texture or a material that cannot be made: reported, logged, false.
    const struct
    {
        // The snippet, the text of the assert it must trigger and the log text to look for. In the
        // last row the log text stops after four letters of a name 130 letters long, so it matches
        // only the start of the line.
        std::string code;
        const char* expression;
        const char* line;
    } failures[] = {
        {"return Material_createWithSizeAndColor('flat', Vec2(0, 4), 0)", "tex",
         "Material_createWithSizeAndColor: couldn't create a texture of 0x4 for material 'flat'\n"},
        {"return Material_createWithSizeAndColor('neg', Vec2(-3, 4), 0)", "tex",
         "Material_createWithSizeAndColor: couldn't create a texture of -3x4 for material 'neg'\n"},
        {"return Material_createWithColor(string.rep('n', 130), 0)", "mat",
         "Material_createWithColor: couldn't create material 'nnnn"},
    };
    for (const auto& f : failures)
    {
        // Cleared for each row, because the expressions repeat and each must be counted once for
        // its own snippet.
        mAsserts.clear();
        mLog.clear();
        EXPECT_EQ(eval(f.code), "false") << f.code;
        EXPECT_EQ(mAsserts.countExpression(f.expression), 1) << f.code;
        EXPECT_EQ(mLog.count(f.line), 1) << f.code;
    }
    EXPECT_EQ(Material::get("flat"), nullptr);
    // No failed call leaves a texture behind, including the last one, where it is the material
    // that cannot be made.
    EXPECT_EQ(Texture::getNumTextures(), textures + 2);

    // 'red' was made twice and needs two releases. The count is then back at its start, so each
    // texture went away with its material.
    EXPECT_EQ(eval("Material_release('red') Material_release('red') Material_release('bar') return 0"), "0");
    EXPECT_EQ(Material::get("red"), nullptr);
    EXPECT_EQ(Texture::getNumTextures(), textures);
}

TEST_F(LuaGraphicsTest, TextMaterialsAnswerTheirNameOrNil)
{
    // The font is copied into the test's data folder, as loadFont is given only a file name.
    std::filesystem::copy_file(ZYR_TEST_FONT, mRoot / "data" / "sans.ttf");
    ASSERT_TRUE(zyr_freetype::loadFont("sans", "sans.ttf"));
    // The function answers the name under which the new material is registered, not the material.
    // The script has to keep that name, both to find the material and to release it later.
    EXPECT_EQ(eval("text = Material_createMaterialWithText('Hello', 0, 'sans', 20, 0xFFFFFFFF, true) "
                   "local m = Material.get(text) "
                   "return tostring(m:getWidth() > 20 and m:getHeight() >= 10) .. ' ' .. type(text)"),
              "true string");
    EXPECT_EQ(eval("return Material.get(text):getName() == text"), "true");
    // The local still holds a script object when the material is released; that does not delay the
    // destruction.
    EXPECT_EQ(eval("local before = Material.get(text) Material_release(text) return Material.get(text)"), "nil");
    EXPECT_TRUE(mAsserts.reports().empty());

    // With an unknown font the answer is nil where success gives a name, together with one assert
    // and one log line. An empty text gives nil as well.
    EXPECT_EQ(eval("return Material_createMaterialWithText('Hello', 0, 'nofont', 20, 0xFFFFFFFF, true)"), "nil");
    EXPECT_EQ(mAsserts.countExpression("mat"), 1);
    EXPECT_EQ(mLog.count("Material_createMaterialWithText: couldn't render 'Hello' with font 'nofont'\n"), 1);
    EXPECT_EQ(eval("return Material_createMaterialWithText('', 0, 'sans', 20, 0, false)"), "nil");
}

TEST_F(LuaGraphicsTest, MaterialCoordinatesOffsetsAndClones)
{
    ASSERT_EQ(eval("return Material_createWithSizeAndColor('panel', Vec2(64, 32), 0)"), "true");
    // The cases run in order and build on each other; an empty answer means that none failed. The
    // size follows the coordinates: 64 * (0.75 - 0.25) = 32 wide and 32 * (0.75 - 0.5) = 8 high.
    // Offsets become whole numbers by cutting towards zero, so 3.7 gives 3 and -2.2 gives -2,
    // where rounding down would give -3.
    EXPECT_EQ(eval("m = Material.get('panel') return sprites.check(m, {"
                   "{get = 'getTexCoordX1', want = '0'}, {get = 'getTexCoordY2', want = '1'},"
                   "{set = {'setTexCoordX1', 0.25}, get = 'getTexCoordX1', want = '0.25'},"
                   "{set = {'setTexCoordX2', 0.75}, get = 'getTexCoordX2', want = '0.75'},"
                   "{set = {'setTexCoordY1', 0.5}, get = 'getTexCoordY1', want = '0.5'},"
                   "{set = {'setTexCoordY2', 0.75}, get = 'getTexCoordY2', want = '0.75'},"
                   "{get = 'getTexCoordX1', want = '0.25'},"
                   "{get = 'getWidth', want = '32'}, {get = 'getHeight', want = '8'},"
                   "{set = {'setTexOffsetX', 3.7}, get = 'getTexOffsetX', want = '3'},"
                   "{set = {'setTexOffsetY', -2.2}, get = 'getTexOffsetY', want = '-2'},"
                   "{get = 'getTexOffsetX', want = '3'},"
                   "})"),
              "");
    // A clone takes over the coordinates and offsets as they are now, under its own name, and
    // shares the texture instead of copying it.
    EXPECT_EQ(eval("c = m:clone('panel_copy') return sprites.check(c, {"
                   "{get = 'getName', want = 'panel_copy'}, {get = 'getTexCoordX1', want = '0.25'},"
                   "{get = 'getTexCoordY2', want = '0.75'}, {get = 'getTexOffsetX', want = '3'},"
                   "{get = 'getTexOffsetY', want = '-2'}, {get = 'getWidth', want = '32'},"
                   "})"),
              "");
    EXPECT_EQ(global<Material>("c")->getTexture(), global<Material>("m")->getTexture());

    // On the class table the methods that need their object refuse.
    EXPECT_EQ(eval("Material:setTexOffsetX(9) Material:setTexCoordX1(0.5) "
                   "return table.concat({tostring(Material.getName()), tostring(Material:getWidth()), "
                   "tostring(Material.getTexCoordX1()), tostring(Material:clone('x')), m:getTexOffsetX()}, ' ')"),
              "nil nil nil nil 3");
    EXPECT_EQ(Material::get("x"), nullptr);
    // The clone has a reference of its own, so both names must be released.
    EXPECT_EQ(eval("Material_release('panel_copy') Material_release('panel') return 0"), "0");
}

TEST_F(LuaGraphicsTest, AtlasesLoadAndUnloadFromScripts)
{
    // Loading goes by the image name and registers one material per frame, under the frame's name.
    // Each material has the size of its frame, not of the 32 x 32 image.
    writeAtlas("fleet");
    EXPECT_EQ(eval("return Material.loadAtlas('fleet.png', 'images')"), "true");
    EXPECT_EQ(eval("local a, b = Material.get('fleet_a'), Material:get('fleet_b') "
                   "return a:getWidth() .. 'x' .. a:getHeight() .. ' ' .. b:getWidth() .. 'x' .. b:getHeight()"),
              "16x16 16x8");
    // Unloading takes the frame materials away; a second unload finds nothing and answers false.
    EXPECT_EQ(eval("return Material:unloadAtlas('fleet.png')"), "true");
    EXPECT_EQ(eval("return Material.get('fleet_a')"), "nil");
    EXPECT_EQ(eval("return Material.unloadAtlas('fleet.png')"), "false");
    EXPECT_EQ(eval("return Material.loadAtlas('absent.png', 'images')"), "false");
}

// ---- Sprites -----------------------------------------------------------------------

class LuaSpriteTest : public LuaGraphicsTest
{
protected:
    // Adds two materials of different size, red (16 x 16) and wide (32 x 8), so that a change of
    // material shows in a sprite's size.
    void SetUp() override
    {
        LuaGraphicsTest::SetUp();
        ASSERT_EQ(eval("return Material_createWithColor('red', 0xFF0000FF) and "
                       "Material_createWithSizeAndColor('wide', Vec2(32, 8), 0xFF00FF00)"),
                  "true");
        mRed = Material::get("red");
        mWide = Material::get("wide");
    }

    // Sprites go first because they use the storages and materials, then the storages, which hold
    // references to their frames, then the fixture's own two references. The base teardown then
    // finds no sprite left.
    void TearDown() override
    {
        while (Sprite* sprite = Sprite::_root())
            Sprite::remove(sprite);
        for (int32_t slot : mSlots)
            AnimSprite::removeFramesStorage(slot);
        mRed->release();
        mWide->release();
        LuaGraphicsTest::TearDown();
    }

    // A frames storage of the given materials, removed after the test.
    int32_t addStorage(std::vector<Material*> frames)
    {
        // The storage takes a reference to each of its materials, and the slot returned is the id
        // that scripts pass to AnimSprite.create.
        const int32_t slot = AnimSprite::addFramesStorage(frames.data(), int32_t(frames.size()));
        mSlots.push_back(slot);
        return slot;
    }

    // Each pointer stands for the one reference its script call in SetUp took, which TearDown
    // gives back.
    Material* mRed = nullptr;
    Material* mWide = nullptr;
    // Slots handed out during the test. A slot stays listed even if a script has emptied it
    // meanwhile, so TearDown may remove it a second time.
    std::vector<int32_t> mSlots;
};

// The cases run on a Sprite and on an AnimSprite alike: the shared methods
// behave the same on both. The object starts at (0, 0) with the material
// "red" (16 x 16), on layer 3.
const char* const kSharedSpriteCases = R"({
    {get = 'getLayer', want = '3'},
    {set = {'setLayer', 7}, get = 'getLayer', want = '7'},
    {set = {'setLayer', 70000}, get = 'getLayer', want = '4464'},
    {get = 'getMaterial', want = 'Material:red'},
    {get = 'getSize', want = '(16, 16)'},
    {set = {'setPosition', Vec2(10, 20)}, get = 'getPosition', want = '(10, 20)'},
    {set = {'setPositionX', 5}, get = 'getPosition', want = '(5, 20)'},
    {set = {'setPositionY', 6}, get = 'getPosition', want = '(5, 6)'},
    {set = {'setSize', Vec2(4, 6)}, get = 'getSize', want = '(4, 6)'},
    {set = {'setPosition', Vec2(10, 20)}, get = 'getCenter', want = '(12, 23)'},
    {set = {'setPosFromCenter', Vec2(12, 23)}, get = 'getPosition', want = '(10, 20)'},
    {set = {'setPosFromCenter', Vec2(0, 0)}, get = 'getPosition', want = '(-2, -3)'},
    {set = {'setSizeX', 8}, get = 'getSize', want = '(8, 6)'},
    {set = {'setSizeY', 2}, get = 'getSize', want = '(8, 2)'},
    {set = {'setAngle', 45}, get = 'getAngle', want = '45'},
    {get = 'getScale1', want = '1'},
    {set = {'setScale1', 2}, get = 'getScale1', want = '2'},
    {set = {'setScaleY', 3}, get = 'getScale1', want = '2'},
    {set = {'setScaleX', 0.5}, get = 'getScale1', want = '0.5'},
    {set = {'setScale', Vec2(4, 5)}, get = 'getScale1', want = '4'},
    {get = 'getColorARGB', want = '4294967295'},
    {set = {'setColorARGB', 0x80FF0000}, get = 'getColorR', want = '1'},
    {get = 'getColorG', want = '0'},
    {get = 'getAlpha', want = '0.501961'},
    {get = 'getColorARGB', want = '2164195328'},
    {set = {'setColorRGBA', 0, 1, 0.5, -1}, get = 'getColorG', want = '1'},
    {get = 'getColorB', want = '0.5'},
    {get = 'getAlpha', want = '0.501961'},
    {set = {'setColorRGBA', 0, 0, 0, 0}, get = 'getAlpha', want = '0'},
    {set = {'setColorR', 0.25}, get = 'getColorR', want = '0.25'},
    {set = {'setColorG', 0.5}, get = 'getColorG', want = '0.5'},
    {set = {'setColorB', 0.75}, get = 'getColorB', want = '0.75'},
    {set = {'setAlpha', 1}, get = 'getAlpha', want = '1'},
    {get = 'isVisible', want = 'true'},
    {set = {'setVisible', false}, get = 'isVisible', want = 'false'},
    {set = {'setFlag', 1, false}, get = 'isVisible', want = 'true'},
    {set = {'setFlag', 1, true}, get = 'isVisible', want = 'false'},
    {set = {'setVisible', true}, get = 'isVisible', want = 'true'},
    {get = 'getMaterialOffset', want = '(0, 0)'},
    {set = {'setMaterial', 'wide', true}, get = 'getMaterial', want = 'Material:wide'},
    {get = 'getSize', want = '(32, 8)'},
    {set = {'setMaterial', 'red', false}, get = 'getSize', want = '(32, 8)'},
    {get = 'getMaterial', want = 'Material:red'},
})";

// Some expected values in the shared cases are derived. Layer 70000 reads back as 70000 - 65536 =
// 4464, so a layer keeps 16 bits. Alpha 0x80 reads as 128 / 255 = 0.501961, and an alpha of -1 in
// setColorRGBA leaves the old one. Flag 1 and setVisible act on the same state, with the flag set
// meaning hidden. The last argument of setMaterial decides whether the sprite takes the material's
// size.
TEST_F(LuaSpriteTest, SettersAndGettersOfSpritesAndAnimatedSprites)
{
    const int32_t slot = addStorage({mRed, mWide});
    const std::string cases = kSharedSpriteCases;
    EXPECT_EQ(eval("s = Sprite.create(Material.get('red'), 3) return sprites.check(s, " + cases + ")"), "");
    EXPECT_EQ(eval("a = AnimSprite.create(" + std::to_string(slot) + ", 3) return sprites.check(a, " + cases + ")"),
              "");
    EXPECT_EQ(eval("return getmetatable(s) == Sprite and getmetatable(a) == AnimSprite"), "true");
    // The position expected below comes from the cases: centring at (0, 0) with size (4, 6) gives
    // (-2, -3), and resizing to (8, 2) leaves that corner, so the centre is (2, -2). Taking the 32
    // x 8 size of 'wide' around this centre gives (2 - 16, -2 - 4) = (-14, -6).
    Sprite* sprite = global<Sprite>("s");
    ASSERT_NE(sprite, nullptr);
    // The last material change kept the sprite's centre.
    EXPECT_EQ(sprite->getPosition(), Vec2(-14, -6));
    // getScale1 answers the x scale alone, so the y part of setScale is checked here.
    EXPECT_EQ(sprite->getScale(), Vec2(4, 5));
    EXPECT_EQ(sprite->getLayer(), 4464);

    // The material's offset, read through the sprite.
    mRed->setOffset(3, -1);
    EXPECT_EQ(eval("return sprites.show(s:getMaterialOffset())"), "(3, -1)");

    // An AnimSprite method refuses a plain sprite; a Sprite method takes an
    // animated one.
    EXPECT_EQ(eval("return select(2, pcall(AnimSprite.getCurFrame, s))"),
              "bad argument #1 to '?' (luaL_AnimSprite expected, got userdata)");
    // The layer the shared cases left on the animated sprite.
    EXPECT_EQ(eval("return Sprite.getLayer(a)"), "4464");

    // On the class table: nil, false or nothing, and no sprite is touched.
    EXPECT_EQ(eval("Sprite.setPosition(Vec2(1, 1)) AnimSprite:setLayer(2) Sprite.destroy() AnimSprite:setFrame(1) "
                   "return table.concat({tostring(Sprite.getLayer()), tostring(Sprite:getCenter()), "
                   "tostring(Sprite.isVisible()), tostring(AnimSprite.getCurFrame()), tostring(AnimSprite:update(1)), "
                   "tostring(AnimSprite:isFinished()), tostring(Sprite._next())}, ' ')"),
              "nil nil false nil false false nil");
    // The position is still the one from before the class-table calls, and the two sprites made
    // above are still the only ones.
    EXPECT_EQ(sprite->getPosition(), Vec2(-14, -6));
    EXPECT_EQ(Sprite::getNumObtained(), 2);
}

// The number at the front of the walk's answer is the count of sprites in the engine's list, plain
// and animated together. Each step compares it with the sprites that should be left.
TEST_F(LuaSpriteTest, CreateRemoveAndTheListWalk)
{
    const int32_t slot = addStorage({mRed});
    EXPECT_EQ(eval("return sprites.walk()"), "0 true");
    EXPECT_EQ(eval("s1 = Sprite.create(Material.get('red'), 1) s2 = Sprite:create(Material.get('wide'), 2) "
                   "a = AnimSprite.create(" +
                   std::to_string(slot) + ", 0) return sprites.walk()"),
              "3 true");
    EXPECT_EQ(eval("return s2:getMaterial():getName() .. ' ' .. s2:getLayer()"), "wide 2");
    EXPECT_EQ(eval("return sprites.show(s1:getSize())"), "(16, 16)");

    // Without a material the engine's sprite cannot be made: refused.
    EXPECT_EQ(eval("return Sprite.create(nil, 1)"), "nil");
    EXPECT_EQ(mLog.count("Sprite.create refused: a sprite needs a material\n"), 1);
    // An object of another class is reported like a wrong type and read as none.
    EXPECT_EQ(eval("return Sprite.create(s1, 1)"), "nil");
    EXPECT_EQ(mLog.count("function must return a userdata of class [Material], actual class is [Sprite], index: 1\n"),
              1);
    EXPECT_EQ(eval("return sprites.walk()"), "3 true");

    // Removing nil is accepted and changes nothing, so the count drops by one, from 3 to 2.
    EXPECT_EQ(eval("Sprite.remove(nil) Sprite.remove(s1) return sprites.walk()"), "2 true");
    EXPECT_EQ(eval("s2:destroy() AnimSprite.remove(nil) return sprites.walk()"), "1 true");
    // The list walk gave the animated sprite as a Sprite; removing it through
    // the Sprite class works, and through its own class too.
    EXPECT_EQ(eval("a2 = AnimSprite:create(" + std::to_string(slot) +
                   ", 5) Sprite.remove(Sprite._root()) "
                   "return sprites.walk()"),
              "1 true");
    // a2 is still alive here, so the root removed in the step before was the older animated
    // sprite.
    EXPECT_EQ(eval("AnimSprite:remove(a2) return sprites.walk()"), "0 true");
    // The animated sprites' own count is zero too, although one of them was removed through the
    // Sprite class.
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), 0);
    EXPECT_TRUE(mAsserts.reports().empty());
}

// Script objects can outlive the engine objects they stand for. Using one must raise an error that
// names its metatable and the method, and must not reach freed memory.
TEST_F(LuaSpriteTest, SpritesAndMaterialsKeptPastTheirEndAreRefusedWithOneError)
{
    const int32_t slot = addStorage({mRed});
    // A material the script made and released to no reference is destroyed;
    // a destroyed or removed sprite is deleted at once.
    ASSERT_EQ(eval("Material_createWithColor('gone', 0xFF00FF00) m = Material.get('gone') "
                   "s = Sprite.create(Material.get('red'), 1) a = AnimSprite.create(" +
                   std::to_string(slot) +
                   ", 0) asSprite = Sprite._root() s:destroy() AnimSprite.remove(a) Material_release('gone') "
                   "return sprites.walk()"),
              "0 true");
    ASSERT_EQ(Material::get("gone"), nullptr);
    const struct
    {
        // The text placed inside pcall( ): the function first, then its arguments. The dead object
        // may be the object itself or just an argument, as in the last row.
        const char* call;
        const char* error;
    } cases[] = {
        {"s.getSize, s", "luaL_Sprite object used after it was destroyed, in Sprite:getSize"},
        {"s.destroy, s", "luaL_Sprite object used after it was destroyed, in Sprite:destroy"},
        {"Sprite.remove, s", "luaL_Sprite object used after it was destroyed, in Sprite:remove"},
        {"a.setFrame, a, 0", "luaL_AnimSprite object used after it was destroyed, in AnimSprite:setFrame"},
        // The animated sprite as the list walk gave it, through a shared method.
        {"asSprite.setLayer, asSprite, 2", "luaL_Sprite object used after it was destroyed, in Sprite:setLayer"},
        {"m.getWidth, m", "luaL_Material object used after it was destroyed, in Material:getWidth"},
        {"Sprite.create, m, 1", "luaL_Material object used after it was destroyed, in Sprite:create"},
    };
    // pcall calls the bound function directly, with no script line in between, so the message has
    // no position in front and can be compared whole. select(2, ...) picks that message.
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return select(2, pcall(") + c.call + "))"), c.error) << c.call;
    EXPECT_EQ(eval("return sprites.walk()"), "0 true");
    EXPECT_TRUE(mAsserts.reports().empty());
}

// In the first part, at 10 frames a second a frame lasts 0.1 s, so 0.15 s from frame 1 leads to
// frame 2. Frame 9 lies outside 0 to 2 and is ignored, and changing the storage starts again at 0.
// With flag 16 set, isFinished turns true only at the last frame. In the second part, update
// answers true after 0.05 s, still in the first frame, and false after one more second, well past
// the 0.3 s of three frames.
TEST_F(LuaSpriteTest, AnimatedSpritesPlayTheirStorage)
{
    const int32_t frames = addStorage({mRed, mWide, mRed});
    const int32_t other = addStorage({mWide});
    const std::string id = std::to_string(frames);
    EXPECT_EQ(eval("a = AnimSprite.create(" + id +
                   ", 4) return sprites.check(a, {"
                   "{get = 'getFrameStorageId', want = '" +
                   id +
                   "'},"
                   "{get = 'getNumFrames', want = '3'}, {get = 'getCurFrame', want = '0'},"
                   "{get = 'getFrameRate', want = '32'}, {get = 'getMaterial', want = 'Material:red'},"
                   "{set = {'setFrame', 1}, get = 'getCurFrame', want = '1'},"
                   "{get = 'getMaterial', want = 'Material:wide'},"
                   "{set = {'setFrame', 9}, get = 'getCurFrame', want = '1'},"
                   "{set = {'setFrameRate', 10}, get = 'getFrameRate', want = '10'},"
                   "{set = {'update', 0.15}, get = 'getCurFrame', want = '2'},"
                   "{set = {'changeFrames', " +
                   std::to_string(other) +
                   ", false}, get = 'getNumFrames', want = '1'},"
                   "{get = 'getFrameStorageId', want = '" +
                   std::to_string(other) +
                   "'},"
                   "{set = {'changeFrames', " +
                   id +
                   ", false}, get = 'getCurFrame', want = '0'},"
                   "{get = 'isFinished', want = 'false'},"
                   "{set = {'setFlag', 16, true}, get = 'isFinished', want = 'false'},"
                   "{set = {'setFrame', 2}, get = 'isFinished', want = 'true'},"
                   "})"),
              "");
    // Past the last frame, a non-looping animation without the hold flag ends.
    EXPECT_EQ(eval("local b = AnimSprite.create(" + id +
                   ", 0) b:setFrameRate(10) "
                   "return tostring(b:update(0.05)) .. ' ' .. tostring(b:update(1))"),
              "true false");

    // Storage frames count from 0, so 3 is past the end of three frames and gives nil. An unused
    // or negative slot gives nil too, and no animated sprite can be made from an unused slot.
    EXPECT_EQ(eval("return sprites.show(AnimSprite.getStorageFrame(" + id + ", 1))"), "Material:wide");
    EXPECT_EQ(eval("return sprites.show(AnimSprite:getStorageFrame(" + id + ", 3))"), "nil");
    EXPECT_EQ(eval("return AnimSprite.getStorageFrame(2047, 0)"), "nil");
    EXPECT_EQ(eval("return AnimSprite.getStorageFrame(-1, 0)"), "nil");
    EXPECT_EQ(eval("return AnimSprite.create(2047, 0)"), "nil");

    const int32_t spare = addStorage({mWide});
    EXPECT_EQ(eval("AnimSprite.removeFramesStorage(" + std::to_string(spare) + ") return AnimSprite.getStorageFrame(" +
                   std::to_string(spare) + ", 0)"),
              "nil");
    // One reference each from the first and the second storage; the spare's was dropped when the
    // script removed it.
    EXPECT_EQ(mWide->getRefCount(), 1 + 2);  // the test's and the two remaining storages'
}

TEST_F(LuaSpriteTest, AdjustColorGivesTheSpriteOneColourMatrix)
{
    const int32_t slot = addStorage({mRed});
    ASSERT_EQ(eval("s = Sprite.create(Material.get('red'), 0) a = AnimSprite.create(" + std::to_string(slot) +
                   ", 0) return 0"),
              "0");
    Sprite* sprite = global<Sprite>("s");
    ASSERT_NE(sprite->getShaderInfo(), nullptr);
    // The sprite starts with shader info of another kind, so the first adjustment has to replace
    // it.
    EXPECT_NE(sprite->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);

    EXPECT_EQ(eval("Sprite_adjustColor(s, 0, 1, 0.25) return 0"), "0");
    SpriteShaderInfo* info = sprite->getShaderInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getKind(), SpriteShaderInfo::kColorMatrix);
    // Only the sprite owns the new object; a count of 2 would mean that the call kept a reference
    // and the object would outlive its sprite.
    EXPECT_EQ(info->getRefCount(), 1);  // the sprite's own
    const Matrix4 identity;
    // Copied by value, since the next adjustment changes the matrix inside the same object.
    const Matrix4 first = static_cast<SSISpriteColorMatrix*>(info)->getMatrix();
    EXPECT_NE(memcmp(&first, &identity, sizeof first), 0);

    EXPECT_EQ(eval("Sprite_adjustColor(s, 1.5, 0.5, 0) return 0"), "0");
    // The second adjustment reuses the object: same address, still one reference, new matrix.
    EXPECT_EQ(sprite->getShaderInfo(), info);
    EXPECT_EQ(info->getRefCount(), 1);
    const Matrix4 second = static_cast<SSISpriteColorMatrix*>(info)->getMatrix();
    EXPECT_NE(memcmp(&second, &first, sizeof first), 0);

    // An animated sprite is a sprite here too; nil is refused with a line.
    EXPECT_EQ(eval("Sprite_adjustColor(a, 1, 1, 0) Sprite_adjustColor(nil, 1, 1, 0) return 0"), "0");
    // The global holds an AnimSprite, and reading it as a Sprite is accepted, just as for the
    // shared methods.
    EXPECT_EQ(global<Sprite>("a")->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
    EXPECT_EQ(mLog.count("Sprite_adjustColor: no sprite\n"), 1);
}

TEST_F(LuaSpriteTest, StaticBatchingAndTheModuleLife)
{
    ASSERT_EQ(eval("s = Sprite.create(Material.get('red'), 0) s:setSBatchingEnabled(true) return 0"), "0");
    Sprite* sprite = global<Sprite>("s");
    EXPECT_NE(sprite->getBatchEntry(), nullptr);
    // The second call goes to the class table and has no sprite to act on, so it does not give the
    // batch entry back.
    EXPECT_EQ(eval("s:setSBatchingEnabled(false) Sprite:setSBatchingEnabled(true) return 0"), "0");
    EXPECT_EQ(sprite->getBatchEntry(), nullptr);

    // Stopping the sprite module reports and destroys the forgotten sprites.
    EXPECT_EQ(eval("Sprite.shutdown() Sprite:init() return sprites.walk()"), "0 true");
    EXPECT_EQ(mAsserts.countExpression("Forgotten sprites found!"), 1);
    // After the shutdown and init the module works again. This sprite is left for TearDown to
    // remove.
    EXPECT_EQ(eval("Sprite.create(Material.get('red'), 0) return sprites.walk()"), "1 true");

    // Stopping the animated sprites empties every frames storage.
    const int32_t slot = addStorage({mWide});
    EXPECT_EQ(eval("AnimSprite.shutdown() AnimSprite.init() return AnimSprite.getStorageFrame(" + std::to_string(slot) +
                   ", 0)"),
              "nil");
    // Back to the fixture's own reference: emptying the storage gave up the one it held.
    EXPECT_EQ(mWide->getRefCount(), 1);
}
}  // namespace
