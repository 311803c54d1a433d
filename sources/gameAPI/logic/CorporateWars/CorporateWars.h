#pragma once

#include <cstdint>

namespace gameAPI
{
// The corporation war: the protocol's war state (0 to 4) unchanged; STATUS_NUM
// until the first state arrives. Nothing in the game sets FAIL_RESULTS.
class CorporateWars
{
public:
    enum Status : int32_t
    {
        FAIL_RESULTS = -1,
        NO_ACTIVE,
        QUALIFICATION,
        WAITING,
        WAR,
        WAITING_RESULTS,
        STATUS_NUM,
    };

    // Set while the preview of a corporation-war attack is shown: the
    // preview then does not turn into a battle by itself. One value for the
    // program, kept from one base to the next until the game shell changes it.
    static void setWarAttackPreview(bool value) { msWarAttackPreview = value; }
    static bool isWarAttackPreview() { return msWarAttackPreview; }

private:
    static inline bool msWarAttackPreview = false;
};
}  // namespace gameAPI
