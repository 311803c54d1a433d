// The chat's hot paths. The swear filter on one 1024-character text against
// 200 words (items: texts filtered, so ns per send), beside the same words as
// one case-insensitive PCRE2 alternation with the delimiter rule; a burst of
// 100 history messages from the answer's bytes to event 110 (items: messages),
// and its Base64 step beside OpenSSL's decoder.
#include "ChatMode.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/plist/Plist.h"
#include "network/GSProtocol/AnswerInfo.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/chat/SwearFilter.h"
#include "network/chat/chat.h"
#include "tools/encoding/Base64.h"

// Times the chat's swear filter, history reading and Base64 decoding on data generated in the
// process, so no server takes part. words() and text() give the engine's filter and the PCRE2
// pattern the same input; historyAnswer() supplies both the whole burst and the bodies that
// burstBodies() cuts out of it. Each benchmark prepares its input before the timed loop and sets
// up the swear list or event state it needs itself, so it can also run alone. The macro has to
// stand before pcre2.h, where it selects the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <pcre2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kWords = 200;
constexpr int kBurst = 100;

// Lower-case words of five to nine letters, all different.
std::vector<std::string> words()
{
    std::vector<std::string> out;
    for (int i = 0; i < kWords; ++i)
    {
        std::string w;
        // Writes i + 1000 in base 7, lowest digit first, with the letters moved by 0, 7 or 14
        // according to i % 3. For i = 1 the digits of 1001 are 0, 3, 6, 2, which give "hknj", and
        // the next line adds one 'r'. The three letter ranges do not overlap, so the first four
        // letters alone tell any two words apart.
        for (int n = i + 1000; n > 0; n /= 7)
            w += char('a' + n % 7 + (i % 3) * 7);
        w += std::string(size_t(i % 4), char('q' + i % 5));
        out.push_back(w);
    }
    return out;
}

// 1024 characters: plain words with a listed word, some capitalised, every
// eighth word; delimiters space, comma and full stop.
std::string text(const std::vector<std::string>& list)
{
    std::string out;
    for (int i = 0; out.size() < 1024; ++i)
    {
        std::string w = i % 8 == 0 ? list[size_t(i * 13) % list.size()] : "plain" + std::to_string(i);
        // Multiples of 16 are also multiples of 8, so this only meets listed words. Subtracting 32
        // makes an ASCII capital and relies on the lower-case first letter that words() gives.
        if (i % 16 == 0)
            w[0] = char(w[0] - 32);
        out += w + (i % 5 == 4 ? ", " : " ");
    }
    // The loop stops at or past 1024 characters, so the cut may fall inside the last word or its
    // separator.
    out.resize(1024);
    return out;
}

// Builds the property list in memory and hands it to the chat module, which holds the list for the
// whole process. The tree belongs to this function and is destroyed straight after the load.
void loadWords(const std::vector<std::string>& list)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem array = plist::addArray(plist::Elem(root), "words");
    for (const std::string& w : list)
        plist::addString(array, nullptr, w.c_str());
    plist::addString(plist::Elem(root), "replaceWith", "*");
    chat::loadSwearingList(plist::Elem(root));
    plist::destroyElement(root);
}

