#pragma once

#include "GameServer.h"

#include <map>
#include <string>

// Answers of the sign-in services' credentials paths,
// "proto_gs_api/credentials/<service>/check" and ".../connect", as handlers
// that tests register on a GameServer.
namespace gameserver
{
// The services' path names: "apple_gc", "facebook", "yandex", "kongregate", ...
std::string credentialsCheckPath(const std::string& service);
std::string credentialsConnectPath(const std::string& service);

// The results a connect answer carries.
enum class ConnectResult
{
    successConnect,          // "success_connect"
    successRewrite,          // "success_rewrite"
    alreadyConnect,          // "already_connect"
    newEmptyReference,       // "new_empty_reference"
    referenceAlreadyExists,  // "reference_already_exists", with the other account's id when given
    refused,                 // "refused": a result outside the list
};
const char* connectResultText(ConnectResult result);

// A status answer: the dictionary as it is.
Handler statusAnswer(const std::map<std::string, std::string>& status);
// A connect answer: "result", and "exists_account_id" when `existsAccountId` is not empty.
Handler connectAnswer(ConnectResult result, const std::string& existsAccountId = std::string());

// Registers both paths of a service with the answers given.
void installSignInService(GameServer& server, const std::string& service,
                          const std::map<std::string, std::string>& status, ConnectResult result,
                          const std::string& existsAccountId = std::string());
}  // namespace gameserver
