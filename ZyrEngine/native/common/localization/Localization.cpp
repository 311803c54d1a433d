/*
 * Loads "id;text" files into one sorted index and answers string lookups for the current language.
 * A language change, from setLanguage or from a configs-applied event, goes through
 * setLanguageImpl, which sets gLanguage first and then has reloadStrings parse up to four files
 * into memory blocks that gIndex points into. The index, the blocks and the supported flags are
 * guarded by gLock; nested calls take it again on the same thread, so it must be re-entrant. init
 * has to run before anything that takes the lock, and a change is announced only after the lock is
 * given back.
 */
#include "common/localization/Localization.h"

#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace localization
{
namespace
{
struct Language
{
    const char* name;
    const char* suffix;
};

// The row number is the language id, so English has to stay in row 0 to match lEnglish.
constexpr Language kLanguages[kNumLanguages] = {
    {"english", "_eng"},    {"russian", "_rus"},
    {"german", "_ger"},     {"french", "_fra"},
    {"italian", "_ita"},    {"spanish", "_spa"},
    {"portuguese", "_por"}, {"japanese", "_jap"},
    {"korean", "_kor"},     {"chinese_simplified", "_chs"},
    {"malaysian", "_mas"},  {"indonesian", "_ina"},
    {"czech", "_cze"},      {"iran", "_ira"},
    {"polish", "_pol"},     {"thailand", "_tha"},
    {"dutch", "_dut"},      {"turkish", "_tur"},
};

// Read in this order; later files replace the texts of earlier ones.
constexpr const char* kStringFiles[] = {
    "strings/strings_eng.txt",
    "strings/strings_lng.txt",
    "strings/strings_patch_eng.txt",
    "strings/strings_patch_lng.txt",
};
// Must equal the number of names in kStringFiles; it also sizes gBlocks, one block per file.
constexpr uint32_t kNumStringFiles = 4;
constexpr uint32_t kMaxIdLength = 128;
constexpr uint32_t kMinFileSize = 4;  // smaller files are ignored

// Both pointers lead into gBlocks, and after a replacement into different blocks: an id found in
// files 0 and 2 keeps its id in block 0 but has its text in block 2. So no block can be freed
// while the index still holds entries.
struct Entry
{
    const char* id;
    const char* text;
};

CriticalSection* gLock = nullptr;
// Written under the lock, read without it (see getLanguageSuffix).
std::atomic<int32_t> gLanguage{kNumLanguages};
bool gSupported[kNumLanguages] = {};
// Stays true until setLanguage is called; meanwhile each applied main config picks the device's
// language again.
bool gFollowDevice = true;
uint8_t* gBlocks[kNumStringFiles] = {};
std::vector<Entry> gIndex;  // sorted by id in byte order; ids unique

bool isValid(int32_t language)
{
    return language >= 0 && language < kNumLanguages;
}

bool idLess(const Entry& entry, const char* id)
{
    return strcmp(entry.id, id) < 0;
}

const Entry* findEntry(const char* id)
{
    if (!id)
        return nullptr;
    // lower_bound gives the first entry not below the id, which may be a larger one, hence the
    // second comparison.
    auto it = std::lower_bound(gIndex.begin(), gIndex.end(), id, idLess);
    return it != gIndex.end() && strcmp(it->id, id) == 0 ? &*it : nullptr;
}

void clearTable()
{
    // The vector keeps its capacity here, so a reload can refill it without growing from nothing.
    gIndex.clear();
    for (uint8_t*& block : gBlocks)
    {
        zyr_free(block);
        block = nullptr;
    }
}

// Copies `length` bytes to the next multiple of 4 in the block and ends them
// with a zero; null when the block has no room (it is sized so it always has).
char* copyToBlock(uint8_t* block, uint32_t blockSize, uint32_t& used, const uint8_t* bytes, uint32_t length)
{
    // Rounds up to a multiple of 4: with used at 6 the copy starts at 8, with used at 8 it stays
    // at 8.
    const uint32_t at = (used + 3u) & ~3u;
    if (!ZYR_CHECK(at + length + 1 <= blockSize))
        return nullptr;
    memcpy(block + at, bytes, length);
    block[at + length] = 0;
    used = at + length + 1;
    return reinterpret_cast<char*>(block + at);
}

// Turns every backslash-n pair into a line break, in place.
void unescapeLineBreaks(char* text)
{
    // Each step writes one character and reads one or two, so the write position never overtakes
    // the read position.
    char* out = text;
    for (const char* in = text; *in; ++in)
    {
        if (in[0] == '\\' && in[1] == 'n')
        {
            *out++ = '\n';
            ++in;
        }
        else
            *out++ = *in;
    }
    *out = 0;
}

bool isLineEnd(uint8_t c)
{
    return c == '\n' || c == '\r';
}

void addEntry(uint32_t fileIndex, const char* id, const char* text)
{
    // The search also yields the insert position, which keeps gIndex sorted for findEntry.
    auto it = std::lower_bound(gIndex.begin(), gIndex.end(), id, idLess);
    if (it == gIndex.end() || strcmp(it->id, id) != 0)
    {
        gIndex.insert(it, Entry{id, text});
        return;
    }
    // In the base file the first text of an id wins and the duplicate is logged. In the later
    // files the last one wins silently, since replacing texts is their purpose.
    if (fileIndex > 0)
        it->text = text;
    else
        ZYR_LOG_WARNING("String with ids '%s' already exists!\n", id);
}

// The file's name as the file layer reads it: "_lng" becomes the language's suffix.
SimpleString<64> fileName(uint32_t fileIndex)
{
    const char* name = kStringFiles[fileIndex];
    const char* lng = strstr(name, "_lng");
    if (!lng)
        return SimpleString<64>(name);
    // With Russian current, "strings/strings_lng.txt" becomes "strings/strings_rus.txt": the part
    // before the match, the suffix, then the rest after the four characters of "_lng".
    return SimpleString<64>::fromFormat("%.*s%s%s", int(lng - name), name, getLanguageSuffix(), lng + 4);
}

// A strings file is outside input: a line it cannot hold is skipped, and one
// warning per file names the file and what was skipped.
void parseFile(uint32_t fileIndex, const uint8_t* data, uint32_t size)
{
    // Starts at 1 to count a last line that has no line break.
    uint32_t lines = 1;
    for (uint32_t i = 0; i < size; ++i)
        lines += data[i] == '\n' ? 1 : 0;
    // Every entry ends at a line break or the end of the file, so there are at most `lines` of
    // them. Each makes two copies, and a copy costs up to 3 bytes of padding and 1 for the zero,
    // which gives 8 per line. For "a;b\n" that is 4 + 16 + 8 = 28 bytes.
    const uint32_t blockSize = size + 8 * lines + 8;
    uint8_t* block = static_cast<uint8_t*>(zyr_calloc(blockSize));
    if (!ZYR_CHECK(block))
        return;
    gBlocks[fileIndex] = block;
    gIndex.reserve(gIndex.size() + lines);

    uint32_t used = 0;
    uint32_t pos = 0;
    uint32_t entries = 0;
    uint32_t longIds = 0;
    while (pos < size)
    {
        while (pos < size && isLineEnd(data[pos]))
            ++pos;
        // The search covers the rest of the file, not just this line, so a line without a
        // semicolon becomes the start of the next id: "split\nid;joined" has the id "split\nid".
        const void* found = pos < size ? memchr(data + pos, ';', size - pos) : nullptr;
        if (!found)
            break;
        const uint32_t semicolon = uint32_t(static_cast<const uint8_t*>(found) - data);
        uint32_t textEnd = semicolon + 1;
        // Only the line break ends a text; further semicolons belong to it.
        while (textEnd < size && data[textEnd] != '\n')
            ++textEnd;
        // Kept before the '\r' is cut off, so that pos moves on to the line break, which the next
        // round skips.
        const uint32_t next = textEnd;
        if (textEnd > semicolon + 1 && data[textEnd - 1] == '\r')
            --textEnd;
        const uint32_t idLength = semicolon - pos;
        if (idLength > kMaxIdLength)
        {
            ZYR_LOG_ERROR("String ids length is too long (%d)!\n", int32_t(idLength));
            ++longIds;
            pos = next;
            continue;
        }
        const char* id = copyToBlock(block, blockSize, used, data + pos, idLength);
        char* text = copyToBlock(block, blockSize, used, data + semicolon + 1, textEnd - semicolon - 1);
        if (!id || !text)
            break;
        // Has to come after the copy: `data` is const, and the text only gets shorter, so it still
        // fits its place.
        unescapeLineBreaks(text);
        addEntry(fileIndex, id, text);
        ++entries;
        pos = next;
    }
    if (longIds > 0)
        ZYR_LOG_WARNING("Strings file '%s' in storage '%s': %u lines skipped, their ids are longer than %u bytes\n",
                        fileName(fileIndex).c_str(), file::getStorageName(file::stData), longIds, kMaxIdLength);
    else if (entries == 0)
        ZYR_LOG_WARNING("Strings file '%s' in storage '%s' holds no entry (no 'id;text' line)\n",
                        fileName(fileIndex).c_str(), file::getStorageName(file::stData));
}

// Under the lock. Sets `changed` when the language changed: the caller
// announces it once the lock is given back (handlers run under the bus's
// lock and read strings, which takes ours).
bool setLanguageImpl(int32_t language, bool reload, bool& changed)
{
    CriticalSectionLock lock(gLock);
    // Returns before any reload, so setting the same language again neither rereads the files nor
    // announces anything.
    if (language == gLanguage.load())
        return true;
    if (language >= kNumLanguages)
    {
        gLanguage = kNumLanguages;
        changed = true;
        return true;
    }
    if (!isLanguageSupported(language))
    {
        ZYR_LOG_ERROR("Language '%s' is not supported!\n", getLanguageName(language));
        return false;
    }
    // Set before the reload, because reloadStrings and the suffix used for "_lng" paths both read
    // gLanguage.
    gLanguage = language;
    if (reload)
        reloadStrings();
    changed = true;
    return true;
}

void announceLanguage(bool changed)
{
    if (changed)
        event::fireEvent(EVENT_LANGUAGE_CHANGED, nullptr);
}

// Supported languages from config 0's "languages" dictionary, then the
// device's language when the current one is not supported or the player has
// not chosen one.
void applyLanguageConfig(bool& changed)
{
    CriticalSectionLock lock(gLock);
    for (int32_t i = 0; i < kNumLanguages; ++i)
    {
        const auto path = SimpleString<64>::fromFormat("languages.%s", kLanguages[i].name);
        // A language missing from the config counts as off. For English the call only logs a
        // warning and leaves it on.
        setLanguageSupported(i, config::getBool(config::kConfigMain, path.c_str(), false));
    }
    // A chosen language survives a new config only while it is still supported; otherwise the
    // device's language or English takes over.
    if (isLanguageSupported(gLanguage.load()) && !gFollowDevice)
        return;
    const int32_t device = platform::getLanguage();
    setLanguageImpl(isLanguageSupported(device) ? device : lEnglish, true, changed);
}
}  // namespace

void init()
{
    if (!gLock)
        gLock = task::createCriticalSection();
    {
        CriticalSectionLock lock(gLock);
        std::fill(std::begin(gSupported), std::end(gSupported), false);
        gSupported[lEnglish] = true;
        gLanguage = kNumLanguages;
        gFollowDevice = true;
    }
    // Outside the lock: the bus calls onEvent holding its own lock, and onEvent takes ours.
    event::regCallback(EVENT_CONFIGS_APPLIED, onEvent);
}

void shutdown()
{
    if (!gLock)
        return;
    // Comes first, so that no event calls onEvent once the lock is gone.
    event::unregCallback(EVENT_CONFIGS_APPLIED, onEvent);
    {
        CriticalSectionLock lock(gLock);
        gLanguage = kNumLanguages;
        clearTable();
        gIndex.shrink_to_fit();
    }
    // Outside the block above, because the guard must have released the lock before it is
    // destroyed.
    task::destroyCriticalSection(gLock);
    gLock = nullptr;
}

int32_t getLanguage()
{
    return gLanguage.load();
}

bool setLanguage(int32_t language, bool reload)
{
    bool changed = false;
    bool ok;
    {
        CriticalSectionLock lock(gLock);
        // Set before the check, so even a refused language ends the following of the device.
        gFollowDevice = false;
        ok = setLanguageImpl(language, reload, changed);
    }
    announceLanguage(changed);
    return ok;
}

bool isLanguageSupported(int32_t language)
{
    CriticalSectionLock lock(gLock);
    return isValid(language) && gSupported[language];
}

void setLanguageSupported(int32_t language, bool supported)
{
    if (!isValid(language))
        return;
    CriticalSectionLock lock(gLock);
    if (language == lEnglish && !supported)
    {
        ZYR_LOG_WARNING("Trying to turn off default localization language!!!\n");
        return;
    }
    gSupported[language] = supported;
}

bool reloadStrings()
{
    CriticalSectionLock lock(gLock);
    clearTable();
    for (uint32_t f = 0; f < kNumStringFiles; ++f)
    {
        // With English current the language files name the English ones
        // again; a second read would let a later duplicate id win.
        const bool languageFile = f == 1 || f == 3;
        if (languageFile && gLanguage.load() == lEnglish)
            continue;
        // Only the base file is expected to exist; the other three are optional and passed over
        // without a log.
        if (f > 0 && !file::isExists(file::stData, kStringFiles[f]))
            continue;
        uint32_t size = 0;
        uint8_t* data = file::readData(file::stData, kStringFiles[f], &size);
        if (!data)
        {
            if (f == 0)
                ZYR_LOG_ERROR("Couldn't load strings table!\n");
            continue;
        }
        if (size >= kMinFileSize)
            parseFile(f, data, size);
        // parseFile copied what it needs, so the index holds no pointer into this buffer.
        zyr_free(data);
    }
    return true;
}

const char* getString(const char* id, const char* def)
{
    CriticalSectionLock lock(gLock);
    // Checked before the table, so a null id comes back as null here, while with a language set it
    // gives `def`.
    if (!isValid(gLanguage.load()))
        return id;
    if (const Entry* entry = findEntry(id))
        return entry->text;
    ZYR_LOG_WARNING("Couldn't get localization string '%s'!!!\n", id ? id : "");
    return def;
}

bool hasString(const char* id)
{
    CriticalSectionLock lock(gLock);
    return findEntry(id) != nullptr;
}

const char* getFormatString(const char* id, const char* defaultFormat)
{
    CriticalSectionLock lock(gLock);
    // With no language the answer is the default format and not the id, as the caller will format
    // with it.
    const Entry* entry = isValid(gLanguage.load()) ? findEntry(id) : nullptr;
    if (entry && formatsMatch(entry->text, defaultFormat))
        return entry->text;
    if (entry)
        ZYR_LOG_WARNING("Localization string '%s' does not match its default format, the default is used\n", id);
    return defaultFormat;
}

int32_t formatString(char* buffer, uint32_t size, const char* id, const char* defaultFormat, ...)
{
    if (!ZYR_CHECK(buffer && size > 0))
        return -1;
    const char* format = getFormatString(id, defaultFormat);
    va_list args;
    va_start(args, defaultFormat);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is either the caller's own or a text that consumes the same argument kinds. The
    // result is the full length, so a value of `size` or more means the text was cut.
    const int32_t written = vsnprintf(buffer, size, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    return written;
}

const char* getLanguageSuffix()
{
    return getLanguageSuffixByIndex(gLanguage.load());
}

const char* getLanguageSuffixByIndex(int32_t language)
{
    return isValid(language) ? kLanguages[language].suffix : "";
}

const char* getLanguageName(int32_t language)
{
    return isValid(language) ? kLanguages[language].name : "";
}

int32_t getLanguageByName(const char* name)
{
    if (!name)
        return kNumLanguages;
    for (int32_t i = 0; i < kNumLanguages; ++i)
        if (strcmp(kLanguages[i].name, name) == 0)
            return i;
    return kNumLanguages;
}

void onEvent(unsigned char id, void* data)
{
    if (id != EVENT_CONFIGS_APPLIED)
        return;
    const auto* mask = static_cast<const uint64_t*>(data);
    // Bit 0 stands for config 0, which holds the languages; a null mask counts as including it.
    if (!mask || (*mask & 1u))
    {
        bool changed = false;
        applyLanguageConfig(changed);
        announceLanguage(changed);
    }
}
}  // namespace localization
