// The script API of the resource loader, textures, materials, sprites and
// animated sprites. Script objects of all four classes are non-owning
// pointers: collecting one leaves the engine object alone.

#include "common/resource_loader/ResourceLoader.h"
#include "core/Assert.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderRequest.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "ui/elems/props/SpriteColorMatrix.h"

// Lua C functions that connect a script's stack to the engine, plus the tables that register them.
// A handler reads its arguments by stack index, calls the engine and returns the number of results
// it pushed; object methods get their object from luaSelf, while static ones count their arguments
// from staticArg. Materials are reference counted, and the free functions take and drop the
// script's references by name. Before a script may destroy a sprite, refusedScriptDestroy checks
// that neither a game sprite nor an outside owner still uses it. None of this reaches scripts
// until addGraphicsBindings hands over the tables.
ZYR_LUA_LIVE_CLASS(Texture, "Texture")
ZYR_LUA_LIVE_CLASS(Material, "Material")
ZYR_LUA_LIVE_CLASS(Sprite, "Sprite")
ZYR_LUA_LIVE_SUBCLASS(AnimSprite, "AnimSprite", Sprite)

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::luaSelf;
using luaZyr::staticArg;
using luaZyr::toLua;

// The answer of a getter called on the class table.
int pushNil(lua_State* L)
{
    // Pushing nil and returning 1 gives the script an explicit nil value; returning 0 would give
    // it no value at all, which some Lua functions treat as a missing argument.
    lua_pushnil(L);
    return 1;
}

// A side in pixels from a script's number: truncated, negative and NaN give 0.
uint32_t toSide(float value)
{
    // The test is written as a negated "greater than" because comparisons with NaN are false: NaN
    // therefore takes this branch together with zero and the negatives, where a plain "value <= 0"
    // would let it through to the cast.
    if (!(value > 0.0f))
        return 0;
    // Converting a float outside the range of uint32_t is undefined in C++, so 2 to the power 32
    // and above is clamped before the cast. 15.9 gives 15, 0.5 gives 0, and 5000000000 gives
    // UINT32_MAX.
    return value < 4294967296.0f ? uint32_t(value) : UINT32_MAX;
}

// ---- Resource loader -------------------------------------------------------------

// The four values that name a resource: type, name, directory, storage.
struct ResourceId
{
    // The field order is the order of the script arguments 1 to 4, and readResourceId fills the
    // struct by position, so moving a field here without changing the braces there would mix up
    // the values.
    int32_t type;
    const char* name;
    const char* directory;
    int32_t storage;
};

ResourceId readResourceId(lua_State* L)
{
    // Braces read the arguments, and log any wrong one, in order.
    return ResourceId{luaZyr::readNumberArg(L, 1), fromLua<const char*>(L, 2), fromLua<const char*>(L, 3),
                      luaZyr::readNumberArg(L, 4)};
}

// The script gets no answer from this request. To learn the outcome it calls
// resource_loader_getResourceState with the same four values and compares the result with the rs
// constants.
int resource_loader_wantLoaded(lua_State* L)
{
    const ResourceId id = readResourceId(L);
    resource_loader::wantLoaded(id.type, id.name, id.directory, id.storage);
    return 0;
}

int resource_loader_processResourcesAsync(lua_State*)
{
    resource_loader::processResourcesAsync();
    return 0;
}

int resource_loader_processResourcesBlocking(lua_State*)
{
    resource_loader::processResourcesBlocking();
    return 0;
}

int resource_loader_wantAllUnloaded(lua_State*)
{
    resource_loader::wantAllUnloaded();
    return 0;
}

int resource_loader_cancelAsyncProcess(lua_State*)
{
    resource_loader::cancelAsyncProcess();
    return 0;
}

// Takes the same four arguments as the load and unload calls, so a script can reuse one set of
// values for the request, the state check and the unload.
int resource_loader_getResourceState(lua_State* L)
{
    const ResourceId id = readResourceId(L);
    return toLua(L, resource_loader::getResourceState(id.type, id.name, id.directory, id.storage));
}

// Unlike wantLoaded, this hands the loader's own result straight back to the script.
int resource_loader_loadInstantly(lua_State* L)
{
    const ResourceId id = readResourceId(L);
    return toLua(L, resource_loader::loadInstantly(id.type, id.name, id.directory, id.storage));
}

int resource_loader_unloadInstantly(lua_State* L)
{
    const ResourceId id = readResourceId(L);
    return toLua(L, resource_loader::unloadInstantly(id.type, id.name, id.directory, id.storage));
}

