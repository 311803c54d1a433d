#include "services/SocialClient.h"

namespace services
{
SocialClient& SocialClient::shared()
{
    static SocialClient client;
    return client;
}

bool SocialClient::openURL(const std::string& url)
{
    mURLs.push_back(url);
    const std::string prefix = mScheme + ":";
    return !mScheme.empty() && url.compare(0, prefix.size(), prefix) == 0;
}

void SocialClient::clear()
{
    *this = SocialClient();
}
}  // namespace services
