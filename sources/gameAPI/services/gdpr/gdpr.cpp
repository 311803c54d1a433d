/*
 * Keeps the player's agreement records in memory and on the device, and decides from the loaded
 * profile whether to fetch them again. init() loads the stored files and registers onEvent();
 * onProfileLoaded() then takes over the deadline and the need to accept and may send a request,
 * whose answer applyAgreementsAnswer() turns into new records and saves. The queries, accept() and
 * the view report work on that shared list, and several of them act as if it were empty while its
 * request is in flight. The e-mail address runs beside this with its own request handle.
 */
#include "gameAPI/services/gdpr/gdpr.h"

#include "common/account/Account.h"
#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/protocol/KeyValues.h"

#include "news.pb.h"
#include "profile_data.pb.h"

#include <cstdio>
#include <cstring>

namespace gdpr
{
namespace
{
constexpr const char* kGetPath = "proto_gs_api/gdpr/get_gdpr_agreements";
constexpr const char* kAcceptedPath = "proto_gs_api/gdpr/accepted_gdpr_agreements";
constexpr const char* kEmailPath = "proto_gs_api/gdpr/set_player_email";
// The platform consent flag of its own dialog.
constexpr int32_t kConsentFlagGDPRShown = 3;
constexpr int32_t kServiceGameCenter = 0;
constexpr int32_t kServiceSocial = 1;
constexpr int32_t kServiceConnected = 6;

// Indexed by AgreementType, so the order must follow the enum. The names are also the names of the
// stored files: after a change load() would no longer find what an earlier run saved.
const char* const kFileNames[numAgreementTypes] = {"terms_of_service", "privacy_policy", "opting_out"};

bool gStarted = false;  // between init and shutdown
std::vector<Agreement> gAgreements;
// Comes from the profile and is cleared by accept(); it is not part of the stored files.
bool gNeedAccept = false;
// In server seconds, taken from the profile and then from the agreements answer.
uint32_t gFinishTimestamp = 0;
std::string gEmail;
bool gPlayerSaw = false;
// Any value but GS_HANDLE_INVALID means that a request is in flight: this one makes available()
// false, the e-mail one makes setEmail() refuse.
GSProtocol::Handle gRequestHandle = GSProtocol::GS_HANDLE_INVALID;
GSProtocol::Handle gEmailHandle = GSProtocol::GS_HANDLE_INVALID;

bool isValidType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < numAgreementTypes, "agreementType < AgreementType::numAgreementTypes");
}

// Records whose replacement is under way count as absent, so the player is not shown, and does not
// accept, a list that is about to change.
bool available()
{
    return !gAgreements.empty() && gRequestHandle == GSProtocol::GS_HANDLE_INVALID;
}

// The pointer leads into gAgreements and holds only until the list is loaded or replaced again.
// With two records of one type the earlier one wins.
const Agreement* firstOf(int32_t type)
{
    for (const Agreement& agreement : gAgreements)
        if (agreement.type == type)
            return &agreement;
    return nullptr;
}

// A time of zero or below becomes 0. A plain cast would turn -1 into 4294967295, which lies past
// any deadline.
uint32_t nowSeconds()
{
    const int64_t now = GSProtocol::getServerTimeCurrent();
    return now > 0 ? uint32_t(now) : 0;
}

bool platformDialogShown()
{
    // Starts at 0, so a callback that leaves it untouched reads as "not shown".
    uint8_t shown = 0;
    platform::consentGetFlag(kConsentFlagGDPRShown, &shown);
    return shown != 0;
}

// The caller owns the returned tree and must destroy it. The keys have to match those in
// readAgreementFile(); the unsigned fields pass through int32_t here and are cast back there.
plist::Element* toDictionary(const Agreement& agreement)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    const plist::Elem dict(root);
    plist::addInt(dict, "id", int32_t(agreement.id));
    plist::addInt(dict, "type", agreement.type);
    plist::addInt(dict, "showed_timestamp", int32_t(agreement.showed_timestamp));
    plist::addInt(dict, "effective_timestamp", int32_t(agreement.effective_timestamp));
    plist::addInt(dict, "accept_timestamp", int32_t(agreement.accept_timestamp));
    plist::addString(dict, "version", agreement.version.c_str());
    plist::addString(dict, "player_uid", agreement.player_uid.c_str());
    plist::addBool(dict, "player_see", agreement.player_see);
    const plist::Elem languages = plist::addArray(dict, "localizations");
    // Empty languages are written too, because the reader takes the position in the array as the
    // language index.
    for (const Localization& localization : agreement.localizations)
    {
        const plist::Elem entry = plist::addDict(languages, nullptr);
        plist::addString(entry, "name", localization.name.c_str());
        plist::addString(entry, "text", localization.text.c_str());
    }
    return root;
}
}  // namespace

