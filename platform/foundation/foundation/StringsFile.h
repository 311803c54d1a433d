#pragma once

#include <map>
#include <string>
#include <vector>

// The bundle's localized strings files ("Localizable.strings" in a language
// folder such as "en.lproj"): lines of "key" = "value"; with comments, in
// UTF-8 or in UTF-16 with its byte-order mark. They come with the bundle, so
// they are outside input: a file that does not parse gives no strings and
// a reason that names the line.
namespace foundation
{
// Parses the whole text into `out` (a later key replaces an earlier one).
// False with `error` set ("line 3: unterminated string") for text that is
// not a strings file; `out` is then left empty.
bool parseStringsFile(const std::string& bytes, std::map<std::string, std::string>& out, std::string& error);

// The language folders to look in, best first, for the preferred languages
// ("pt-BR" gives "pt-BR.lproj", then "pt.lproj"), then "Base.lproj" and
// "en.lproj".
std::vector<std::string> stringsFolders(const std::vector<std::string>& preferredLanguages);

// Reads "<resourcePath>/<folder>/Localizable.strings" from the first folder
// of stringsFolders that has the file. Answers the path read ("" when no
// folder has one); `error` is set when that file could not be read whole
// or does not parse, and `out` is then empty. Only a regular file of at most
// 4 MiB is read, and its opening never blocks.
std::string readLocalizedStrings(const std::string& resourcePath, const std::vector<std::string>& preferredLanguages,
                                 std::map<std::string, std::string>& out, std::string& error);
}  // namespace foundation
