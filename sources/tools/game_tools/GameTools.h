#pragma once

#include "common/SimpleString.h"

#include <cstdint>

namespace plist
{
class Element;
class Allocator;
}

// Free functions that the whole game logic and the scripts share.
namespace game_tools
{
// Seconds of a duration text such as "1d12h", "90m" or "10s": each of the
// units w, d, h, m, s (either case) counts once, in that order, with the
// number at the start of what is left of the text. A number without a unit
// counts nothing.
uint32_t parseConfigTimeStr(const char* text);

// A property list (either form) from outside bytes, or null. A failure is
// reported with the caller's source file (its name after the last "/"), line
// and context text, so that bad data can be traced to the place that read it.
plist::Element* loadPlistFromBuffer(const void* data, uint32_t size, plist::Allocator* allocator, const char* context,
                                    const char* sourceFile, int32_t line);

// ---- Server time, in seconds ----
// The server's clock once an answer carried it, before that the local clock.
int64_t getServerTime();
int64_t getServerTimeCurrent();
// Seconds from now (server time) to `endTime`; 0 when it is not after now.
uint32_t getTimeLeft(int64_t endTime);
bool isInFuture(int64_t time);

// The sector of `angle` (radians, any turn) among `count` equal sectors of
// one turn, sector 0 starting at 0.
uint32_t rotationToIntRange(float angle, uint32_t count);

// The protocol's language value (1-based) as a language index; an unknown
// one is reported and gives 0.
int32_t toLanguageIndex(int32_t language);

// A frames storage of the materials named by `format` with each number from
// `first` (below 0 counts as 1) to `last`, up or down; a negative `last`
// walks up until a material is missing (at most 1024 frames). With pingPong
// the frames run back again (a, b, c, b, a). The format comes from scripts:
// only integer conversions and "%%", at most one conversion. Messages are
// appended to `error` when given. The slot, or -1 when no group was made.
// Whether a frame-name format from scripts is safe to fill with one integer:
// at most one conversion, an integer one (flags, width and precision
// allowed), besides "%%".
bool isFrameNameFormat(const char* format);
// The integer conversions of a format from outside input (flags, width and
// precision allowed, "%%" not counted), or -1 when it holds any other
// conversion or is null.
int32_t countIntegerConversions(const char* format);

int32_t _loadAnimFrames(const char* format, int32_t first, int32_t last, bool pingPong, bool ignoreNonExistentMats,
                        SimpleString<2048>* error);

// The admin panel's page of the current account, derived from the server
// address: production hosts ending in the maker's domain suffix get the
// admin panel's host. The suffix and host are settings, empty until set;
// without a suffix the address is used as it is.
void setAdminPanelSettings(const char* domainSuffix, const char* adminPanelHost);
SimpleString<512> getAdminPanelLink();

// Restarts the game session on the root's next update once the application
// is active; the caller's own work finishes first.
void restartGame();

// The scripts' one-shot wish to open the attack space-map popup: read once, then cleared.
void setWantToOpenAttackSpaceMapPopup(bool want);
bool takeWantToOpenAttackSpaceMapPopup();
}  // namespace game_tools
