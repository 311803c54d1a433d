// The session reader of the qor program: any bytes give a session whose
// entries keep their bounds.
#include "FuzzSupport.h"

#include "Session.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size > qor::kMaxSessionBytes)
        return 0;
    qor::Session session;
    qor::readSession(std::string(reinterpret_cast<const char*>(data), size), "fuzz", session);
    if (session.frames > qor::kMaxSessionFrames || session.captures.size() > qor::kMaxSessionEntries ||
        session.taps.size() > qor::kMaxSessionEntries || session.serverSwitches.size() > qor::kMaxSessionEntries)
        abort();
    if (session.step != 0 && (session.step < qor::kMinStep || session.step > qor::kMaxStep))
        abort();
    for (const qor::Session::Range& range : session.captures)
        if (range.first < 1 || range.first > range.last || (session.frames && range.last > session.frames))
            abort();
    for (const qor::Session::Tap& tap : session.taps)
        if (tap.target.empty() || tap.target.size() > qor::kMaxTargetName || tap.frame < 1 ||
            (session.frames && tap.frame > session.frames))
            abort();
    return 0;
}
