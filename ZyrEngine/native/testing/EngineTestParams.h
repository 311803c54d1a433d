#pragma once

#include "app/App.h"

namespace zyr_test
{
// Start-up parameters for tests that run the whole engine: the defaults with
// the Metal back end chosen, since the engine does not start without a renderer.
inline app::InitParams engineTestParams()
{
    app::InitParams params;
    app::initDefaultParams(params);
    params.renderApi = 1;
    return params;
}
}  // namespace zyr_test
