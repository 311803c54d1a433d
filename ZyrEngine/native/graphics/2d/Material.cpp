/*
 * Keeps a registry of named, reference-counted materials, each tying a texture to a region of it,
 * and fills it from single image files, atlas frame lists and rendered text. These routes all end
 * in Material::create, which inserts into the name-sorted gMaterials; get looks names up there,
 * and remove erases and deletes. gMutex guards both the registry and the shared text buffer, so
 * init has to run before the calls that lock and shutdown after them. Methods call one another
 * while holding gMutex, so the same thread must be able to enter it again. loadAtlas and
 * unloadAtlas raise and lower the counts of an atlas texture and its frames together, so they have
 * to be called in pairs.
 */
#include "graphics/2d/Material.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "graphics/2d/TextSheet.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderer.h"
#include "math/Vec2.h"
#include "tools/Tools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One less than the 128 of FrameName::name, which leaves room for the terminator.
constexpr uint32_t kMaxNameLength = 127;
constexpr uint32_t kMaxForgottenListed = 8;

CriticalSection* gMutex = nullptr;
std::vector<Material*> gMaterials;  // sorted by name in byte order; no references
void* gTextBuffer = nullptr;        // shared by every text rendering, under gMutex
uint32_t gTextBufferSize = 0;

using FramePath = SimpleString<256>;

// Gives the first entry whose name is not less than the one asked for. That is both where a match
// would stand and where a new name must be inserted to keep the order, so create uses one search
// for both. The caller must hold gMutex.
std::vector<Material*>::iterator lowerBound(const char* name)
{
    return std::lower_bound(gMaterials.begin(), gMaterials.end(), name,
                            [](const Material* m, const char* n) { return strcmp(m->getName(), n) < 0; });
}

Material* findExact(const char* name)
{
    auto it = lowerBound(name);
    return it != gMaterials.end() && strcmp((*it)->getName(), name) == 0 ? *it : nullptr;
}

// Where this thread's atlas problems go instead of event 121; null: fired.
thread_local std::vector<AtlasProblem>* tProblemCollector = nullptr;

// The text goes into a SimpleString<128> by value, so a collected problem stays valid after the
// caller's string is gone.
void fireAtlasProblem(int32_t kind, const char* text)
{
    AtlasProblem problem{kind, SimpleString<128>(text)};
    if (tProblemCollector)
        tProblemCollector->push_back(problem);
    else
        event::fireEvent(EVENT_ATLAS_LOAD_FAILED, &problem);
}