const char* fileNameOf(int32_t type)
{
    return type >= 0 && type < numAgreementTypes ? kFileNames[type] : nullptr;
}

void init()
{
    gPlayerSaw = false;
    gNeedAccept = false;
    gFinishTimestamp = 0;
    // The files bring back the records but neither the deadline nor the need to accept; those stay
    // 0 and false until onProfileLoaded() sets them.
    load();
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::regCallback(EVENT_ACCOUNT_SERVICE_STATE, onEvent);
    gStarted = true;
}

void shutdown()
{
    // Clears the memory only: the stored files stay and are read by the next init().
    gAgreements.clear();
    gRequestHandle = GSProtocol::GS_HANDLE_INVALID;  // its answer is ignored
    gEmailHandle = GSProtocol::GS_HANDLE_INVALID;    // so is this one's
    gEmail.clear();                                  // the next profile brings its own
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    event::unregCallback(EVENT_ACCOUNT_SERVICE_STATE, onEvent);
    gStarted = false;
}

// Fills a local record and moves it to the output at the end, so a rejected file leaves the output
// untouched. Missing keys take their defaults; a dictionary without "type" therefore reads as type
// 0. Each way out destroys the tree.
bool readAgreementFile(const void* data, uint32_t size, const char* source, Agreement& out)
{
    plist::Element* root = plist::load(data, size);
    const plist::Elem dict(root);
    if (!root || plist::getType(dict) != plist::tDict)
    {
        ZYR_LOG(elWarning, "The agreement file '%s' is no dictionary; it is skipped\n", source);
        plist::destroyElement(root);
        return false;
    }
    Agreement agreement;
    agreement.type = plist::getInt(plist::getElem(dict, "type"), 0);
    if (agreement.type < 0 || agreement.type >= numAgreementTypes)
    {
        ZYR_LOG(elWarning, "The agreement file '%s' holds the unknown type %d; it is skipped\n", source,
                agreement.type);
        plist::destroyElement(root);
        return false;
    }
    agreement.id = uint32_t(plist::getInt(plist::getElem(dict, "id"), 0));
    agreement.showed_timestamp = uint32_t(plist::getInt(plist::getElem(dict, "showed_timestamp"), 0));
    agreement.effective_timestamp = uint32_t(plist::getInt(plist::getElem(dict, "effective_timestamp"), 0));
    agreement.accept_timestamp = uint32_t(plist::getInt(plist::getElem(dict, "accept_timestamp"), 0));
    agreement.version = plist::getString(plist::getElem(dict, "version"), "");
    agreement.player_uid = plist::getString(plist::getElem(dict, "player_uid"), "");
    agreement.player_see = plist::getBool(plist::getElem(dict, "player_see"), false);
    const plist::Elem languages = plist::getElem(dict, "localizations");
    const uint32_t count = plist::getNumElems(languages);
    // Bounded by the file and by the array: a file with 20 entries fills the 18 slots, one with 5
    // leaves the other 13 empty.
    for (uint32_t index = 0; index < count && index < uint32_t(kNumLanguages); ++index)
    {
        const plist::Elem entry = plist::getElemByIndex(languages, index);
        agreement.localizations[index].name = plist::getString(plist::getElem(entry, "name"), "");
        agreement.localizations[index].text = plist::getString(plist::getElem(entry, "text"), "");
    }
    plist::destroyElement(root);
    // The strings were copied into the record, so it outlives the destroyed tree.
    out = std::move(agreement);
    return true;
}

// Goes through the types in enum order, so the list ends up with at most one record per type,
// sorted by type. An absent, unreadable or rejected file just leaves its type out.
void load()
{
    gAgreements.clear();
    for (int32_t type = 0; type < numAgreementTypes; ++type)
    {
        if (!file::isExists(file::stDocuments, kFileNames[type]))
            continue;
        uint32_t size = 0;
        uint8_t* bytes = file::readData(file::stDocuments, kFileNames[type], &size);
        if (!bytes)
            continue;
        Agreement agreement;
        if (readAgreementFile(bytes, size, kFileNames[type], agreement))
            gAgreements.push_back(std::move(agreement));
        // The buffer from readData is released here whether or not the record was accepted.
        zyr_free(bytes);
    }
}

void save()
{
    for (const Agreement& agreement : gAgreements)
    {
        plist::Element* root = toDictionary(agreement);
        uint32_t length = 0;
        uint8_t* data = plist::save(root, true, &length);
        // The serialised bytes stand on their own, so the tree goes before the check and no way
        // out leaks it.
        plist::destroyElement(root);
        if (!ZYR_CHECK_TEXT(data, "data"))
            return;
        // Whole or not at all: a torn file would hide the agreement.
        file::writeDataWhole(file::stDocuments, kFileNames[agreement.type], data, length, true);
        zyr_free(data);
    }
}