// No constant for type 4, which has no name.
const luaZyr::LuaConstant kResourceLoaderConstants[] = {
    {"rtAtlas", resource_loader::rtAtlas},         {"rtMaterial", resource_loader::rtMaterial},
    {"rtSound", resource_loader::rtSound},         {"rtModel", resource_loader::rtModel},
    {"rtAnimation", resource_loader::rtAnimation}, {"numResourceTypes", resource_loader::numResourceTypes},
    {"rsLoaded", resource_loader::rsLoaded},       {"rsUnloaded", resource_loader::rsUnloaded},
    {"rsNumStates", resource_loader::rsNumStates},
};
// The names carry the resource_loader_ prefix because these are free functions, not entries of a
// class. The list has no closing null entry, unlike the lists that Lua's own luaL_setfuncs walks,
// so its length has to come from the array type: pass the array itself, not a pointer to it.
const luaL_Reg kResourceLoaderFunctions[] = {
    {"resource_loader_wantLoaded", resource_loader_wantLoaded},
    {"resource_loader_processResourcesAsync", resource_loader_processResourcesAsync},
    {"resource_loader_processResourcesBlocking", resource_loader_processResourcesBlocking},
    {"resource_loader_wantAllUnloaded", resource_loader_wantAllUnloaded},
    {"resource_loader_cancelAsyncProcess", resource_loader_cancelAsyncProcess},
    {"resource_loader_getResourceState", resource_loader_getResourceState},
    {"resource_loader_loadInstantly", resource_loader_loadInstantly},
    {"resource_loader_unloadInstantly", resource_loader_unloadInstantly},
};

// ---- Textures ----------------------------------------------------------------------

int texture_debugPrintAllTextures(lua_State*)
{
    Texture::_debugPrintAllTextures();
    return 0;
}

// Static call: the name sits at the index staticArg returns, not at a fixed one. The lookup is by
// name among existing textures and its result goes to the script as it is.
int texture_get(lua_State* L)
{
    return toLua(L, Texture::find(fromLua<const char*>(L, staticArg(L))));
}

const luaL_Reg kTextureMethods[] = {
    {"_debugPrintAllTextures", texture_debugPrintAllTextures},
    {"get", texture_get},
};

// ---- Materials ---------------------------------------------------------------------

int material_get(lua_State* L)
{
    // Plain lookup that leaves the reference count alone here. A script that needs the material to
    // stay takes a reference with Material_create and gives it back with Material_release.
    return toLua(L, Material::get(fromLua<const char*>(L, staticArg(L))));
}

int material_getName(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    return self ? toLua(L, self->getName()) : pushNil(L);
}

// The width is worked out from the part of the texture the material covers, not stored: with u
// from 0.25 to 0.75 on a texture 256 pixels wide it is 0.5 * 256 = 128. The result changes as soon
// as a script moves x1 or x2. A mirrored material, whose UMax is below its UMin, gives a negative
// product, which toSide turns into 0.
int material_getWidth(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    // A material may have no texture. There is then no pixel size to scale by, so the answer is
    // nil rather than 0, the same as on the class table.
    if (!self || !self->getTexture())
        return pushNil(L);
    return toLua(L, toSide((self->getUMax() - self->getUMin()) * float(self->getTexture()->getWidth())));
}

// The vertical counterpart of material_getWidth: v from 0 to 0.25 on a texture 128 pixels high
// gives 32, and fractions of a pixel are cut off by toSide.
int material_getHeight(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    if (!self || !self->getTexture())
        return pushNil(L);
    return toLua(L, toSide((self->getVMax() - self->getVMin()) * float(self->getTexture()->getHeight())));
}

// The texture coordinates x1, y1, x2, y2 by index.
enum TexCoord
{
    // The values index the coords arrays in the getter and setter templates below, which list
    // UMin, VMin, UMax, VMax. Enum and arrays must keep the same order; kX2, for example, is 2 and
    // picks UMax.
    kX1,
    kY1,
    kX2,
    kY2
};

// One template serves the four getters; the coordinate is fixed at compile time by the entry in
// kMaterialMethods, so the index cannot leave the array.
template <TexCoord C>
int material_getTexCoord(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    if (!self)
        return pushNil(L);
    const float coords[] = {self->getUMin(), self->getVMin(), self->getUMax(), self->getVMax()};
    return toLua(L, coords[C]);
}

// Writes one coordinate; nothing else is recomputed.
template <TexCoord C>
int material_setTexCoord(lua_State* L)
{
    Material* self = luaSelf<Material>(L);
    // Read before self is tested, so the argument is converted even when the call has no object.
    // The other setters here follow the same order.
    const float value = fromLua<float>(L, 2);
    if (!self)
        return 0;
    // The engine sets the four coordinates together, so the current ones are read first and a
    // single entry is replaced. Setting x2 to 0.5 on a material covering 0, 0, 1, 1 writes 0, 0,
    // 0.5, 1; on a texture 128 pixels wide, getWidth then gives 64 instead of 128.
    float coords[] = {self->getUMin(), self->getVMin(), self->getUMax(), self->getVMax()};
    coords[C] = value;
    self->setTexCoords(coords[kX1], coords[kY1], coords[kX2], coords[kY2]);
    return 0;
}

int material_getTexOffsetX(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    return self ? toLua(L, self->getOffsetX()) : pushNil(L);
}

int material_getTexOffsetY(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    return self ? toLua(L, self->getOffsetY()) : pushNil(L);
}

// Offsets are whole pixels: the argument is read as a 16-bit integer.
int material_setTexOffsetX(lua_State* L)
{
    Material* self = luaSelf<Material>(L);
    const short x = fromLua<short>(L, 2);
    // setOffset takes both axes, so the current y is passed back in to keep it while x changes.
    if (self)
        self->setOffset(float(x), self->getOffsetY());
    return 0;
}

