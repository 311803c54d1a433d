// The scripts' profiles from outside bytes: the input as the stored local
// profile file (even first byte) read by the load, or as the server's stored
// copy (odd first byte) taken with no expected digest; the advisor offer
// then reads its entry of either, as the hand-over does.
#include "FuzzSupport.h"

#include "common/localization/Localization.h"
#include "core/Event.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "gameplay/game/ScriptProfiles.h"
#include "tools/lua_support/AdvisorsSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The load sets the language the profile names.
    static const bool started = [] {
        zyr_fuzz::startFileModules();
        event::enable();
        localization::init();
        return true;
    }();
    (void)started;
    const file::StorageType documents = file::StorageType(1);
    file::remove(documents, game::kProfileFile);
    if (size > 1 && !(data[0] & 1))
        file::writeData(documents, game::kProfileFile, data + 1, uint32_t(size - 1));
    game::loadProfiles();
    if (size > 1 && (data[0] & 1))
        game::setProfile(data + 1, uint32_t(size - 1), "");
    for (plist::Element* profile : {game::getLocalProfile(), game::getServerProfile()})
    {
        const plist::Elem entry = profile ? plist::getElem(plist::Elem(profile), "offer_for_advisor") : plist::Elem();
        if (entry && plist::getType(entry) == plist::tDict)
            lua_support::getOfferForAdvisor().loadState(entry);
    }
    game::releaseProfiles();
    return 0;
}
