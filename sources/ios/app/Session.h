#pragma once

#include "SessionFrames.h"
#include "foundation/Device.h"
#include "launch/LaunchParameters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor
{
// Where a session's clock starts unless it says: 2023-11-14T22:13:20Z.
constexpr int64_t kDefaultSessionStartMs = 1700000000000LL;

// The device every session plays, on whatever machine: an iPad in English
// (United States) on UTC with 4 GiB of memory and 32 GiB free, rather than
// what LANG, TZ, uname, /proc/meminfo and the file system say, none of which
// may reach a session's frames, requests or journal.
foundation::DeviceInfo sessionDevice();
constexpr int64_t kSessionFreeStorageBytes = 32LL << 30;
// The C library's time zone of that device, for TZ.
constexpr const char* kSessionTimeZone = "UTC0";

// Key codes of the function keys a session presses.
constexpr int32_t kKeyF1 = 112;
constexpr int32_t kKeyF12 = 123;

// A scripted run of the program, read from a small text file: one directive
// a line, '#' starts a comment.
//
//   frames 800          the run's length in frames (1 to kMaxSessionFrames)
//   step 0.1            virtual seconds per frame (kMinStep to kMaxStep; 1/60 unless given)
//   scale 2             the screen's pixels per point: 1 (the tablet at 1024 x 768, unless
//                       given) or 2 (the retina tablet's 2048 x 1536); qor's --scale wins
//   start 2023-11-14T22:13:20Z   the calendar time (UTC) the run's clock starts
//                       at; kDefaultSessionStartMs unless given
//   capture 1           frames saved as PNG: one frame or a range "99-101"
//   tap move 120        a tap at the centre of the UI element named "move", at frame 120
//   server fail_enter   a scenario switch of the loopback game server; the
//                       script that starts the server hands these on
//   tapcell 24 24 300   a tap over the scene point of map cell (24, 24) at frame 300
//   doubletapcell 24 24 400   two such taps, at frames 400 and 401
//   dragcell 24 24 30 26 500 10   a finger down over cell (24, 24) at frame 500,
//                       moved in 10 even steps (a frame each) to over cell
//                       (30, 26), lifted on the frame after
//   drag 400 300 200 200 600 10   the same from and to screen points
//   wheel -1 700        a wheel scroll of -1 (in; +1 out) at the screen centre
//   key F1 6550         a function key (F1 to F12) pressed at frame 6550 and
//                       released on the next
//   dismiss 1830        the open alert's button is pressed at frame 1830
//   background 1780 10  the application goes to the background at frame 1780
//                       and returns two turns later, 10 calendar seconds on
//   expect_error 667    one game network error of this code is provoked on
//                       purpose: the verdict takes it as no fault, and its
//                       absence as one; the warning and error lines of the
//                       failed request (its address and the code, in the five
//                       frames up to the error) are no fault either
//   expect_script_error a deliberate script error   one script error whose
//                       message holds this text is raised on purpose: the
//                       verdict takes it as no fault, and its absence as one;
//                       so are its own report in its frame and the readings
//                       of the answer it left missing, with their call stacks
//   expect_log Network not reachable   log lines at warning or error level
//                       that hold this text are written on purpose: no fault;
//                       that none is written is one
//   Each of the three expectations may end in "by FRAME": it must have come
//   by that frame, and is checked on a run cut short by --frames or
//   --seconds once the run reached the frame. Without it, an expectation is
//   checked on a whole run only.
//   ad closed           how the next rewarded video of the ads stand-in ends:
//                       watched (to its end), closed (early) or failed (not
//                       displayed); one line per show, in order; shows past
//                       the list are watched
//   network off 6272    from this frame the network is not reachable (wifi,
//                       cellular: reachable that way); "on" lifts the forced
//                       status: the run's own (a loopback server: Wi-Fi)
//
// Cells are the map's (fractions allowed, as footprint centres have them);
// screen points are the view's. A map point is turned into a screen point
// through the camera of the gesture's first frame.
// Frames count from 1. The file is outside input: a line that cannot be
// read is skipped with one warning naming the file and the line.
struct Session
{
    using Range = FrameRange;
    struct Tap
    {
        std::string target;  // the UI element's name
        uint64_t frame = 0;
    };

    struct Gesture
    {
        enum Kind
        {
            kTapCell,
            kDoubleTapCell,
            kDragCell,
            kDrag,
            kWheel,
        };
        Kind kind = kTapCell;
        float from[2] = {0, 0};  // cell or screen point; the wheel's delta in from[1]
        float to[2] = {0, 0};    // drags only
        uint64_t frame = 0;
        uint32_t steps = 0;  // drags only: moves, one a frame
        // The last frame the gesture touches.
        uint64_t lastFrame() const;
    };

    uint64_t frames = 0;                       // 0: not given
    double step = 0;                           // 0: not given
    float scale = 0;                           // the screen's pixels per point, 1 or 2; 0: not given
    int64_t startMs = kDefaultSessionStartMs;  // the clock's start, milliseconds since 1970 (UTC)
    std::vector<Range> captures;
    std::vector<Tap> taps;
    std::vector<Gesture> gestures;
    struct Key
    {
        int32_t code = 0;  // the keyboard's key code: F1 is 112, F12 is 123
        uint64_t frame = 0;
    };
    std::vector<Key> keys;
    std::vector<std::string> serverSwitches;  // the words after "server", joined by one blank
    std::vector<uint64_t> dismissals;         // frames
    struct Away
    {
        uint64_t frame = 0;
        double seconds = 0;  // calendar seconds spent away
    };
    std::vector<Away> backgrounds;
    // An expected failure: a game network error's code, or a text (the
    // words after the directive, joined by one blank) that a script error
    // or a log line holds, and the frame by which it must have come.
    struct Expected
    {
        int32_t code = 0;
        std::string text;
        uint64_t byFrame = 0;  // 0: by the end of a whole run
        bool operator==(const Expected&) const = default;
    };
    std::vector<Expected> expectedErrors;        // "expect_error CODE [by FRAME]"
    std::vector<Expected> expectedScriptErrors;  // "expect_script_error TEXT [by FRAME]"
    std::vector<Expected> expectedLogs;          // "expect_log TEXT [by FRAME]"
    // What the store double sells in this run: "store <product id> <dollars> [declines]".
    struct StoreProduct
    {
        std::string productId;
        double dollars = 0;
        bool declines = false;  // every payment for it fails
    };
    std::vector<StoreProduct> storeProducts;
    // The ads stand-in's rewarded shows, in order: "ad <outcome>".
    enum class AdShow
    {
        kWatched,
        kClosed,
        kFailed,
    };
    std::vector<AdShow> adShows;
    // The reachability the run forces from a frame on: "network <off|on|wifi|cellular> <frame>".
    struct NetworkChange
    {
        uint64_t frame = 0;
        int32_t status = 0;  // 0 not reachable, 1 Wi-Fi, 2 cellular; kNetworkOn: the force lifted
    };
    static constexpr int32_t kNetworkOn = -1;
    std::vector<NetworkChange> networkChanges;
    // The run's launch parameters, each checked, one per name.
    std::vector<launch::Parameter> launchParameters;

    bool isCaptured(uint64_t frame) const;
};

constexpr double kMinStep = 0.001;
constexpr double kMaxStep = 0.25;  // the longest step the engine's update queues take whole
// Bounds of what one file may hold (and kMaxSessionBytes, SessionFrames.h).
constexpr size_t kMaxSessionEntries = 1000;  // captures, taps, keys and server switches each
constexpr size_t kMaxTargetName = 63;
constexpr size_t kMaxScriptErrorText = 255;  // also an expected log line's text
// A gesture's coordinates lie within +-kMaxGestureCoord; a drag has 1 to kMaxDragSteps moves.
constexpr double kMaxGestureCoord = 100000;
constexpr uint32_t kMaxDragSteps = 600;
// The dearest product a session's store sells, in dollars.
constexpr double kMaxStoreDollars = 10000;
// The longest stay in the background a session may ask for.
constexpr double kMaxAwaySeconds = 86400;

// Reads the text of a session; `source` names it in the warnings. Returns the
// number of lines skipped. Captures, taps, keys and gestures past the length are dropped.
uint32_t readSession(const std::string& text, const char* source, Session& out);
// Reads a session file; false (with one warning) when it cannot be read or
// is larger than kMaxSessionBytes.
bool readSessionFile(const std::string& path, Session& out);
}  // namespace qor
