#pragma once

#include "ios/app/ZyrView.h"
#include "metal/FrameState.h"

#include <memory>

namespace zyr_ios
{
// The engine view that draws through Metal: its graphics hooks make the
// software GPU's frame state (the child Metal view with its drawables, which
// the renderer reads its frame objects from), and the run loop's draw
// callback drives its frames.
class ZyrMTKView : public ZyrView
{
public:
    explicit ZyrMTKView(const uikit::Rect& frame);
    ~ZyrMTKView() override;
    // The view, or null without a Metal device on this system.
    static std::unique_ptr<ZyrMTKView> create(const uikit::Rect& frame);

    static ZyrMTKView* get();

    int32_t onInitGraphics() override;
    void onDestroyGraphics() override;
    void startFrame() override;
    void finishFrame() override;
    uikit::Size getDrawableSize() const override;

    // The frame state; null before initEngine and after invalidate.
    mtl::FrameState* metalView() const { return mMetal.get(); }

private:
    std::shared_ptr<mtl::FrameState> mMetal;
};
}  // namespace zyr_ios
