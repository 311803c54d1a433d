/*
 * Exercises the cache through its public calls, the application's events and the files left on the
 * host. A typical test switches the cache on through a settings reload, writes entries, moves the
 * test clock, and then triggers a removal by completing the initial loading or by activating the
 * application. The results are read back from the disk, both as entry files and as the saved
 * history.
 */
#include "tools/texture_cache/TextureCache.h"

#include "core/Time.h"
#include "core/plist/PlistTools.h"
#include "tools/texture_cache/TextureCacheTestSupport.h"

#include <filesystem>

namespace
{
namespace fs = std::filesystem;
using zyr_test::TextureCacheFixture;

// 64 bits wide, so that products such as 5000 * kMiB (5,242,880,000) do not overflow.
constexpr int64_t kMiB = int64_t(1) << 20;

class TextureCacheTest : public TextureCacheFixture
{
protected:
    // The text is built from the returned size, not from a terminator. A null result becomes
    // "<null>", which no test here writes as an entry, so one comparison covers both outcomes.
    std::string readEntry(file::StorageType storage, const char* path)
    {
        uint32_t size = 0;
        uint8_t* data = texture_cache::read(storage, path, &size);
        if (!data)
            return "<null>";
        std::string text(reinterpret_cast<char*>(data), size);
        zyr_free(data);
        return text;
    }

    // Leaves out "auto_remove_validate_on_activate" and the minimum space, which stay at what the
    // module has for them.
    void enableAutoRemove(int32_t hours)
    {
        plist::Elem s = setSettings();
        plist::addBool(s, "enabled", true);
        plist::addBool(s, "auto_remove_enabled", true);
        plist::addInt(s, "auto_remove_hours", hours);
        reload();
    }

