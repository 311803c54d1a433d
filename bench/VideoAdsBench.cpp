// Two hot paths of the rewarded videos and the news:
// - video_ads::hasVideoAd, which scripts poll every frame, for each of the
//   twelve kinds of five entries each (two of them random) with the ad slot
//   answering "not ready" but for the last entry; the goal in Release is
//   under 2 us a call;
// - applying a news answer of 20 items in 18 languages, beside protobuf's own
//   parse of the same bytes (the difference is the copy and cut work); the
//   goal is under 10 ms an apply.

#include "BenchEngine.h"
#include "ads/video_ads.h"
#include "common/config/Config.h"
#include "core/PlatformCallbacks.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/protocol/news/news.h"

#include "news.pb.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
constexpr int kEntries = 5;

// Only the fifth entry of a kind is ready.
bool lastEntryReady(int32_t, const char* unitId, int32_t)
{
    const size_t n = strlen(unitId);
    return n > 0 && unitId[n - 1] == '4';
}

void installAdConfig()
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem kinds = plist::addDict(plist::addDict(root, "video"), "ios");
    for (int32_t kind = 0; kind < video_ads::numVideoAdTypes; ++kind)
    {
        plist::Elem list = plist::addArray(kinds, video_ads::getKindName(kind));
        for (int i = 0; i < kEntries; ++i)
        {
            plist::Elem entry = plist::addDict(list, nullptr);
            plist::addString(entry, "type", "AppLovin");
            plist::addString(entry, "id",
                             (std::string("unit_") + std::to_string(kind) + "_" + std::to_string(i)).c_str());
            plist::addBool(entry, "random", i == 1 || i == 2);
        }
    }
    config::setConfig(uint32_t(config::getIndexByName("ad")), root, config::MD5Text());
}

void BM_HasVideoAd(benchmark::State& state)
{
    zyr_bench::BenchEngine engine("qor_bench_video_ads_");
    installAdConfig();
    platform::setIsAdAvailable(lastEntryReady);
    video_ads::init();
    video_ads::setShuffleSeed(1);
    int32_t kind = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(video_ads::hasVideoAd(video_ads::getKindName(kind)));
        kind = (kind + 1) % video_ads::numVideoAdTypes;
    }
    video_ads::shutdown();
    platform::setIsAdAvailable(nullptr);
}
BENCHMARK(BM_HasVideoAd);

const char* const kLanguages[news::numLanguages] = {
    "english",   "russian",    "german",   "french", "italian",
    "spanish",   "portuguese", "japanese", "korean", "chinese_simplified",
    "malaysian", "indonesian", "czech",    "iran",   "polish",
    "thailand",  "dutch",      "turkish"};

std::string newsAnswer()
{
    game_logic::news::NewsServiceResponse answer;
    const std::string text(600, 't');
    for (int item = 0; item < 20; ++item)
    {
        game_logic::news::News* news = answer.add_news();
        news->set_id("item_" + std::to_string(item));
        news->set_start_time(1000);
        news->set_end_time(2000000000);
        news->mutable_title()->set_text("Title");
        news->mutable_message()->set_text(text);
        for (const char* language : kLanguages)
        {
            auto* title = news->add_titles();
            title->set_text(std::string("Title in ") + language);
            title->set_language(language);
            auto* message = news->add_messages();
            message->set_text(text);
            message->set_language(language);
        }
    }
    return answer.SerializeAsString();
}

void BM_NewsParseOnly(benchmark::State& state)
{
    const std::string bytes = newsAnswer();
    for (auto _ : state)
    {
        game_logic::news::NewsServiceResponse answer;
        benchmark::DoNotOptimize(answer.ParseFromString(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_NewsParseOnly)->Unit(benchmark::kMillisecond);

void BM_NewsApply(benchmark::State& state)
{
    zyr_bench::BenchEngine engine("qor_bench_news_");
    const std::string bytes = newsAnswer();
    for (auto _ : state)
        benchmark::DoNotOptimize(news::applyAnswer(bytes.data(), uint32_t(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    news::shutdown();
}
BENCHMARK(BM_NewsApply)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
