/*
 * Ties the Metal frame state to the base view's hooks. onInitGraphics creates the state and points
 * the application's frame target at drawFrame, which calls startFrame and finishFrame around the
 * engine's drawing. onDestroyGraphics clears the target before it frees the state, so no later
 * frame reaches it through that path.
 */
#include "ios/app/ZyrMTKView.h"

#include "core/Log.h"
#include "graphics/render/Render.h"

namespace zyr_ios
{
ZyrMTKView::ZyrMTKView(const uikit::Rect& frame) : ZyrView(frame) {}

ZyrMTKView::~ZyrMTKView()
{
    // Must happen here: in the base destructor the virtual onDestroyGraphics would no longer reach
    // this class, and the frame target would keep a dangling this.
    invalidate();
}

std::unique_ptr<ZyrMTKView> ZyrMTKView::create(const uikit::Rect& frame)
{
    if (!mtl::Device::createSystemDefaultDevice())
    {
        ZYR_LOG_ERROR("Fail to initialize Metal Device!");
        return nullptr;
    }
    return std::make_unique<ZyrMTKView>(frame);
}

ZyrMTKView* ZyrMTKView::get()
{
    return dynamic_cast<ZyrMTKView*>(ZyrView::get());
}

int32_t ZyrMTKView::onInitGraphics()
{
    const uikit::Size size = ZyrView::getDrawableSize();
    mMetal = mtl::FrameState::create(uint32_t(size.width), uint32_t(size.height));
    if (!mMetal)
    {
        ZYR_LOG_ERROR("Fail to initialize Metal Device!");
        // initEngine takes 3 or more as failure, and a smaller value, such as the 1 below, as the
        // render API.
        return 3;  // the device went away since the view was made
    }
    mMetal->setResizeHandler([](uint32_t w, uint32_t h) {
        if (Render* render = Render::get())
            render->resize(int32_t(w), int32_t(h));
    });
    // The child view's draw callback: the run loop's display link.
    if (uikit::Application* application = uikit::Application::shared())
        application->setFrameTarget([this](const uikit::Frame&) { drawFrame(); });
    return 1;
}

void ZyrMTKView::onDestroyGraphics()
{
    if (uikit::Application* application = uikit::Application::shared())
        application->setFrameTarget(nullptr);
    mMetal.reset();
}

void ZyrMTKView::startFrame()
{
    if (mMetal)
        mMetal->startFrame();
}

void ZyrMTKView::finishFrame()
{
    // A frame that committed nothing frees its slot here.
    if (mMetal)
        mMetal->finishFrame();
}

uikit::Size ZyrMTKView::getDrawableSize() const
{
    if (!mMetal)
        return ZyrView::getDrawableSize();
    return {float(mMetal->mtkView().drawableWidth()), float(mMetal->mtkView().drawableHeight())};
}
}  // namespace zyr_ios
