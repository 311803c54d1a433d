#pragma once

#include <cstdint>

// The current interface language as file names see it. The string tables
// join this module later; until then only the index and the suffix table
// exist. Both are read without a lock (an atomic index and a constant table),
// so the file layer may build paths from any thread, and while holding its own
// lock, without ever waiting on this module.
namespace localization
{
constexpr int32_t kNumLanguages = 18;  // also "no language set"

// 0..17, or 18 while no language is set (the start-up state).
int32_t getLanguage();
// Sets the current language: 0..17, or 18 for none. Other values are refused.
bool setLanguage(int32_t language);
// The four-character file suffix of the current language ("_eng"), or "" for none.
const char* getLanguageSuffix();
// The suffix of a language; "" beyond 17.
const char* getLanguageSuffixByIndex(int32_t language);
}  // namespace localization
