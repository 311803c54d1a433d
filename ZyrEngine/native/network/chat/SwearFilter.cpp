#include "network/chat/SwearFilter.h"

#include "core/Log.h"
#include "tools/encoding/Utf8.h"

#include <cstring>
#include <string>
#include <vector>

namespace chat
{
namespace
{
// Longest word and delimiter set kept, in characters.
constexpr size_t kMaxWord = 31;
// Longest text sent, in characters.
constexpr size_t kMaxText = 1024;
const wchar_t kDefaultDelimiters[] = L" ,.";

std::vector<std::wstring> gWords;
std::wstring gDelimiters = kDefaultDelimiters;
wchar_t gReplaceWith = 0;  // 0: matched words are deleted
std::string gResult;

std::wstring toWide(const char* text)
{
    std::wstring out;
    if (text)
        utf8::decode(text, static_cast<uint32_t>(std::strlen(text)), out);
    return out;
}

bool isDelimiter(wchar_t c)
{
    return gDelimiters.find(c) != std::wstring::npos;
}
}  // namespace

void loadSwearingList(plist::Elem root)
{
    gWords.clear();
    gReplaceWith = 0;
    gDelimiters = kDefaultDelimiters;
    plist::Elem words = plist::getElem(root, "words");
    for (uint32_t i = 0; i < plist::getNumElems(words); ++i)
    {
        std::wstring w = toWide(plist::getString(plist::getElemByIndex(words, i), ""));
        if (w.empty())
            continue;
        if (w.size() > kMaxWord)
            w.resize(kMaxWord);
        gWords.push_back(w);
    }
    std::wstring delimiters = toWide(plist::getString(plist::getElem(root, "delimeters"), ""));
    if (!delimiters.empty())
        gDelimiters = delimiters.substr(0, kMaxWord);
    std::wstring replace = toWide(plist::getString(plist::getElem(root, "replaceWith"), ""));
    if (!replace.empty())
        gReplaceWith = replace[0];
}

const char* _checkForLengthAndSwearing(const char* text)
{
    std::wstring out = toWide(text);
    if (out.size() > kMaxText)
    {
        ZYR_LOG_WARNING("Message is too long (%d), cutting to (%d)...\n!", static_cast<int>(out.size()),
                        static_cast<int>(kMaxText));
        out.resize(kMaxText);
    }
    std::wstring match = out;
    for (wchar_t& c : match)
        if ((c >= 65 && c <= 90) || (c >= 1040 && c <= 1071))
            c = static_cast<wchar_t>(c + 32);
    for (const std::wstring& word : gWords)
    {
        size_t p = 0;
        while (!match.empty() && p < match.size())
        {
            const size_t i = match.find(word, p);
            if (i == std::wstring::npos)
                break;
            const size_t e = i + word.size();
            const bool before = i == 0 || isDelimiter(match[i - 1]);
            const bool after = e >= match.size() || isDelimiter(match[e]);
            bool counts = before && after;
            if (gDelimiters.empty())
                counts = i == 0 && e == match.size();
            if (!counts)
            {
                p = e;
                continue;
            }
            if (gReplaceWith)
            {
                for (size_t k = i; k < e; ++k)
                    out[k] = match[k] = gReplaceWith;
            }
            else
            {
                out.erase(i, word.size());
                match.erase(i, word.size());
            }
        }
    }
    gResult.clear();
    for (wchar_t c : out)
        utf8::encode(static_cast<uint32_t>(c), gResult);
    return gResult.c_str();
}
}  // namespace chat
