#pragma once

#include <cstdint>

namespace gameAPI
{
// The player and corporation massacres: the protocol's status unchanged;
// STATUS_NUM until the first state arrives.
class BaseMassacre
{
public:
    enum Status : int32_t
    {
        NO_ACTIVE,
        ACTIVE,
        WAITING_RESULTS,
        STATUS_NUM,
    };

    // Set while the preview of a massacre attack is shown: the preview then
    // does not turn into a battle by itself. One value for the program, kept
    // from one base to the next until the game shell changes it.
    static void setMassacreAttackPreview(bool value) { msMassacreAttackPreview = value; }
    static bool isMassacreAttackPreview() { return msMassacreAttackPreview; }

private:
    static inline bool msMassacreAttackPreview = false;
};
}  // namespace gameAPI
