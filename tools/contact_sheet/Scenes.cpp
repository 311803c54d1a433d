/*
 * Splits a scripted session into scenes and decides which of them show motion. readScenes goes
 * line by line: a run of comment lines opens a scene, and the capture and tap lines below fill it
 * until the next run. A scene is marked as motion by a tap target, by a word in its name or, in
 * applyJournal, by what the journal logged after a deck was opened. applyJournal works on the
 * result of readScenes and only ever sets the mark. sceneOf maps a frame back to its scene.
 */
#include "Scenes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace contact_sheet
{
namespace
{
// Bad lines past this number are counted but not printed one by one. Six bad lines give five
// warnings and a total; five give no total.
constexpr uint32_t kMaxLineWarnings = 5;

// Returns a view into the caller's text, so the result lives only as long as that text. The casts
// are needed because std::isspace is undefined for negative char values.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size())
    {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        const size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        if (at > start)
            out.push_back(line.substr(start, at - start));
    }
    return out;
}

// Only `text` is lowered, so `word` has to be given in lower case. A letter on either side rules a
// match out: "Counterattack" does not hold the word "attack", while "Attack 2" and "attacks" do.
bool lowerContainsWord(std::string_view text, std::string_view word)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1))
    {
        const bool startOk = at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]));
        const size_t end = at + word.size();
        // "attack" also as "attacks"; not "attacker" inside a longer word list.
        const bool endOk = end >= lower.size() || !std::isalpha(static_cast<unsigned char>(lower[end])) ||
                           (lower[end] == 's' &&
                            (end + 1 >= lower.size() || !std::isalpha(static_cast<unsigned char>(lower[end + 1]))));
        if (startOk && endOk)
            return true;
    }
    return false;
}

// The scene's name from the first line of its header comment: the text
// before the first '(' or ':', without a leading "The ".
std::string headerName(std::string_view comment)
{
    std::string_view text = trim(comment);
    // For "The last duel. (slow): night" the cut at '(' leaves "The last duel. ", the steps below
    // drop the space and the dot, and the result is "last duel". A comment that starts with '(' or
    // ':' gives an empty name.
    const size_t cut = text.find_first_of("(:");
    if (cut != std::string_view::npos)
        text = text.substr(0, cut);
    text = trim(text);
    while (!text.empty() && (text.back() == '.' || text.back() == ','))
        text.remove_suffix(1);
    if (text.size() > 4 && text.substr(0, 4) == "The ")
        text.remove_prefix(4);
    std::string name(trim(text));
    if (name.size() > kMaxSceneName)
    {
        name.resize(kMaxSceneName);
        // No half of a UTF-8 sequence at the end.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
            name.pop_back();
    }
    return name;
}
}  // namespace

bool Scene::captures_frame(uint64_t frame) const
{
    // Both ends of a range belong to it: 10 to 12 holds the frames 10, 11 and 12.
    for (const Range& range : captures)
        if (frame >= range.first && frame <= range.last)
            return true;
    return false;
}

int Scenes::sceneOf(uint64_t frame) const
{
    // When the ranges of two scenes share a frame, the scene earlier in the session gets it.
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].captures_frame(frame))
            return static_cast<int>(i);
    return -1;
}