// Mirror of material_setTexOffsetX: x is read back and kept. Calling both setters, in either
// order, ends with both new offsets in place.
int material_setTexOffsetY(lua_State* L)
{
    Material* self = luaSelf<Material>(L);
    const short y = fromLua<short>(L, 2);
    if (self)
        self->setOffset(self->getOffsetX(), float(y));
    return 0;
}

// Called on the material to copy, with the name of the copy as the argument. On the class table
// there is nothing to copy and the answer is nil.
int material_clone(lua_State* L)
{
    const Material* self = luaSelf<Material>(L);
    const char* name = fromLua<const char*>(L, 2);
    return self ? toLua(L, Material::clone(self, name)) : pushNil(L);
}

int material_unloadAtlas(lua_State* L)
{
    return toLua(L, Material::unloadAtlas(fromLua<const char*>(L, staticArg(L))));
}

int material_loadAtlas(lua_State* L)
{
    // Further arguments of a static call are counted from this index: the name is at first, the
    // directory at first + 1. Fixed numbers would break the link to what staticArg decides.
    const int first = staticArg(L);
    const char* name = fromLua<const char*>(L, first);
    const char* directory = fromLua<const char*>(L, first + 1);
    // The && stops a call without a name before it reaches the loader, and the script gets false.
    // The directory is passed on without such a test. The storage is fixed to file::stData, so a
    // script cannot choose another one here.
    return toLua(L, name && Material::loadAtlas(name, directory, file::stData));
}

// The coordinate entries are instantiations of two templates, and the script name and the template
// argument must agree: nothing checks that getTexCoordX2 really names kX2.
const luaL_Reg kMaterialMethods[] = {
    {"get", material_get},
    {"getName", material_getName},
    {"getWidth", material_getWidth},
    {"getHeight", material_getHeight},
    {"getTexCoordX1", material_getTexCoord<kX1>},
    {"getTexCoordY1", material_getTexCoord<kY1>},
    {"getTexCoordX2", material_getTexCoord<kX2>},
    {"getTexCoordY2", material_getTexCoord<kY2>},
    {"setTexCoordX1", material_setTexCoord<kX1>},
    {"setTexCoordX2", material_setTexCoord<kX2>},
    {"setTexCoordY1", material_setTexCoord<kY1>},
    {"setTexCoordY2", material_setTexCoord<kY2>},
    {"getTexOffsetX", material_getTexOffsetX},
    {"getTexOffsetY", material_getTexOffsetY},
    {"setTexOffsetX", material_setTexOffsetX},
    {"setTexOffsetY", material_setTexOffsetY},
    {"clone", material_clone},
    {"unloadAtlas", material_unloadAtlas},
    {"loadAtlas", material_loadAtlas},
};

// The script holds one more reference to the named material afterwards. A
// material made here by the loader stays alive through that reference only:
// the loader's own claim is dropped at once.
int Material_create(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const char* directory = fromLua<const char*>(L, 2);
    // Both strings are required even if the material already exists, because this test comes
    // before the lookup. A call without a directory takes no reference and answers false.
    if (!name || !directory)
        return toLua(L, false);
    // The lookup is by name alone. When a material of that name exists, the directory is ignored
    // and nothing is loaded, so a material of the same name from another directory would be
    // returned to the script's use as it is.
    if (Material* existing = Material::get(name))
    {
        existing->addRef();
        return toLua(L, true);
    }
    // The loader's result is not looked at; whether the load worked is decided by looking the name
    // up again below.
    resource_loader::loadInstantly(resource_loader::rtMaterial, name, directory, file::stData);
    Material* loaded = Material::get(name);
    if (!loaded)
        return toLua(L, false);
    // The script's reference must be taken before the loader's claim is dropped. In the opposite
    // order the unload could take the last reference, and loaded would then point to a destroyed
    // material.
    loaded->addRef();
    resource_loader::unloadInstantly(resource_loader::rtMaterial, name, directory, file::stData);
    return toLua(L, true);
}

// A material over a new texture of one colour, or one more reference to the
// existing material of that name. False, after the report, when the texture
// or the material cannot be made.
bool createMaterialWithSizeAndColor(const char* source, const char* name, const Vec2& size, uint32_t colour)
{
    if (!name)
        return false;
    // As in Material_create, the name alone decides. Size and colour of the existing material are
    // not compared with the ones asked for, so a second call with the same name and another colour
    // still answers true and changes nothing but the reference count.
    if (Material* existing = Material::get(name))
    {
        existing->addRef();
        return true;
    }
    // toSide shapes the script's numbers first: a size of 300.7 by -5 asks for a texture of 300 by
    // 0. The colour is handed over as one packed value together with the fmt8888 format.
    Texture* tex = Texture::create(Texture::fmt8888, toSide(size.x), toSide(size.y), colour, nullptr);
    // A non-null pointer is not enough: create can return a texture whose status is not stOk.
    // Releasing it and clearing the pointer sends that case down the same failure path as a null
    // result.
    if (tex && tex->getStatus() != Texture::stOk)
    {
        // Registered without storage: nothing a material could show.
        tex->release();
        tex = nullptr;
    }
    if (!ZYR_CHECK(tex))
    {
        // The message shows the size as the script gave it, before toSide cut or clamped it, which
        // makes a negative or fractional argument visible in the log.
        ZYR_LOG_WARNING("%s: couldn't create a texture of %gx%g for material '%s'\n", source, double(size.x),
                        double(size.y), name);
        return false;
    }
    // On success the reference that comes with the new material is left for the script, which is
    // why no addRef follows here, unlike in the branch for an existing material. Material_release
    // drops it later.
    Material* mat = Material::create(tex, name, nullptr);
    // The material holds its own reference to the texture.
    tex->release();
    // The creation reference to the texture was given up before this test, so the failure path has
    // nothing left to release.
    if (!ZYR_CHECK(mat))
    {
        ZYR_LOG_WARNING("%s: couldn't create material '%s'\n", source, name);
        return false;
    }
    return true;
}

