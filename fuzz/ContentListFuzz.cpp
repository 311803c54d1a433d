// The content list of the config ("content_5.0.15", "content_ios_5.0.15" or
// their fallbacks): any bytes as the config's tree, set up as the content
// registry takes it (over one archive on the device), then every entry
// looked up, opened and closed, and the diffs request's arguments made;
// then the registry set up from nothing.
#include "FuzzSupport.h"

#include "common/content/Content.h"
#include "core/Event.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "network/protocol/KeyValues.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startFileModules();
        event::enable();
        content::init();
        // Its registry goes at exit, as the application stops it.
        atexit(content::shutdown);
        // One archive the list may name: "downloadable_content/ui/sample.zip".
        std::ifstream in(ZYR_FUZZ_SAMPLE_ZIP, std::ios::binary);
        const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (zip.empty())
            abort();
        zyr_fuzz::writeStorageFile(2, "downloadable_content/ui/sample.zip",
                                   reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
        return true;
    }();
    (void)started;
    plist::Element* root = zyr_fuzz::loadPlist(data, size);
    if (!root)
        return 0;
    content::setup(plist::Elem(root));
    plist::destroyElement(root);
    const uint32_t count = content::getNumContentInfos();
    if (count > content::ENGINE_CONTENT_MAX_NUM)
        abort();
    // Every entry the registry took, by the names between the input's
    // "<key>" and "</key>" (the list's own names, as the game asks for them).
    std::vector<std::string> names;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string name;
    for (size_t at = text.find("<key>"); at != std::string_view::npos && names.size() < 32;
         at = text.find("<key>", at + 5))
    {
        const size_t end = text.find("</key>", at);
        if (end == std::string_view::npos || end - at > 200)
            break;
        name.assign(text.substr(at + 5, end - at - 5));
        if (!content::findContentInfo(name.c_str()))
            continue;
        names.push_back(name);
        if (content::open(name.c_str()))
            content::close(name.c_str());
        content::isDownloaded(name.c_str());
    }
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    gs_protocol::KeyValues args;
    content::fillArgsForRequestDiffs(list.data(), uint32_t(list.size()), args);
    // The registry emptied again, so that each input frees what it made:
    // libFuzzer runs an input that ends with more blocks than it started
    // with a second time under the leak check, and most inputs left a
    // registry of another size than the one before.
    content::setup(plist::Elem());
    if (content::getNumContentInfos() != 0)
        abort();
    return 0;
}
