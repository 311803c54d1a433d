#pragma once
// The scenes of a scripted run, told from its session file and its game
// events journal (see main.cpp for the rules).

#include "SessionFrames.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace contact_sheet
{
struct Scene
{
    std::string name;        // from the header comment of its paragraph; may be empty
    bool motion = false;     // a battle: its frames are also an animation
    uint64_t firstLine = 0;  // the session line its paragraph starts on (1-based)
    // Frame numbers and ranges are read as the program's session reader reads them.
    using Range = qor::FrameRange;
    std::vector<Range> captures;
    // Frames of taps on a deck selector "deck_<name>" and the deck's name.
    struct DeckTap
    {
        std::string deck;
        uint64_t frame = 0;
    };
    std::vector<DeckTap> deckTaps;

    bool captures_frame(uint64_t frame) const;
};

struct Scenes
{
    std::vector<Scene> scenes;  // in the session's order; only those that save frames
    uint32_t skippedLines = 0;  // directive lines that could not be read

    // The index of the scene whose capture saves `frame`; -1 for none.
    int sceneOf(uint64_t frame) const;
};

// Bounds of what the readers take; past them a file is cut, with a warning.
// A session is bound as the program binds it.
using qor::kMaxSessionBytes;
constexpr size_t kMaxJournalBytes = 64u << 20;
constexpr size_t kMaxSceneName = 80;

// Reads the session's text; `source` names it in the warnings (one a
// skipped line, at most a few; the count is in skippedLines).
Scenes readScenes(std::string_view session, const char* source);
// Marks the scenes whose deck stretch of the journal loads a battle.
void applyJournal(std::string_view journal, Scenes& scenes);
// The scene's name as a file name part: lower case letters, digits and '_'.
std::string slug(std::string_view name);
}  // namespace contact_sheet
