#pragma once

#include "widgets/QXBaseWindow.h"

#include <functional>
#include <memory>
#include <string_view>

class LogoView;

// A free-standing window of the program dressed in the video window's skin (the brand's
// "VideoWindow" section: gradient, outline, margins and resize handle, the handle's indicator
// hidden) with the brand's logo on its frame. The window is its own delegate; its owner hears
// of the close through `willClose`.
class SkinnedWindow : public QXBaseWindow {
public:
    using QXBaseWindow::QXBaseWindow;

    // Puts on the skin and the logo, the logo at `placement` ("(x,y,w,h)" from the frame's
    // lower left; with `alignRight` x counts from the right edge). Answers the logo view,
    // nullptr when the brand has no logo.
    std::shared_ptr<LogoView> wearVideoWindowSkin(std::string_view placement,
                                                  bool alignRight = false);

    void windowWillClose(platform::Window& window) override;

    std::function<void()> willClose;
};
