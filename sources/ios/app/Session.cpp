/*
 * Turns the text of a session into a Session, line by line, and keeps going past lines it cannot
 * use. readSessionFile loads the bytes, readSession resets the result and hands each line to a
 * Reader, which splits it into words, picks the directive by the first word and checks the values
 * before it stores them. The small parsers only answer true or false; the Reader does the warning
 * and counting. Cutting entries to the run's length waits for finish(), because "frames" may stand
 * anywhere in the text.
 */
#include "Session.h"

#include "QorOptions.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qor
{
namespace
{
// The line's words split at blanks and tabs; false when the line holds a
// control character (the file is text, one directive a line).
bool splitWords(const std::string& line, std::vector<std::string>& words)
{
    // On a false return the list may hold the words found before the control character.
    words.clear();
    std::string word;
    for (const char c : line)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; the cast lets UTF-8 text through.
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t')
        {
            // A run of blanks ends one word only, so no empty word is ever stored and callers may
            // read words[0][0].
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has unspecified content, so it is emptied explicitly.
            word.clear();
        }
        else if (u < 0x20 || u == 0x7f)
            return false;
        else
            word += c;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return true;
}

// 1 to kMaxTargetName ASCII characters, compared by range and so independent of the locale. Checks
// both tap targets and store product ids.
bool isTargetName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxTargetName)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Also reads the run's length, which thus keeps the same bounds as a frame number.
bool parseFrame(const std::string& text, uint64_t& out)
{
    return parseSessionFrame(text, out);
}

// A finite decimal number within +-kMaxGestureCoord.
bool parseCoord(const std::string& text, float& out)
{
    if (text.empty() || text.size() > 32)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end check refuses a number with something behind it, such as "12abc". Forms like "0x10"
    // and "1e3" do pass here, since strtod reads them whole, and are caught by their letters
    // below.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || std::fabs(value) > kMaxGestureCoord)
        return false;
    // Hexadecimal and exponent forms are not a session's numbers.
    if (text.find_first_of("xXpPeEnNiI") != std::string::npos)
        return false;
    out = float(value);
    return true;
}

// "F1" to "F12": the key's code.
bool parseFunctionKey(const std::string& text, int32_t& out)
{
    // A leading zero is refused, so "F0" and "F01" fail here, while "F13" has the right form and
    // fails the range check below.
    if (text.size() < 2 || text.size() > 3 || text[0] != 'F' || text[1] == '0' ||
        text.find_first_not_of("0123456789", 1) != std::string::npos)
        return false;
    const int32_t number = int32_t(std::strtol(text.c_str() + 1, nullptr, 10));
    if (number < 1 || number > kKeyF12 - kKeyF1 + 1)
        return false;
    // Counts on consecutive key codes: F12 gives 112 + 12 - 1 = 123.
    out = kKeyF1 + number - 1;
    return true;
}

// "2023-11-14T22:13:20Z": a calendar time in UTC, to the second, from 1970
// to 2999; the milliseconds since 1970.
bool parseStartTime(const std::string& text, int64_t& out)
{
    // YYYY-MM-DDTHH:MM:SSZ, digits where the form has them.
    static constexpr char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
    // The length is compared first because the loop below uses one index for both strings. sizeof
    // counts the closing zero, hence the - 1: 20 characters.
    if (text.size() != sizeof(kForm) - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kForm[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kForm[i])
            return false;
    // Reads digits at a fixed offset without checking them, which holds only after the form check
    // above.
    const auto number = [&](size_t at, size_t digits) {
        int64_t value = 0;
        for (size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int64_t year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int64_t hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The month must be proven here, before it indexes kDays. A leap second (":60") is refused.
    if (year < 1970 || year > 2999 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return false;
    // 2000 is a leap year, 2100 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024-02-29 passes with 28 + 1 days, 2023-02-29 does not.
    if (day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    // Days since 1970-01-01 of the proleptic Gregorian calendar (civil-from-days, inverted).
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. An era is 400 years, always 146097 days. 2023-11-14 has y 2023, era 5 and
    // year of era 23.
    const int64_t era = y / 400;
    const int64_t yearOfEra = y - era * 400;
    // Months count from March as 0, so November is 8: (153 * 8 + 2) / 5 = 245 days lie before it,
    // and the 14th is day 258.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2023-11-14 the day of the
    // era is 23 * 365 + 5 - 0 + 258 = 8658, and 5 * 146097 + 8658 - 719468 = 19675.
    const int64_t days = era * 146097 + dayOfEra - 719468;
    // Day 19675 at 22:13:20 gives 1700000000000, the value of kDefaultSessionStartMs.
    out = ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000;
    return true;
}

// An optional "-" and 1 to 9 digits, not 0.
bool parseErrorCode(const std::string& text, int32_t& out)
{
    // Only the digits are counted, so "-" alone has none and fails. Nine digits stay below
    // 2147483647 and cannot overflow the result.
    const size_t digits = text.size() - (!text.empty() && text[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 9 || text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos)
        return false;
    out = int32_t(std::strtol(text.c_str(), nullptr, 10));
    return out != 0;
}

// A trailing "by FRAME" taken off the words: false when it is malformed
// ("by" and no frame, or a frame out of range).
bool takeByFrame(std::vector<std::string>& words, uint64_t& byFrame)
{
    byFrame = 0;
    // "Network not reachable by 300" leaves three words and the frame 300. A text whose last word
    // but one is "by" therefore needs a frame at its end: "killed by user" is refused, "stopped by
    // user request" is plain text.
    if (words.size() >= 2 && words[words.size() - 2] == "by")
    {
        if (!parseFrame(words.back(), byFrame))
            return false;
        words.resize(words.size() - 2);
    }
    // "by 300" alone leaves no words and fails too, since something must be expected.
    return !words.empty() && words.back() != "by";
}

// The words joined by one blank: 1 to kMaxScriptErrorText characters.
bool joinText(const std::vector<std::string>& words, std::string& out)
{
    // Blanks that were doubled in the file come out single, so an expected text cannot hold two in
    // a row. The bound counts bytes.
    out.clear();
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return !out.empty() && out.size() <= kMaxScriptErrorText;
}

// One row for each gesture directive: Reader::findGesture matches the name, parseGesture checks
// the word count and reads the values, and the usage text becomes the warning when that fails.
struct GestureForm
{
    const char* name;
    Session::Gesture::Kind kind;
    size_t words;  // with the directive
    const char* usage;
};

// The word counts must fit the indices parseGesture reads: 7 is the directive, four coordinates,
// the frame and the moves. A new gesture that lasts more than one frame also needs a case in
// Session::Gesture::lastFrame.
constexpr GestureForm kGestureForms[] = {
    {"tapcell", Session::Gesture::kTapCell, 4, "'tapcell' takes a cell x and y and a frame from 1"},
    {"doubletapcell", Session::Gesture::kDoubleTapCell, 4, "'doubletapcell' takes a cell x and y and a frame from 1"},
    {"dragcell", Session::Gesture::kDragCell, 7,
     "'dragcell' takes two cells (x y x y), a frame from 1 and 1 to 600 moves"},
    {"drag", Session::Gesture::kDrag, 7, "'drag' takes two screen points (x y x y), a frame from 1 and 1 to 600 moves"},
    {"wheel", Session::Gesture::kWheel, 3, "'wheel' takes a non-zero delta and a frame from 1"},
};

bool parseGesture(const GestureForm& form, const std::vector<std::string>& words, Session::Gesture& out)
{
    // The cases below index the words without further checks, so this comparison has to come
    // first.
    if (words.size() != form.words)
        return false;
    out.kind = form.kind;
    switch (form.kind)
    {
    // Has a single value, kept in from[1]; a delta of 0 is refused.
    case Session::Gesture::kWheel:
        return parseCoord(words[1], out.from[1]) && out.from[1] != 0.0f && parseFrame(words[2], out.frame);
    case Session::Gesture::kDragCell:
    case Session::Gesture::kDrag:
    {
        // Read at 64 bits and bounded before it is narrowed, so a huge count cannot wrap into the
        // allowed range.
        uint64_t steps = 0;
        if (!parseCoord(words[1], out.from[0]) || !parseCoord(words[2], out.from[1]) ||
            !parseCoord(words[3], out.to[0]) || !parseCoord(words[4], out.to[1]) || !parseFrame(words[5], out.frame) ||
            !parseCount(words[6].c_str(), steps) || steps < 1 || steps > kMaxDragSteps)
            return false;
        out.steps = uint32_t(steps);
        return true;
    }
    // The single and the double tap share one layout: x, y and frame.
    default:
        return parseCoord(words[1], out.from[0]) && parseCoord(words[2], out.from[1]) &&
               parseFrame(words[3], out.frame);
    }
}

// Applies lines to one Session, which it holds by reference and which must outlive it. The Session
// has to be freshly reset, because zero in its length, step and scale is how a repeated directive
// is told from a first one. Call line() for each line in order, then finish() once.
class Reader
{
public:
    Reader(const char* source, Session& out) : mSource(source ? source : "?"), mOut(out) {}

    void line(uint32_t number, const std::string& text)
    {
        mLine = number;
        std::vector<std::string> words;
        if (!splitWords(text, words))
            return skip("a control character");
        // Only a '#' at the start of the first word makes a comment. In "frames 800 # long" it is
        // an extra word, and the line is skipped. A comment with a control character has already
        // been refused above.
        if (words.empty() || words[0][0] == '#')
            return;
        // Refers into words, which must stay unchanged while it is in use; the expectations below
        // shorten a copy for this reason.
        const std::string& what = words[0];
        if (what == "frames")
        {
            uint64_t frames = 0;
            if (words.size() != 2 || !parseFrame(words[1], frames))
                return skip("'frames' takes one count from 1 to " + std::to_string(kMaxSessionFrames));
            // The first length given stays, and a second one is skipped with a warning.
            if (mOut.frames)
                return skip("the length is already given");
            mOut.frames = frames;
        }
        else if (what == "step")
        {
            double step = 0;
            if (words.size() != 2 || !parseSeconds(words[1].c_str(), step) || step < kMinStep || step > kMaxStep)
                return skip("'step' takes seconds from 0.001 to 0.25");
            // An accepted step is at least kMinStep, so 0 can stand for not given.
            if (mOut.step > 0)
                return skip("the step is already given");
            mOut.step = step;
        }
        else if (what == "scale")
        {
            if (words.size() != 2 || (words[1] != "1" && words[1] != "2"))
                return skip("'scale' takes the screen's pixels per point, 1 or 2");
            if (mOut.scale > 0)
                return skip("the scale is already given");
            mOut.scale = words[1] == "2" ? 2.0f : 1.0f;
        }
        else if (what == "start")
        {
            int64_t startMs = 0;
            if (words.size() != 2 || !parseStartTime(words[1], startMs))
                return skip("'start' takes a calendar time in UTC such as 2023-11-14T22:13:20Z; the run starts at "
                            "the default");
            // Needs a flag of its own: startMs already holds the default, and 0 is a valid start,
            // 1970-01-01T00:00:00Z.
            if (mStartGiven)
                return skip("the start time is already given");
            mStartGiven = true;
            mOut.startMs = startMs;
        }
        else if (what == "capture")
        {
            Session::Range range;
            if (words.size() != 2 || !parseSessionRange(words[1], range))
                return skip("'capture' takes a frame or a range of frames from 1, such as 99-101");
            // Each list has its own bound, checked after the form. The entries before it stay, and
            // the line that would exceed it is skipped.
            if (mOut.captures.size() >= kMaxSessionEntries)
                return skip("too many captures");
            mOut.captures.push_back(range);
        }
        else if (what == "tap")
        {
            Session::Tap tap;
            if (words.size() != 3 || !isTargetName(words[1]) || !parseFrame(words[2], tap.frame))
                return skip("'tap' takes an element name (letters, digits, '_', '-', '.') and a frame from 1");
            if (mOut.taps.size() >= kMaxSessionEntries)
                return skip("too many taps");
            tap.target = words[1];
            mOut.taps.push_back(tap);
        }
        else if (what == "key")
        {
            Session::Key key;
            if (words.size() != 3 || !parseFunctionKey(words[1], key.code) || !parseFrame(words[2], key.frame))
                return skip("'key' takes a function key (F1 to F12) and a frame from 1");
            if (mOut.keys.size() >= kMaxSessionEntries)
                return skip("too many keys");
            mOut.keys.push_back(key);
        }
        else if (const GestureForm* form = findGesture(what))
        {
            // parseGesture may fill some fields before it fails, so it works on a local that is
            // stored only on success.
            Session::Gesture gesture;
            if (!parseGesture(*form, words, gesture))
                return skip(form->usage);
            if (mOut.gestures.size() >= kMaxSessionEntries)
                return skip("too many gestures");
            mOut.gestures.push_back(gesture);
        }
        else if (what == "dismiss")
        {
            uint64_t frame = 0;
            if (words.size() != 2 || !parseFrame(words[1], frame))
                return skip("'dismiss' takes a frame from 1");
            if (mOut.dismissals.size() >= kMaxSessionEntries)
                return skip("too many dismissals");
            mOut.dismissals.push_back(frame);
        }
        else if (what == "background")
        {
            Session::Away away;
            if (words.size() != 3 || !parseFrame(words[1], away.frame) ||
                !parseSeconds(words[2].c_str(), away.seconds) || away.seconds < 0 || away.seconds > kMaxAwaySeconds)
                return skip("'background' takes a frame from 1 and 0 to 86400 seconds away");
            if (mOut.backgrounds.size() >= kMaxSessionEntries)
                return skip("too many stays in the background");
            mOut.backgrounds.push_back(away);
        }
        else if (what == "expect_error")
        {
            Session::Expected expected;
            std::vector<std::string> rest(words.begin() + 1, words.end());
            // "expect_error 667 by 900" gives code 667 and frame 900. The "by" pair has to come
            // off first, so that exactly one word, the code, is left.
            if (!takeByFrame(rest, expected.byFrame) || rest.size() != 1 || !parseErrorCode(rest[0], expected.code))
                return skip("'expect_error' takes a non-zero whole error code, then maybe 'by' and a frame from 1");
            if (mOut.expectedErrors.size() >= kMaxSessionEntries)
                return skip("too many expected errors");
            mOut.expectedErrors.push_back(expected);
        }
        else if (what == "expect_script_error" || what == "expect_log")
        {
            // Both directives have the same form and differ only in the list they fill and the
            // warning for a full one.
            const bool log = what == "expect_log";
            Session::Expected expected;
            std::vector<std::string> rest(words.begin() + 1, words.end());
            if (!takeByFrame(rest, expected.byFrame) || !joinText(rest, expected.text))
                return skip("'" + what + "' takes a text of 1 to 255 characters, then maybe 'by' and a frame from 1");
            std::vector<Session::Expected>& list = log ? mOut.expectedLogs : mOut.expectedScriptErrors;
            if (list.size() >= kMaxSessionEntries)
                return skip(log ? "too many expected log lines" : "too many expected script errors");
            list.push_back(std::move(expected));
        }
        else if (what == "store")
        {
            Session::StoreProduct product;
            // A fourth word is accepted only when it is "declines", so a misspelt one skips the
            // line and does not quietly sell the product.
            const bool declines = words.size() == 4 && words[3] == "declines";
            if ((words.size() != 3 && !declines) || !isTargetName(words[1]) ||
                !parseSeconds(words[2].c_str(), product.dollars) || product.dollars <= 0 ||
                product.dollars > kMaxStoreDollars)
                return skip("'store' takes a product id, a price from 0.01 to 10000 dollars and maybe 'declines'");
            if (mOut.storeProducts.size() >= kMaxSessionEntries)
                return skip("too many store products");
            product.productId = words[1];
            product.declines = declines;
            mOut.storeProducts.push_back(product);
        }
        else if (what == "ad")
        {
            static const std::pair<const char*, Session::AdShow> kOutcomes[] = {
                {"watched", Session::AdShow::kWatched},
                {"closed", Session::AdShow::kClosed},
                {"failed", Session::AdShow::kFailed},
            };
            // A wrong word count gives the same result as an unknown outcome, and words[1] is read
            // only when it exists.
            const auto* found = words.size() == 2 ? std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                                                 [&](const auto& o) { return words[1] == o.first; })
                                                  : std::end(kOutcomes);
            if (found == std::end(kOutcomes))
                return skip("'ad' takes one of watched, closed and failed");
            if (mOut.adShows.size() >= kMaxSessionEntries)
                return skip("too many ad shows");
            mOut.adShows.push_back(found->second);
        }
        else if (what == "network")
        {
            // "on" maps to kNetworkOn, which is -1, to keep it apart from 0 for "off": "network
            // off 6272" stores status 0 from frame 6272.
            static const std::pair<const char*, int32_t> kStates[] = {
                {"off", 0}, {"wifi", 1}, {"cellular", 2}, {"on", Session::kNetworkOn}};
            Session::NetworkChange change;
            const auto* found = words.size() == 3 ? std::find_if(std::begin(kStates), std::end(kStates),
                                                                 [&](const auto& s) { return words[1] == s.first; })
                                                  : std::end(kStates);
            if (found == std::end(kStates) || !parseFrame(words[2], change.frame))
                return skip("'network' takes one of off, on, wifi and cellular and a frame from 1");
            if (mOut.networkChanges.size() >= kMaxSessionEntries)
                return skip("too many network changes");
            change.status = found->second;
            mOut.networkChanges.push_back(change);
        }
        else if (what == "launch")
        {
            std::string reason;
            if (words.size() != 2)
                return skip("'launch' takes one name=value");
            // One per name, a later value replacing the earlier, within the layer's bound.
            if (!mLaunch.add(words[1], reason))
                return skip("'launch' " + words[1].substr(0, 80) + ": " + reason);
            // The whole list is copied after each accepted line, so a replaced value reaches the
            // result and a refused one leaves it as it was.
            mOut.launchParameters = mLaunch.entries();
        }
        else if (what == "server")
        {
            if (words.size() < 2)
                return skip("'server' takes a switch");
            if (mOut.serverSwitches.size() >= kMaxSessionEntries)
                return skip("too many server switches");
            // The words are not checked against known switches; "server a  b" is stored as "a b".
            std::string joined = words[1];
            for (size_t i = 2; i < words.size(); ++i)
                joined += " " + words[i];
            mOut.serverSwitches.push_back(joined);
        }
        else
            skip("unknown directive");
    }

    // What the length leaves out is dropped, each kind with one warning.
    void finish()
    {
        // Without a given length nothing is cut.
        if (!mOut.frames)
            return;
        const uint64_t frames = mOut.frames;
        const size_t captures = mOut.captures.size();
        // Ranges that start too late go before the rest are shortened, or a range could end before
        // it starts. With 100 frames, "99-101" becomes 99 to 100 without a warning, as the count
        // stays the same, and "101-103" is dropped with one.
        std::erase_if(mOut.captures, [frames](const Session::Range& r) { return r.first > frames; });
        for (Session::Range& range : mOut.captures)
            range.last = std::min(range.last, frames);
        if (captures != mOut.captures.size())
            warn("captures after the last frame are dropped");
        const size_t taps = mOut.taps.size();
        std::erase_if(mOut.taps, [frames](const Session::Tap& t) { return t.frame > frames; });
        if (taps != mOut.taps.size())
            warn("taps after the last frame are dropped");
        // With 800 frames a key pressed at 799 stays and one at 800 goes, as its release would
        // fall on frame 801.
        const size_t keys = mOut.keys.size();
        // A key is released on the frame after its press.
        std::erase_if(mOut.keys, [frames](const Session::Key& k) { return k.frame >= frames; });
        if (keys != mOut.keys.size())
            warn("keys released after the last frame are dropped");
        const size_t gestures = mOut.gestures.size();
        // A gesture is dropped whole and never shortened, since a cut drag would leave the finger
        // down. A drag at frame 500 with 10 moves needs a run of at least 511 frames.
        std::erase_if(mOut.gestures, [frames](const Session::Gesture& g) { return g.lastFrame() > frames; });
        if (gestures != mOut.gestures.size())
            warn("gestures that end after the last frame are dropped");
        const size_t networkChanges = mOut.networkChanges.size();
        std::erase_if(mOut.networkChanges, [frames](const Session::NetworkChange& n) { return n.frame > frames; });
        if (networkChanges != mOut.networkChanges.size())
            warn("network changes after the last frame are dropped");
    }

    uint32_t skipped() const { return mSkipped; }

private:
    // Points into the constant table, so the result stays valid. Null lets line() go on to the
    // remaining directives.
    static const GestureForm* findGesture(const std::string& what)
    {
        for (const GestureForm& form : kGestureForms)
            if (what == form.name)
                return &form;
        return nullptr;
    }
    // Returns nothing, which lets line() leave with "return skip(...)". The line number is the one
    // line() stored last.
    void skip(const std::string& why)
    {
        ++mSkipped;
        ZYR_LOG_WARNING("Session '%s' line %u skipped: %s\n", mSource.c_str(), mLine, why.c_str());
    }
    // Does not count, so entries dropped by finish() are absent from the number readSession
    // returns.
    void warn(const std::string& what) { ZYR_LOG_WARNING("Session '%s': %s\n", mSource.c_str(), what.c_str()); }

    std::string mSource;
    Session& mOut;
    uint32_t mLine = 0;
    uint32_t mSkipped = 0;
    bool mStartGiven = false;
    // Lives as long as the Reader, so a name repeated on a later line meets the earlier value.
    launch::LaunchParameters mLaunch;
};
}  // namespace

// finish() relies on this to keep only gestures that fit the run whole. A double tap at 400 ends
// at 401; a drag at 500 with 10 moves ends at 511.
uint64_t Session::Gesture::lastFrame() const
{
    switch (kind)
    {
    case kDoubleTapCell:
        return frame + 1;
    case kDragCell:
    case kDrag:
        return frame + steps + 1;  // the finger lifts the frame after the last move
    default:
        return frame;
    }
}

bool Session::isCaptured(uint64_t frame) const
{
    // Both ends count, so "99-101" captures three frames. Ranges may overlap or come in any order.
    return std::any_of(captures.begin(), captures.end(),
                       [frame](const Range& r) { return frame >= r.first && frame <= r.last; });
}

uint32_t readSession(const std::string& text, const char* source, Session& out)
{
    // Whatever the caller had in out is lost, even when the text is empty.
    out = Session();
    Reader reader(source, out);
    uint32_t number = 0;
    size_t start = 0;
    // A last line without a newline is read as well, and a newline at the very end adds no empty
    // line. Empty lines do count, which keeps the numbers in the warnings equal to those of the
    // file.
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Text with CRLF line ends leaves a '\r' here, which splitWords would refuse as a control
        // character, skipping every such line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        reader.line(++number, line);
        start = end + 1;
    }
    reader.finish();
    return reader.skipped();
}

// Built from constants alone, with nothing asked of the host, so each call gives the same device.
foundation::DeviceInfo sessionDevice()
{
    foundation::DeviceInfo device;
    device.preferredLanguages = {"en-US"};
    device.localeIdentifier = "en_US";
    device.countryCode = "US";
    device.timeZoneName = "UTC";
    device.timeZoneOffsetSeconds = 0;
    device.systemName = "iOS";
    device.systemVersion = "16.7";
    device.machine = "iPad8,1";
    // The value, 4294967296, does not fit 32 bits, hence the 64-bit literal.
    device.physicalMemoryBytes = 4ULL << 30;
    return device;
}

bool readSessionFile(const std::string& path, Session& out)
{
    // Reset before the read, so after a failure the caller finds the defaults and no earlier
    // session.
    out = Session();
    // Without blocking, regular files only: a FIFO would wait for a writer for ever.
    uint32_t size = 0;
    file::ReadStatus status = file::ReadStatus::Read;
    uint8_t* data = file::readWhole(file::stNone, path.c_str(), &size, &status, uint32_t(kMaxSessionBytes));
    if (!data)
        ZYR_LOG_WARNING("Session '%s' cannot be read: it %s\n", path.c_str(), file::describeReadStatus(status));
    if (!data)
        return false;
    // Copied by its size, so the bytes need no closing zero. The buffer belongs to this function
    // and is released as soon as the copy exists.
    const std::string text(reinterpret_cast<const char*>(data), size);
    zyr_free(data);
    // The number of skipped lines is not passed on: a file that was read gives true even when some
    // of its lines were refused.
    readSession(text, path.c_str(), out);
    return true;
}
}  // namespace qor
