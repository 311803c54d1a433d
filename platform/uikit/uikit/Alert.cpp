#include "uikit/Alert.h"

#include <algorithm>
#include <iterator>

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

// The one entry of an open alert. Looked for from the newest end: the alert
// pressed is nearly always the top one, and a burst of them (a report each)
// is closed from the top down.
void close(AlertView* alert)
{
    std::vector<AlertView*>& open = gOpenList();
    const auto it = std::find(open.rbegin(), open.rend(), alert);
    if (it != open.rend())
        open.erase(std::next(it).base());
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
    if (mOpen)
        close(this);
}

void AlertView::show()
{
    if (mOpen)
        return;
    gOpenList().push_back(this);
    mOpen = true;
}

void AlertView::press(int32_t buttonIndex)
{
    if (mOpen)
        close(this);
    mOpen = false;
    if (mDelegate)
        mDelegate->didDismissWithButtonIndex(*this, buttonIndex);
}

const std::vector<AlertView*>& openAlerts()
{
    return gOpenList();
}
}  // namespace uikit
