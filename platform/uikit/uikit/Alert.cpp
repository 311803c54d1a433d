#include "uikit/Alert.h"

#include <algorithm>

namespace uikit
{
namespace
{
std::vector<AlertView*> gOpen;

void close(AlertView* alert)
{
    gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), alert), gOpen.end());
}
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButton, std::string otherButton)
    : mTitle(std::move(title)), mMessage(std::move(message))
{
    mButtons.push_back(std::move(cancelButton));
    if (!otherButton.empty())
        mButtons.push_back(std::move(otherButton));
}

AlertView::~AlertView()
{
    close(this);
}

void AlertView::show()
{
    if (!isVisible())
        gOpen.push_back(this);
}

bool AlertView::isVisible() const
{
    return std::find(gOpen.begin(), gOpen.end(), this) != gOpen.end();
}

void AlertView::press(int32_t buttonIndex)
{
    close(this);
    if (mDelegate)
        mDelegate->didDismissWithButtonIndex(*this, buttonIndex);
}

const std::vector<AlertView*>& openAlerts()
{
    return gOpen;
}
}  // namespace uikit
