#pragma once

#include "FirebaseServiceBase.h"
#include "ios/services/analytics/AnalyticsService.h"

#include <memory>

namespace qor
{
// The crash reporter on the Firebase kits: custom values from parameter
// texts, the account id as its user id, and log lines once configured.
class CrashlyticsServiceFirebase : public zyr_ios::CrashlyticsService, public FirebaseServiceBase
{
public:
    static std::unique_ptr<CrashlyticsServiceFirebase> create();

    void setup() override;
    bool setParams(const char* text) override;
    bool logMessage(const char* text) override;
};
}  // namespace qor
