#pragma once

#include "core/Log.h"

#include <curl/curl.h>

namespace zyr_curl
{
// Sets one option of an easy handle; a refusal is logged with the option's
// number and libcurl's text, and answered false.
template <typename T>
bool setOption(CURL* handle, CURLoption option, T value)
{
    const CURLcode res = curl_easy_setopt(handle, option, value);
    if (res == CURLE_OK)
        return true;
    ZYR_LOG_ERROR("curl_easy_setopt '%u' failed with code '%d' and msg: '%s'!\n\n", unsigned(option), int(res),
                  curl_easy_strerror(res));
    return false;
}
}  // namespace zyr_curl
