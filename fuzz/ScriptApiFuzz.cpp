// The script API on the loaded sample base: the whole game on the loopback
// game server (its own profile, the client's data folder and scripts), and
// from the fuzzer's bytes a sequence of script calls once its scene is up.
// The calls create and delete UI elements, sprites, game sprites and their
// templates, affectors, materials, sounds, buildings, garbage, decorations
// and units; keep references to what they made and to what methods answer;
// call any method of a kept object's class with arguments drawn from the
// bytes, or a function of the game's helpers; and let frames pass where the
// input asks. What an input made is removed once its calls end (its
// buildings and decorations too, as its garbage), and the frame after that
// plays the removals (with the deferred work of its calls). Each input finds
// the base with its headquarters: a script may remove any building, the
// headquarters too, and a base without one is no base the game ever has (its
// economy reports every call that asks for its level).
//
// The game runs on a thread of its own (its run loop turns as in the
// program, on a virtual clock); an input is handed to it and waited for.
#include "GameMode.h"
#include "GameServer.h"
#include "ios/app/QorAppDelegate.h"
#include "ios/app/SessionClock.h"
#include "ios/app/ZyrMTKView.h"

#include "app/GameHooks.h"
#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/Game.h"
#include "gameplay/map/Map.h"
#include "ios/VirtualRunLoopClock.h"
#include "lua/LuaZyr.h"
#include "root/Root.h"
#include "uikit/Alert.h"
#include "uikit/Application.h"

#include <lua.hpp>

#include "profile_data.pb.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ZYR_FUZZ_LEAK_CHECK 1
#endif
#endif
#if !defined(ZYR_FUZZ_LEAK_CHECK) && defined(__SANITIZE_ADDRESS__)
#define ZYR_FUZZ_LEAK_CHECK 1
#endif
#ifdef ZYR_FUZZ_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// The driver: Fuzz.begin(bytes) takes an input, Fuzz.step() runs its calls
// up to the next frame break (true while calls remain), Fuzz.finish()
// removes what the input made.
const char* const kDriver = R"LUA(
Fuzz = {}
local unpack = table.unpack or unpack
local slots, made = {}, {}
local bytes, at = '', 0
local SLOTS = 16

local function byte()
    at = at + 1
    return string.byte(bytes, at) or 0
end
local function left() return at < #bytes end

local names = {'', 'fz', 'red', 'blue', 'HUD', 'spark', 'white', 'duration', 'main', 'fz/child',
               string.rep('n', 300), '%s%d%n', 'ui/hud/button', '..', 'fz.png', '\0x'}
