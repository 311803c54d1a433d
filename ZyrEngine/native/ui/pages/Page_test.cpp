/*
 * Drives pages through the page manager and checks which atlases are loaded at each point, how
 * creators are looked up, and which configs are current when a page starts. A test writes atlases
 * into the data folder, fills the knobs under a registered name, and then switches to that name.
 * The knobs come first because the page reads its atlas list from them when it starts. Results are
 * read back from the atlas counts, the texture table, the captured log and the captured asserts.
 */
#include "ui/pages/Page.h"

#include "common/config/Config.h"
#include "graphics/2d/Material.h"
#include "graphics/render/Texture.h"
#include "ui/pages/PageManager.h"
#include "ui/pages/TestPages.h"

#include <gtest/gtest.h>

using page_test::journal;
using page_test::KnobPage;
using page_test::knobs;

namespace
{
// Each name picks its own knobs entry, so one class plays five different pages. A test that leaves
// BarePage without knobs gets a page that declares no atlases, and switching to it makes the
// previous page give back its own.
PageCreatorOf<KnobPage> gAtlasPageA("AtlasPageA");
PageCreatorOf<KnobPage> gAtlasPageB("AtlasPageB");
PageCreatorOf<KnobPage> gAtlasPopup("AtlasPopup");
PageCreatorOf<KnobPage> gBarePage("BarePage");
PageCreatorOf<KnobPage> gConfigsPage("ConfigsPage");

class PageTest : public page_test::PageFixture
{
protected:
    // An unknown name yields counts of -99 rather than 0, so a missing entry can't pass for one
    // whose counts have dropped to zero.
    static const Page::AtlasInfo& info(const char* name)
    {
        static const Page::AtlasInfo sNone{"<none>", "", -99, -99};
        const Page::AtlasInfo* found = Page::findAtlasInfo(name);
        return found ? *found : sNone;
    }

