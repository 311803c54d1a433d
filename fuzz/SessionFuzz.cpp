// The session reader of the qor program: any bytes give a session whose
// entries keep their bounds.
#include "FuzzSupport.h"

#include "Session.h"

#include <cmath>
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
        session.taps.size() > qor::kMaxSessionEntries || session.serverSwitches.size() > qor::kMaxSessionEntries ||
        session.gestures.size() > qor::kMaxSessionEntries || session.keys.size() > qor::kMaxSessionEntries ||
        session.expectedScriptErrors.size() > qor::kMaxSessionEntries ||
        session.expectedLogs.size() > qor::kMaxSessionEntries ||
        session.expectedErrors.size() > qor::kMaxSessionEntries)
        abort();
    if (session.launchParameters.size() > launch::kMaxParameters)
        abort();
    for (size_t i = 0; i < session.launchParameters.size(); ++i)
    {
        const launch::Parameter& parameter = session.launchParameters[i];
        if (!launch::isValidName(parameter.name) || !launch::isValidValue(parameter.value))
            abort();
        for (size_t j = 0; j < i; ++j)
            if (session.launchParameters[j].name == parameter.name)
                abort();
    }
    for (const auto* list : {&session.expectedScriptErrors, &session.expectedLogs})
        for (const qor::Session::Expected& expected : *list)
            if (expected.text.empty() || expected.text.size() > qor::kMaxScriptErrorText ||
                expected.byFrame > qor::kMaxSessionFrames)
                abort();
    for (const qor::Session::Expected& expected : session.expectedErrors)
        if (expected.code == 0 || expected.byFrame > qor::kMaxSessionFrames)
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
    for (const qor::Session::Key& key : session.keys)
        if (key.code < qor::kKeyF1 || key.code > qor::kKeyF12 || key.frame < 1 ||
            (session.frames && key.frame >= session.frames))
            abort();
    for (const qor::Session::Gesture& g : session.gestures)
    {
        for (float v : {g.from[0], g.from[1], g.to[0], g.to[1]})
            if (!std::isfinite(v) || std::fabs(v) > qor::kMaxGestureCoord)
                abort();
        const bool drag = g.kind == qor::Session::Gesture::kDrag || g.kind == qor::Session::Gesture::kDragCell;
        if (g.frame < 1 || (drag && (g.steps < 1 || g.steps > qor::kMaxDragSteps)) ||
            (session.frames && g.lastFrame() > session.frames))
            abort();
        if (g.kind == qor::Session::Gesture::kWheel && g.from[1] == 0.0f)
            abort();
    }
    return 0;
}
