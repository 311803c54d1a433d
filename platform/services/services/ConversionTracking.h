#pragma once

#include <string>
#include <vector>

// The advertiser's conversion-tracking client. Nothing leaves the process:
// the calls are recorded, in order, for tests and the main job to read.
namespace services
{
class ConversionTracking
{
public:
    struct Report
    {
        std::string conversionId;
        std::string label;
        std::string value;
        bool repeatable;
    };

    static ConversionTracking& shared();

    void enableAutomatedUsageReporting(const std::string& conversionId);
    void reportWithConversionId(const std::string& conversionId, const std::string& label, const std::string& value,
                                bool repeatable);

    const std::vector<std::string>& usageReportingEnabled() const { return mUsageReporting; }
    const std::vector<Report>& reports() const { return mReports; }
    void clear();

private:
    std::vector<std::string> mUsageReporting;
    std::vector<Report> mReports;
};
}  // namespace services
