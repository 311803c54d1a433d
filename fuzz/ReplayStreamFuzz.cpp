// The replay stream's player: any bytes, played frame by frame into a
// listener that writes every call down but the battle timer's (and reads
// the path cells it is given), until the stream ends or the battle's time
// is long past.
#include "FuzzSupport.h"

#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/attack/AttackLog.h"
#include "gameAPI/logic/attack/testing/RecordingListener.h"

namespace
{
// Every call written down but the battle timer's, which comes each frame
// with no argument from the stream: writing it down took half the run.
struct Listener : qor_test::RecordingListener
{
    void onBattleTimer(float) override {}
};

void startQueues()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    zyr_fuzz::startFileModules();
    vary::init();
    vary::QueueParams params;
    params.capacity = 1;
    params.maxStep = 1.0f;
    params.name = "GAME_ATTACK_LOG_QUEUE";
    vary::createQueue(game_queues::kAttackLog, params);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startQueues();
    gameAPI::AttackLog player;
    Listener listener;
    if (size == 0 || !player.initPlayer(data, uint32_t(size)))
        return 0;
    player.setListener(&listener);
    listener.stopOnFinish = &player;
    if (!player.startPlaying(180))
        return 0;
    // At most ten minutes of battle (a real one ends near three) in frames of
    // a second, the longest step a game queue takes: a stream's time items
    // cannot stretch a run past it, and its actions still come in their order.
    for (int32_t frame = 0; frame < 600 && player.getStatus() == gameAPI::AttackLog::sPlaying; ++frame)
        player.update(1.0f);
    return 0;
}
