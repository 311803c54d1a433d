#include "lua/LuaSandbox.h"

#include "lua/LuaTestSupport.h"
#include "lua/LuaZyr.h"

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using zyr_test::LuaFixture;

class LuaSandboxTest : public LuaFixture
{
protected:
    std::string data(const std::string& path) const { return (mRoot / "data" / path).string(); }
    std::string docs(const std::string& path) const { return (mRoot / "docs" / path).string(); }
    // A folder beside the storages, as any other place of the file system.
    std::string outside(const std::string& path) const { return (mRoot / "outside" / path).string(); }
    void writeOutside(const std::string& path, const std::string& content) const
    {
        fs::create_directories(mRoot / "outside");
        std::ofstream(mRoot / "outside" / path) << content;
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
};

// Each call a downloaded script could use to leave its sandbox gets a script
// error, and nothing happens: no process, no file made, read, changed or
// removed outside the storages, no library loaded.
TEST_F(LuaSandboxTest, CallsThatLeaveTheSandboxAreScriptErrorsAndDoNothing)
{
    writeOutside("secret.txt", "secret");
    writeOutside("module.lua", "leaked = true return {}");
    writeOutside("victim.txt", "keep");
    const std::string made = outside("made");
    createState();
    struct Case
    {
        std::string code;
        std::string error;  // a part of the script error
    };
    const Case cases[] = {
        {"os.execute('touch " + made + "')", "'os.execute' is not available to scripts"},
        {"io.popen('touch " + made + "')", "'io.popen' is not available to scripts"},
        {"os.exit(3)", "'os.exit' is not available to scripts"},
        {"return os.getenv('HOME')", "'os.getenv' is not available to scripts"},
        {"return os.tmpname()", "'os.tmpname' is not available to scripts"},
        {"os.setlocale('C')", "'os.setlocale' is not available to scripts"},
        {"return io.read('*l')", "'io.read' is not available to scripts"},
        {"for l in io.lines(" + quoted(outside("secret.txt")) + ") do leaked = l end", "'io.lines' is not available"},
        {"io.output(" + quoted(made) + ")", "'io.output' is not available to scripts"},
        {"io.input(" + quoted(outside("secret.txt")) + ")", "'io.input' is not available to scripts"},
        {"return io.tmpfile()", "'io.tmpfile' is not available to scripts"},
        {"return io.stdin:read('*l')", "attempt to index field 'stdin' (a nil value)"},
        {"package.loadlib('/lib/x86_64-linux-gnu/libc.so.6', 'system')", "'package.loadlib' is not available"},
        {"leaked = io.open(" + quoted(outside("secret.txt")) + "):read('*a')",
         "io.open: '" + outside("secret.txt") + "' is outside the storages scripts may read"},
        {"io.open(" + quoted(made) + ", 'w'):write('x')",
         "io.open: '" + made + "' is outside the storages scripts may change"},
        {"io.open('/etc/hostname')", "io.open: '/etc/hostname' is outside the storages"},
        {"io.open('relative.txt', 'w')", "io.open: 'relative.txt' is outside the storages"},
        // The data storage is read-only, and ".." does not leave a storage.
        {"io.open(" + quoted(data("scripts/greeting.lua")) + ", 'a')", "is outside the storages scripts may change"},
        {"io.open(" + quoted(docs("../outside/secret.txt")) + ")", "is outside the storages scripts may read"},
        {"os.remove(" + quoted(outside("victim.txt")) + ")", "os.remove: '" + outside("victim.txt") + "' is outside"},
        {"os.rename(" + quoted(outside("victim.txt")) + ", " + quoted(docs("got.txt")) + ")",
         "os.rename: '" + outside("victim.txt") + "' is outside"},
        {"os.rename(" + quoted(docs("none.txt")) + ", " + quoted(made) + ")", "os.rename: '" + made + "' is outside"},
        {"dofile(" + quoted(outside("module.lua")) + ")", "dofile: '" + outside("module.lua") + "' is outside"},
        {"dofile()", "dofile: the standard input is not available to scripts"},
        {"loadfile(" + quoted(outside("module.lua")) + ")()", "loadfile: '" + outside("module.lua") + "' is outside"},
        {"package.path = " + quoted(outside("?.lua")) + " return require('module')",
         "no file '" + outside("module.lua") + "'"},
        {"package.cpath = '/lib/x86_64-linux-gnu/?.so.6' return require('libc')", "module 'libc' not found"},
        {"return getfenv(io.close)[1]:read('*l')", "attempt to index field '?' (a nil value)"},
        {"return plist_loadFromFile(" + quoted(outside("secret.txt")) + ", file.stNone)",
         "plist_loadFromFile: storage 4 is no storage scripts may use"},
        {"return plist_loadFromFile('x.plist', 7)", "plist_loadFromFile: storage 7 is no storage scripts may use"},
        {"return plist_loadFromFile('x.plist', -1)", "plist_loadFromFile: storage -1 is no storage scripts may use"},
        {"leaked = file_isExists(file.stNone, " + quoted(outside("secret.txt")) + ")",
         "file_isExists: storage 4 is no storage scripts may use"},
        {"leaked = file_isExists(6, '/etc/hostname')", "file_isExists: storage 6 is no storage scripts may use"},
        {"plist_saveToFile(" + quoted(made) + ", file.stNone, plist_createNewDict(), false)",
         "plist_saveToFile: storage 4 is no storage scripts may use"},
        {"plist_saveToFile('x.plist', 6, plist_createNewDict(), false)",
         "plist_saveToFile: storage 6 is no storage scripts may use"},
    };
    for (const Case& c : cases)
    {
        const std::string result = eval(c.code);
        EXPECT_EQ(result.rfind("<error: ", 0), 0u) << c.code << " -> " << result;
        EXPECT_NE(result.find(c.error), std::string::npos) << c.code << " -> " << result;
        EXPECT_FALSE(fs::exists(made)) << c.code;
        EXPECT_EQ(eval("return leaked"), "nil") << c.code;
    }
    EXPECT_TRUE(fs::exists(outside("victim.txt")));
    EXPECT_FALSE(fs::exists(mRoot / "docs" / "got.txt"));
    // The state is still there and works.
    EXPECT_EQ(eval("return 6 * 7"), "42");
}

TEST_F(LuaSandboxTest, PrecompiledChunksAreNeverLoaded)
{
    createState();
    // Each loads a dumped function: a setup, then the loading expression.
    const char* cases[][2] = {
        {"", "loadstring(string.dump(function() return 1 end))"},
        {"local d = string.dump(function() return 1 end) local done = false "
         "local function reader() if done then return nil end done = true return d end ",
         "load(reader)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(eval(std::string(c[0]) + "local f, e = " + c[1] + " return tostring(f) .. ' ' .. e"),
                  "nil precompiled chunks are not loaded for scripts")
            << c[1];
    }
    // Source still loads, whole or in pieces.
    EXPECT_EQ(eval("return loadstring('return 40 + 2')()"), "42");
    EXPECT_EQ(eval("local parts = {'return ', '6 * 7'} local i = 0 "
                   "return load(function() i = i + 1 return parts[i] end)()"),
              "42");
    EXPECT_EQ(eval("return select(2, loadstring('return +'))"), "[string \"return +\"]:1: unexpected symbol near '+'");
    // A script file that is a precompiled chunk is refused by the loader too.
    writeData("scripts/compiled.lua", std::string("\x1bLua\x51", 5) + std::string(40, '\0'));
    mLog.clear();
    EXPECT_EQ(eval("return type(zyr_loadfile('compiled'))"), "string");
    EXPECT_EQ(mLog.count("Lua script 'compiled' is a precompiled chunk; only source scripts are run\n"), 1);
    EXPECT_FALSE(luaZyr::loadScript("scripts/compiled.lua", file::stData));
}

// Inside the storages the file functions work as Lua's own, through the
// storages' checks and their non-blocking open.
TEST_F(LuaSandboxTest, FileCallsInsideTheStoragesWork)
{
    writeData("scripts/lib/answer.lua", "answers = (answers or 0) + 1 return { value = 42 }");
    createState();
    const std::string note = docs("note.txt");
    EXPECT_EQ(eval("local f = assert(io.open(" + quoted(note) +
                   ", 'w')) f:write('line one\\nline two') f:close() "
                   "return io.type(f)"),
              "closed file");
    EXPECT_EQ(eval("local f = assert(io.open(" + quoted(note) + ")) local t = f:read('*l') f:close() return t"),
              "line one");
    EXPECT_EQ(eval("local f = assert(io.open(" + quoted(note) +
                   ", 'a')) f:write('!') f:close() "
                   "local g = io.open(" +
                   quoted(note) + ", 'rb') local n = #g:read('*a') g:close() return n"),
              "18");
    // A missing file is Lua's own nil and message, not an error.
    EXPECT_EQ(eval("local f, e = io.open(" + quoted(docs("none.txt")) + ") return tostring(f) .. ' ' .. e"),
              "nil " + docs("none.txt") + ": No such file or directory");
    EXPECT_EQ(eval("return tostring(os.rename(" + quoted(note) + ", " + quoted(docs("moved.txt")) + "))"), "true");
    EXPECT_TRUE(fs::exists(mRoot / "docs" / "moved.txt"));
    EXPECT_EQ(eval("return tostring(os.remove(" + quoted(docs("moved.txt")) + "))"), "true");
    EXPECT_FALSE(fs::exists(mRoot / "docs" / "moved.txt"));
    EXPECT_EQ(eval("return select(2, os.remove(" + quoted(docs("moved.txt")) + "))"),
              "os.remove: '" + docs("moved.txt") + "' was not changed");
    // Scripts of the data storage, by path and through package.path.
    EXPECT_EQ(eval("return dofile(" + quoted(data("scripts/lib/answer.lua")) + ").value"), "42");
    EXPECT_EQ(eval("return loadfile(" + quoted(data("scripts/lib/answer.lua")) + ")().value .. ' ' .. answers"),
              "42 2");
    EXPECT_EQ(eval("return require('lib.answer').value"), "42");
    // A FIFO in a storage is refused at once, for reading and for writing.
    ASSERT_EQ(mkfifo(docs("pipe").c_str(), 0644), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(eval("return tostring(io.open(" + quoted(docs("pipe")) + "))"), "nil");
    EXPECT_EQ(eval("return tostring(io.open(" + quoted(docs("pipe")) + ", 'w'))"), "nil");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(mLog.count("Couldn't open '" + docs("pipe") + "': not a regular file\n"), 1);
    // What stays of the libraries.
    EXPECT_EQ(eval("return type(os.time()) .. type(os.clock()) .. type(os.date('%Y')) .. type(io.stdout) .. "
                   "type(debug.traceback())"),
              "numbernumberstringuserdatastring");
    EXPECT_EQ(eval("return package.loaders[1] == zyr_loadfile and #package.loaders"), "3");
}

TEST_F(LuaSandboxTest, TheHostLoadsScriptsOnlyFromTheStoragesScriptsAreReadFrom)
{
    createState();
    writeData("scripts/ran.lua", "ran = true");
    for (int32_t storage : {4, 6, 7, 99, -1})
    {
        mLog.clear();
        EXPECT_FALSE(luaZyr::loadScript(data("scripts/ran.lua").c_str(), storage)) << storage;
        EXPECT_EQ(mLog.count("Couldn't load script '" + data("scripts/ran.lua") + "': storage " +
                             std::to_string(storage) + " is no storage scripts are read from\n"),
                  1)
            << storage;
    }
    EXPECT_EQ(eval("return ran"), "nil");
    EXPECT_TRUE(luaZyr::loadScript("scripts/ran.lua", file::stData));
    EXPECT_EQ(eval("return ran"), "true");
    for (int32_t storage : {0, 1, 2, 3, 5})
        EXPECT_TRUE(luaZyr::isScriptStorage(storage, false)) << storage;
    for (int32_t storage : {1, 2, 3})
        EXPECT_TRUE(luaZyr::isScriptStorage(storage, true)) << storage;
    for (int32_t storage : {0, 4, 5, 6, 7})
        EXPECT_FALSE(luaZyr::isScriptStorage(storage, true)) << storage;
}

// A script that fails the same way every frame is reported once; its
// repeats are counted and their number logged once when the state goes.
TEST_F(LuaSandboxTest, ARepeatedScriptErrorIsReportedOnceWithItsCount)
{
    // A broken init.lua leaves the frame's function undefined.
    writeData("scripts/init.lua", "Game = {} function Game.onFrame() error('never defined') end end");
    luaZyr::create(recordError);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_NE(gErrors[0].find("Fail to parse lua script: [scripts/init.lua]"), std::string::npos) << gErrors[0];
    for (int frame = 0; frame < 398; ++frame)
        luaZyr::callLuaProc("Game", "onFrame");
    EXPECT_EQ(gErrors.size(), 2u);
    EXPECT_NE(gErrors[1].find("attempt to call a nil value"), std::string::npos) << gErrors[1];
    EXPECT_EQ(mLog.count("callLuaProc error: onFrame"), 1);
    EXPECT_EQ(mLog.count("came again; its repeats are counted, not reported"), 1);
    // Another error is its own report.
    eval("function other() error('other failure') end");
    luaZyr::callLuaProc(nullptr, "other");
    luaZyr::callLuaProc(nullptr, "other");
    EXPECT_EQ(gErrors.size(), 3u);
    EXPECT_EQ(mLog.count("callLuaProc error: other"), 1);
    mLog.clear();
    luaZyr::destroy();
    EXPECT_EQ(mLog.count("came 397 more time(s) after it was reported"), 1) << mLog.text();
    EXPECT_EQ(mLog.count("other failure' came 1 more time(s) after it was reported"), 1) << mLog.text();
    // A new state starts its own count: the same text is reported again.
    gErrors.clear();
    writeData("scripts/init.lua", "");
    luaZyr::create(recordError);
    luaZyr::callLuaProc("Game", "onFrame");
    EXPECT_EQ(gErrors.size(), 1u);
}
}  // namespace
