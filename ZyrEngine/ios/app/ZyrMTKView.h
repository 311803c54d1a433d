#pragma once

#include "ios/app/ZyrView.h"
#include "metal/ZyrMTKView.h"

#include <memory>

namespace zyr_ios
{
// The engine view that draws through Metal: its graphics hooks make the
// child Metal view (the software GPU's, which the renderer reads its frame
// objects from), and the run loop's draw callback drives its frames.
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

    // The child Metal view; null before initEngine and after invalidate.
    ::ZyrMTKView* metalView() const { return mMetal.get(); }

private:
    std::shared_ptr<::ZyrMTKView> mMetal;
};
}  // namespace zyr_ios