    // A failed ASSERT here returns from this helper only; the calling test carries on with its
    // next line.
    static void switchTo(const char* name)
    {
        ASSERT_TRUE(page_manager::gotoPage(name, PageParams()));
        frame();
    }
};

TEST_F(PageTest, PagesThatShareAnAtlasKeepItLoadedAcrossTheSwitch)
{
    writeAtlas("shared", "ui");
    writeAtlas("onlyA", "");
    knobs()["AtlasPageA"].atlases = {"shared", "onlyA"};
    knobs()["AtlasPageB"].atlases = {"shared"};

    switchTo("AtlasPageA");
    Material* frameOfShared = Material::get("shared_frame");
    ASSERT_NE(frameOfShared, nullptr);
    ASSERT_NE(Texture::find("onlyA"), nullptr);
    EXPECT_EQ(info("shared").file, "textures/ui");
    // The wanted count follows the declarations of started pages, while the loaded count follows
    // what has been loaded for them. The two may differ between a deinit and the next init.
    EXPECT_EQ(info("shared").loadedUseCount, 1);
    EXPECT_EQ(info("shared").wantedUseCount, 1);
    // A reload would make the frame anew, without this mark.
    frameOfShared->setOffset(7, 7);

    bool onlyAGoneAtBsInit = false;
    // The hook runs after Page::init has returned, so it sees the atlases as that call left them.
    // The flag starts false, so a hook that never ran fails the test too.
    knobs()["AtlasPageB"].onInit = [&](KnobPage*) { onlyAGoneAtBsInit = Texture::find("onlyA") == nullptr; };
    switchTo("AtlasPageB");
    EXPECT_TRUE(onlyAGoneAtBsInit);
    ASSERT_EQ(Material::get("shared_frame"), frameOfShared);
    EXPECT_FLOAT_EQ(frameOfShared->getOffsetX(), 7);
    EXPECT_EQ(info("shared").loadedUseCount, 1);
    EXPECT_EQ(info("shared").wantedUseCount, 1);
    // The entry outlives its texture: a removed one would read -99 here.
    EXPECT_EQ(info("onlyA").loadedUseCount, 0);
    EXPECT_EQ(info("onlyA").wantedUseCount, 0);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(PageTest, AnAtlasDeclaredTwiceCountsTwiceAndIsGivenBackTwice)
{
    writeAtlas("twice", "");
    knobs()["AtlasPageA"].atlases = {"twice", "twice"};
    switchTo("AtlasPageA");
    // Two declarations by one page raise the count by 2, and its deinit must take both away.
    // Giving back just one would leave 1, and the texture would stay loaded.
    EXPECT_EQ(info("twice").wantedUseCount, 2);
    EXPECT_EQ(info("twice").loadedUseCount, 2);
    EXPECT_NE(Texture::find("twice"), nullptr);

    switchTo("BarePage");
    EXPECT_EQ(info("twice").wantedUseCount, 0);
    EXPECT_EQ(info("twice").loadedUseCount, 0);
    EXPECT_EQ(Texture::find("twice"), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(PageTest, APopupsOwnAtlasIsUnloadedAtTheNextInitNotAtItsDeinit)
{
    writeAtlas("pop", "");
    knobs()["AtlasPopup"].atlases = {"pop"};
    switchTo("BarePage");
    ASSERT_NE(page_manager::showPopup("AtlasPopup", PageParams(), false, nullptr), nullptr);
    EXPECT_NE(Texture::find("pop"), nullptr);

    page_manager::closePopups(false, false);
    // Closing lowers only the wanted count, from 1 to 0; the unloading is left to a later
    // Page::init.
    EXPECT_EQ(info("pop").wantedUseCount, 0);
    EXPECT_NE(Texture::find("pop"), nullptr);  // still loaded
    frame();
    EXPECT_NE(Texture::find("pop"), nullptr);  // updates unload nothing

    // BarePage declares nothing, yet its init is what unloads "pop": an init clears out atlases no
    // longer wanted, whichever page declared them.
    ASSERT_NE(page_manager::showPopup("BarePage", PageParams(), false, nullptr), nullptr);
    EXPECT_EQ(Texture::find("pop"), nullptr);
    EXPECT_EQ(info("pop").loadedUseCount, 0);
}

TEST_F(PageTest, AMissingAtlasIsLoggedAndReportedAndThePageStartsWithoutIt)
{
    writeAtlas("present", "");
    knobs()["AtlasPageA"].atlases = {"nowhere", "ui/present", "present"};
    switchTo("AtlasPageA");
    ASSERT_NE(page_manager::getCurrentPage(), nullptr);
    EXPECT_EQ(page_manager::getCurrentPage()->getName(), "AtlasPageA");
    EXPECT_TRUE(mLog.contains("Fail to find atlas with name 'nowhere' for page 'AtlasPageA'!\n"));
    // One report is for "nowhere" and one for "ui/present"; "present" loads without any.
    EXPECT_EQ(mAsserts.countExpression("!\"Fail to find atlas!\""), 2);
    // A name with a folder is reported and still looked for.
    EXPECT_EQ(mAsserts.countExpression("atlasName.find('/') == std::string::npos"), 1);
    EXPECT_TRUE(mLog.contains("Fail to find atlas with name 'ui/present' for page 'AtlasPageA'!\n"));
    EXPECT_EQ(Page::findAtlasInfo("nowhere"), nullptr);
    EXPECT_NE(Texture::find("present"), nullptr);

    // Its deinit gives back only what was found.
    mAsserts.clear();
    switchTo("BarePage");
    EXPECT_EQ(Texture::find("present"), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(PageTest, ReleasingEveryAtlasWhileOneIsDeclaredReportsAndStillUnloads)
{
    writeAtlas("live", "");
    writeAtlas("idle", "");
    knobs()["AtlasPageA"].atlases = {"idle"};
    knobs()["AtlasPageB"].atlases = {"live"};
    switchTo("AtlasPageA");
    switchTo("AtlasPageB");
    // "idle" is still listed with both counts at 0, and "live" with both at 1. That is why the
    // release below reports a wanted count once, not twice.
    ASSERT_EQ(Page::getNumAtlasInfos(), 2u);

    Page::releaseAllAtlases();
    EXPECT_EQ(mAsserts.countExpression("ai.wantedUseCount <= 0"), 1);
    EXPECT_EQ(Texture::find("live"), nullptr);
    EXPECT_EQ(Page::getNumAtlasInfos(), 0u);
    EXPECT_FALSE(mLog.contains("Couldn't find atlas for unload"));  // "idle" was unloaded already
}

TEST_F(PageTest, ADeclarationGivenBackTwiceIsReportedAndNotCountedBelowZero)
{
    writeAtlas("once", "");
    knobs()["AtlasPageA"].atlases = {"once"};
    switchTo("AtlasPageA");
    Page* page = page_manager::getCurrentPage();
    page->deinit();
    page->deinit();  // a page that gives back more than it declared
    // The first deinit takes the count from 1 to 0, and the second would make it -1. Were -1 kept,
    // the next declaration would bring it only to 0 and the atlas would not be loaded.
    EXPECT_EQ(mAsserts.countExpression("ai.wantedUseCount >= 0"), 1);
    EXPECT_EQ(info("once").wantedUseCount, 0);

    // So the next declaration loads it again.
    knobs()["AtlasPageB"].atlases = {"once"};
    mAsserts.clear();
    // BarePage's init unloads "once" first, so finding the texture afterwards shows that
    // AtlasPageB loaded it.
    switchTo("BarePage");
    switchTo("AtlasPageB");
    EXPECT_NE(Texture::find("once"), nullptr);
    EXPECT_EQ(info("once").loadedUseCount, 1);
}

TEST_F(PageTest, CreatorsAreFoundByTheirWholeNameAndSetOnTheirPages)
{
    EXPECT_EQ(PagePrerequisites::get("AtlasPageA"), &gAtlasPageA);
    // A prefix, a longer name, another letter case and the empty name must all miss.
    for (const char* name : {"AtlasPage", "AtlasPageAB", "atlaspagea", ""})
        EXPECT_EQ(PagePrerequisites::get(name), nullptr) << name;

    Page* page = page_manager::createPage("AtlasPageA");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getCreator(), &gAtlasPageA);
    EXPECT_EQ(page->getName(), "AtlasPageA");
    EXPECT_TRUE(journal().empty());  // made, not started
    // The page was never started or handed to the manager as current, so its creator destroys it
    // directly, with no deinit.
    gAtlasPageA.destroy(page);
    gAtlasPageA.destroy(nullptr);

    // Built without a creator, so its name is empty and its knobs are the defaults stored under
    // "".
    KnobPage orphan;
    EXPECT_EQ(orphan.getName(), "");
    EXPECT_FALSE(orphan.isPopup());
    EXPECT_TRUE(gAtlasPageA.getDefaultParams().empty());

    EXPECT_EQ(page_manager::createPage("Unknown"), nullptr);
    EXPECT_TRUE(mLog.contains("Error: Couldn't create page by name Unknown\n"));
    EXPECT_EQ(page_manager::createPage(nullptr), nullptr);
    EXPECT_TRUE(mLog.contains("Error: Couldn't create page by name null\n"));
}

// No fixture is used, so this test starts no engine of its own. GoogleTest runs suites whose names
// end in DeathTest ahead of the others.
TEST(PageCreatorDeathTest, ANullOrDuplicateCreatorStopsTheProgram)
{
    // The statement runs in a child process and the pattern is matched against its stderr, so the
    // log has to be sent there first. The parentheses are escaped because the pattern is a regular
    // expression.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            PagePrerequisites::reg(nullptr);
        },
        "creator && !get\\(creator->getName\\(\\)\\)");
    // gAtlasPageA took this name during static initialisation, so constructing a second creator
    // trips the check. The parent's registry is untouched.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            static PageCreatorOf<KnobPage> sSecond("AtlasPageA");
        },
        "creator && !get\\(creator->getName\\(\\)\\)");
}

TEST_F(PageTest, APageWithAConfigsMaskHasThoseConfigsCurrentBeforeItStarts)
{
    // A newer copy of config 0 waits in the cache.
    plist::Element* root = plist::createElement(plist::tDict, "root", nullptr);
    plist::addInt(root, "probe", 7);
    ASSERT_TRUE(tools::savePlistToFile(config::getCachePath(config::getName(config::kConfigMain)).c_str(),
                                       file::stCache, root, false));
    plist::destroyElement(root);
    config::loadFromCache(uint64_t(1) << config::kConfigMain);
    // Loading from the cache must not make the copy current by itself; otherwise the 7 seen below
    // would prove nothing about the mask.
    ASSERT_EQ(config::getInt(config::kConfigMain, "probe", 0), 0);

    // -1 is neither the default 0 nor the cached 7, so the final check also tells whether the hook
    // ran at all.
    int32_t seen = -1;
    knobs()["ConfigsPage"].configsMask = uint64_t(1) << config::kConfigMain;
    knobs()["ConfigsPage"].onInit = [&](KnobPage*) { seen = config::getInt(config::kConfigMain, "probe", 0); };
    switchTo("ConfigsPage");
    EXPECT_EQ(seen, 7);
}
}  // namespace
