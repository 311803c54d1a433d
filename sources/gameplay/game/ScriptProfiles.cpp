/*
 * Holds the scripts' two plist dictionaries in file-level variables and carries them between the
 * Lua callbacks, the device's file and the game server. loadProfiles makes both dictionaries,
 * setProfile may replace the server one with a received copy, and loadProfileIntoScripts hands
 * both to the scripts. On the way back saveProfiles lets the scripts fill them and starts a
 * countdown; updateProfileSaveDelay runs it out and calls submitProfile, which writes the file and
 * posts the server copy. The digest links posting and receiving: both set it, and both skip data
 * that matches it.
 */
#include "gameplay/game/ScriptProfiles.h"

#include "common/SimpleString.h"
#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameLuaCalls.h"
#include "lua/LuaZyrEngineExport.h"
#include "network/protocol/KeyValues.h"
#include "pages/PopupQueue.h"
#include "tools/Tools.h"
#include "tools/game_tools/GameTools.h"
#include "tools/lua_support/AdvisorsSupport.h"

#include <cstring>

namespace game
{
namespace
{
constexpr const char* kSetKeyValuePath = "/proto_gs_api/star_base/owner/set_key_value";
constexpr uint32_t kMaxServerProfileSize = 32 * 1024 * 1024;

plist::Element* gLocalProfile = nullptr;
plist::Element* gServerProfile = nullptr;
// Hex MD5 of the binary form last queued for posting or taken by setProfile. Empty means none, and
// no computed digest equals that, so the next submit posts.
SimpleString<64> gLastServerDigest;
float gSaveDelay = 0.0f;                 // seconds; 0 or less: no submit pending
plist::Allocator* gAllocator = nullptr;  // the game's reference; null outside a game
bool gScriptErrorReportSent = false;

// Takes the pointer by reference and leaves it null, so a second release of the same variable does
// nothing.
void release(plist::Element*& element)
{
    if (element)
        element->destroy();
    element = nullptr;
}

// The entry of the advisor offer's state in a profile.
constexpr const char* kOfferEntry = "offer_for_advisor";

// The offer's state from a profile's entry; a profile without one changes
// nothing, and an entry that is no dictionary is left out with a warning.
void loadOfferState(plist::Element* profile, const char* which)
{
    const plist::Elem entry = profile ? plist::getElem(plist::Elem(profile), kOfferEntry) : plist::Elem();
    if (!entry)
        return;
    if (plist::getType(entry) != plist::tDict)
    {
        ZYR_LOG_WARNING("The %s profile's \"%s\" is no dictionary; the advisor offer keeps its state\n", which,
                        kOfferEntry);
        return;
    }
    lua_support::getOfferForAdvisor().loadState(entry);
}

plist::Element* newDictionary()
{
    // Hands on a null allocator when no game holds one; the dictionary is then made without the
    // shared room.
    return plist::createElement(plist::tDict, nullptr, gAllocator);
}

// Only the own base and an attacked one carry the scripts' profiles.
bool profilesInUse()
{
    // A null base counts as not in use, so the functions that ask here first do nothing before a
    // base has arrived.
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base && (base->getMode() == gameAPI::StarBase::modeOwn || base->getMode() == gameAPI::StarBase::modeAttack);
}

void writeLocalProfile()
{
    uint32_t length = 0;
    // The false picks the XML form. The returned buffer belongs to this function and goes back
    // through zyr_free.
    uint8_t* data = plist::save(gLocalProfile, false, &length);
    if (!ZYR_CHECK(data))
    {
        ZYR_LOG_INFO("Couldn't save profile.\n");
        return;
    }
    // The XML form counts its closing zero byte, which the file leaves out.
    const uint32_t size = length > 0 && data[length - 1] == 0 ? length - 1 : length;
    if (!file::writeData(file::stDocuments, kProfileFile, data, size, false, false))
        ZYR_LOG_WARNING("Couldn't write %s\n", kProfileFile);
    zyr_free(data);
}

// The handle only says whether the default queue took the request. The server's answer is not
// awaited, so a valid handle does not prove that the value was stored.
GSProtocol::Handle postKeyValue(const char* key, const void* value, uint32_t size)
{
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "key", key);
    gs_protocol::addKeyValueBytes(keys, "value", value, size);
    return gameAPI::protocol::makeRequest(kSetKeyValuePath, keys, GSProtocol::getDefaultQueue());
}

// Posts the server profile when its digest changed; false after a log line
// when it could not be serialised (the local file was written already).
void submitServerProfile()
{
    uint32_t size = 0;
    // The binary form is both what is hashed and what is posted, so the digest describes exactly
    // the bytes the server keeps.
    uint8_t* data = plist::save(gServerProfile, true, &size);
    if (!ZYR_CHECK(data))
    {
        ZYR_LOG_INFO("Couldn't save profile.\n");
        return;
    }
    ZYR_CHECK_TEXT(size < kMaxServerProfileSize, "dataSize < 32 * 1024 * 1024");
    SimpleString<33> digest;
    tools::md5Hex(data, size, digest);
    if (strcmp(digest.c_str(), gLastServerDigest.c_str()) != 0)
    {
        // The data goes first and its MD5 second; when the queue refuses the data, the MD5 is not
        // tried, and the old digest stays so that a later submit posts again.
        if (postKeyValue("profileServer", data, size) == GSProtocol::GS_HANDLE_INVALID)
        {
            ZYR_LOG_INFO("Couldn't send profile to server.\n");
        }
        else if (postKeyValue("profileServerMD5", digest.c_str(), digest.length()) == GSProtocol::GS_HANDLE_INVALID)
        {
            ZYR_REPORT("handle != GS_HANDLE_INVALID");
            ZYR_LOG_INFO("Couldn't send profileMD5 to server.\n");
        }
        else
        {
            // Kept only once both went: otherwise the next submit sends again.
            gLastServerDigest = digest.c_str();
        }
    }
    zyr_free(data);
}
}  // namespace