void BM_SwearFilter(benchmark::State& state)
{
    const std::vector<std::string> list = words();
    loadWords(list);
    const std::string input = text(list);
    for (auto _ : state)
        benchmark::DoNotOptimize(chat::_checkForLengthAndSwearing(input.c_str()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SwearFilter);

// The same rule as one pattern: a listed word, in any case, with a delimiter
// or the text's end on each side, overwritten character by character.
void BM_SwearFilterPcre2(benchmark::State& state)
{
    const std::vector<std::string> list = words();
    const std::string input = text(list);
    // Both lookarounds are double negatives: they refuse a neighbour that is not a delimiter, so
    // the start and the end of the text pass as well. The words go in unescaped, which works
    // because they consist of lower-case letters only.
    std::string pattern = "(?<![^ ,.])(?:";
    for (size_t i = 0; i < list.size(); ++i)
        pattern += (i ? "|" : "") + list[i];
    pattern += ")(?![^ ,.])";
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                                     PCRE2_CASELESS | PCRE2_UTF, &error, &offset, nullptr);
    if (!code)
    {
        state.SkipWithError("the pattern does not compile");
        return;
    }
    // When JIT compilation fails, pcre2_match() still works through the interpreter; the label set
    // at the end tells which of the two was timed.
    const bool jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    std::string out;
    for (auto _ : state)
    {
        // The previous iteration overwrote its matches, so each one starts from a fresh copy, and
        // that copy is part of the measured time.
        out = input;
        PCRE2_SIZE start = 0;
        while (start < out.size() &&
               pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(out.data()), out.size(), start, 0, match, nullptr) > 0)
        {
            // The first pair of the vector is the start and end of the whole match. Each byte
            // becomes one '*', so the length and all later offsets stay valid.
            const PCRE2_SIZE* v = pcre2_get_ovector_pointer(match);
            for (PCRE2_SIZE i = v[0]; i < v[1]; ++i)
                out[i] = '*';
            // The search goes on in the same subject, so the lookbehind can still see the
            // character before `start`. The second branch moves past an empty match, which would
            // otherwise repeat forever.
            start = v[1] > v[0] ? v[1] : v[0] + 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Both must find the same words.
    loadWords(list);
    // Compares the last iteration's text with the filter's result, outside the timed loop.
    if (out != chat::_checkForLengthAndSwearing(input.c_str()))
        state.SkipWithError("the pattern and the filter disagree");
    state.SetLabel(jit ? "jit" : "interpreted");
    state.SetItemsProcessed(int64_t(state.iterations()));
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}
BENCHMARK(BM_SwearFilterPcre2);

// A history answer of 100 messages of about 120 characters from five senders.
std::string historyAnswer()
{
    gameserver::ChatMode mode;
    std::vector<gameserver::ChatHistoryItem> items;
    for (int i = 0; i < kBurst; ++i)
    {
        gameserver::ChatHistoryItem item;
        item.userId = "player" + std::to_string(i % 5);
        item.userJid = item.userId + "@localhost/game";
        item.displayName = "Player " + std::to_string(i % 5);
        item.customInfo = "goldName=1,corpId=7,";
        // The number and the filler make 119 characters for message 0 and 120 for message 99.
        item.text = "message " + std::to_string(i) + std::string(110, char('a' + i % 26));
        item.utcTimestamp = 1600000000 + i;
        items.push_back(item);
    }
    mode.setHistory("lobby@conference.localhost", items);
    return mode.historyAnswer("lobby@conference.localhost");
}

// At file scope because the callback is a plain function and is registered without a context
// pointer.
uint64_t gDispatched = 0;
void countMessage(unsigned char, void*)
{
    ++gDispatched;
}

void BM_HistoryBurst(benchmark::State& state)
{
    GSProtocol::initServerTime();
    event::enable();
    event::regCallback(EVENT_CHAT_MESSAGE, countMessage);
    const std::string answer = historyAnswer();
    // The benchmark library may call this function several times while it settles the number of
    // iterations, so the count starts anew each time.
    gDispatched = 0;
    for (auto _ : state)
    {
        plist::Element* info =
            GSProtocol::loadAnswerPropertyList(reinterpret_cast<const uint8_t*>(answer.data()), int32_t(answer.size()));
        const uint32_t count = plist::getNumElems(plist::Elem(info));
        for (uint32_t i = 0; i < count; ++i)
        {
            // An item that readHistoryItem() refuses is not passed on and raises no error here; it
            // shows up only in the count after the loop, where 10 iterations must have given 1000
            // events.
            chat::AbstractMessageResponse msg;
            if (chat::readHistoryItem(plist::getElemByIndex(plist::Elem(info), i), "me@localhost/game",
                                      "system@localhost/sys", "bench", msg))
                chat::onNewMessageIn(msg);
        }
        GSProtocol::releaseAnswerPropertyList(info);
    }
    if (gDispatched != uint64_t(state.iterations()) * kBurst)
        state.SkipWithError("not every message was accepted");
    event::unregCallback(EVENT_CHAT_MESSAGE, countMessage);
    event::disableAndClear();
    GSProtocol::shutdownServerTime();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
}
BENCHMARK(BM_HistoryBurst);

// The bodies' Base64 texts of the burst.
std::vector<std::string> burstBodies()
{
    const std::string answer = historyAnswer();
    std::vector<std::string> out;
    const std::string open = "<key>#text</key><string>";
    // Relies on the key and its string standing side by side with nothing between them. If the
    // answer were laid out differently, the list would be empty and both Base64 benchmarks would
    // time nothing. '<' is not a Base64 character, so the next one ends the body.
    for (size_t p = answer.find(open); p != std::string::npos; p = answer.find(open, p + 1))
    {
        const size_t start = p + open.size();
        out.push_back(answer.substr(start, answer.find('<', start) - start));
    }
    return out;
}

void BM_BurstBase64Engine(benchmark::State& state)
{
    const std::vector<std::string> bodies = burstBodies();
    std::vector<uint8_t> out(4096);
    for (auto _ : state)
        for (const std::string& b : bodies)
            benchmark::DoNotOptimize(
                base64::base64_decode(b.data(), uint32_t(b.size()), out.data(), uint32_t(out.size())));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bodies.size()));
}
BENCHMARK(BM_BurstBase64Engine);

// EVP_DecodeBlock() takes no output size, so the buffer must hold three bytes for every four
// characters: 160 characters write 120 bytes. Padding is counted as output too, so its result can
// exceed the real length by one or two.
void BM_BurstBase64OpenSSL(benchmark::State& state)
{
    const std::vector<std::string> bodies = burstBodies();
    std::vector<uint8_t> out(4096);
    for (auto _ : state)
        for (const std::string& b : bodies)
            benchmark::DoNotOptimize(
                EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(b.data()), int(b.size())));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bodies.size()));
}
BENCHMARK(BM_BurstBase64OpenSSL);
}  // namespace

BENCHMARK_MAIN();
