#include "uikit/Alert.h"

#include <algorithm>

namespace uikit
{
namespace
{
// Never destroyed: alerts may outlive the static objects of this file.
std::vector<AlertView*>& gOpenList()
{
    static auto* open = new std::vector<AlertView*>;
    return *open;
}

void close(AlertView* alert)
{
    std::vector<AlertView*>& open = gOpenList();
    open.erase(std::remove(open.begin(), open.end(), alert), open.end());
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
        gOpenList().push_back(this);
}

bool AlertView::isVisible() const
{
    const std::vector<AlertView*>& open = gOpenList();
    return std::find(open.begin(), open.end(), this) != open.end();
}

void AlertView::press(int32_t buttonIndex)
{
    close(this);
    if (mDelegate)
        mDelegate->didDismissWithButtonIndex(*this, buttonIndex);
}

const std::vector<AlertView*>& openAlerts()
{
    return gOpenList();
}
}  // namespace uikit
