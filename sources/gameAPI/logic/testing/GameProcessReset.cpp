// The game's process-wide state that outlives its modules' stops, put back
// around each test by the test main, after the engine's own resets.
#include "gameAPI/logic/PeriodicalEvent/PeriodicalEvent.h"
#include "gameAPI/logic/Recruiting/Recruiting.h"
#include "gameAPI/logic/Revenge/Revenge.h"
#include "gameAPI/protocol/ProcessBatchCounts.h"
#include "gameAPI/services/debug_logic/debug_logic.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "root/RootProgramStart.h"
#include "testing/ProcessReset.h"
#include "tools/game_account/game_account.h"
#include "tools/tests/texture_test/texture_test.h"

namespace
{
void resetGameState()
{
    gameAPI::recruiting::resetToProgramStart();
    gameAPI::protocol::resetProcessBatchCounts();
    texture_test::resetToProgramStart();
    root::resetToProgramStart();
    game_account::resetToProgramStart();
    // The program starts numbering units at the first id; a base starts it
    // again, but units made before any base take what the last test left.
    UnitUpdateLogic::resetIdCounter();
    // What the classes keep for the program's run, past every base.
    gameAPI::PeriodicalEvent::resetSessionValues();
    gameAPI::Revenge::resetClassState();
    debug_logic::reset();
}

[[maybe_unused]] const bool gAdded = zyr_test::addProcessReset(resetGameState);
}  // namespace
