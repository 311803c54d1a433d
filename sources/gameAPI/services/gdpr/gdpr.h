#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

// The player's legal agreements (terms of service, privacy policy, opting
// out): kept with their texts in every language, stored on the device (one
// binary property list per type in the documents storage), fetched from the
// game server when the profile says the local copy is missing or stale, and
// their acceptance, their view and the player's e-mail address reported to
// the server. Idle while the platform's own consent dialog was shown
// ("IsGDPRShown"). Main thread only; the game root starts and stops it.
namespace gdpr
{
enum AgreementType : int32_t
{
    TERMS_OF_SERVICE,
    PRIVACY_POLICY,
    OPTING_OUT,
    numAgreementTypes,
};

constexpr int32_t kNumLanguages = 18;

struct Localization
{
    std::string name;
    std::string text;
};

struct Agreement
{
    int32_t type = 0;
    uint32_t id = 0;
    uint32_t showed_timestamp = 0;
    uint32_t effective_timestamp = 0;
    uint32_t accept_timestamp = 0;
    std::string version;
    std::string player_uid;
    bool player_see = false;
    // Per language index; index 0 also holds the defaults.
    Localization localizations[kNumLanguages];
};

void init();
void shutdown();
// The own base's profile, while its tutorial is not active.
void onProfileLoaded(const game_logic::profile_data::ProfileData& profile);
void onEvent(unsigned char id, void* data);

// The file of a type ("terms_of_service", ...); null for an unknown type.
const char* fileNameOf(int32_t type);
void load();
void save();
// A record from a stored file's dictionary; false (with a warning naming
// the source) for bytes that are no dictionary or a type outside 0..2.
bool readAgreementFile(const void* data, uint32_t size, const char* source, Agreement& out);
// Replaces the records from a "get_gdpr_agreements" answer; false (records
// kept, one warning) when it does not parse.
bool applyAgreementsAnswer(const void* data, uint32_t size);

void accept();
bool hasAgreements();
bool needAcceptAgreements();
bool needShowToPlayer();
uint32_t getFinishTimestamp();
// Null when no record has that type.
const char* getAgreementText(int32_t type);
bool getAgreementSee(int32_t type);
uint32_t getAcceptTimestamp();
void setAgreementSee(int32_t type);
void setPlayerSee();
void agreementsView();
const char* getEmail();
// True when the address was posted (and kept); false when it is the known
// one, an e-mail request is in flight or no request could be made.
bool setEmail(const char* address);

// For tests: the records in their order.
const std::vector<Agreement>& agreements();
bool isRequesting();
}  // namespace gdpr
