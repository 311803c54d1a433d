#include "SignInMode.h"

namespace gameserver
{
namespace
{
const char* const kCredentialsPrefix = "proto_gs_api/credentials/";
}

std::string credentialsCheckPath(const std::string& service)
{
    return kCredentialsPrefix + service + "/check";
}

std::string credentialsConnectPath(const std::string& service)
{
    return kCredentialsPrefix + service + "/connect";
}

const char* connectResultText(ConnectResult result)
{
    switch (result)
    {
    case ConnectResult::successConnect:
        return "success_connect";
    case ConnectResult::successRewrite:
        return "success_rewrite";
    case ConnectResult::alreadyConnect:
        return "already_connect";
    case ConnectResult::newEmptyReference:
        return "new_empty_reference";
    case ConnectResult::referenceAlreadyExists:
        return "reference_already_exists";
    case ConnectResult::refused:
        break;
    }
    return "refused";
}

Handler statusAnswer(const std::map<std::string, std::string>& status)
{
    return [status](const Call&) { return Reply::success(xmlDictionary(status)); };
}

Handler connectAnswer(ConnectResult result, const std::string& existsAccountId)
{
    std::map<std::string, std::string> answer = {{"result", connectResultText(result)}};
    if (!existsAccountId.empty())
        answer["exists_account_id"] = existsAccountId;
    return [answer](const Call&) { return Reply::success(xmlDictionary(answer)); };
}

void installSignInService(GameServer& server, const std::string& service,
                          const std::map<std::string, std::string>& status, ConnectResult result,
                          const std::string& existsAccountId)
{
    server.setHandler(credentialsCheckPath(service), statusAnswer(status));
    server.setHandler(credentialsConnectPath(service), connectAnswer(result, existsAccountId));
}
}  // namespace gameserver
