#include "core/Localization.h"

#include "core/Assert.h"

#include <atomic>

namespace localization
{
namespace
{
constexpr const char* kFileSuffixes[kNumLanguages] = {
    "_eng", "_rus", "_ger", "_fra", "_ita", "_spa", "_por", "_jap", "_kor",
    "_chs", "_mas", "_ina", "_cze", "_ira", "_pol", "_tha", "_dut", "_tur",
};

std::atomic<int32_t> gLanguage{kNumLanguages};
}  // namespace

int32_t getLanguage()
{
    return gLanguage.load();
}

bool setLanguage(int32_t language)
{
    if (!ZYR_CHECK(language >= 0 && language <= kNumLanguages))
        return false;
    gLanguage.store(language);
    return true;
}

const char* getLanguageSuffix()
{
    return getLanguageSuffixByIndex(gLanguage.load());
}

const char* getLanguageSuffixByIndex(int32_t language)
{
    return language >= 0 && language < kNumLanguages ? kFileSuffixes[language] : "";
}
}  // namespace localization