local function text()
    local b = byte()
    if b < 240 then return names[b % #names + 1] end
    -- A short string of the input's own bytes.
    local n = byte() % 24
    local s = string.sub(bytes, at + 1, at + n)
    at = at + n
    return s
end

local specials = {0, -1, 1, 2, 0.5, -0.5, 1e9, -1e9, 2^31, -2^31, 2^31 - 1, 2^32, 2^53, 1e300, -1e300,
                  math.huge, -math.huge, 0 / 0, 1e-300, 255, 256, 65535}
local function number()
    local b = byte()
    local kind = b % 4
    if kind == 0 then return math.floor(b / 4) - 8 end
    if kind == 1 then return byte() + byte() * 256 end
    if kind == 2 then return (byte() + byte() * 256 - 32768) / 64 end
    return specials[byte() % #specials + 1]
end

local function slot() return byte() % SLOTS + 1 end

local value
local function vec() return Vec2(number(), number()) end
function value(depth)
    local k = byte() % 12
    if k == 0 then return nil end
    if k == 1 then return byte() % 2 == 0 end
    if k <= 4 then return number() end
    if k <= 6 then return text() end
    if k == 7 then return vec() end
    if k <= 10 then return slots[slot()] end
    -- A table of a few values, as some functions take lists.
    local t = {}
    if (depth or 0) < 2 then
        for i = 1, byte() % 4 do t[i] = value((depth or 0) + 1) end
    end
    return t
end

local function args(max)
    local n = byte() % (max + 1)
    local list = {}
    for i = 1, n do list[i] = value() end
    return list, n
end

-- Names no input may call: they leave the base or the program, or wait.
local refused = {'exit', 'quit', 'restart', 'logout', 'openurl', 'request', 'attack', 'battle', 'search',
                 'gotobase', 'reset', 'reload', 'shutdown', 'sleep', 'wait', 'dostring', 'dofile',
                 'loadfile', 'require', 'save', 'publish', 'sendlog', 'crash', 'abort', 'assert'}
local function allowed(name)
    local lower = string.lower(name)
    for _, word in ipairs(refused) do
        if string.find(lower, word, 1, true) then return false end
    end
    return true
end

local function sortedFunctions(t)
    local list = {}
    if type(t) ~= 'table' then return list end
    for name, f in pairs(t) do
        if type(name) == 'string' and type(f) == 'function' and string.sub(name, 1, 2) ~= '__' and allowed(name) then
            list[#list + 1] = name
        end
    end
    table.sort(list)
    return list
end

-- The methods of an object's class, by its metatable, sorted once.
local methodsOf = setmetatable({}, {__mode = 'k'})
local function methods(object)
    local mt = getmetatable(object)
    if type(mt) ~= 'table' then return nil end
    local index = rawget(mt, '__index')
    if type(index) ~= 'table' then index = mt end
    local list = methodsOf[mt]
    if not list then
        list = sortedFunctions(index)
        methodsOf[mt] = list
    end
    return list, index
end

local function keep(result)
    if result ~= nil and type(result) ~= 'number' and type(result) ~= 'boolean' and type(result) ~= 'string' then
        slots[slot()] = result
    end
end

local function call(f, ...)
    local ok, result = pcall(f, ...)
    if ok then keep(result) end
    return ok and result or nil
end

local function parent()
    return HUD and HUD.root or nil
end

-- A sprite affector belongs to the game sprite it is added to; one given to
-- none is the script's leak. Each affector the input makes is given at once
-- to a game sprite of the driver's, whose affectors go when the input ends.
-- The game sprite goes once its affectors have run out: then another is made.
local holder
local function newHolder()
    if not Material.get('fz_holder') then call(Material_createWithColor, 'fz_holder', 0xffffffff) end
    local ok, sprite = pcall(Sprite.create, Material.get('fz_holder'), 0)
    local made, g = pcall(GameSprite_createFromSprite, ok and sprite or nil)
    return made and g or nil
end
local function isAffector(a)
    return type(a) == 'userdata' and GameSpriteAffector ~= nil and getmetatable(a) == GameSpriteAffector
end
local function hold(a)
    if not isAffector(a) then return end
    holder = holder or newHolder()
    if holder and not pcall(holder.addAffector, holder, a) then
        holder = newHolder()
        if holder then pcall(holder.addAffector, holder, a) end
    end
end

-- Makers: each makes one object and says how it goes.
local affectors
local makers = {
    function()
        local e = call(UIElement_create, text(), byte() % 2 == 0)
        local p = slots[slot()]
        if e then
            call(function() (byte() % 2 == 0 and parent() or p):addChild(e) end)
            made[#made + 1] = function() UIElement:remove(e) end
        end
    end,
    function()
        local s = call(Sprite.create, Material.get(text()), number())
        if s then made[#made + 1] = function() s:destroy() end end
    end,
    function()
        local g = call(GameSprite_createFromSprite, slots[slot()])
        if g then made[#made + 1] = function() GameSprite_remove(g) end end
    end,
    function()
        local t = call(GameSpriteTemplate_create, text(), number())
        if t then made[#made + 1] = function() GameSpriteTemplate_remove(t) end end
    end,
    function()
        local name = 'fz' .. byte()
        if call(Material_createWithColor, name, number()) ~= nil or Material.get(name) then
            made[#made + 1] = function() Material_release(name) end
        end
        keep(Material.get(name))
    end,
    function()
        local s = call(GameSound_create, text(), byte() % 2 == 0)
        if s then made[#made + 1] = function() GameSound_remove(s) end end
    end,
    function()
        if not affectors then
            affectors = {}
            for _, name in ipairs(sortedFunctions(_G)) do
                if string.find(name, 'Affector', 1, true) and string.sub(name, 1, 6) == 'create' then
                    affectors[#affectors + 1] = name
                end
            end
        end
        if #affectors > 0 then
            local a = args(6)
            hold(call(_G[affectors[byte() % #affectors + 1]], unpack(a)))
        end
    end,
    function()
        local b = call(StarBaseHelper.createBuilding, StarBaseHelper, number(), vec())
        keep(b)
        if b then made[#made + 1] = function() b:removeSelf() end end
    end,
    function()
        local g = call(StarBaseHelper.createGarbage, StarBaseHelper, number(), vec())
        if g then made[#made + 1] = function() g:removeInstantly() end end
    end,
    function()
        local d = call(StarBaseHelper.createDecoration, StarBaseHelper, number(), vec())
        if d then made[#made + 1] = function() d:sell() end end
    end,
    function() call(StarBaseHelper.spawnUnitAll, StarBaseHelper, number(), vec()) end,
    function() call(StarBaseHelper.spawnHero, StarBaseHelper, number(), vec()) end,
    function() call(plist_createNewDict) end,
}

-- The helper tables whose functions an input may call.
local helpers = {'StarBaseHelper', 'UIElement', 'Sprite', 'AnimSprite', 'Material', 'GameSpriteTemplate',
                 'TechnologyHelper', 'WallsHelper', 'StarBaseEditor', 'EditorHelper'}
local helperFunctions = {}

-- What a method or helper function whose name says it creates made goes
-- when the input ends, as what the makers made does: a UI element outside
-- the tree or a sprite belongs to the script that made it. An affector (a
-- clone, say) is held as the makers' are.
local function own(name, result)
    if type(result) ~= 'userdata' then return end
    if isAffector(result) then
        hold(result)
        return
    end
    local mt = getmetatable(result)
    if not string.find(string.lower(name), 'create', 1, true) then return end
    if mt == UIElement then
        made[#made + 1] = function() UIElement:remove(result) end
    elseif type(mt) == 'table' and type(mt.destroy) == 'function' then
        made[#made + 1] = function() result:destroy() end
    elseif type(mt) == 'table' and type(mt.removeInstantly) == 'function' then
        -- Garbage on the map (the editor's, say): left there, every input's
        -- would fill the base, and each frame would update them all.
        made[#made + 1] = function() result:removeInstantly() end
    elseif type(mt) == 'table' and type(mt.removeSelf) == 'function' and type(mt.getBuildingType) == 'function' then
        -- A building: kept, every input's would fill the base up to the
        -- type's limit, and the later inputs could build none.
        made[#made + 1] = function() result:removeSelf() end
    elseif type(mt) == 'table' and type(mt.sell) == 'function' and type(mt.getDecorationType) == 'function' then
        made[#made + 1] = function() result:sell() end
    end
end

-- A UI element that a call detaches from its parent without destroying it
-- (removeChild, removeChildren or a scroller's removeAll with false) is
-- parentless and alive, and nothing removes it: the script that let it go
-- has leaked it. The ones an input detaches (the HUD's own children, say) go
-- when the input ends, as a parentless element the input made does.
local function isElement(e)
    return type(e) == 'userdata' and getmetatable(e) == UIElement
end
local function childrenOf(e)
    local list = {}
    local ok, child = pcall(UIElement.getFirstChild, e)
    while ok and child do
        list[#list + 1] = child
        ok, child = pcall(UIElement.getNext, child)
    end
    return list
end
local function detachable(name, object, index, a)
    if name == 'removeChild' and isElement(a[1]) then return {a[1]} end
    if name == 'removeChildren' and isElement(object) then return childrenOf(object) end
    if name == 'removeAll' and type(index.getContainer) == 'function' then
        local ok, container = pcall(index.getContainer, object)
        if ok and isElement(container) then return childrenOf(container) end
    end
    return nil
end
local function ownDetached(list)
    for _, e in ipairs(list or {}) do
        local ok, p = pcall(UIElement.getParent, e)
        if ok and p == nil then made[#made + 1] = function() UIElement:remove(e) end end
    end
end

-- A method of a kept object.
local function method()
    local object = slots[slot()]
    local list, index = methods(object)
    if not list or #list == 0 then return end
    local name = list[byte() % #list + 1]
    local a, n = args(4)
    local detached = detachable(name, object, index, a)
    own(name, call(index[name], object, unpack(a, 1, n)))
    ownDetached(detached)
end

-- The operations by the low three bits of a byte; 7 ends the step (see
-- Fuzz.step).
local collected = false
local ops = {
    -- 0: make something.
    function() makers[byte() % #makers + 1]() end,
    method, method, method,
    -- 4: a helper's function.
    function()
        local name = helpers[byte() % #helpers + 1]
        local t = _G[name]
        helperFunctions[name] = helperFunctions[name] or sortedFunctions(t)
        local list = helperFunctions[name]
        if #list == 0 then return end
        local a, n = args(4)
        local f = list[byte() % #list + 1]
        own(f, call(t[f], t, unpack(a, 1, n)))
    end,
    -- 5: drop a reference, and let the collector run: a step of it, or
    -- (once an input, where the byte asks for it) a full collection, which
    -- runs the finalizers of what nothing holds any more. A full collection
    -- costs more than a typical input's calls and frames, so it is asked for
    -- by one byte value only: by any multiple of 64 it came in nearly every
    -- input (mutations write zeros, and the bytes past an input's end read
    -- as zero) and took half the time.
    function()
        slots[slot()] = nil
        local b = byte()
        if b == 64 and not collected then
            collectgarbage()
            collected = true
        elseif b % 4 == 0 then
            collectgarbage('step')
        end
    end,
    -- 6: copy a reference into another slot.
    function() slots[slot()] = slots[slot()] end,
}

-- What Fuzz.step answers: the input has ended, or a frame passes before its
-- next step.
local ENDED, FRAME = 0, 1

-- At most 8 frames an input (the calls are bounded by the input's size). A
-- frame costs as much as hundreds of calls, so one is asked for by two
-- bytes: op 7, then a byte below 32 (another byte goes on with the calls).
local MAX_FRAMES = 8
local frames = 0
local inputs = 0

function Fuzz.begin(input)
    bytes, at, frames, collected = input, 0, 0, false
    slots, made = {}, {}
    slots[1] = parent()
    -- The first building of type 0. Asked for with its index: without one,
    -- every input began with a wrong argument's warning and traceback.
    slots[2] = StarBaseHelper and call(StarBaseHelper.getBuildingAtIndex, StarBaseHelper, 0, 0) or nil
end

function Fuzz.step()
    while left() do
        local op = byte() % 8
        if op == 7 then
            local b = byte()
            if frames < MAX_FRAMES and b < 32 then
                frames = frames + 1
                return FRAME
            end
        else
            ops[op + 1]()
        end
    end
    return ENDED
end

-- Removes what the input made; the frame after it plays the removals. The
-- collector's full collection costs more than a typical input's calls and
-- frames (several milliseconds over the game's heap), so it runs every 128th
-- input (the game's own incremental collection goes on between them, and
-- an input's own byte may ask for one): every 32nd took a sixth of the time.
function Fuzz.finish()
    for i = #made, 1, -1 do pcall(made[i]) end
    if holder then pcall(holder.clearAffectors, holder) end
    slots, made, bytes = {}, {}, ''
    inputs = inputs + 1
    if inputs % 128 == 0 then collectgarbage() end
end
)LUA";

void dropLog(const char*, size_t) {}

int gScenes = 0;
void countScene(unsigned char, void*)
{
    ++gScenes;
}

// The hand-over between the fuzzer's thread and the game's. Never
// destroyed: the game's thread still waits on them when the process ends.
std::mutex& gLock = *new std::mutex;
std::condition_variable& gChanged = *new std::condition_variable;
std::string gInput;
bool gHasInput = false;
bool gInputDone = false;
bool gReady = false;
bool gFailed = false;

bool runLua(const char* code)
{
    lua_State* L = luaZyr::getState();
    const bool ok = luaL_dostring(L, code) == 0;
    if (!ok)
        fprintf(stderr, "script_api: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    return ok;
}

// What Fuzz.step answers (the driver's ENDED and FRAME).
enum class Next
{
    ended = 0,
    frame = 1,
};

// "Fuzz.<name>(...)": its first result as a number (0 when it has none).
int callDriver(const char* name, const std::string* input = nullptr)
{
    lua_State* L = luaZyr::getState();
    lua_getglobal(L, "Fuzz");
    lua_getfield(L, -1, name);
    if (input)
        lua_pushlstring(L, input->data(), input->size());
    int result = 0;
    if (lua_pcall(L, input ? 1 : 0, 1, 0) == 0)
        result = int(lua_tointeger(L, -1));
    else
        fprintf(stderr, "script_api: Fuzz.%s: %s\n", name, lua_tostring(L, -1));
    lua_settop(L, 0);
    return result;
}

// Where an input is in the game's turns.
enum class Phase
{
    starting,  // the scene is not up yet
    idle,      // waiting for an input
    running,   // Fuzz.step each frame
    removing,  // the frame for the removals has been played
};

class Game
{
public:
    void run()
    {
        char pattern[] = "/tmp/zyr_fuzz_api_XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        mRoot = pattern;
        if (!getenv("ZYR_FUZZ_LOG"))
            zyr_log::setSink(dropLog);
        mOptions.dataFolder = QOR_DATA_DIR;
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        foundation::mainBundle().info.clear();
        gameserver::Options server;
        server.dataDir = std::string(QOR_DATA_DIR) + "/server";
        gameserver::GameModeOptions game;
        game.ownProfileFile = QOR_OWN_PROFILE;
        game.clientDataDir = QOR_DATA_DIR;
        if (!mServer.start(server) || !mGameMode.install(mServer, game))
            fail("the loopback game server did not start");
        root::setServerUrlOverride(mServer.baseUrl().c_str());
        app::setGameHooks({root::getServerUrl});

        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Application application(delegate, mKitClock, kScreen);
        mDelegate = &delegate;
        delegate.scheduleAtFrame(1, [this] {
            event::regCallback(EVENT_SCENE_LOADED, countScene);
            turn(1);
        });
        application.run({0, 0});
        fail("the game's run loop ended");
    }

private:
    // A small screen drawn by one raster thread: the frames are the game's,
    // their pixels are not what is fuzzed.
    static constexpr uikit::Screen kScreen{64, 48, 1, uikit::UserInterfaceIdiom::pad};
    // Frames the scene settles for before the first input; the start's own
    // limit.
    static constexpr uint64_t kSettleFrames = 30;
    static constexpr uint64_t kStartFrames = 60 * 120;
    // One input in this many has a frame drawn.
    static constexpr uint64_t kDrawEvery = 128;

    [[noreturn]] static void fail(const char* why)
    {
        fprintf(stderr, "script_api: %s\n", why);
        std::lock_guard<std::mutex> lock(gLock);
        gFailed = true;
        gChanged.notify_all();
        _exit(1);
    }

    // At the top of each frame: the input's next step, and whether the frame
    // is drawn. The frames update the game; drawing the sample base costs
    // some fifteen times its update and its pixels are not what is fuzzed,
    // so only one input in kDrawEvery is drawn, the first of the process
    // among them (an input run alone, as a reproducer is, is drawn): once
    // its calls have ended, with what it made still there. The turn that
    // ends an input waits for the next one, so no frame passes between two.
    void turn(uint64_t frame)
    {
        mDelegate->scheduleAtFrame(frame + 1, [this, frame] { turn(frame + 1); });
        if (mPhase == Phase::starting)
        {
            if (!settled(frame))
                return;
            if (!runLua(kDriver))
                fail("the driver did not load");
            keepHeadquartersRecord();
            mPhase = Phase::idle;
            {
                std::lock_guard<std::mutex> lock(gLock);
                gReady = true;
            }
            gChanged.notify_all();
        }
        else if (mPhase == Phase::removing)
        {
            closeAssertionReports();
            mPhase = Phase::idle;
            {
                std::lock_guard<std::mutex> lock(gLock);
                gInputDone = true;
            }
            gChanged.notify_all();
        }
        if (mPhase == Phase::idle)
        {
            std::unique_lock<std::mutex> lock(gLock);
            gChanged.wait(lock, [] { return gHasInput; });
            gHasInput = false;
            const std::string input = gInput;
            lock.unlock();
            callDriver("begin", &input);
            mPhase = Phase::running;
            mDrawPending = mInputs++ % kDrawEvery == 0;
        }
        bool draw = false;
        if (Next(callDriver("step")) == Next::ended)
        {
            if (mDrawPending)
            {
                mDrawPending = false;
                draw = true;
            }
            else
            {
                callDriver("finish");
                restoreHeadquarters();
                mPhase = Phase::removing;
            }
        }
        if (zyr_ios::ZyrMTKView* view = mDelegate->view())
            view->setDrawFrameDisabled(!draw);
    }

    // The reports of the assertions an input's calls met (a script's wrong
    // argument is one) are read and closed, as a player would: left open,
    // they pile up over a run, and each new one is looked up among them.
    // The newest first, as a player closes the top one: one call can make
    // thousands of reports. Other alerts stay as they are; their buttons act
    // on the game.
    static void closeAssertionReports()
    {
        const std::vector<uikit::AlertView*> open = uikit::openAlerts();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if ((*it)->title() == "Assertion fault")
                (*it)->press(0);
    }

    // The record the base's headquarters was loaded from (the loopback
    // server's own profile), to build it again from.
    void keepHeadquartersRecord()
    {
        const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        const std::vector<gameAPI::Building*>* list =
            base ? base->getBuildingsOfType(gameAPI::buildings::btHeadquarters) : nullptr;
        if (!list || list->empty())
            fail("the sample base has no headquarters");
        const uint32_t uid = list->front()->getUID();
        std::ifstream file(QOR_OWN_PROFILE, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        game_logic::profile_data::ProfileData profile;
        if (!profile.ParseFromString(bytes))
            fail("the own profile does not read");
        for (const game_logic::builds::Build& record : profile.star_base().buildings())
            if (record.uid() == uid)
                mHeadquarters = record;
        if (mHeadquarters.uid() != uid)
            fail("the own profile has no record of the base's headquarters");
    }

    // A script's removeSelf takes the headquarters off the base as any
    // building; it is built again from its record. The old one's scene
    // object stays on its cells; a new one is made only where those cells
    // are free.
    void restoreHeadquarters()
    {
        gameAPI::StarBase* base = gameAPI::profile::getStarBase();
        const std::vector<gameAPI::Building*>* list =
            base ? base->getBuildingsOfType(gameAPI::buildings::btHeadquarters) : nullptr;
        if (!list || !list->empty())
            return;
        gameAPI::Building* hq = gameAPI::Building::createFromProto(base, &mHeadquarters);
        if (!hq)
            fail("the headquarters could not be built again");
        if (map::canEstablishSquare(hq->getPosition(), gameAPI::Building::getSizeOnMap(hq->getBuildingType())))
            game::createBuildingMapObject(hq);
    }

    // Whether the sample base's scene is up and has settled.
    bool settled(uint64_t frame)
    {
        if (gScenes == 0)
        {
            if (frame > kStartFrames)
                fail("the sample base's scene never came");
            return false;
        }
        if (mSceneFrame == 0)
            mSceneFrame = frame;
        return frame >= mSceneFrame + kSettleFrames;
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    gameserver::GameServer mServer;
    gameserver::GameMode mGameMode;
    qor::QorAppDelegate* mDelegate = nullptr;
    Phase mPhase = Phase::starting;
    uint64_t mSceneFrame = 0;
    uint64_t mInputs = 0;
    bool mDrawPending = false;  // the input's drawn frame is still to come
    game_logic::builds::Build mHeadquarters;
};

// The inputs since the last clean leak check (the one running among them),
// kept because an input's fault may need what the inputs before it left in
// the game: on a leak or a sanitizer's report they are written to
// "<artifact prefix>leak-window-NNNN" or "crash-window-NNNN", and run in
// that order they show it again (libFuzzer's own crash file holds only the
// last input).
std::string gArtifactPrefix = "./";
std::vector<std::string>& gWindow = *new std::vector<std::string>;
bool gCheckingLeaks = false;

void writeWindow(const char* kind)
{
    for (size_t i = 0; i < gWindow.size(); ++i)
    {
        char name[40];
        snprintf(name, sizeof name, "%s-window-%04zu", kind, i);
        const std::string path = gArtifactPrefix + name;
        if (FILE* file = fopen(path.c_str(), "wb"))
        {
            fwrite(gWindow[i].data(), 1, gWindow[i].size(), file);
            fclose(file);
        }
    }
    fprintf(stderr, "script_api: the last %zu inputs are in %s%s-window-*; run them in that order to see it again\n",
            gWindow.size(), gArtifactPrefix.c_str(), kind);
    fflush(nullptr);
}

// The leak check. libFuzzer's own runs an input a second time and scans the
// whole heap after every input that allocated more blocks than it freed;
// nearly every input of the running game does (its caches fill, the
// collector's steps fall where they fall), so its scans cost several times
// the inputs themselves, until it gives them up after a thousand. Run with
// -detect_leaks=0 (as scripts/fuzz.sh does), the target scans the heap
// itself for the whole run, and once more when the process ends (a run over
// given files, such as a replay, is checked there).
//
// A scan walks every block the allocator holds, the quarantine of freed
// ones included, so it grows as the quarantine fills: from about 60 ms to
// 420 ms over a run. A scan comes after kLeakCheckEvery inputs at the least,
// and never before the inputs since the last one have taken kLeakCheckShare
// times as long as that scan did: the checks keep to a small share of the
// run.
constexpr size_t kLeakCheckEvery = 1024;
constexpr int kLeakCheckShare = 20;
std::chrono::steady_clock::time_point gLastLeakCheck;
std::chrono::steady_clock::duration gLeakCheckTook{};

bool leakCheckDue()
{
    return gWindow.size() >= kLeakCheckEvery &&
           std::chrono::steady_clock::now() - gLastLeakCheck >= kLeakCheckShare * gLeakCheckTook;
}

void checkLeaks()
{
#ifdef ZYR_FUZZ_LEAK_CHECK
    gCheckingLeaks = true;
    const auto start = std::chrono::steady_clock::now();
    const bool leaked = __lsan_do_recoverable_leak_check() != 0;
    gLastLeakCheck = std::chrono::steady_clock::now();
    gLeakCheckTook = gLastLeakCheck - start;
    gCheckingLeaks = false;
    if (!leaked)
    {
        gWindow.clear();
        return;
    }
    writeWindow("leak");
    _exit(1);
#endif
}

void startGame()
{
    static std::thread* thread = nullptr;
    if (thread)
        return;
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("ZYR_GPU_THREADS", "1", 0);
    thread = new std::thread([] { (new Game)->run(); });
    {
        std::unique_lock<std::mutex> lock(gLock);
        gChanged.wait(lock, [] { return gReady || gFailed; });
    }
    // The game's thread waits for the next input in the middle of a turn:
    // the process ends without running the engine's and the game's ends
    // under it (registered last, this runs first).
    atexit([] {
        checkLeaks();
        fflush(nullptr);
        _exit(0);
    });
}
}  // namespace

// The sanitizers' report of a fault (on whichever thread met it) ends here
// before the process stops: the summary as the sanitizers write it, then the
// inputs that led to it.
extern "C" void __sanitizer_report_error_summary(const char* summary)
{
    fprintf(stderr, "%s\n", summary);
    if (!gCheckingLeaks && !gWindow.empty())
        writeWindow("crash");
}

// The game starts before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string flag = "-artifact_prefix=";
    for (int i = 1; i < *argc; ++i)
        if (std::string((*argv)[i]).rfind(flag, 0) == 0)
            gArtifactPrefix = (*argv)[i] + flag.size();
    startGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startGame();
    if (size > 4096)
        return 0;
    gWindow.emplace_back(reinterpret_cast<const char*>(data), size);
    std::unique_lock<std::mutex> lock(gLock);
    gInput.assign(reinterpret_cast<const char*>(data), size);
    gHasInput = true;
    gInputDone = false;
    gChanged.notify_all();
    gChanged.wait(lock, [] { return gInputDone || gFailed; });
    lock.unlock();
    if (leakCheckDue())
        checkLeaks();
    return 0;
}
