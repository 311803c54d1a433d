#include "services/ConversionTracking.h"

namespace services
{
ConversionTracking& ConversionTracking::shared()
{
    static ConversionTracking client;
    return client;
}

void ConversionTracking::enableAutomatedUsageReporting(const std::string& conversionId)
{
    mUsageReporting.push_back(conversionId);
}

void ConversionTracking::reportWithConversionId(const std::string& conversionId, const std::string& label,
                                                const std::string& value, bool repeatable)
{
    mReports.push_back({conversionId, label, value, repeatable});
}

void ConversionTracking::clear()
{
    mUsageReporting.clear();
    mReports.clear();
}
}  // namespace services