    // The history as saved, or null.
    plist::Element* savedHistory() const
    {
        // Reads the file and not the module's memory, so it shows only what has been saved so far.
        // The caller destroys the result.
        return tools::loadPlistFromFile("texcache/5.0.15/_history.plist", file::stPersistentStorage);
    }
};

TEST_F(TextureCacheTest, EntriesAreNamedAfterStorageAndPathUnderTheVersionFolder)
{
    file::Path entry;
    ASSERT_TRUE(texture_cache::getEntryPath(file::stData, "ui/main.webp", entry));
    EXPECT_STREQ(entry.c_str(), "texcache/5.0.15/Data.ui.main.webp");

    enableCache();
    ASSERT_TRUE(texture_cache::write(file::stData, "ui/main.webp", "texels", 6));
    EXPECT_TRUE(fs::exists(entryHost("Data.ui.main.webp")));
    EXPECT_TRUE(texture_cache::exists(file::stData, "ui/main.webp"));
    EXPECT_EQ(readEntry(file::stData, "ui/main.webp"), "texels");
    // The written file is excluded from backups by its full path.
    EXPECT_EQ(msExcluded, (std::vector<std::string>{entryHost("Data.ui.main.webp")}));

    texture_cache::remove(file::stData, "ui/main.webp");
    EXPECT_FALSE(fs::exists(entryHost("Data.ui.main.webp")));
    EXPECT_EQ(readEntry(file::stData, "ui/main.webp"), "<null>");
}

// The entry is placed on the host directly because write() refuses while the cache is disabled.
// exists() still reports it, since that call ignores the settings, while read() does not return
// it.
TEST_F(TextureCacheTest, DisabledCacheReadsNothingAndLosesItsFolderWhenLoadingCompletes)
{
    writeHost("persistent", "texcache/5.0.15/Data.ui.main.webp", "texels");
    EXPECT_FALSE(texture_cache::isEnabled());
    EXPECT_TRUE(texture_cache::exists(file::stData, "ui/main.webp"));
    EXPECT_EQ(readEntry(file::stData, "ui/main.webp"), "<null>");
    EXPECT_FALSE(texture_cache::write(file::stData, "ui/other.webp", "x", 1));

    completeInitialLoading();
    // The root folder is checked, not only the version folder under it, so folders of other
    // versions would go as well.
    EXPECT_FALSE(fs::exists(host("persistent", "texcache")));
}

// The rows sit on both sides of each limit. With the default minimum of 250 MiB, 262,144,000 free
// bytes are enough and 262,143,999 are not. A free space of 0 is a known, full volume and refuses,
// while -1 means unknown and allows.
TEST_F(TextureCacheTest, WritesOnlyWithEnoughOrUnknownFreeSpace)
{
    struct Case
    {
        int64_t freeBytes;
        int32_t minMb;  // 0: the default
        bool canWrite;
    };
    const Case cases[] = {
        {100 * kMiB, 0, false},
        {250 * kMiB - 1, 0, false},
        {250 * kMiB, 0, true},
        {-1, 0, true},
        {0, 0, false},
        // 5000 MiB does not fit 32 bits as bytes.
        {5000 * kMiB - 1, 5000, false},
        {5000 * kMiB, 5000, true},
    };
    for (const Case& c : cases)
    {
        plist::Elem s = setSettings();
        plist::addBool(s, "enabled", true);
        // A minimum of 0 leaves the key out, which is what selects the default.
        if (c.minMb)
            plist::addInt(s, "min_storage_space_mb", c.minMb);
        reload();
        msFreeBytes = c.freeBytes;
        EXPECT_EQ(texture_cache::canWrite(), c.canWrite) << c.freeBytes << " free, minimum " << c.minMb;
        // write() must give the same answer as canWrite(), since it is refused for lack of space
        // too.
        EXPECT_EQ(texture_cache::write(file::stData, "a.webp", "x", 1), c.canWrite);
    }
}

TEST_F(TextureCacheTest, ReloadsKeepHoursButNotTheEnabledFlag)
{
    plist::Elem s = setSettings();
    plist::addBool(s, "enabled", true);
    plist::addInt(s, "auto_remove_hours", 48);
    plist::addBool(s, "auto_remove_enabled", true);
    reload();
    ASSERT_TRUE(texture_cache::write(file::stData, "a.webp", "x", 1));

    // A reload of another config changes nothing.
    setSettings();
    // The dictionary is empty by now, so taking this reload would switch the cache off. Mask 2
    // leaves out config 0, and the cache stays enabled.
    reload(2);
    EXPECT_TRUE(texture_cache::isEnabled());

    // Config 0 without the hours keeps 48 (24 would remove a 30-hour-old entry).
    plist::Elem again = setSettings();
    plist::addBool(again, "enabled", true);
    plist::addBool(again, "auto_remove_enabled", true);
    reload(1);
    // 30 hours lies between the default of 24 and the kept 48, so the entry's survival tells which
    // of the two is in force.
    mClock.advanceSeconds(30 * 3600);
    completeInitialLoading();
    EXPECT_TRUE(fs::exists(entryHost("Data.a.webp")));

    // Without "enabled" the cache is off.
    plist::addBool(setSettings(), "auto_remove_enabled", true);
    reload(1);
    EXPECT_FALSE(texture_cache::isEnabled());
}

// Counted from the first write, old.webp is written at hour 0, edge.webp at hour 1, and the check
// runs at hour 25. The ages are then 25 and 24 hours against a limit of 24, and only an age above
// the limit removes.
TEST_F(TextureCacheTest, StaleEntriesAreRemovedPastTheirHoursAndTheBoundaryStays)
{
    enableAutoRemove(24);
    ASSERT_TRUE(texture_cache::write(file::stData, "old.webp", "x", 1));
    mClock.advanceSeconds(3600);
    ASSERT_TRUE(texture_cache::write(file::stData, "edge.webp", "x", 1));
    // old: 25 hours; edge: exactly 24.
    mClock.advanceSeconds(24 * 3600);
    completeInitialLoading();
    EXPECT_FALSE(fs::exists(entryHost("Data.old.webp")));
    EXPECT_TRUE(fs::exists(entryHost("Data.edge.webp")));

    // A read touches the entry: later removals measure from it.
    mClock.advanceSeconds(3599);
    // One second before its 25th hour the entry is still there to be read, because no removal has
    // run since the last check.
    EXPECT_EQ(readEntry(file::stData, "edge.webp"), "x");
    plist::Elem s = setSettings();
    plist::addBool(s, "enabled", true);
    plist::addBool(s, "auto_remove_enabled", true);
    // Lets onBecomeActive() run the removal, so no second loading chain is needed. The hours are
    // left out and stay at 24.
    plist::addBool(s, "auto_remove_validate_on_activate", true);
    reload();
    mClock.advanceSeconds(25 * 3600);
    app::onBecomeActive();
    EXPECT_FALSE(fs::exists(entryHost("Data.edge.webp")));
}

TEST_F(TextureCacheTest, HistoryIsSavedInBinaryFormWhenTheApplicationResigns)
{
    enableAutoRemove(24);
    ASSERT_TRUE(texture_cache::write(file::stData, "ui/a.webp", "x", 1));
    plist::Element* before = savedHistory();
    ASSERT_NE(before, nullptr);  // made and saved at once when missing
    // The entry written above is not in the file yet: its time is kept in memory until the
    // application resigns.
    EXPECT_EQ(plist::getNumElems(before), 0u);
    plist::destroyElement(before);

    app::onResignActive();
    EXPECT_EQ(readText(file::stPersistentStorage, "texcache/5.0.15/_history.plist").substr(0, 8), "KVL7_PBH");
    plist::Element* after = savedHistory();
    ASSERT_NE(after, nullptr);
    // The key is the whole entry path, folder included, and its value is a dictionary holding
    // "time" in seconds.
    const plist::Elem entry = plist::getElem(after, "texcache/5.0.15/Data.ui.a.webp");
    EXPECT_EQ(plist::getInt(plist::getElem(entry, "time"), 0), int32_t(zyr_time::getSecondsSince1970()));
    plist::destroyElement(after);
}

TEST_F(TextureCacheTest, AHistoryThatDoesNotLoadIsReplacedWithOneWarningNamingIt)
{
    plist::Element* history = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(plist::addDict(history, "texcache/5.0.15/Data.a.webp"), "time", 7);
    uint32_t length = 0;
    uint8_t* bytes = plist::save(history, true, &length);
    const std::string whole(reinterpret_cast<char*>(bytes), length);
    zyr_free(bytes);
    plist::destroyElement(history);
    // The cuts end inside the 8-byte prefix, shortly after it, halfway through, and one byte
    // before the end.
    for (size_t cut : {size_t(5), size_t(12), whole.size() / 2, whole.size() - 1})
    {
        writeHost("persistent", "texcache/5.0.15/_history.plist", whole.substr(0, cut));
        mLog.clear();
        enableAutoRemove(24);
        EXPECT_EQ(mLog.count("Texture cache history 'texcache/5.0.15/_history.plist' in storage 'PersistentStorage' "
                             "does not load ("),
                  1)
            << cut << "\n"
            << mLog.text();
        // A new, empty history took its place.
        plist::Element* saved = savedHistory();
        ASSERT_NE(saved, nullptr) << cut;
        EXPECT_EQ(plist::getNumElems(saved), 0u) << cut;
        plist::destroyElement(saved);
        // Switched off so that the next pass enables it afresh and loads the newly cut file.
        texture_cache::setAutoRemoveEnabled(false);
    }
}

TEST_F(TextureCacheTest, HistoryDeletesOnlyFilesOfTheCacheFolder)
{
    writeHost("persistent", "victim.txt", "keep");
    writeHost("persistent", "texcache/5.0.15/Data.stale.webp", "x");
    plist::Element* history = plist::createElement(plist::tDict, nullptr, nullptr);
    // The first key begins with the cache folder but climbs two levels out of it, to the same
    // victim.txt that the second key names directly.
    for (const char* key : {"texcache/5.0.15/../../victim.txt", "victim.txt", "texcache/5.0.15/Data.stale.webp"})
        plist::addInt(plist::addDict(history, key), "time", 0);
    ASSERT_TRUE(tools::savePlistToFile("texcache/5.0.15/_history.plist", file::stPersistentStorage, history, true));
    plist::destroyElement(history);

    completeInitialLoading();
    // Switched on after the initial loading: stale entries go at once.
    enableAutoRemove(24);
    EXPECT_TRUE(fs::exists(host("persistent", "victim.txt")));
    EXPECT_FALSE(fs::exists(entryHost("Data.stale.webp")));
    app::onResignActive();
    plist::Element* saved = savedHistory();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(plist::getNumElems(saved), 0u);
    plist::destroyElement(saved);
}
}  // namespace
