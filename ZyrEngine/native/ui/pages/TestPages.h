#pragma once

// Pages of the tests' own: one class whose behaviour each registered name
// takes from its knobs, a few classes of their own, and an engine run with
// a renderer whose data folder the tests fill with atlases.

#include "app/App.h"
#include "app/InputEvent.h"
#include "core/file/FileTestSupport.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "graphics/TextureLoaders/TextureFileTestSupport.h"
#include "metal/FrameState.h"
#include "testing/LogCapture.h"
#include "ui/elems/UIElement.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace page_test
{
// Every call that reached a test page, as "<page name> <what>", in order.
inline std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

class KnobPage;

// What the page registered under a name does.
struct Knobs
{
    std::vector<std::string> atlases;
    bool initFails = false;
    bool handlesInput = true;
    bool takesPush = false;
    bool popup = false;
    uint64_t configsMask = 0;
    std::function<void(KnobPage*)> onInit;
    std::function<void(KnobPage*)> onUpdate;
    std::function<void(KnobPage*, const InputEvent&)> onInput;
};

inline std::map<std::string, Knobs>& knobs()
{
    static std::map<std::string, Knobs> table;
    return table;
}

class KnobPage : public Page
{
public:
    ~KnobPage() override { note("deleted"); }

    bool init(const PageParams& params) override
    {
        note("init");
        const bool started = Page::init(params);
        if (my().onInit)
            my().onInit(this);
        return started && !my().initFails;
    }
    void deinit() override
    {
        note("deinit");
        if (root)
            root->remove();
        root = nullptr;
        Page::deinit();
    }
    bool isPopup() const override { return my().popup; }
    void update(float) override
    {
        note("update");
        if (my().onUpdate)
            my().onUpdate(this);
    }
    void onInput(const InputEvent& event) override
    {
        note("input " + std::to_string(event.type));
        if (my().onInput)
            my().onInput(this, event);
    }
    void onBack() override { note("back"); }
    bool canHandleInput() const override { return my().handlesInput; }
    std::vector<std::string> getAtlases(const PageParams&) const override { return my().atlases; }
    uint64_t getConfigsMask() const override { return my().configsMask; }
    bool onPushNotification(const char* text) override
    {
        note(std::string("push ") + text);
        return my().takesPush;
    }

    void note(const std::string& what) const { journal().push_back(getName() + " " + what); }

    // The page's element tree, when a test builds one; removed by deinit.
    UIElement* root = nullptr;

private:
    // A creator's name picks the knobs; a page without one gets defaults.
    Knobs& my() const { return knobs()[getName()]; }
};

// A popup that closes itself from its first update.
class SelfClosingPopup : public KnobPage
{
public:
    bool isPopup() const override { return true; }
    void update(float dt) override
    {
        KnobPage::update(dt);
        page_manager::closePopup(this);
    }
};

// A page that fails to start whatever its knobs say.
class FailingPage : public KnobPage
{
public:
    bool init(const PageParams& params) override
    {
        KnobPage::init(params);
        return false;
    }
};

// A running engine (renderer on a 64 x 48 view, page manager, UI root) on
// fresh storage roots.
class PageFixture : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        FileFixture::SetUp();
        journal().clear();
        knobs().clear();
        mAsserts.clear();
    }

    void TearDown() override
    {
        page_manager::setPushMessageSource({});
        FileFixture::TearDown();
        knobs().clear();
        mView.reset();
    }

    // One pass of update queue 0.
    static void frame() { app::update(0.02f); }

    // Journal lines since the last call.
    std::vector<std::string> takeJournal()
    {
        std::vector<std::string> lines;
        lines.swap(journal());
        return lines;
    }

    // A 16 x 16 atlas "<name>" with one frame "<name>_frame", stored as the
    // image and its frame list in the data folder's "textures/<folder>".
    void writeAtlas(const std::string& name, const std::string& folder)
    {
        const std::string dir = folder.empty() ? "textures" : "textures/" + folder;
        writeHost("data", dir + "/" + name + ".png", zyr_test::pngFile(16, 16));
        plist::Element* root = plist::createElement(plist::tDict, "root", nullptr);
        plist::Elem frames = plist::addDict(root, "frames");
        plist::Elem frameInfo = plist::addDict(frames, (name + "_frame.png").c_str());
        plist::addInt(frameInfo, "x", 0);
        plist::addInt(frameInfo, "y", 0);
        plist::addInt(frameInfo, "width", 16);
        plist::addInt(frameInfo, "height", 16);
        plist::Elem size = plist::addDict(root, "texture");
        plist::addInt(size, "width", 16);
        plist::addInt(size, "height", 16);
        // The data folder is read-only to the engine: written beside, then moved in.
        ASSERT_TRUE(tools::savePlistToFile("frames.plist", file::stDocuments, root, false));
        plist::destroyElement(root);
        std::filesystem::rename(host("docs", "frames.plist"), host("data", dir + "/" + name + ".plist"));
    }

    std::shared_ptr<mtl::FrameState> mView;
    zyr_test::AssertCapture mAsserts;
};
}  // namespace page_test