void loadProfiles()
{
    gScriptErrorReportSent = false;
    release(gLocalProfile);
    release(gServerProfile);
    gLocalProfile = tools::loadPlistFromFile(kProfileFile, file::stDocuments);
    if (gLocalProfile && gLocalProfile->getType() != plist::tDict)
    {
        ZYR_LOG_WARNING("%s in storage %d holds no dictionary; the scripts start with an empty one\n", kProfileFile,
                        int32_t(file::stDocuments));
        release(gLocalProfile);
    }
    if (!gLocalProfile)
        gLocalProfile = newDictionary();
    // Needs the local profile settled above, because it reads the language from it.
    applyProfileLanguage();
    // A new, empty server profile: a digest of an earlier one would make
    // the same stored copy look taken when it is not.
    gServerProfile = newDictionary();
    gLastServerDigest = "";
}

void applyProfileLanguage()
{
    // kNumLanguages stands for "none chosen": a missing local profile or an unknown name such as
    // "klingon" leaves a value that the check below turns into the platform's language.
    int32_t language = localization::kNumLanguages;
    if (gLocalProfile)
        language = localization::getLanguageByName(
            plist::getString(plist::getElemByPath(gLocalProfile, "settings.language"), ""));
    if (language >= localization::kNumLanguages)
        language = platform::getLanguage();
    localization::setLanguage(language, false);
    localization::reloadStrings();
}

void loadProfileIntoScripts()
{
    if (!profilesInUse())
        return;
    applyProfileLanguage();
    callLuaProc(nullptr, "onLoadProfile", plist::Elem(gLocalProfile));
    callLuaProc(nullptr, "onLoadProfileServer", plist::Elem(gServerProfile));
    // The server profile's entry, read last, wins.
    loadOfferState(gLocalProfile, "local");
    loadOfferState(gServerProfile, "server");
}