// Requests the list in two cases: acceptance is needed and the records do not cover the profile's
// ids, or it is not needed and nothing is stored. If the profile names ids 7 and 9 and only 7 is
// stored for this player, "current" turns false at 9 and the request goes out.
void onProfileLoaded(const game_logic::profile_data::ProfileData& profile)
{
    if (!gStarted || platformDialogShown())
        return;
    if (profile.has_email())
        gEmail = profile.email();
    gNeedAccept = profile.gdpr_required();
    gFinishTimestamp = profile.gdpr_deadline();
    if (gNeedAccept)
    {
        // A profile that needs acceptance but names no ids counts as not current and leads to a
        // request.
        bool current = profile.gdpr_agreement_ids_size() > 0;
        for (uint32_t id : profile.gdpr_agreement_ids())
        {
            bool found = false;
            // The player has to match as well as the id: records left on the device by another
            // account do not count.
            for (const Agreement& agreement : gAgreements)
                found = found || (agreement.id == id && agreement.player_uid == profile.player_id());
            current = current && found;
        }
        if (current)
            return;
    }
    else if (!gAgreements.empty())
    {
        return;
    }
    gRequestHandle = GSProtocol::makeRequest(kGetPath, gs_protocol::KeyValues(), GSProtocol::getDefaultQueue());
    ZYR_CHECK_TEXT(gRequestHandle != GSProtocol::GS_HANDLE_INVALID, "gRequestHandle != GS_HANDLE_INVALID");
}

bool applyAgreementsAnswer(const void* data, uint32_t size)
{
    // Parsed into its own message before anything is changed, which is what lets a failed parse
    // keep the old records and deadline.
    game_logic::news::GdprList list;
    if (!data || !list.ParseFromArray(data, int(size)))
    {
        ZYR_LOG(elWarning, "The agreements answer does not parse; the stored agreements stay\n");
        return false;
    }
    gFinishTimestamp = list.finish_timestamp();
    gAgreements.clear();
    const char* accountId = account::getId();
    for (const game_logic::news::Gdpr& message : list.agreements())
    {
        Agreement agreement;
        // The message counts types from 1 and the records from 0: a 1 becomes 0, the index of
        // "terms_of_service".
        agreement.type = int32_t(message.type()) - 1;
        agreement.id = message.id();
        agreement.effective_timestamp = message.effective_timestamp();
        agreement.version = message.version();
        // One time for the whole list, copied into each record; accept() can therefore report it
        // from the first one.
        agreement.showed_timestamp = list.showed_timestamp();
        // onProfileLoaded() compares this with the profile's player id to tell whose records these
        // are.
        agreement.player_uid = accountId ? accountId : "";
        for (const game_logic::news::GdprName& name : message.names())
        {
            const int32_t language = localization::getLanguageByName(name.language().c_str());
            // An index outside 0..17 is dropped, since it would write beyond the array.
            if (language >= 0 && language < kNumLanguages)
                agreement.localizations[language].name = name.name();
        }
        for (const game_logic::news::GdprAgreementText& text : message.texts())
        {
            const int32_t language = localization::getLanguageByName(text.language().c_str());
            if (language >= 0 && language < kNumLanguages)
                agreement.localizations[language].text = text.text();
        }
        // The message's plain name and text fill slot 0 only where no localized entry has landed;
        // getAgreementText() falls back to that slot.
        if (agreement.localizations[0].name.empty())
            agreement.localizations[0].name = message.name();
        if (agreement.localizations[0].text.empty())
            agreement.localizations[0].text = message.text();
        gAgreements.push_back(std::move(agreement));
    }
    save();
    return true;
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_GS_REQUEST_FINISHED)
    {
        // The list request is matched first and ends the handling, so one event is taken for at
        // most one of the two requests.
        if (const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, gRequestHandle))
        {
            // A request that ended in another state leaves the records alone. A negative size is
            // passed on as 0, as the cast alone would make it huge.
            if (response->status == GSProtocol::sCompleted)
                applyAgreementsAnswer(response->data, uint32_t(response->dataSize > 0 ? response->dataSize : 0));
            return;
        }
        if (const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, gEmailHandle))
            if (!GSProtocol::isAnswered(*response))
                gEmail.clear();  // the same address can be sent again
        return;
    }
    if (id == EVENT_ACCOUNT_SERVICE_STATE)
    {
        // The event carries the service number in the pointer value itself; it must not be
        // dereferenced.
        const int32_t service = int32_t(reinterpret_cast<intptr_t>(data));
        // An address that is already known, for example from the profile, is not replaced by the
        // account's.
        if ((service != kServiceGameCenter && service != kServiceSocial) ||
            account::getServiceState(service) != kServiceConnected || !gEmail.empty())
            return;
        const char* address = account::getUserEmail();
        if (address && *address)
            setEmail(address);
    }
}

