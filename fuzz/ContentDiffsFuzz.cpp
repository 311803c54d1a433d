// The content diffs answer ("static_content/check_updates") as it arrives:
// any bytes as the answer's property list, applied to a registry of three
// archives (one of them stored on the device): downloads queued for new and
// updated archives, a deleted one removed. The registry, the stored archive
// and the queue are put back after each input.
#include "FuzzSupport.h"

#include "common/content/Content.h"
#include "core/Event.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
constexpr const char* kStored = "downloadable_content/ui/sample.zip";
constexpr const char* kRegistry =
    "<plist version=\"1.0\"><dict><key>content_5.0.15</key><dict>"
    "<key>sample</key><dict><key>dir</key><string>ui</string><key>require</key><true/></dict>"
    "<key>ios_common</key><dict/>"
    "<key>hd</key><dict><key>dir</key><string>textures/hd</string></dict>"
    "</dict></dict></plist>";

plist::Element* gRegistry = nullptr;
std::string gArchive;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startFileModules();
        event::enable();
        content::init();
        atexit(content::shutdown);
        // Addresses of the answer are joined to a server's; none is reached.
        GSProtocol::setServerURL("http://127.0.0.1:9/");
        std::ifstream in(ZYR_FUZZ_SAMPLE_ZIP, std::ios::binary);
        gArchive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        gRegistry = plist::load(kRegistry, uint32_t(std::char_traits<char>::length(kRegistry)));
        if (gArchive.empty() || !gRegistry)
            abort();
        zyr_fuzz::writeStorageFile(2, kStored, reinterpret_cast<const uint8_t*>(gArchive.data()), gArchive.size());
        content::setup(plist::Elem(gRegistry));
        return true;
    }();
    (void)started;
    plist::Element* answer = zyr_fuzz::loadPlist(data, size);
    if (!answer)
        return 0;
    content::applyUpdateResponseInfo(plist::Elem(answer));
    plist::destroyElement(answer);
    if (content::getNumContentInfos() > content::ENGINE_CONTENT_MAX_NUM)
        abort();
    // Back to the registry and the device of the start.
    content::resetDownloads();
    if (!file::isExists(file::stPersistentStorage, kStored))
        zyr_fuzz::writeStorageFile(2, kStored, reinterpret_cast<const uint8_t*>(gArchive.data()), gArchive.size());
    content::setup(plist::Elem(gRegistry));
    return 0;
}