int Material_createWithSizeAndColor(lua_State* L)
{
    // The three arguments are read into locals first, in stack order; the order in which C++
    // evaluates the arguments of one call is not fixed. The function name is passed along so that
    // a warning names the call the script made.
    const char* name = fromLua<const char*>(L, 1);
    const Vec2 size = fromLua<Vec2>(L, 2);
    const unsigned int colour = fromLua<unsigned int>(L, 3);
    return toLua(L, createMaterialWithSizeAndColor("Material_createWithSizeAndColor", name, size, colour));
}

// Same path as Material_createWithSizeAndColor with a fixed texture of 16 by 16 pixels, so the
// material's size as reported by getWidth and getHeight does not follow any size the script had in
// mind.
int Material_createWithColor(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const unsigned int colour = fromLua<unsigned int>(L, 2);
    return toLua(L, createMaterialWithSizeAndColor("Material_createWithColor", name, Vec2(16, 16), colour));
}

// The name of a new material of the rendered text, which holds one reference
// for the script; nil, after the report, when the text cannot be rendered.
int Material_createMaterialWithText(lua_State* L)
{
    TextRenderRequest request;
    request.text = fromLua<const char*>(L, 1);
    // Read as unsigned and then converted to a signed field: values up to 2147483647 arrive
    // unchanged, larger ones do not fit and come out negative. The font size below is handled the
    // same way.
    request.maxWidth = int32_t(fromLua<unsigned int>(L, 2));
    request.fontName = fromLua<const char*>(L, 3);
    request.fontSize = int32_t(fromLua<unsigned int>(L, 4));
    request.colour = fromLua<unsigned int>(L, 5);
    const bool wrap = fromLua<bool>(L, 6);
    request.underline = 0;
    request.maxHeight = 0;
    // The flag lets a long text wrap; without it the text is cut and ends
    // with an ellipsis.
    request.ellipsis = wrap ? 0 : 1;
    request.reserved = 1;
    Material* mat = Material::createText(request);
    if (!ZYR_CHECK(mat))
    {
        // Text and font name may be missing, and %s must not be given a null pointer, so an empty
        // string stands in for either in the log.
        ZYR_LOG_WARNING("Material_createMaterialWithText: couldn't render '%s' with font '%s'\n",
                        request.text ? static_cast<const char*>(request.text) : "",
                        request.fontName ? request.fontName : "");
        return pushNil(L);
    }
    // The script gets the name, not the object. It passes that name to Material_release to drop
    // its reference, and to setMaterial to show the text on a sprite.
    return toLua(L, mat->getName());
}

// Drops one reference per call, so a script calls it once for each successful Material_create,
// Material_createWithSizeAndColor, Material_createWithColor or Material_createMaterialWithText. A
// name that finds no material is ignored without a message.
int Material_release(lua_State* L)
{
    if (Material* material = Material::get(fromLua<const char*>(L, 1)))
        material->release();
    return 0;
}

int Sprite_adjustColor(lua_State* L)
{
    // This is a free function, not a method, so the sprite is an ordinary first argument and is
    // tested by hand below. The three numbers are read before that test.
    Sprite* sprite = fromLua<Sprite*>(L, 1);
    const float hue = fromLua<float>(L, 2);
    const float saturation = fromLua<float>(L, 3);
    const float brightness = fromLua<float>(L, 4);
    if (!sprite)
    {
        ZYR_LOG_WARNING("Sprite_adjustColor: no sprite\n");
        return 0;
    }
    // Null while the colour-matrix shader set is not loaded (logged there).
    if (SpriteShaderInfo* info = getSpriteColorMatrix(sprite))
        static_cast<SSISpriteColorMatrix*>(info)->adjustColor(hue, saturation, brightness);
    return 0;
}

// Free functions whose names carry their class as a prefix. They are registered through
// addLuaFunctions and stay apart from the method tables of Material and Sprite.
const luaL_Reg kMaterialFunctions[] = {
    {"Material_create", Material_create},
    {"Material_createWithSizeAndColor", Material_createWithSizeAndColor},
    {"Material_createWithColor", Material_createWithColor},
    {"Material_createMaterialWithText", Material_createMaterialWithText},
    {"Material_release", Material_release},
    {"Sprite_adjustColor", Sprite_adjustColor},
};