// Marks the records as accepted and seen, posts their ids and stores the new state without waiting
// for an answer. Records 7 and 9 go out as "7,9".
void accept()
{
    if (!available())
        return;
    // Read once, so that the records and the expiry flag rest on the same moment.
    const uint32_t now = nowSeconds();
    // Every id, however long the list grows: a cut id would name another agreement.
    std::string ids;
    for (const Agreement& agreement : gAgreements)
    {
        if (!ids.empty())
            ids += ",";
        ids += std::to_string(agreement.id);
    }
    for (Agreement& agreement : gAgreements)
    {
        agreement.accept_timestamp = now;
        agreement.player_see = true;
    }
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "gdpr_ids", ids.c_str());
    gs_protocol::addKeyValue(keys, "showed_datetime", std::to_string(gAgreements.front().showed_timestamp).c_str());
    // The deadline second itself counts as expired: with a deadline of 1000 the flag is 0 at 999
    // and 1 at 1000.
    const uint8_t expired = now >= gFinishTimestamp ? 1 : 0;
    gs_protocol::addKeyValueBytes(keys, "is_expired", &expired, 1);
    const GSProtocol::Handle handle = GSProtocol::makeRequest(kAcceptedPath, keys, GSProtocol::getDefaultQueue());
    ZYR_CHECK_TEXT(handle != GSProtocol::GS_HANDLE_INVALID, "handle != GS_HANDLE_INVALID");
    gNeedAccept = false;
    save();
}

bool hasAgreements()
{
    return available();
}

bool needAcceptAgreements()
{
    return gNeedAccept && available();
}

// Until setPlayerSee() the need to accept is enough. After it the player is left in peace until
// the deadline has passed: with a deadline of 1000 the answer turns true again at 1001, if
// acceptance is still due.
bool needShowToPlayer()
{
    const bool condition = gPlayerSaw ? (nowSeconds() > gFinishTimestamp && gNeedAccept) : gNeedAccept;
    return condition && available();
}

uint32_t getFinishTimestamp()
{
    return gFinishTimestamp;
}

// Looks for the text in the current language and falls back to slot 0, which may itself be empty.
// The pointer belongs to the record and must not be kept across load() or a new answer.
const char* getAgreementText(int32_t type)
{
    if (!isValidType(type))
        return nullptr;
    const Agreement* agreement = firstOf(type);
    if (!agreement)
        return nullptr;
    const int32_t language = localization::getLanguage();
    if (language >= 0 && language < kNumLanguages && !agreement->localizations[language].text.empty())
        return agreement->localizations[language].text.c_str();
    return agreement->localizations[0].text.c_str();
}

bool getAgreementSee(int32_t type)
{
    if (!isValidType(type))
        return false;
    const Agreement* agreement = firstOf(type);
    return agreement && agreement->player_see;
}

// The first record speaks for all, because accept() stamps them with the same time. 0 means no
// records or no acceptance yet.
uint32_t getAcceptTimestamp()
{
    return gAgreements.empty() ? 0 : gAgreements.front().accept_timestamp;
}

void setAgreementSee(int32_t type)
{
    if (!isValidType(type))
        return;
    // Writes the files only when a record really changes; asking again for a type already seen
    // costs no disk access.
    for (Agreement& agreement : gAgreements)
        if (agreement.type == type && !agreement.player_see)
        {
            agreement.player_see = true;
            save();
            return;
        }
}

void setPlayerSee()
{
    gPlayerSaw = true;
}

// Reports a view only while acceptance is due and the records are usable.
void agreementsView()
{
    if (!gNeedAccept || !available())
        return;
    gameAPI::protocol::sendStarBaseAction(
        gameAPI::protocol::sbaAgreementsView,
        {gameAPI::protocol::NamedUniParam("is_expired", nowSeconds() >= gFinishTimestamp)});
}

const char* getEmail()
{
    return gEmail.empty() ? nullptr : gEmail.c_str();
}

// Null is treated as an empty address, which is refused while none is known because it equals the
// stored one.
bool setEmail(const char* address)
{
    const std::string text = address ? address : "";
    if (text == gEmail || gEmailHandle != GSProtocol::GS_HANDLE_INVALID)
        return false;
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "email", text.c_str());
    gEmailHandle = GSProtocol::makeRequest(kEmailPath, keys, GSProtocol::getDefaultQueue());
    if (!ZYR_CHECK_TEXT(gEmailHandle != GSProtocol::GS_HANDLE_INVALID, "gEmailHandle != GS_HANDLE_INVALID"))
        return false;
    // Kept before the server answers, so getEmail() returns it at once; onEvent() drops it again
    // if the request goes unanswered.
    gEmail = text;
    return true;
}

const std::vector<Agreement>& agreements()
{
    return gAgreements;
}

bool isRequesting()
{
    return gRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}
}  // namespace gdpr