Scenes readScenes(std::string_view session, const char* source)
{
    Scenes out;
    if (session.size() > kMaxSessionBytes)
    {
        fprintf(stderr, "contact_sheet: warning: %s holds more than %zu bytes; the rest is not read\n", source,
                kMaxSessionBytes);
        session = session.substr(0, kMaxSessionBytes);
    }
    std::vector<Scene> all(1);  // the lines before the first header: a scene without a name
    bool lastWasComment = false;
    uint64_t lineNumber = 0;
    size_t at = 0;
    while (at < session.size())
    {
        size_t end = session.find('\n', at);
        if (end == std::string_view::npos)
            end = session.size();
        std::string_view line = session.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        const std::string_view body = trim(line);
        if (!body.empty() && body.front() == '#')
        {
            // Only the first line of a run opens a scene. A blank line or a directive ends the
            // run, so two comment blocks with an empty line between them make two scenes.
            if (!lastWasComment)
            {
                Scene scene;
                scene.name = headerName(body.substr(1));
                scene.firstLine = lineNumber;
                all.push_back(std::move(scene));
            }
            lastWasComment = true;
            continue;
        }
        lastWasComment = false;
        const size_t hash = body.find('#');
        const std::vector<std::string_view> parts = words(hash == std::string_view::npos ? body : body.substr(0, hash));
        if (parts.empty())
            continue;
        // `all` starts with one entry, so back() is valid even for directives that come before a
        // header.
        Scene& scene = all.back();
        bool readable = true;
        if (parts[0] == "capture")
        {
            Scene::Range range;
            readable = parts.size() == 2 && qor::parseSessionRange(parts[1], range);
            if (readable)
                scene.captures.push_back(range);
        }
        else if (parts[0] == "tap")
        {
            uint64_t frame = 0;
            readable = parts.size() == 3 && qor::parseSessionFrame(parts[2], frame);
            if (readable)
            {
                const std::string_view target = parts[1];
                constexpr std::string_view kBattle = "_battle";
                // A target can pass both this test and the next: "deck_ice_battle" sets the mark
                // and also records a tap on deck "ice_battle". The size checks demand at least one
                // character besides the fixed part.
                if (target.size() > kBattle.size() && target.substr(target.size() - kBattle.size()) == kBattle)
                    scene.motion = true;
                if (target.size() > 5 && target.substr(0, 5) == "deck_" && target != "deck_main")
                    scene.deckTaps.push_back({std::string(target.substr(5)), frame});
            }
        }
        // Other directives say nothing about the scenes.
        if (!readable)
        {
            if (out.skippedLines < kMaxLineWarnings)
                fprintf(stderr, "contact_sheet: warning: %s:%llu: cannot read \"%.*s\"; skipped\n", source,
                        static_cast<unsigned long long>(lineNumber),
                        static_cast<int>(std::min<size_t>(body.size(), 80)), body.data());
            ++out.skippedLines;
        }
    }
    if (out.skippedLines > kMaxLineWarnings)
        fprintf(stderr, "contact_sheet: warning: %s: %u lines skipped in all\n", source, out.skippedLines);
    // Captures may stand anywhere in a paragraph, so a scene can be dropped only after the last
    // line is read. Those kept stay in session order.
    for (Scene& scene : all)
    {
        if (scene.captures.empty())
            continue;
        for (const char* word : {"attack", "defense", "defence", "replay"})
            if (lowerContainsWord(scene.name, word))
                scene.motion = true;
        out.scenes.push_back(std::move(scene));
    }
    return out;
}

void applyJournal(std::string_view journal, Scenes& scenes)
{
    if (journal.size() > kMaxJournalBytes)
    {
        fprintf(stderr, "contact_sheet: warning: the journal holds more than %zu bytes; the rest is not read\n",
                kMaxJournalBytes);
        journal = journal.substr(0, kMaxJournalBytes);
    }
    // Each "deck <name>" line opens a stretch that lasts to the next one;
    // per deck, whether each of its stretches loaded a battle.
    std::map<std::string, std::vector<bool>, std::less<>> stretches;
    std::vector<bool>* open = nullptr;
    size_t at = 0;
    while (at < journal.size())
    {
        size_t end = journal.find('\n', at);
        if (end == std::string_view::npos)
            end = journal.size();
        const std::string_view line = trim(journal.substr(at, end - at));
        at = end + 1;
        if (line.size() > 5 && line.substr(0, 5) == "deck ")
        {
            // The pointer stays valid while more decks are added, because std::map does not move
            // its elements. With the lines "deck a", "onLoadingAttackFinish", "deck b", "deck a"
            // the lists become a = {true, false} and b = {false}.
            open = &stretches[std::string(trim(line.substr(5)))];
            open->push_back(false);
        }
        else if (open && line == "onLoadingAttackFinish")
        {
            open->back() = true;
        }
    }
    // The session's deck taps in frame order: the k-th tap on a deck is its
    // k-th stretch of the journal.
    struct Tap
    {
        uint64_t frame;
        size_t scene;
        const std::string* deck;
    };
    std::vector<Tap> taps;
    for (size_t i = 0; i < scenes.scenes.size(); ++i)
        for (const Scene::DeckTap& tap : scenes.scenes[i].deckTaps)
            taps.push_back({tap.frame, i, &tap.deck});
    // Taps with the same frame keep the order in which the scenes list them.
    std::stable_sort(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.frame < b.frame; });
    std::map<std::string, size_t, std::less<>> seen;
    for (const Tap& tap : taps)
    {
        // With a = {true, false}, the first tap on a marks its scene, the second leaves its scene
        // as it was, and a third has no stretch and changes nothing.
        const size_t index = seen[*tap.deck]++;
        const auto found = stretches.find(*tap.deck);
        if (found != stretches.end() && index < found->second.size() && found->second[index])
            scenes.scenes[tap.scene].motion = true;
    }
}

// Runs of other characters become a single '_', and none is left at either end: "Attack: Round 2!"
// gives "attack_round_2". Different names can share a slug.
std::string slug(std::string_view name)
{
    std::string out;
    for (char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 0x80)
            out += static_cast<char>(std::tolower(u));
        else if (!out.empty() && out.back() != '_')
            out += '_';
        if (out.size() >= 40)
            break;
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? "scene" : out;
}
}  // namespace contact_sheet
