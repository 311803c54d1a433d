#pragma once

#include "core/plist/PlistAccess.h"

// The rules for outgoing chat text: the length limit and the swear-word filter.
namespace chat
{
// Takes the word list, the delimiters ("delimeters") and the replacement
// character ("replaceWith") from the filter's config root.
void loadSwearingList(plist::Elem root);
// The text cut to 1024 characters with every listed word that stands between
// delimiters overwritten or removed. Valid until the next call.
const char* _checkForLengthAndSwearing(const char* text);
}  // namespace chat
