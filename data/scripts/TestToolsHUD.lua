-- The developer's texture test ("texture_test_start"): its reports go to the
-- journal, and its outcome to the HUD's tools line. Only whole results are
-- journaled; the times vary from run to run.
TestToolsHUD = {}

function TestToolsHUD.start(level)
    TestToolsHUD.level = level
    TestToolsHUD.bytes = 0
    TestToolsHUD.errors = 0
    TestToolsHUD.finished = false
    GameEvents.write("texture test start " .. tostring(perf_manager_getNameByLevel(level)))
    texture_test_start(level)
end

function TestToolsHUD.updateDownload(level, percent)
    TestToolsHUD.percent = percent
    if percent == 100 then
        GameEvents.write("texture test download 100")
    end
end

function TestToolsHUD.updateTexturesSize(level, bytes)
    TestToolsHUD.bytes = bytes
end

function TestToolsHUD.updateTime(level, milliseconds)
    TestToolsHUD.milliseconds = milliseconds
end

function TestToolsHUD.addError(text)
    TestToolsHUD.errors = (TestToolsHUD.errors or 0) + 1
    GameEvents.write("texture test error " .. text)
end

function TestToolsHUD.onTexturesTestFinished(done)
    TestToolsHUD.finished = done
    GameEvents.write(string.format("texture test finished %s bytes %d errors %d",
        tostring(perf_manager_getNameByLevel(TestToolsHUD.level or 0)), TestToolsHUD.bytes or 0,
        TestToolsHUD.errors or 0))
    if HUD and HUD.refresh then
        HUD.refresh()
    end
end

-- The line the HUD shows once a test has finished; "" before.
function TestToolsHUD.describe()
    if not TestToolsHUD.finished then
        return ""
    end
    return string.format("texture test: %d bytes, %d errors", TestToolsHUD.bytes or 0, TestToolsHUD.errors or 0)
end

-- The texture test's archives: the loopback server's sample.
lua_resource_loader = {}

-- The building types whose pictures and data the game has not got yet; a
-- bought offer that adds one of them restarts the session to fetch them.
lua_resource_loader.missingBuildings = {}

function lua_resource_loader.hasResourcesForBuilding(typeName, level)
    return not lua_resource_loader.missingBuildings[typeName]
end

function lua_resource_loader.queueAllResourcesForDownload()
    perf_manager_wantZip(perf_manager_getZipNameForCommonConfiguration("sample"))
end
