/*
 * Puts a config dictionary, a free-space answer and a record of backup exclusions under the test's
 * control. A test fills the dictionary it gets from setSettings() and then calls reload(), upon
 * which the cache looks it up through settings(). The state is static so that callbacks without
 * captures can reach it, and SetUp() resets it for each test.
 */
#pragma once

// An engine run on temporary storages whose texture-cache settings and
// free-space answer the test chooses.

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/FileTestSupport.h"
#include "core/plist/PlistAccess.h"
#include "tools/texture_cache/TextureCache.h"

#include <string>
#include <vector>

namespace zyr_test
{
class TextureCacheFixture : public FileFixture
{
protected:
    void SetUp() override
    {
        // The config and its source are in place before the base SetUp(), so that a settings
        // lookup during the start already finds the test's dictionary.
        msConfig = plist::createElement(plist::tDict, "config", nullptr);
        msFreeBytes = -1;
        msExcluded.clear();
        texture_cache::setSettingsSource(settings);
        FileFixture::SetUp();
        platform::setGetAvailableStorageSpace([](const char*) { return msFreeBytes; });
        platform::setExcludeFromBackup([](const char* path) {
            msExcluded.push_back(path);
            return int32_t(1);
        });
    }

    void TearDown() override
    {
        // The base goes down first, and the source is reset before the dictionary it reads from is
        // destroyed.
        FileFixture::TearDown();
        texture_cache::setSettingsSource(nullptr);
        plist::destroyElement(msConfig);
        msConfig = nullptr;
    }

    // Replaces the "texture_cache" dictionary and announces a reload of config 0.
    plist::Elem setSettings()
    {
        // Removing first gives an empty dictionary: keys of an earlier call do not linger, and a
        // key left out is really absent.
        plist::removeElem(msConfig, "texture_cache");
        return plist::addDict(msConfig, "texture_cache");
    }
    // The mask has one bit per config: 1 is config 0, 2 is the next one.
    static void reload(uint64_t mask = 1) { event::fireEvent(EVENT_CONFIGS_APPLIED, &mask); }
    void enableCache()
    {
        plist::addBool(setSettings(), "enabled", true);
        reload();
    }

    // Runs the application's loading chain to its end (event 5).
    static void completeInitialLoading()
    {
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        event::fireEvent(EVENT_CONFIG_CHECK_FINISHED, nullptr);
        event::fireEvent(EVENT_CONTENT_REQUEST_COMPLETE, nullptr);
        event::fireEvent(EVENT_CONTENT_DOWNLOADING_COMPLETE, reinterpret_cast<void*>(uintptr_t(1)));
        app::update(0.02f);
    }

    std::string entryHost(const std::string& name) const
    {
        return host("persistent", std::string(texture_cache::kFolder) + "/" + name);
    }

    static plist::Elem settings() { return plist::getElem(msConfig, "texture_cache"); }

    static inline plist::Element* msConfig = nullptr;
    static inline int64_t msFreeBytes = -1;
    static inline std::vector<std::string> msExcluded;
};
}  // namespace zyr_test