// The loader's image size in the units of its nominal file: an "@2x" file
// counts half its texels, an "@05x" one twice (as Texture::create does).
Vec2 nominalSize(const TextureLoader* loader)
{
    // Integer arithmetic: a 512 by 256 image from an "@2x" file gives 256 by 128, and an odd width
    // of 101 gives 50. The results become floats only at the end.
    uint32_t width = loader->getWidth();
    uint32_t height = loader->getHeight();
    if (loader->isHiRes())
    {
        width /= 2;
        height /= 2;
    }
    if (loader->isLowRes())
    {
        width *= 2;
        height *= 2;
    }
    return Vec2(float(width), float(height));
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern would match at every position and the loop would not end.
    if (from.empty())
        return;
    // The search resumes after the inserted text. This matters when the replacement contains the
    // pattern, as with ".plist" becoming "@2x.plist": searching from the same place would find it
    // again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

FramePath frameListPath(const char* name, const char* directory, bool hiRes)
{
    std::string path = directory;
    if (!path.empty())
        path += "/";
    path += name;
    if (const char* extension = TextureLoader::getExtension(name))
        replaceAll(path, extension, ".plist");
    else
        path += ".plist";
    if (hiRes)
        replaceAll(path, ".plist", "@2x.plist");
    return FramePath(path.c_str());
}

// How to read one frame list: the keys that hold a frame's size, and the texture size its
// positions are divided by. pickLayout leaves the key pointers on string literals, so they need no
// owner.
struct AtlasLayout
{
    const char* widthKey;
    const char* heightKey;
    float textureWidth;
    float textureHeight;
};

bool has(plist::Elem dict, const char* key)
{
    return bool(plist::getElem(dict, key));
}

// Chosen by the first frame; false for a list of neither layout. `backing`
// is the size of the texture's storage, in the frame list's texels.
bool pickLayout(plist::Elem root, plist::Elem first, Vec2 backing, AtlasLayout& out)
{
    // Both layouts need the position keys, so their absence settles the matter before the size
    // keys are looked at.
    if (!has(first, "x") || !has(first, "y"))
        return false;
    if (has(first, "width") && has(first, "height"))
    {
        out = {"width", "height", float(plist::getInt(plist::getElemByPath(root, "texture.width"), 0)),
               float(plist::getInt(plist::getElemByPath(root, "texture.height"), 0))};
        // A list without the texture size would give infinite coordinates:
        // the size of the storage stands in.
        if (out.textureWidth < 1)
            out.textureWidth = backing.x;
        if (out.textureHeight < 1)
            out.textureHeight = backing.y;
        return true;
    }
    // The second layout takes its size from "meta" and has no fallback to the storage size: a
    // width or height below 1 makes the whole list unusable.
    const int32_t width = plist::getInt(plist::getElemByPath(root, "meta.width"), 0);
    const int32_t height = plist::getInt(plist::getElemByPath(root, "meta.height"), 0);
    if (!has(first, "w") || !has(first, "h") || width < 1 || height < 1)
        return false;
    out = {"w", "h", float(width), float(height)};
    return true;
}

// A frame's key from the list, split into the name to register and the offset written inside it.
struct FrameName
{
    SimpleString<128> name;
    float offsetX = 0;
    float offsetY = 0;
    // Set once brackets were found, even if no numbers could be read from them. It stops addFrame
    // from taking the frame's "offsetX" and "offsetY" entries instead.
    bool hasOffset = false;
};

// "head(x,y)tail" names the material head + tail with the offset (x, y).
bool parseFrameName(const char* frame, const char* atlas, FrameName& out)
{
    // The search starts at the second character, so a leading "(" belongs to the name and the head
    // is never empty when an offset is found. The test of frame[0] keeps it from starting beyond
    // the terminator of an empty name.
    const char* open = frame[0] ? strchr(frame + 1, '(') : nullptr;
    const char* close = open ? strchr(open, ')') : nullptr;
    // Without a closing bracket the whole string counts as the name: "btn(3" is kept as it stands,
    // while "btn(3,-2).png" has a head of 3 characters and becomes "btn.png" with the offset
    // (3,-2).
    const size_t headLength = close ? size_t(open - frame) : strlen(frame);
    if (headLength > kMaxNameLength)
    {
        ZYR_LOG_ERROR("Material name '%s' in atlas '%s' is too long!\n", frame, atlas);
        fireAtlasProblem(AtlasProblem::kNameTooLong, frame);
        return false;
    }
    if (!close)
    {
        out.name = frame;
        return true;
    }
    std::string name(frame, headLength);
    name += close + 1;
    out.name = name.c_str();
    out.hasOffset = true;
    const std::string numbers(open + 1, close);
    const size_t comma = numbers.find(',');
    // The list is outside data: an offset without its comma is warned of
    // and read as none.
    if (comma == std::string::npos)
    {
        ZYR_LOG_WARNING("Frame '%s' in atlas '%s' has an offset without a comma; no offset is taken\n", frame, atlas);
        return true;
    }
    // strtof gives 0 for text that does not start with a number, so "(,5)" reads as (0,5).
    out.offsetX = strtof(numbers.substr(0, comma).c_str(), nullptr);
    out.offsetY = strtof(numbers.substr(comma + 1).c_str(), nullptr);
    return true;
}

// Turns one entry of the list into a registered material. A refused frame is logged or reported
// and skipped, and the rest of the atlas still loads. The caller holds gMutex.
void addFrame(plist::Elem frame, const char* atlas, Texture* texture, const AtlasLayout& layout, bool hiRes)
{
    // A frame list given as an array, or a nameless child of a binary
    // dictionary, has frames without names.
    const char* frameName = plist::getName(frame);
    if (!frameName)
    {
        ZYR_LOG_WARNING("A frame without a name in atlas '%s' is refused\n", atlas);
        return;
    }
    FrameName parsed;
    if (!parseFrameName(frameName, atlas, parsed))
        return;
    // An offset in the name takes precedence. The separate entries count only as a pair, so one
    // without the other leaves the offset at zero.
    if (!parsed.hasOffset && has(frame, "offsetX") && has(frame, "offsetY"))
    {
        parsed.offsetX = plist::getFloat(plist::getElem(frame, "offsetX"), 0);
        parsed.offsetY = plist::getFloat(plist::getElem(frame, "offsetY"), 0);
    }
    Material* material = Material::create(texture, parsed.name.c_str(), nullptr);
    if (!material)
    {
        fireAtlasProblem(AtlasProblem::kFrame, plist::getName(frame));
        return;
    }
    // Positions become fractions of the texture: x 64 and width 32 in a 256 texel texture give u
    // from 0.25 to 0.375. A fraction is the same at any resolution, so unlike the offset it needs
    // no hiRes factor.
    const float uMin = float(plist::getInt(plist::getElem(frame, "x"), 0)) / layout.textureWidth;
    const float vMin = float(plist::getInt(plist::getElem(frame, "y"), 0)) / layout.textureHeight;
    const float width = float(plist::getInt(plist::getElem(frame, layout.widthKey), 0));
    const float height = float(plist::getInt(plist::getElem(frame, layout.heightKey), 0));
    material->setTexCoords(uMin, vMin, uMin + width / layout.textureWidth, vMin + height / layout.textureHeight);
    // Offsets stay in texels, and those of a high-resolution list are twice the nominal ones:
    // (6,-4) becomes (3,-2).
    const float scale = hiRes ? 0.5f : 1.0f;
    material->setOffset(parsed.offsetX * scale, parsed.offsetY * scale);
    // The mark is what framesOver selects by. Without it, repeated loads and unloadAtlas would
    // pass the frame over.
    Material::markAtlasFrame(material);
}

// Every atlas frame over the texture, in registry order.
std::vector<Material*> framesOver(const Texture* texture)
{
    // A separate list rather than a walk over gMaterials, because releasing a frame may lead to
    // remove, which erases from gMaterials and would invalidate the iterators. The pointers carry
    // no references, so the caller keeps gMutex while using them.
    std::vector<Material*> frames;
    for (Material* material : gMaterials)
        if (material->isAtlasFrame() && material->getTexture() == texture)
            frames.push_back(material);
    return frames;
}

// Names up to kMaxForgottenListed materials that still use the texture. Atlas frames and others,
// such as clones, are listed alike, since either kind keeps the texture alive.
void reportForgotten(const Texture* texture)
{
    std::string message = SimpleString<192>::fromFormat("forgotten materials for '%s': ", texture->getName()).c_str();
    uint32_t listed = 0;
    for (const Material* material : gMaterials)
    {
        if (material->getTexture() != texture || listed == kMaxForgottenListed)
            continue;
        message += material->getName();
        message += ", ";
        ++listed;
    }
    _zyr_log_assert(__FILE__, __LINE__, "Forgotten materials found!", "%s", message.c_str());
}

bool isEmptyText(const TextRenderRequest& request)
{
    if (!request.text)
        return true;
    return request.isUtf32 ? *static_cast<const uint32_t*>(request.text) == 0
                           : *static_cast<const char*>(request.text) == 0;
}

// Puts rendered text on a shared sheet and makes a material for its rectangle. Null means it did
// not work, and createText then falls back to a texture of the text's own.
Material* textOnSheet(const TextRenderResult& result)
{
    const text_sheet::TextImage image{result.textWidth, result.textHeight, result.bufferWidth, result.format,
                                      result.pixels};
    text_sheet::Placement placement;
    if (!text_sheet::add(image, placement))
        return nullptr;
    Material* material = Material::create(placement.texture, nullptr, nullptr);
    if (!material)
    {
        // No material has taken the slot over yet, so it is given back here. After setTextSlot the
        // material's destructor does this.
        text_sheet::freeSlot(placement.slot);
        return nullptr;
    }
    const float w = float(placement.texture->getWidth());
    const float h = float(placement.texture->getHeight());
    // The rectangle as fractions of the sheet: x 10 and w 20 on a sheet 200 wide give u from 0.05
    // to 0.15.
    material->setTexCoords(float(placement.x) / w, float(placement.y) / h, float(placement.x + placement.w) / w,
                           float(placement.y + placement.h) / h);
    Material::setTextSlot(material, placement.slot);
    return material;
}

Material* textOnOwnTexture(const TextRenderResult& result)
{
    // The division by 8 comes last so that formats of less than a byte per pixel are not rounded
    // to nothing: 128 by 32 at 4 bits gives 2048 bytes.
    const uint32_t bytes = result.bufferWidth * result.bufferHeight * Texture::formatGetBitsPerPixel(result.format) / 8;
    Texture* texture =
        Texture::create(result.format, result.bufferWidth, result.bufferHeight, result.pixels, bytes, nullptr);
    if (!texture)
        return nullptr;
    Material* material = texture->getStatus() == Texture::stOk ? Material::create(texture, nullptr, nullptr) : nullptr;
    // The region covers the text and leaves out the padding of the buffer: text 100 wide in a
    // texture 128 wide ends at u 0.78125.
    if (material)
        material->setTexCoords(0, 0, float(result.textWidth) / float(texture->getWidth()),
                               float(result.textHeight) / float(texture->getHeight()));
    // The material took its own reference in its constructor, so dropping this one leaves it the
    // owner. If no material was made, this gives up the texture.
    texture->release();
    return material;
}
}  // namespace

