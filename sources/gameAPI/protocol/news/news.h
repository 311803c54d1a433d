#pragma once

#include <cstdint>
#include <string>

class Material;

// The news the game's operators publish: items with a picture, titles and
// texts in 18 languages, votes and a forum link; private messages to this
// player, first in, first out; and a message of the day shown once per
// period. One state request ("/proto_gs_api/news/state") brings it all; its
// answer is cached in "news/last.data" and replaces the whole state. What the
// player does with an item is reported by small requests whose answers are
// not read. Main thread only; file-level state.
namespace news
{
constexpr int32_t numLanguages = 18;
// Cuts of the texts, in characters (bytes), as the records hold them.
constexpr uint32_t kMaxIdLength = 31;
constexpr uint32_t kMaxTitleLength = 511;
constexpr uint32_t kMaxTextLength = 8195;
constexpr uint32_t kMaxAddressLength = 511;
constexpr uint32_t kMaxPlayerNameLength = 63;
// The period before any answer was applied.
constexpr int32_t kDefaultMessageOfTheDayPeriod = 14400;

void init();
void shutdown();

void requestState(bool forced);
// Applies the bytes of a state answer; false (with a warning) when they do
// not parse, and nothing changes.
bool applyAnswer(const void* data, uint32_t size);

bool hasNewNews();
int32_t getNumNews();
const char* getNewsName(int32_t index);
bool isNewsPlayerSee(const char* name);
bool setNewsPlayerSee(const char* name);
int32_t getNewsStartTime(const char* name);
int32_t getNewsEventStartTime(const char* name);
Material* createNewsImage(const char* name);
const char* getNewsTitle(const char* name, int32_t language);
const char* getNewsDesc(const char* name, int32_t language);
uint32_t getNewsLikeCount(const char* name);
uint32_t getNewsDisikeCount(const char* name);
bool isNewsVoted(const char* name);
bool openNewsForum(const char* name);
bool newsVote(const char* name, bool like);

bool hasPrivateMessage();
const char* getPrivateMessageTitle(int32_t language);
const char* getPrivateMessageDesc(int32_t language);
const char* getPrivateMessageForumURL();
bool popPrivateMessage();
bool openPrivateMessageForumAndPop();
bool openPrivateMessageSupportAndPop();

bool hasMessageOfTheDay();
int64_t updateMessageOfTheDayTime();
const char* getMessageOfTheDayText(int32_t language);

// The forum opened for an item without one of its own: one address for
// language 1, another for every other language (settings).
void setFallbackForumAddresses(const char* forLanguage1, const char* forOthers);
// The device clock the time windows read (seconds); tests give their own.
using ClockFn = int64_t (*)();
void setClock(ClockFn clock);
// The own player's name for "%player_name%" (the own base's, when it loads);
// the messages already there take a new name too.
void setPlayerName(const char* name);
// Whether an id may name a picture file: 1 to 31 letters, digits, '_' and '-'.
bool isSafeId(const std::string& id);
// Every item of the last answer, the active ones and their picture state, for tests.
int32_t getNumAllNews();
bool hasPictureFile(const char* id);
}  // namespace news