// ---- Sprites -----------------------------------------------------------------------
// The methods shared by Sprite and AnimSprite are written once for the class
// S whose object they read (so an AnimSprite method refuses a plain sprite).
// Getters answer nil (false for a boolean) on the class table; setters then
// do nothing.

template <class S>
int sprite_destroy(lua_State* L)
{
    S* self = luaSelf<S>(L);
    // The null test must come first, because refusedScriptDestroy calls methods on the sprite.
    // When it refuses, it has already logged the reason and the sprite stays as it was. The
    // message says "Sprite:destroy" for animated sprites too, since both classes share this
    // template.
    if (self && !refusedScriptDestroy(self, "Sprite:destroy"))
        self->destroy();
    return 0;
}

template <class S>
int sprite_getLayer(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getLayer()) : pushNil(L);
}

// The layer is read as a 16-bit integer here, while Sprite.create reads an int.
template <class S>
int sprite_setLayer(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const short layer = fromLua<short>(L, 2);
    if (self)
        self->setLayer(layer);
    return 0;
}

template <class S>
int sprite_setFlag(lua_State* L)
{
    // The mask is read as a signed number and then converted to unsigned with the same bits, so a
    // script's -1 means a mask with every bit set.
    S* self = luaSelf<S>(L);
    const int bits = fromLua<int>(L, 2);
    const bool on = fromLua<bool>(L, 3);
    if (self)
        self->setFlag(unsigned(bits), on);
    return 0;
}

template <class S>
int sprite_getMaterial(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getMaterial()) : pushNil(L);
}

// Not symmetrical with getMaterial: the getter hands out a material object, while this setter
// wants a material's name and a flag passed on as resize. Assigning one sprite's material to
// another therefore goes through getName.
template <class S>
int sprite_setMaterial(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const char* name = fromLua<const char*>(L, 2);
    const bool resize = fromLua<bool>(L, 3);
    if (self)
        self->setMaterialByName(name, resize);
    return 0;
}

template <class S>
int sprite_isVisible(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return toLua(L, self && self->isVisible());
}

template <class S>
int sprite_setVisible(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const bool visible = fromLua<bool>(L, 2);
    if (self)
        self->setVisible(visible);
    return 0;
}

template <class S>
int sprite_getPosition(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getPosition()) : pushNil(L);
}

template <class S>
int sprite_setPosition(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const Vec2 position = fromLua<Vec2>(L, 2);
    if (self)
        self->setPosition(position);
    return 0;
}

// The engine sets a position as a whole, so the present y is read back and written again. The
// other setters for one axis, of position, size and scale, work the same way.
template <class S>
int sprite_setPositionX(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float x = fromLua<float>(L, 2);
    if (self)
        self->setPosition(Vec2(x, self->getPosition().y));
    return 0;
}

template <class S>
int sprite_setPositionY(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float y = fromLua<float>(L, 2);
    if (self)
        self->setPosition(Vec2(self->getPosition().x, y));
    return 0;
}

// The position is a corner, and half the size leads from it to the centre: position (10, 20) with
// size (40, 60) gives (30, 50). Scale and angle do not enter the sum.
template <class S>
int sprite_getCenter(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getPosition() + self->getSize() * 0.5f) : pushNil(L);
}

// The inverse of sprite_getCenter: a centre of (30, 50) with size (40, 60) gives the position (10,
// 20). The size is used once, at the time of the call, so a script that changes both must set the
// size first; a later setSize keeps the position and moves the centre.
template <class S>
int sprite_setPosFromCenter(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const Vec2 center = fromLua<Vec2>(L, 2);
    if (self)
        self->setPosition(center - self->getSize() * 0.5f);
    return 0;
}

template <class S>
int sprite_getMaterialOffset(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getMaterialOffset()) : pushNil(L);
}

template <class S>
int sprite_getSize(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getSize()) : pushNil(L);
}

template <class S>
int sprite_setSize(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const Vec2 size = fromLua<Vec2>(L, 2);
    if (self)
        self->setSize(size);
    return 0;
}

template <class S>
int sprite_setSizeX(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float x = fromLua<float>(L, 2);
    if (self)
        self->setSize(Vec2(x, self->getSize().y));
    return 0;
}

template <class S>
int sprite_setSizeY(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float y = fromLua<float>(L, 2);
    if (self)
        self->setSize(Vec2(self->getSize().x, y));
    return 0;
}

template <class S>
int sprite_getAngle(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getAngle()) : pushNil(L);
}

template <class S>
int sprite_setAngle(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float angle = fromLua<float>(L, 2);
    if (self)
        self->setAngle(angle);
    return 0;
}

// Answers with the x scale alone. It stands for the whole scale only while both axes are equal, as
// after setScale1; with a scale of (2, 3) the answer is 2.
template <class S>
int sprite_getScale1(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getScale().x) : pushNil(L);
}

// Writes the one number to both axes, so any earlier difference between x and y is lost.
template <class S>
int sprite_setScale1(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float scale = fromLua<float>(L, 2);
    if (self)
        self->setScale(Vec2(scale, scale));
    return 0;
}

template <class S>
int sprite_setScaleX(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float x = fromLua<float>(L, 2);
    if (self)
        self->setScale(Vec2(x, self->getScale().y));
    return 0;
}

