#pragma once

#include <cstdint>

// The interface language and the table of translated texts. Texts are
// addressed by string ids; a lookup answers the current language's text or
// the caller's default. Config 0 switches the supported languages on and
// off; until the player picks a language the device's language is followed.
// The current language also names language files: the file layer replaces
// "_lng" in a path by its suffix.
namespace localization
{
// Language ids are indices into a fixed table; kNumLanguages means none.
constexpr int32_t kNumLanguages = 18;
constexpr int32_t lEnglish = 0;

// Started by the application object before the config table.
void init();
void shutdown();

// 0..17, or 18 while no language is set.
int32_t getLanguage();
// Makes the language current (18: none) and stops following the device.
// False, with an error log, for a language that is not supported.
bool setLanguage(int32_t language, bool reload = true);
bool isLanguageSupported(int32_t language);
// Ignored for 18 and above; English cannot be switched off.
void setLanguageSupported(int32_t language, bool supported);
// Rebuilds the text table from the English file, the current language's
// file and their patch files. Always true.
bool reloadStrings();

// With no language set: the id itself. Otherwise the id's text, or `def`
// (logged) for an id that is not loaded. A text stays valid until the next
// reload or shutdown.
const char* getString(const char* id, const char* def);
bool hasString(const char* id);
// For a format text with its conversions: the id's text when its
// conversions (the argument kinds, in order) are those of `defaultFormat`,
// otherwise `defaultFormat` itself. So a translation can never make a
// formatting call read arguments it was not given.
const char* getFormatString(const char* id, const char* defaultFormat);
// snprintf into `buffer` with getFormatString's choice; the answer is
// snprintf's, or -1 for a null or empty buffer.
int32_t formatString(char* buffer, uint32_t size, const char* id, const char* defaultFormat, ...)
    __attribute__((format(printf, 4, 5)));
// Whether two format texts consume the same argument kinds in the same order.
bool formatsMatch(const char* format, const char* reference);

// "_eng" and the like, "" with no language. Read without the module lock
// (an atomic index and a constant table): the file layer builds paths on any
// thread, while holding its own lock, and must never wait on this module.
const char* getLanguageSuffix();
const char* getLanguageSuffixByIndex(int32_t language);
// "english" and the like; "" beyond 17.
const char* getLanguageName(int32_t language);
// The index of a name; 18 for a null, empty or unknown name.
int32_t getLanguageByName(const char* name);

// Event 31 (configs applied).
void onEvent(unsigned char id, void* data);
}  // namespace localization
