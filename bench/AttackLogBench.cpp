// The replay stream over a 180 s battle of 60 Hz frames: a battle-timer
// action every frame and 5,000 battle events between them. Recording it
// (the recorder's writers, with their time items and remainders) stands
// beside appending the same bytes to a plain byte vector; playing it feeds
// an empty listener frame by frame. Goals: under 1 us per recorded action
// ("ns_per_action"), a stream under 200 KB ("stream_bytes"), under 50 us per
// played frame ("ns_per_frame").

#include "core/Log.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/attack/AttackLog.h"
#include "EmptyReplayListener.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
using gameAPI::AttackLog;

constexpr int32_t kFrames = 180 * 60;
constexpr int32_t kEvents = 5000;
constexpr float kFrameTime = 1.0f / 60.0f;

void quietSink(const char*, size_t) {}

void startQueues()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    zyr_log::setSink(quietSink);
    vary::init();
    vary::QueueParams params;
    params.capacity = 1;
    params.maxStep = 1.0f;
    params.name = "GAME_ATTACK_LOG_QUEUE";
    vary::createQueue(game_queues::kAttackLog, params);
}

const Vec2 kPath[] = {Vec2(10, 11), Vec2(11, 12), Vec2(12, 12), Vec2(13, 14)};

// One whole battle into `log`; the events go round three kinds.
void recordBattle(AttackLog& log)
{
    log.initRecorder();
    log.startRecording(180);
    log.logSpawnUnit(0, 0, Vec2(5, 5), false);
    int32_t event = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame)
    {
        log.update(kFrameTime);
        log.logBattleTimer(log.getRemainingTime());
        // About one event every other frame.
        for (; event < kEvents && event * kFrames < (frame + 1) * kEvents; ++event)
        {
            const int32_t uid = 10000 + event % 200;
            switch (event % 3)
            {
            case 0:
                log.logHitUnit(uid, 2.5f);
                break;
            case 1:
                log.logUnitMove(uid, Vec2(10.5f, 11.5f), kPath, 4, 1.5f);
                break;
            default:
                log.logUnitTarget(uid, 1, 20);
                break;
            }
        }
    }
    log.stopRecording();
}

void BM_RecordBattle(benchmark::State& state)
{
    startQueues();
    uint32_t bytes = 0;
    for (auto _ : state)
    {
        AttackLog log;
        recordBattle(log);
        bytes = log.getDataSize();
        benchmark::DoNotOptimize(log.getData());
    }
    state.counters["stream_bytes"] = bytes;
    state.counters["ns_per_action"] = benchmark::Counter(double(state.iterations()) * (kFrames + kEvents),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordBattle)->Unit(benchmark::kMillisecond);

// The same stream, its actions appended one by one to a plain vector.
void BM_AppendPlainVector(benchmark::State& state)
{
    startQueues();
    AttackLog log;
    recordBattle(log);
    const uint8_t* stream = log.getData();
    const uint32_t size = log.getDataSize();
    // Cut in pieces of the mean action's size.
    const uint32_t piece = size / uint32_t(kFrames + kEvents) + 1;
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        for (uint32_t at = 0; at < size; at += piece)
            out.insert(out.end(), stream + at, stream + std::min(size, at + piece));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_action"] = benchmark::Counter(double(state.iterations()) * (kFrames + kEvents),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendPlainVector)->Unit(benchmark::kMillisecond);

void BM_PlayStream(benchmark::State& state)
{
    startQueues();
    AttackLog recorder;
    recordBattle(recorder);
    int64_t frames = 0;
    for (auto _ : state)
    {
        AttackLog player;
        qor_bench::EmptyReplayListener listener;
        player.initPlayer(recorder.getData(), recorder.getDataSize());
        player.setListener(&listener);
        player.startPlaying(180);
        // Two seconds of lead, then the battle's frames.
        for (int32_t frame = 0; frame < kFrames + 120 && !listener.finished; ++frame, ++frames)
            player.update(kFrameTime);
        benchmark::DoNotOptimize(listener.finished);
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayStream)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