template <class S>
int sprite_setScaleY(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float y = fromLua<float>(L, 2);
    if (self)
        self->setScale(Vec2(self->getScale().x, y));
    return 0;
}

template <class S>
int sprite_setScale(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const Vec2 scale = fromLua<Vec2>(L, 2);
    if (self)
        self->setScale(scale);
    return 0;
}

template <class S>
int sprite_getColorARGB(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->getColorARGB()) : pushNil(L);
}

template <class S>
int sprite_setColorARGB(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const unsigned int argb = fromLua<unsigned int>(L, 2);
    if (self)
        self->setColorARGB(argb);
    return 0;
}

// Four separate numbers at indexes 2 to 5, in the order red, green, blue, alpha. setColorARGB
// takes one packed integer instead, with alpha named first, so the two are not interchangeable.
template <class S>
int sprite_setColorRGBA(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float r = fromLua<float>(L, 2);
    const float g = fromLua<float>(L, 3);
    const float b = fromLua<float>(L, 4);
    const float a = fromLua<float>(L, 5);
    if (self)
        self->setColorRGBA(r, g, b, a);
    return 0;
}

// GET is a pointer to a member of Sprite even when S is AnimSprite; that works because AnimSprite
// derives from Sprite. One template thus covers the getters for the three colours and alpha, and
// luaSelf<S> still checks the object against S.
template <class S, float (Sprite::*GET)() const>
int sprite_getComponent(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, (self->*GET)()) : pushNil(L);
}

template <class S, void (Sprite::*SET)(float)>
int sprite_setComponent(lua_State* L)
{
    S* self = luaSelf<S>(L);
    const float value = fromLua<float>(L, 2);
    if (self)
        (self->*SET)(value);
    return 0;
}

// Not a template, because it is registered for Sprite alone.
int sprite_setSBatchingEnabled(lua_State* L)
{
    Sprite* self = luaSelf<Sprite>(L);
    const bool enabled = fromLua<bool>(L, 2);
    if (self)
        self->setSBatchingEnabled(enabled);
    return 0;
}

// The walk of the global layer-sorted list gives Sprite objects, animated
// sprites included.
int sprite_root(lua_State* L)
{
    return toLua(L, Sprite::_root());
}

template <class S>
int sprite_next(lua_State* L)
{
    const S* self = luaSelf<S>(L);
    return self ? toLua(L, self->_next()) : pushNil(L);
}

// A class-wide call: it reads nothing from the stack and works on no particular sprite. The same
// holds for shutdown.
int sprite_init(lua_State*)
{
    Sprite::init();
    return 0;
}

int sprite_shutdown(lua_State*)
{
    Sprite::shutdown();
    return 0;
}

// The engine's sprite needs a material: a call without one is refused.
int sprite_create(lua_State* L)
{
    const int first = staticArg(L);
    Material* material = fromLua<Material*>(L, first);
    const int layer = fromLua<int>(L, first + 1);
    // Tested after both arguments are read and before the engine is called, so a refused call
    // creates nothing and the script gets nil, which it must check before using the sprite.
    if (!material)
    {
        ZYR_LOG_WARNING("Sprite.create refused: a sprite needs a material\n");
        return pushNil(L);
    }
    return toLua(L, Sprite::create(material, layer));
}

// The static form of destroy: the sprite comes as an argument instead of as the object, and passes
// the same refusal test with its own call name in the warning.
int sprite_remove(lua_State* L)
{
    Sprite* sprite = fromLua<Sprite*>(L, staticArg(L));
    if (sprite && !refusedScriptDestroy(sprite, "Sprite.remove"))
        Sprite::remove(sprite);
    return 0;
}

// Entries from getLayer to setAlpha, in this order, are shared with AnimSprite.
#define ZYR_SHARED_SPRITE_METHODS(S)                                                                                   \
    {"getLayer", sprite_getLayer<S>}, {"setLayer", sprite_setLayer<S>}, {"setFlag", sprite_setFlag<S>},                \
        {"getMaterial", sprite_getMaterial<S>}, {"setMaterial", sprite_setMaterial<S>},                                \
        {"isVisible", sprite_isVisible<S>}, {"setVisible", sprite_setVisible<S>},                                      \
        {"getPosition", sprite_getPosition<S>}, {"setPosition", sprite_setPosition<S>},                                \
        {"setPositionX", sprite_setPositionX<S>}, {"setPositionY", sprite_setPositionY<S>},                            \
        {"getCenter", sprite_getCenter<S>}, {"setPosFromCenter", sprite_setPosFromCenter<S>},                          \
        {"getMaterialOffset", sprite_getMaterialOffset<S>}, {"getSize", sprite_getSize<S>},                            \
        {"setSize", sprite_setSize<S>}, {"setSizeX", sprite_setSizeX<S>}, {"setSizeY", sprite_setSizeY<S>},            \
        {"getAngle", sprite_getAngle<S>}, {"setAngle", sprite_setAngle<S>}, {"getScale1", sprite_getScale1<S>},        \
        {"setScale1", sprite_setScale1<S>}, {"setScaleX", sprite_setScaleX<S>}, {"setScaleY", sprite_setScaleY<S>},    \
        {"setScale", sprite_setScale<S>}, {"getColorARGB", sprite_getColorARGB<S>},                                    \
        {"setColorARGB", sprite_setColorARGB<S>}, {"setColorRGBA", sprite_setColorRGBA<S>},                            \
        {"getColorR", sprite_getComponent<S, &Sprite::getColorR>},                                                     \
        {"getColorG", sprite_getComponent<S, &Sprite::getColorG>},                                                     \
        {"getColorB", sprite_getComponent<S, &Sprite::getColorB>},                                                     \
        {"getAlpha", sprite_getComponent<S, &Sprite::getAlpha>},                                                       \
        {"setColorR", sprite_setComponent<S, &Sprite::setColorR>},                                                     \
        {"setColorG", sprite_setComponent<S, &Sprite::setColorG>},                                                     \
        {"setColorB", sprite_setComponent<S, &Sprite::setColorB>},                                                     \
    {                                                                                                                  \
        "setAlpha", sprite_setComponent<S, &Sprite::setAlpha>                                                          \
    }

