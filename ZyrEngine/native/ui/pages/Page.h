#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "common/UniParam.h"

#include <cstdint>
#include <string>
#include <vector>

struct InputEvent;
class PageCreator;

// The parameter box a page is started with, and a creator's default one.
using PageParams = UniParam<1024>;
using PageDefaultParams = UniParam<128>;

// One screen or one popup of the game, created by name through its
// registered creator and driven by the page manager: init, then any number
// of update, onInput, onBack and onPushNotification calls, deinit, delete.
// Pages share one list of texture atlases: init loads what the pages now
// declare and unloads what none declares any more; deinit only gives its
// declarations back, so the next page keeps what it declares too. Main
// thread only. The order of the virtual operations is fixed: page classes
// append their own after onPushNotification.
class Page
{
public:
    Page() = default;
    virtual ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Declares this page's atlases and loads or unloads atlases by the
    // shared counts. False makes the manager drop the page.
    virtual bool init(const PageParams& params);
    // Gives this page's atlas declarations back; nothing is unloaded here.
    virtual void deinit();
    virtual bool isPopup() const { return false; }
    virtual void update(float dt);
    virtual void onInput(const InputEvent& event);
    // A system back request.
    virtual void onBack();
    // Asked before onInput and onBack.
    virtual bool canHandleInput() const { return true; }
    // The atlas names; deinit asks with an empty box, so the list must not
    // depend on the parameters.
    virtual std::vector<std::string> getAtlases(const PageParams& params) const;
    // The folder of an atlas, below "textures" in the application data.
    virtual bool findAtlasFile(const char* atlasName, SimpleString<512>& out) const;
    // Configs (bit i = config i) loaded before the page is used.
    virtual uint64_t getConfigsMask() const { return 0; }
    // True takes the pending push message.
    virtual bool onPushNotification(const char* text);

    // The creator's name, or an empty string without a creator.
    const std::string& getName() const;
    PageCreator* getCreator() const { return mCreator; }
    void setCreator(PageCreator* creator) { mCreator = creator; }

    // Page manager stop: unloads every loaded atlas and empties the list.
    static void releaseAllAtlases();
    // Page manager start: empties the list without unloading anything.
    static void clearAtlasList();

    // One shared atlas record, for diagnostics and tests.
    struct AtlasInfo
    {
        std::string name;
        std::string file;            // the folder findAtlasFile gave
        int32_t loadedUseCount = 0;  // the wanted count at the last application; above 0: loaded
        int32_t wantedUseCount = 0;  // pages that currently declare the atlas
    };
    // Null when no record has that name.
    static const AtlasInfo* findAtlasInfo(const char* name);
    static uint32_t getNumAtlasInfos();

private:
    PageCreator* mCreator = nullptr;
};

// Makes the pages of one class. A creator is a static object of its page's
// translation unit whose constructor registers it (PagePrerequisites::reg).
//
// Registration runs from static initialisation, so the object file holding
// the creator must be linked in: a static library's member that nothing
// references is dropped by the linker, and with it the registration. The
// game's page sources therefore go into the executable itself, or into an
// object library, or their library is linked whole (WHOLE_ARCHIVE).
class PageCreator
{
public:
    // Stores the name and registers the creator.
    explicit PageCreator(const char* name);
    virtual ~PageCreator() = default;
    PageCreator(const PageCreator&) = delete;
    PageCreator& operator=(const PageCreator&) = delete;

    virtual const std::string& getName() const { return mName; }
    virtual Page* create() = 0;
    // Deletes the page; null does nothing.
    virtual void destroy(Page* page) { delete page; }
    virtual PageDefaultParams getDefaultParams() const { return PageDefaultParams(); }

private:
    std::string mName;
};

// Template creator of a page class with a default constructor, registered
// under `name` at construction.
template <class T>
class PageCreatorOf : public PageCreator
{
public:
    explicit PageCreatorOf(const char* name) : PageCreator(name) {}
    Page* create() override { return new T(); }
};

// The registry of page creators: at most 256, registered at start-up.
class PagePrerequisites
{
public:
    static constexpr uint32_t kMaxCreators = 256;

    // A null creator or a name registered already stops the program; so
    // does the 257th creator.
    static void reg(PageCreator* creator);
    // The creator registered under exactly this name, or null.
    static PageCreator* get(const std::string& name);
    static uint32_t getNumCreators();

private:
    static SimpleArray<PageCreator*, kMaxCreators>& creators();
};
