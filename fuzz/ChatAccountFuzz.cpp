// The chat account file the game server reads: any bytes are refused or give
// an account within its bounds, which reads back the same once written out.
#include "ChatAccount.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    xmppserver::ChatAccount account;
    std::string why;
    if (!xmppserver::parseChatAccount(std::string(reinterpret_cast<const char*>(data), size), account, why))
    {
        if (why.empty())
            abort();
        return 0;
    }
    if (account.port < 1 || account.port > 65535 || !xmppserver::isChatUserName(account.user) ||
        account.caFile.empty() || account.password.empty())
        abort();
    xmppserver::ChatAccount again;
    if (!xmppserver::parseChatAccount(xmppserver::formatChatAccount(account), again, why) ||
        again.port != account.port || again.caFile != account.caFile || again.user != account.user ||
        again.password != account.password)
        abort();
    return 0;
}