// The macro expands to bare entries separated by commas, so it can stand in the middle of the
// list. Static and object methods share one table; which kind an entry is depends on whether its
// handler uses staticArg or luaSelf.
const luaL_Reg kSpriteMethods[] = {
    {"init", sprite_init},
    {"shutdown", sprite_shutdown},
    {"create", sprite_create},
    {"remove", sprite_remove},
    {"destroy", sprite_destroy<Sprite>},
    ZYR_SHARED_SPRITE_METHODS(Sprite),
    {"setSBatchingEnabled", sprite_setSBatchingEnabled},
    {"_root", sprite_root},
    {"_next", sprite_next<Sprite>},
};

// ---- Animated sprites ----------------------------------------------------------------

int animSprite_update(lua_State* L)
{
    AnimSprite* self = luaSelf<AnimSprite>(L);
    const float dt = fromLua<float>(L, 2);
    // The && keeps update from running without an object; the script then gets false. Otherwise
    // the answer is what the engine's update returned for this time step.
    return toLua(L, self && self->update(dt));
}

int animSprite_setFrame(lua_State* L)
{
    AnimSprite* self = luaSelf<AnimSprite>(L);
    const short frame = fromLua<short>(L, 2);
    if (self)
        self->setFrame(frame);
    return 0;
}

int animSprite_getFrameRate(lua_State* L)
{
    const AnimSprite* self = luaSelf<AnimSprite>(L);
    return self ? toLua(L, self->getFrameRate()) : pushNil(L);
}

int animSprite_setFrameRate(lua_State* L)
{
    AnimSprite* self = luaSelf<AnimSprite>(L);
    const float rate = fromLua<float>(L, 2);
    if (self)
        self->setFrameRate(rate);
    return 0;
}

int animSprite_getCurFrame(lua_State* L)
{
    const AnimSprite* self = luaSelf<AnimSprite>(L);
    return self ? toLua(L, self->getCurFrame()) : pushNil(L);
}

int animSprite_getNumFrames(lua_State* L)
{
    const AnimSprite* self = luaSelf<AnimSprite>(L);
    return self ? toLua(L, self->getNumFrames()) : pushNil(L);
}

// Switches this sprite to another frame storage, given by its number, the same kind of number that
// create takes and getFrameStorageId returns.
int animSprite_changeFrames(lua_State* L)
{
    AnimSprite* self = luaSelf<AnimSprite>(L);
    const int storage = fromLua<int>(L, 2);
    const bool force = fromLua<bool>(L, 3);
    if (self)
        self->changeFrames(storage, force);
    return 0;
}

int animSprite_isFinished(lua_State* L)
{
    const AnimSprite* self = luaSelf<AnimSprite>(L);
    return toLua(L, self && self->isFinished());
}

int animSprite_init(lua_State*)
{
    AnimSprite::init();
    return 0;
}

int animSprite_shutdown(lua_State*)
{
    AnimSprite::shutdown();
    return 0;
}

// An animated sprite starts from a frame storage number where Sprite.create takes a material
// object. There is no check here of the kind sprite_create makes; the engine's result goes to the
// script as it is.
int animSprite_create(lua_State* L)
{
    const int first = staticArg(L);
    const int storage = fromLua<int>(L, first);
    const int layer = fromLua<int>(L, first + 1);
    return toLua(L, AnimSprite::create(storage, layer));
}

// The argument is read as an AnimSprite, where Sprite.remove reads a Sprite. The null test again
// guards refusedScriptDestroy, which uses the pointer.
int animSprite_remove(lua_State* L)
{
    AnimSprite* sprite = fromLua<AnimSprite*>(L, staticArg(L));
    if (sprite && !refusedScriptDestroy(sprite, "AnimSprite.remove"))
        AnimSprite::remove(sprite);
    return 0;
}

int animSprite_getFrameStorageId(lua_State* L)
{
    const AnimSprite* self = luaSelf<AnimSprite>(L);
    return self ? toLua(L, self->getFrameStorageId()) : pushNil(L);
}

// Acts on the storage with the given number, not on a sprite, and reports nothing back.
int animSprite_removeFramesStorage(lua_State* L)
{
    AnimSprite::removeFramesStorage(fromLua<int>(L, staticArg(L)));
    return 0;
}