// Takes references of its own on the texture and on the mesh if there is one, which the destructor
// gives back. The texture must not be null; create checks this beforehand.
Material::Material(const char* name, Texture* texture, Mesh* mesh) : mName(name), mTexture(texture), mMesh(mesh)
{
    mTexture->addRef();
    if (mMesh)
        mMesh->addRef();
}

Material::~Material()
{
    if (mSecondTexture)
        mSecondTexture->release();
    mTexture->release();
    if (mMesh)
        mMesh->release();
    text_sheet::freeSlot(mTextSlot);
}

void Material::destroy()
{
    remove(this);
}

void Material::init()
{
    // Made once and kept on later calls, so a repeated init neither replaces a mutex in use nor
    // allocates a second text buffer.
    if (!gMutex)
        gMutex = task::createCriticalSection();
    CriticalSectionLock lock(gMutex);
    if (!gTextBuffer)
    {
        gTextBuffer = zyr_malloc(kInitialTextBufferSize);
        // If the allocation fails the size is 0, so the renderer is not told of room that does not
        // exist.
        gTextBufferSize = gTextBuffer ? kInitialTextBufferSize : 0;
    }
}

// Deletes whatever is still registered, regardless of reference counts, so pointers to materials
// held elsewhere are invalid afterwards. init can set everything up again, since the pointers are
// reset to null.
void Material::shutdown()
{
    {
        // The inner block ends the lock before the critical section is destroyed; otherwise the
        // lock would leave a mutex that no longer exists.
        CriticalSectionLock lock(gMutex);
        if (!gMaterials.empty())
            ZYR_LOG_ERROR("Not all materials released while shutdown: %d\n", int32_t(gMaterials.size()));
        while (!gMaterials.empty())
        {
            Material* material = gMaterials.back();
            ZYR_LOG_WARNING("forgotten: '%s'\n", material->getName());
            // Taken off the list before the delete, which bypasses remove. Working from the back
            // moves no other entries.
            gMaterials.pop_back();
            delete material;
        }
        zyr_free(gTextBuffer);
        gTextBuffer = nullptr;
        gTextBufferSize = 0;
    }
    task::destroyCriticalSection(gMutex);
    gMutex = nullptr;
}

// Tries the exact name, then the name with ".png" added, so "hero" also finds "hero.png". A name
// that already contains ".png" anywhere gets no second try. No reference is added for the caller.
Material* Material::get(const char* name)
{
    if (!name)
        return nullptr;
    CriticalSectionLock lock(gMutex);
    if (Material* material = findExact(name))
        return material;
    if (strstr(name, ".png"))
        return nullptr;
    const std::string withExtension = std::string(name) + ".png";
    return findExact(withExtension.c_str());
}

Material* Material::create(Texture* texture, const char* name, Mesh* mesh)
{
    CriticalSectionLock lock(gMutex);
    // The generated name has to live until the end of the function because name points into it. It
    // is made before the checks so that their messages have a name to print.
    const SimpleString<64> generated = name ? SimpleString<64>() : tools::makeUniqueName("_mat_");
    if (!name)
        name = generated.c_str();
    if (strlen(name) > kMaxNameLength)
    {
        ZYR_LOG_ERROR("Fail to create material! Name '%s' is too long!\n", name);
        return nullptr;
    }
    if (!texture)
    {
        ZYR_LOG_ERROR("Fail to create material with name '%s'! Texture was not specified!\n", name);
        return nullptr;
    }
    auto it = lowerBound(name);
    if (it != gMaterials.end() && strcmp((*it)->getName(), name) == 0)
    {
        ZYR_LOG_WARNING("Material with name '%s' already exists!\nCurrent texture for material is '%s'\n"
                        "Required texture for material is '%s'\n",
                        name, (*it)->mTexture->getName(), texture->getName());
        // The existing material is returned as it is: the given texture and mesh are ignored and
        // no reference is added. Callers that need a new object or a reference must see to it
        // themselves, as clone and createFromFile do.
        return *it;
    }
    auto* material = new Material(name, texture, mesh);
    // The iterator is still valid, as nothing has changed the list since the search and the lock
    // is held throughout. Inserting here keeps the order that lowerBound depends on.
    gMaterials.insert(it, material);
    return material;
}

void Material::remove(Material* material)
{
    if (!material)
        return;
    CriticalSectionLock lock(gMutex);
    // Searches by address, not by name, so exactly this object is taken out. The material is
    // deleted whether or not it was found.
    auto it = std::find(gMaterials.begin(), gMaterials.end(), material);
    if (it == gMaterials.end())
        ZYR_LOG_ERROR("Fail to remove material from list! Material with name '%s' not found!\n", material->getName());
    else
        gMaterials.erase(it);
    delete material;
}

// Copies texture, second texture, region and offset under a new name; a null or empty name gets a
// generated one. The mesh and the atlas mark are not copied, so unloadAtlas does not release a
// clone.
Material* Material::clone(const Material* material, const char* name)
{
    if (!ZYR_CHECK(material))
        return nullptr;
    CriticalSectionLock lock(gMutex);
    // Checked first because create would return the existing material, and the setters below would
    // then overwrite it. As get also tries ".png", "hero" is refused when "hero.png" exists.
    if (name && *name && get(name))
    {
        ZYR_REPORT("0");
        return nullptr;
    }
    Material* copy = create(material->mTexture, name && *name ? name : nullptr, nullptr);
    if (!copy)
        return nullptr;
    copy->setTexCoords(material->mUMin, material->mVMin, material->mUMax, material->mVMax);
    copy->setOffset(material->mOffsetX, material->mOffsetY);
    setSecondTexture(copy, material->mSecondTexture);
    return copy;
}

void Material::setSecondTexture(Material* material, Texture* texture)
{
    if (!ZYR_CHECK(material))
        return;
    // The new reference is taken before the old one is dropped. If both are the same texture, the
    // other order could destroy it in between. A null texture just clears the field.
    if (texture)
        texture->addRef();
    if (material->mSecondTexture)
        material->mSecondTexture->release();
    material->mSecondTexture = texture;
}

uint32_t Material::getNumMaterials()
{
    CriticalSectionLock lock(gMutex);
    return uint32_t(gMaterials.size());
}

uint32_t Material::getTextBufferSize()
{
    CriticalSectionLock lock(gMutex);
    return gTextBufferSize;
}

void Material::markAtlasFrame(Material* material)
{
    material->mAtlasFrame = 1;
}

void Material::setTextSlot(Material* material, text_sheet::Slot* slot)
{
    material->mTextSlot = slot;
}

Material* Material::createFromFile(const char* name, const char* directory, file::StorageType storage)
{
    const uint32_t initCount = app::getInitCount();
    TextureLoader* loader = name ? TextureLoader::load(name, directory ? directory : "", storage) : nullptr;
    // The count is compared again after the load and after the texture's creation. If it has
    // changed, what was obtained is released and nothing is registered.
    if (app::getInitCount() != initCount)
    {
        if (loader)
            loader->release();
        return nullptr;
    }
    if (!loader || loader->getStatus() != TextureLoader::stOk)
    {
        ZYR_LOG_ERROR("Create material from filename '%s' fail. Error is '%s'.\n", name ? name : "null",
                      loader ? TextureLoader::getErrorText(loader->getStatus()) : "null");
        if (loader)
            loader->release();
        return nullptr;
    }
    // The region is the image's share of the (padded) texture, both in the
    // nominal file's units.
    const Vec2 image = nominalSize(loader);
    Texture* texture = Texture::create(loader, name);
    loader->release();
    if (app::getInitCount() != initCount)
    {
        if (texture)
            texture->release();
        return nullptr;
    }
    if (!texture || texture->getStatus() != Texture::stOk)
    {
        ZYR_LOG_ERROR("Create material fail, because couldn't create texture!\n");
        if (texture)
            texture->release();
        return nullptr;
    }
    // Held over create and what follows, so no other thread can look the material up before its
    // region is set or remove an existing one before its reference is taken.
    CriticalSectionLock lock(gMutex);
    Material* material = create(texture, name, nullptr);
    // An image of 100 by 60 in a texture of 128 by 64 gets the region up to (0.78125, 0.9375),
    // which leaves out the padding.
    if (material && material->mTexture == texture)
        material->setTexCoords(0, 0, image.x / float(texture->getWidth()), image.y / float(texture->getHeight()));
    else if (material)
        material->addRef();  // the existing material, for the caller
    // A new material holds its own reference to the texture, so this drops just the one from
    // creation.
    texture->release();
    return material;
}

Material* Material::createText(const TextRenderRequest& request)
{
    if (isEmptyText(request))
        return nullptr;
    // Held until the material exists, because the pixels are still read from the shared buffer
    // after rendering, when they are copied to a sheet or texture.
    CriticalSectionLock lock(gMutex);
    TextRenderRequest render = request;
    render.powerOfTwo = text_sheet::isEnabled() ? 0 : 1;
    TextRenderResult result;
    if (!zyr_freetype::renderText(&render, gTextBuffer, gTextBufferSize, &result))
        return nullptr;
    // Pixels at another address mean the renderer allocated a larger buffer. It replaces the
    // shared one and serves later texts too, so it must be memory that zyr_free accepts. The old
    // buffer is freed here, and the size must change along with the pointer.
    if (result.pixels && result.pixels != gTextBuffer)
    {
        ZYR_LOG_INFO("Text render buffer was enlarged from %d to %d bytes\n", int32_t(gTextBufferSize),
                     int32_t(result.bufferSize));
        zyr_free(gTextBuffer);
        gTextBuffer = result.pixels;
        gTextBufferSize = result.bufferSize;
    }
    if (text_sheet::isEnabled())
        if (Material* material = textOnSheet(result))
            return material;
    return textOnOwnTexture(result);
}

// Loads the image, then its frame list, and registers a material per usable frame. False means the
// atlas was not loaded, while single refused frames do not change the result. Problems go to this
// thread's collector if one is set, otherwise to the event.
bool Material::loadAtlas(const char* name, const char* directory, file::StorageType storage)
{
    if (!ZYR_CHECK(name))
        return false;
    if (!directory)
        directory = "";
    // Already loaded: one more reference on the texture and on each of its frames, with no file
    // read. A matching unloadAtlas takes these back, so after two loads the first unload leaves
    // the atlas usable.
    if (Texture* loaded = Texture::find(name))
    {
        CriticalSectionLock lock(gMutex);
        for (Material* frame : framesOver(loaded))
            frame->addRef();
        loaded->addRef();
        return true;
    }

    const uint32_t initCount = app::getInitCount();
    TextureLoader* loader = TextureLoader::load(name, directory, storage);
    if (app::getInitCount() != initCount)
    {
        if (loader)
            loader->release();
        return false;
    }
    if (!loader || loader->getStatus() != TextureLoader::stOk)
    {
        fireAtlasProblem(AtlasProblem::kImage, name);
        ZYR_LOG_ERROR("Couldn't load atlas texture with name '%s'. Error is '%s'.\n", name,
                      loader ? TextureLoader::getErrorText(loader->getStatus()) : "null");
        if (loader)
            loader->release();
        return false;
    }
    const bool hiRes = loader->isHiRes();
    // Kept before the loader goes: the failure message needs the sizes, and backing is derived
    // from them. They are the file's real texels, not nominal ones, because the list chosen by
    // hiRes counts in the same texels.
    const uint32_t imageWidth = loader->getWidth();
    const uint32_t imageHeight = loader->getHeight();
    const Vec2 backing(float(Texture::powerOfTwoAbove(imageWidth)), float(Texture::powerOfTwoAbove(imageHeight)));
    Texture* texture = Texture::create(loader, name);
    loader->release();
    if (app::getInitCount() != initCount)
    {
        if (texture)
            texture->release();
        return false;
    }
    if (!texture || texture->getStatus() != Texture::stOk)
    {
        const int32_t status = texture ? texture->getStatus() : -1;
        fireAtlasProblem(AtlasProblem::kTexture,
                         SimpleString<128>::fromFormat("%s, err:%d, sz:%dx%d", name, status, int32_t(imageWidth),
                                                       int32_t(imageHeight))
                             .c_str());
        ZYR_LOG_ERROR("Couldn't create atlas texture with name %s from data. Error is '%s'.\n", name,
                      texture ? Texture::getStatusText(status) : "null");
        if (texture)
            texture->release();
        return false;
    }

    const FramePath path = frameListPath(name, directory, hiRes);
    plist::Element* list = tools::loadPlistFromFile(path.c_str(), storage);
    if (!list)
    {
        fireAtlasProblem(AtlasProblem::kFrameList, path.c_str());
        texture->release();
        ZYR_LOG_ERROR("Couldn't load atlas info at path: %s\n", path.c_str());
        return false;
    }
    if (app::getInitCount() != initCount)
    {
        plist::destroyElement(list);
        return false;
    }
    const plist::Elem frames = plist::getElem(list, "frames");
    const uint32_t count = plist::getNumElems(frames);
    // A list without frames still counts as loaded. The texture keeps its creation reference,
    // which unloadAtlas releases later.
    if (count == 0)
    {
        plist::destroyElement(list);
        return true;
    }
    AtlasLayout layout;
    if (!pickLayout(list, plist::getElemByIndex(frames, 0), backing, layout))
    {
        fireAtlasProblem(AtlasProblem::kWrongFormat, name);
        texture->release();
        plist::destroyElement(list);
        ZYR_LOG_ERROR("Plist info file for atlas '%s' has wrong format!\n", name);
        return false;
    }
    {
        // One lock for the whole loop, so a lookup from another thread finds either none of the
        // new frames or all of them.
        CriticalSectionLock lock(gMutex);
        for (uint32_t i = 0; i < count; ++i)
            addFrame(plist::getElemByIndex(frames, i), name, texture, layout, hiRes);
    }
    plist::destroyElement(list);
    return true;  // the creation reference is the atlas's own
}

void Material::collectAtlasProblems(std::vector<AtlasProblem>* collector)
{
    // Applies to the calling thread alone and stores just the pointer, so the vector must live
    // until null is passed, which sends problems to the event again.
    tProblemCollector = collector;
}

// Takes back one loadAtlas: one reference from each frame and one from the texture. An unknown or
// null name gives false.
bool Material::unloadAtlas(const char* name)
{
    Texture* texture = name ? Texture::find(name) : nullptr;
    if (!texture)
    {
        ZYR_LOG_WARNING("Couldn't find atlas for unload with name %s\n", name ? name : "null");
        return false;
    }
    CriticalSectionLock lock(gMutex);
    uint32_t destroyed = 0;
    for (Material* frame : framesOver(texture))
        if (frame->release() == 0)
            ++destroyed;
    // Once frames have been destroyed, the atlas's own reference should be the last one. A count
    // of 2, for example from a clone still in use, is reported. With no frame destroyed the atlas
    // is still loaded through another loadAtlas, so a higher count is expected.
    if (destroyed > 0 && texture->getRefCount() != 1)
        reportForgotten(texture);
    texture->release();
    return true;
}
