#include "QorViewController.h"

namespace qor
{
QorViewController::~QorViewController()
{
    // The game's stop must run while this is still a QorViewController.
    invalidate();
}

void QorViewController::onEngineInit()
{
    mScene.create();
}

void QorViewController::onEngineShutdown()
{
    mScene.destroy();
}
}  // namespace qor