// Looks a frame up by storage number and frame index, so a script can reach it without having a
// sprite that plays the storage.
int animSprite_getStorageFrame(lua_State* L)
{
    const int first = staticArg(L);
    const int storage = fromLua<int>(L, first);
    const int frame = fromLua<int>(L, first + 1);
    return toLua(L, AnimSprite::getStorageFrame(storage, frame));
}

// setFlag appears twice, and both entries name the same instantiation, so it makes no difference
// which one the registration keeps. _root is the same handler as in the Sprite table and therefore
// starts at the same list, not at a list of animated sprites.
const luaL_Reg kAnimSpriteMethods[] = {
    {"update", animSprite_update},
    {"setFrame", animSprite_setFrame},
    {"getFrameRate", animSprite_getFrameRate},
    {"setFrameRate", animSprite_setFrameRate},
    {"getCurFrame", animSprite_getCurFrame},
    {"getNumFrames", animSprite_getNumFrames},
    {"changeFrames", animSprite_changeFrames},
    {"isFinished", animSprite_isFinished},
    {"setFlag", sprite_setFlag<AnimSprite>},
    {"init", animSprite_init},
    {"shutdown", animSprite_shutdown},
    {"create", animSprite_create},
    {"remove", animSprite_remove},
    {"destroy", sprite_destroy<AnimSprite>},
    // setFlag comes again with the shared entries, which here leave out
    // setSBatchingEnabled.
    ZYR_SHARED_SPRITE_METHODS(AnimSprite),
    {"getFrameStorageId", animSprite_getFrameStorageId},
    {"removeFramesStorage", animSprite_removeFramesStorage},
    {"getStorageFrame", animSprite_getStorageFrame},
    {"_root", sprite_root},
    {"_next", sprite_next<AnimSprite>},
};
#undef ZYR_SHARED_SPRITE_METHODS
}  // namespace

namespace
{
// A sprite a game sprite holds, or one an owner outside the scripts keeps,
// is not the script's to take: one warning naming `call`, with `held` as
// the reason for a held sprite.
bool refusedSprite(const Sprite* sprite, const char* call, const char* held)
{
    // The held test comes first, so a sprite that is both held and kept is reported with the
    // caller's reason alone. The function logs exactly when it returns true, so callers need no
    // message of their own. It uses the pointer without a test; null must be ruled out before the
    // call.
    if (sprite->isHeldByGameSprite())
        ZYR_LOG_WARNING("%s refused: %s\n", call, held);
    else if (sprite->isKeptByOwner())
        ZYR_LOG_WARNING("%s refused: the sprite belongs to its owner (a UI prop, the map...), not to the script\n",
                        call);
    else
        return false;
    return true;
}
}  // namespace

// A game sprite drawing through a sprite would go on using it: the game
// sprite's removal lets go of it (and destroys it when it owns it). A kept
// sprite's owner would go on using it, and destroy it once more.
bool refusedScriptDestroy(const Sprite* sprite, const char* call)
{
    // True means the caller must leave the sprite alone, and the warning is already written. In
    // this document it guards destroy and both remove calls.
    return refusedSprite(sprite, call, "a game sprite holds the sprite; remove the game sprite");
}

// A game sprite may own its sprite and destroy it when it goes; one that
// does not still draws through it until it goes. Either way the sprite must
// be the script's own and no other game sprite's.
bool refusedGameSpriteOf(const Sprite* sprite, const char* call)
{
    // The same two conditions as for destroying a sprite; only the reason given for a held sprite
    // differs. Keeping both on refusedSprite means a new kind of ownership needs to be added in
    // one place.
    return refusedSprite(sprite, call, "a game sprite already holds the sprite");
}

// A handler becomes reachable from scripts only through its table being passed here, so a new
// table needs a line of its own. Sprite is registered before AnimSprite, which is declared as its
// subclass.
void addGraphicsBindings()
{
    luaZyr::addLuaConstants("resource_loader", kResourceLoaderConstants);
    luaZyr::addLuaFunctions(kResourceLoaderFunctions);
    luaZyr::addLuaClass<Texture>(kTextureMethods);
    luaZyr::addLuaClass<Material>(kMaterialMethods);
    luaZyr::addLuaFunctions(kMaterialFunctions);
    luaZyr::addLuaClass<Sprite>(kSpriteMethods);
    luaZyr::addLuaClass<AnimSprite>(kAnimSpriteMethods);
}

// The name comes from the same LuaType record that the class declaration at the top sets up, so
// code that needs the metatable can ask for it here rather than repeat the string.
const char* getTextureMetatableName()
{
    return luaZyr::LuaType<Texture>::luaClass().getMetatableName();
}

const char* getMaterialMetatableName()
{
    return luaZyr::LuaType<Material>::luaClass().getMetatableName();
}

const char* getSpriteMetatableName()
{
    return luaZyr::LuaType<Sprite>::luaClass().getMetatableName();
}

// AnimSprite has a metatable name of its own, apart from Sprite's, so code that compares names
// must allow for both when it accepts any sprite.
const char* getAnimSpriteMetatableName()
{
    return luaZyr::LuaType<AnimSprite>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport
