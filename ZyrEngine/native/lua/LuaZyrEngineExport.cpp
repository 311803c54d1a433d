#include "lua/LuaZyrEngineExport.h"

#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "tools/debug_draw/DebugDraw.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

ZYR_LUA_CLASS(plist::Elem, "Elem")
ZYR_LUA_CLASS(zyr_time::TimeDate, "TimeDate")
// Read and pushed by several units; its methods are the UI element unit's.
ZYR_LUA_LIVE_CLASS(UIElement, "UIElement")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;
using plist::Elem;
using zyr_time::TimeDate;

// ---- Property lists --------------------------------------------------------------

// The elements that scripts hold handles to, each with the serial it was
// given when its first handle was made. The plist tree tells this table when
// an element ends, and the entry goes; a handle checks its element's serial
// against the table before every use, so a handle whose element ended (its
// memory perhaps serving another element by now) reads as an invalid
// element and never touches the element again. The table holds no pointer
// into the script objects: a script object that Lua frees without its
// finaliser leaves an entry behind until its element ends, nothing worse.
//
// Elements end on any thread; the scripts' handles are made and used on the
// main thread. The table is never destroyed, so that elements ending during
// the program's exit still find it.
class HandedOutElements final : public plist::DestroyListener
{
public:
    // One more handle to a live element: its serial, entered with the first.
    uint64_t take(const plist::Element* element)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto [it, added] = mEntries.try_emplace(element);
        if (added)
        {
            it->second = {mNextSerial++, element->getAllocator(), 0};
            if (it->second.allocator)
                ++mPerAllocator[it->second.allocator];
            mSize.store(mEntries.size(), std::memory_order_relaxed);
            if (!mListening)
            {
                plist::setDestroyListener(this);
                mListening = true;
            }
        }
        ++it->second.handles;
        return it->second.serial;
    }

    // True while the element that had this serial lives.
    bool isLive(const plist::Element* element, uint64_t serial)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mEntries.find(element);
        return it != mEntries.end() && it->second.serial == serial;
    }

    // One handle fewer; the entry goes with the last one.
    void drop(const plist::Element* element, uint64_t serial)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mEntries.find(element);
        if (it != mEntries.end() && it->second.serial == serial && --it->second.handles == 0)
            erase(it);
    }

    size_t size() const { return mSize.load(std::memory_order_relaxed); }

    void elementDestroyed(const plist::Element* element) override
    {
        // Nothing held: an element ends without taking the lock.
        if (size() == 0)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mEntries.find(element);
        if (it != mEntries.end())
            erase(it);
    }

    void allocatorCleared(const plist::Allocator* allocator) override
    {
        if (size() == 0)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mPerAllocator.find(allocator) == mPerAllocator.end())
            return;
        for (auto it = mEntries.begin(); it != mEntries.end();)
            it = it->second.allocator == allocator ? erase(it) : std::next(it);
    }

private:
    struct Entry
    {
        uint64_t serial;
        const plist::Allocator* allocator;  // the element's own, null for one of the heap
        uint32_t handles;                   // script objects made for it and not yet finalised
    };
    using Entries = std::unordered_map<const plist::Element*, Entry>;

    Entries::iterator erase(Entries::iterator it)
    {
        if (const plist::Allocator* allocator = it->second.allocator)
        {
            auto counted = mPerAllocator.find(allocator);
            if (--counted->second == 0)
                mPerAllocator.erase(counted);
        }
        auto next = mEntries.erase(it);
        mSize.store(mEntries.size(), std::memory_order_relaxed);
        return next;
    }

    std::mutex mMutex;
    Entries mEntries;
    // Entries by the allocator of their element, for a tree freed at once.
    std::unordered_map<const plist::Allocator*, uint32_t> mPerAllocator;
    std::atomic<size_t> mSize{0};
    uint64_t mNextSerial = 1;
    bool mListening = false;
};

HandedOutElements& handedOut()
{
    static HandedOutElements* const table = new HandedOutElements;
    return *table;
}

// The body of an Elem script object: a copy of the handle and its element's
// serial. Every reader of a script object asks goneReason first, so that is
// where a handle whose element ended is emptied: each reader then sees an
// invalid element. The object itself lives until it is finalised.
struct ElemHandle final : luaZyr::LuaPtrContainer
{
    explicit ElemHandle(Elem value)
        : LuaPtrContainer(nullptr), mValue(value), mSerial(value ? handedOut().take(value.elem) : 0)
    {
        mPointer = &mValue;
    }
    ~ElemHandle() = default;  // never run: Lua frees the memory

    const char* goneReason() const override
    {
        if (mReleased)
            return "it was released";
        if (mValue && !handedOut().isLive(mValue.elem, mSerial))
        {
            mValue = Elem();
            mEnded = true;
        }
        return nullptr;
    }

    void release() override
    {
        if (mReleased)
            return;
        mReleased = true;
        mPointer = nullptr;
        if (mValue)
            handedOut().drop(mValue.elem, mSerial);
        mValue = Elem();
    }

    mutable Elem mValue;
    uint64_t mSerial;
    bool mReleased = false;
    mutable bool mEnded = false;  // its element ended while the script held it
    bool mWarned = false;
};

// The body of the method's object when it is an ElemHandle, else null.
ElemHandle* handleOfSelf(lua_State* L)
{
    if (luaZyr::LuaClass::classOf(L, 1) != &luaZyr::LuaType<Elem>::luaClass())
        return nullptr;
    return dynamic_cast<ElemHandle*>(static_cast<luaZyr::LuaPtrContainer*>(lua_touserdata(L, 1)));
}

// The roots that scripts made and have not cleared. Every other element a
// script holds belongs to a tree it does not own (a config, a child of one of
// these roots), so `clear` destroys only these. Main thread only.
std::unordered_set<plist::Element*> gScriptRoots;

// A root the script now owns, as a new script object (invalid for null).
int pushScriptRoot(lua_State* L, plist::Element* root)
{
    if (root)
        gScriptRoots.insert(root);
    return toLua(L, Elem(root));
}

// The handle of a method's object; an invalid one on the class table.
Elem self(lua_State* L)
{
    const Elem* handle = luaZyr::luaSelf<Elem>(L);
    return handle ? *handle : Elem();
}

// A method that changes its element, called on a handle whose element ended:
// it does nothing, and says so the first time for each script object.
void warnIfEnded(lua_State* L, const char* method)
{
    ElemHandle* body = handleOfSelf(L);
    if (!body || !body->mEnded || body->mWarned)
        return;
    body->mWarned = true;
    ZYR_LOG_WARNING("Elem:%s does nothing: the element was destroyed while the script held it\n", method);
}

// The handle of a method that adds a child.
Elem addTarget(lua_State* L, const char* method)
{
    const Elem handle = self(L);
    if (!handle)
        warnIfEnded(L, method);
    return handle;
}

int elem_getType(lua_State* L)
{
    return toLua(L, plist::getType(self(L)));
}

int elem_isValid(lua_State* L)
{
    return toLua(L, bool(self(L)));
}

int elem_getName(lua_State* L)
{
    // A nameless element answers "" as an invalid one does: always a string.
    const char* name = plist::getName(self(L));
    return toLua(L, name ? name : "");
}

int elem_getBool(lua_State* L)
{
    return toLua(L, plist::getBool(self(L), false));
}

int elem_getInt(lua_State* L)
{
    return toLua(L, plist::getInt(self(L), 0));
}

int elem_getFloat(lua_State* L)
{
    return toLua(L, plist::getFloat(self(L), 0.0f));
}

int elem_getString(lua_State* L)
{
    return toLua(L, plist::getString(self(L), ""));
}

int elem_getElem(lua_State* L)
{
    return toLua(L, plist::getElem(self(L), fromLua<const char*>(L, 2)));
}

int elem_getElemByPath(lua_State* L)
{
    return toLua(L, plist::getElemByPath(self(L), fromLua<const char*>(L, 2)));
}

int elem_getNumElems(lua_State* L)
{
    return toLua(L, plist::getNumElems(self(L)));
}

int elem_addArray(lua_State* L)
{
    return toLua(L, plist::addArray(addTarget(L, "addArray"), fromLua<const char*>(L, 2)));
}

int elem_addDict(lua_State* L)
{
    return toLua(L, plist::addDict(addTarget(L, "addDict"), fromLua<const char*>(L, 2)));
}

int elem_addBool(lua_State* L)
{
    return toLua(L, plist::addBool(addTarget(L, "addBool"), fromLua<const char*>(L, 2), fromLua<bool>(L, 3)));
}

int elem_addInt(lua_State* L)
{
    return toLua(L, plist::addInt(addTarget(L, "addInt"), fromLua<const char*>(L, 2), fromLua<int>(L, 3)));
}

int elem_addFloat(lua_State* L)
{
    return toLua(L, plist::addFloat(addTarget(L, "addFloat"), fromLua<const char*>(L, 2), fromLua<float>(L, 3)));
}

int elem_addString(lua_State* L)
{
    const Elem parent = addTarget(L, "addString");
    return toLua(L, plist::addString(parent, fromLua<const char*>(L, 2), fromLua<const char*>(L, 3)));
}

// Destroys a root the script owns and empties this object's handle; any other
// element is left alone, since its tree belongs to someone else.
int elem_clear(lua_State* L)
{
    Elem* handle = luaZyr::luaSelf<Elem>(L);
    if (!handle || !*handle)
    {
        warnIfEnded(L, "clear");
        return 0;
    }
    if (gScriptRoots.erase(handle->elem) == 0)
    {
        ZYR_LOG_WARNING("Elem:clear refused: the element is not a root the script created or loaded\n");
        return 0;
    }
    plist::clear(*handle);
    return 0;
}

int plist_getElemByIndex(lua_State* L)
{
    const Elem parent = fromLua<Elem>(L, 1);
    return toLua(L, plist::getElemByIndex(parent, uint32_t(fromLua<int>(L, 2))));
}

int plist_elemToString(lua_State* L)
{
    char* text = plist::elemToString(fromLua<Elem>(L, 1));
    toLua(L, text ? text : "");
    zyr_free(text);
    return 1;
}

int plist_createNewDict(lua_State* L)
{
    return pushScriptRoot(L, plist::createElement(plist::tDict, nullptr, nullptr));
}

int plist_saveToFile(lua_State* L)
{
    const char* path = fromLua<const char*>(L, 1);
    const int storage = luaZyr::readNumberArg(L, 2);
    const Elem root = fromLua<Elem>(L, 3);
    const bool binary = fromLua<bool>(L, 4);
    // As for a load; a read-only storage answers false as any failed save.
    if (!luaZyr::isScriptStorage(storage, false))
        return luaZyr::refuseScriptStorage(L, "plist_saveToFile", storage);
    return toLua(L, tools::savePlistToFile(path, file::StorageType(storage), root.elem, binary));
}

int plist_loadFromFile(lua_State* L)
{
    const char* path = fromLua<const char*>(L, 1);
    const int storage = luaZyr::readNumberArg(L, 2);
    // A storage number from a script: reads outside the storages are refused.
    if (!luaZyr::isScriptStorage(storage, false))
        return luaZyr::refuseScriptStorage(L, "plist_loadFromFile", storage);
    return pushScriptRoot(L, path ? tools::loadPlistFromFile(path, file::StorageType(storage)) : nullptr);
}

const luaZyr::LuaConstant kPlistConstants[] = {
    {"tBool", plist::tBool},     {"tInt", plist::tInt},     {"tFloat", plist::tFloat}, {"tData", plist::tData},
    {"tString", plist::tString}, {"tArray", plist::tArray}, {"tDict", plist::tDict},   {"tNum", plist::tNum},
};
const luaL_Reg kElemMethods[] = {
    {"getType", elem_getType},         {"isValid", elem_isValid},   {"getName", elem_getName},
    {"getBool", elem_getBool},         {"getInt", elem_getInt},     {"getFloat", elem_getFloat},
    {"getString", elem_getString},     {"getElem", elem_getElem},   {"getElemByPath", elem_getElemByPath},
    {"getNumElems", elem_getNumElems}, {"addArray", elem_addArray}, {"addDict", elem_addDict},
    {"addBool", elem_addBool},         {"addInt", elem_addInt},     {"addFloat", elem_addFloat},
    {"addString", elem_addString},     {"clear", elem_clear},
};
const luaL_Reg kPlistFunctions[] = {
    {"plist_getElemByIndex", plist_getElemByIndex}, {"plist_elemToString", plist_elemToString},
    {"plist_createNewDict", plist_createNewDict},   {"plist_saveToFile", plist_saveToFile},
    {"plist_loadFromFile", plist_loadFromFile},
};

// ---- Files ---------------------------------------------------------------------

int file_isExists(lua_State* L)
{
    const int storage = luaZyr::readNumberArg(L, 1);
    const char* path = fromLua<const char*>(L, 2);
    // "None" would let a script look at any path of the machine.
    if (!luaZyr::isScriptStorage(storage, false))
        return luaZyr::refuseScriptStorage(L, "file_isExists", storage);
    return toLua(L, path && file::isExists(file::StorageType(storage), path));
}

const luaZyr::LuaConstant kFileConstants[] = {
    {"stData", file::stData},   {"stDocuments", file::stDocuments}, {"stPersistentStorage", file::stPersistentStorage},
    {"stCache", file::stCache}, {"stNone", file::stNone},           {"stLocal", file::stLocal},
    {"numStorageTypes", 7},
};
const luaL_Reg kFileFunctions[] = {{"file_isExists", file_isExists}};

// ---- Time ----------------------------------------------------------------------

// A getter of one field; 0 on the class table.
template <int32_t TimeDate::*FIELD>
int timeDateField(lua_State* L)
{
    const TimeDate* self = luaZyr::luaSelf<TimeDate>(L);
    return toLua(L, self ? self->*FIELD : 0);
}

int zyr_time_getSecondsSince1970(lua_State* L)
{
    return toLua(L, double(zyr_time::getSecondsSince1970()));
}

int zyr_time_getTimeDate(lua_State* L)
{
    return toLua(L, zyr_time::getTimeDate());
}

int zyr_time_convertUtcSecondsToTimeDate(lua_State* L)
{
    const unsigned int seconds = fromLua<unsigned int>(L, 1);
    TimeDate date = {};
    zyr_time::convertUtcSecondsToTimeDate(int64_t(seconds), date);
    return toLua(L, date);
}

const luaL_Reg kTimeDateMethods[] = {
    {"getYear", timeDateField<&TimeDate::year>},     {"getMonth", timeDateField<&TimeDate::month>},
    {"getYDay", timeDateField<&TimeDate::yday>},     {"getMDay", timeDateField<&TimeDate::mday>},
    {"getWDay", timeDateField<&TimeDate::wday>},     {"getHour", timeDateField<&TimeDate::hour>},
    {"getMinute", timeDateField<&TimeDate::minute>}, {"getSecond", timeDateField<&TimeDate::seconds>},
};
const luaL_Reg kTimeFunctions[] = {
    {"zyr_time_getSecondsSince1970", zyr_time_getSecondsSince1970},
    {"zyr_time_getTimeDate", zyr_time_getTimeDate},
    {"zyr_time_convertUtcSecondsToTimeDate", zyr_time_convertUtcSecondsToTimeDate},
};

// ---- Debug drawing ---------------------------------------------------------------
// Shapes count only inside the debug-draw pass, from listeners of its events.

int debugDraw_setColor(lua_State* L)
{
    debug_draw::setColor(fromLua<float>(L, 1), fromLua<float>(L, 2), fromLua<float>(L, 3), fromLua<float>(L, 4));
    return 0;
}

int debugDraw_drawCircle2D(lua_State* L)
{
    debug_draw::drawCircle2D(fromLua<Vec2>(L, 1), fromLua<float>(L, 2));
    return 0;
}

int debugDraw_drawEllipse2D(lua_State* L)
{
    debug_draw::drawEllipse2D(fromLua<Vec2>(L, 1), fromLua<Vec2>(L, 2));
    return 0;
}

int debugDraw_setPointSize(lua_State* L)
{
    debug_draw::setPointSize(fromLua<float>(L, 1));
    return 0;
}

int debugDraw_drawPoint2D(lua_State* L)
{
    debug_draw::drawPoint2D(fromLua<Vec2>(L, 1));
    return 0;
}

const luaL_Reg kDebugDrawFunctions[] = {
    {"debugDraw_setColor", debugDraw_setColor},           {"debugDraw_drawCircle2D", debugDraw_drawCircle2D},
    {"debugDraw_drawEllipse2D", debugDraw_drawEllipse2D}, {"debugDraw_setPointSize", debugDraw_setPointSize},
    {"debugDraw_drawPoint2D", debugDraw_drawPoint2D},
};

const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaConstants("plist", kPlistConstants);
    luaZyr::addLuaClass<Elem>(kElemMethods);
    luaZyr::addLuaFunctions(kPlistFunctions);
    luaZyr::addLuaConstants("file", kFileConstants);
    luaZyr::addLuaFunctions(kFileFunctions);
    luaZyr::addLuaClass<TimeDate>(kTimeDateMethods);
    luaZyr::addLuaFunctions(kTimeFunctions);
    addGraphicsBindings();
    addUIPropBindings();
    addUIElementBindings();
    addGameSpriteBindings();
    addSoundBindings();
    addServerAnswerBindings();
    addDeviceBindings();
    luaZyr::addLuaFunctions(kDebugDrawFunctions);
    addLocalizationBindings();
    addAccountBindings();
    addAppFlagBindings();
    addLastServiceBindings();
});
}  // namespace

void linkBindings() {}

size_t getNumHandedOutElements()
{
    return handedOut().size();
}

void destroyScriptRoots()
{
    for (plist::Element* root : gScriptRoots)
        plist::destroyElement(root);
    gScriptRoots.clear();
}

const char* getElemMetatableName()
{
    return luaZyr::LuaType<Elem>::luaClass().getMetatableName();
}

const char* getTimeDateMetatableName()
{
    return luaZyr::LuaType<TimeDate>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport

template <>
int luaZyr::toLua<plist::Elem>(lua_State* L, const plist::Elem& value)
{
    new (lua_newuserdata(L, sizeof(luaZyrEngineExport::ElemHandle))) luaZyrEngineExport::ElemHandle(value);
    LuaType<plist::Elem>::luaClass().setMetatable(L);
    return 1;
}
