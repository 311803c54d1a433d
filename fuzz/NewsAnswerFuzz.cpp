// The news state answer as the server sends it (and as "news/last.data"
// holds it): any bytes applied to the news module, then read through every
// script function on each active item.
#include "FuzzSupport.h"

#include "core/Log.h"
#include "gameAPI/protocol/news/news.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startEngine();
    news::setPlayerName("Nova");
    news::applyAnswer(data, uint32_t(size));
    size_t sum = 0;
    for (int32_t i = 0; i < news::getNumNews(); ++i)
    {
        const char* id = news::getNewsName(i);
        for (int32_t language = 0; language < news::numLanguages; ++language)
            sum += strlen(news::getNewsTitle(id, language)) + strlen(news::getNewsDesc(id, language));
        sum += size_t(news::getNewsStartTime(id)) + news::getNewsLikeCount(id) + news::isNewsVoted(id);
    }
    while (news::hasPrivateMessage())
    {
        for (int32_t language = 0; language < news::numLanguages; ++language)
            sum += strlen(news::getPrivateMessageTitle(language)) + strlen(news::getPrivateMessageDesc(language));
        news::popPrivateMessage();
    }
    if (news::hasMessageOfTheDay())
        sum += strlen(news::getMessageOfTheDayText(0));
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%zu\n", sum);
    return 0;
}
