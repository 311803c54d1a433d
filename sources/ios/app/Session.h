#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor
{
// A scripted run of the program, read from a small text file: one directive
// a line, '#' starts a comment.
//
//   frames 800          the run's length in frames (1 to kMaxSessionFrames)
//   step 0.1            virtual seconds per frame (kMinStep to kMaxStep; 1/60 unless given)
//   capture 1           frames saved as PNG: one frame or a range "99-101"
//   tap move 120        a tap at the centre of the UI element named "move", at frame 120
//   server fail_enter   a scenario switch of the loopback game server; the
//                       script that starts the server hands these on
//
// Frames count from 1. The file is outside input: a line that cannot be
// read is skipped with one warning naming the file and the line.
struct Session
{
    struct Range
    {
        uint64_t first = 0;
        uint64_t last = 0;  // inclusive
    };
    struct Tap
    {
        std::string target;  // the UI element's name
        uint64_t frame = 0;
    };

    uint64_t frames = 0;  // 0: not given
    double step = 0;      // 0: not given
    std::vector<Range> captures;
    std::vector<Tap> taps;
    std::vector<std::string> serverSwitches;  // the words after "server", joined by one blank

    bool isCaptured(uint64_t frame) const;
};

constexpr uint64_t kMaxSessionFrames = 1000000;
constexpr double kMinStep = 0.001;
constexpr double kMaxStep = 0.25;  // the longest step the engine's update queues take whole
// Bounds of what one file may hold.
constexpr size_t kMaxSessionBytes = 1 << 20;
constexpr size_t kMaxSessionEntries = 1000;  // captures, taps and server switches each
constexpr size_t kMaxTargetName = 63;

// Reads the text of a session; `source` names it in the warnings. Returns the
// number of lines skipped. Captures and taps past the length are dropped.
uint32_t readSession(const std::string& text, const char* source, Session& out);
// Reads a session file; false (with one warning) when it cannot be read or
// is larger than kMaxSessionBytes.
bool readSessionFile(const std::string& path, Session& out);
}  // namespace qor