void saveProfiles()
{
    if (!profilesInUse())
        return;
    callLuaProc(nullptr, "onSaveProfile", plist::Elem(gLocalProfile));
    callLuaProc(nullptr, "onSaveProfileServer", plist::Elem(gServerProfile));
    if (gServerProfile)
    {
        // Removing the entry first means the state is written into a fresh dictionary, so no key
        // of an earlier save or of a wrongly typed entry survives in it.
        plist::removeElem(plist::Elem(gServerProfile), kOfferEntry);
        lua_support::getOfferForAdvisor().saveState(plist::addDict(plist::Elem(gServerProfile), kOfferEntry));
    }
    // Sets the delay rather than adding to it: another save within the second starts the wait
    // anew, and one submit covers both.
    gSaveDelay = 1.0f;
}

void submitProfile()
{
    if (!profilesInUse())
        return;
    if (gLocalProfile)
        writeLocalProfile();
    if (gServerProfile)
        submitServerProfile();
    // Also ends a running countdown, so a submit called directly is not repeated by a later
    // update.
    gSaveDelay = 0.0f;
}

void setProfile(const void* data, uint32_t size, const char* expectedDigest)
{
    SimpleString<33> digest;
    tools::md5Hex(data, size, digest);
    if (strcmp(digest.c_str(), gLastServerDigest.c_str()) == 0)
        return;  // the scripts hold this profile already
    // A null or empty expected digest skips the comparison, and the data is then judged by its
    // form alone.
    if (expectedDigest && *expectedDigest && strcmp(expectedDigest, digest.c_str()) != 0)
    {
        ZYR_LOG_WARNING("The server profile of the own base does not match its MD5; it is ignored\n");
        return;
    }
    if (!data || !plist::isPlist(data, size))
    {
        _zyr_log_assert(__FILE__, __LINE__, "!\"wtf!?\"", "the own base's stored server profile is no property list");
        return;
    }
    // Comes after the checks above, so data refused by them leaves the present dictionary in
    // place. Pointers got earlier from getServerProfile end here.
    release(gServerProfile);
    SimpleString<32> context;
    context.format("dataSize='%d'", int32_t(size));
    gServerProfile = game_tools::loadPlistFromBuffer(data, size, gAllocator, context.c_str(), __FILE__, __LINE__);
    // The digest is that of the received bytes, so a submit of unchanged contents that serialise
    // to the same bytes posts nothing.
    if (gServerProfile)
        gLastServerDigest = digest.c_str();
    else
        ZYR_LOG_ERROR("Couldn't read profile plist data\n");
}

void releaseProfiles()
{
    popup_queue::clear();
    release(gLocalProfile);
    release(gServerProfile);
}

void createProfileAllocator()
{
    if (gAllocator)
        gAllocator->release();
    gAllocator = new plist::Allocator(kProfileAllocatorSize);
    // A countdown left from an earlier game must not submit in the new one.
    gSaveDelay = 0.0f;
}

void dropProfileAllocator()
{
    if (gAllocator)
        gAllocator->release();
    gAllocator = nullptr;
}

void updateProfileSaveDelay(float seconds)
{
    // Written as a negation so that a NaN delay also counts as nothing pending.
    if (!(gSaveDelay > 0.0f))
        return;
    gSaveDelay -= seconds;
    if (gSaveDelay <= 0.0f)
        submitProfile();
}

// The pointer is borrowed: it ends with the next loadProfiles or releaseProfiles.
plist::Element* getLocalProfile()
{
    return gLocalProfile;
}

plist::Element* getServerProfile()
{
    return gServerProfile;
}

// Points into the stored digest, so its text changes with the next post or received copy; copy it
// to compare later.
const char* getLastServerDigest()
{
    return gLastServerDigest.c_str();
}

float getProfileSaveDelay()
{
    return gSaveDelay;
}

bool isScriptErrorReportSent()
{
    return gScriptErrorReportSent;
}

void setScriptErrorReportSent()
{
    gScriptErrorReportSent = true;
}
}  // namespace game
