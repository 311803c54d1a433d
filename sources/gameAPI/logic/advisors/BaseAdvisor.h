#pragma once

#include <cstdint>

namespace gameAPI
{
class StarBase;

// An advisor of a star base, counting its bought time down in whole seconds
// while the base updates. The scripts hear "onHireAdvisor" when time is set
// and "onFinishAdvisor" when it runs out. Main thread only.
class BaseAdvisor
{
public:
    enum Type : int32_t
    {
        atPremium,
        atSpecial,  // no script constant
        atNum,
    };

    // A kind of atNum or more is reported and kept: the advisor then only counts.
    BaseAdvisor(StarBase* starBase, int32_t type);
    virtual ~BaseAdvisor() = default;
    BaseAdvisor(const BaseAdvisor&) = delete;
    BaseAdvisor& operator=(const BaseAdvisor&) = delete;

    // Fractions of a second add up until a whole one is taken off.
    virtual void update(float seconds);
    virtual int32_t getLevel() const = 0;

    // 0 or less clears the fraction and finishes the advisor, then the value
    // is stored and the advisor is hired: such a value tells both.
    void setAdvisorTimeLeft(int32_t seconds);
    int32_t getAdvisorTimeLeft() const { return mTimeLeft; }
    bool isActive() const { return mTimeLeft > 0; }
    int32_t getAdvisorType() const { return mAdvisorType; }
    float getAccumulatedTime() const { return mAccumulator; }

protected:
    virtual void updateActive(float seconds) = 0;
    virtual void updateInactive(float seconds) = 0;
    virtual void finished();
    virtual void hired();

    StarBase* mStarBase;     // not owned
    float mAccumulator = 0;  // the part of a second not yet counted
    int32_t mTimeLeft = 0;   // seconds
    int32_t mAdvisorType;
};
}  // namespace gameAPI
