/*
 * Dresses the window from the brand's "VideoWindow" section and places a logo on its frame. A
 * close reaches the base window first and then the owner's willClose handler.
 */
#include "app/base/SkinnedWindow.h"

#include "app/base/Hub.h"
#include "app/base/LogoView.h"
#include "widgets/QXBaseFrameView.h"

std::shared_ptr<LogoView> SkinnedWindow::wearVideoWindowSkin(std::string_view placement,
                                                             bool alignRight) {
    const platform::Value& skin = hub::brand()["VideoWindow"];
    setSkinFromBrandSection(skin, false);
    // A "Logo" dictionary inside the VideoWindow section overrides the brand-wide "Logo".
    platform::Value logo = skin["Logo"].isDictionary() ? skin["Logo"] : hub::brand()["Logo"];
    if (!logo.isDictionary()) {
        return nullptr;
    }
    logo.setObject("placement", platform::Value(std::string(placement)));
    logo.setObject("align", platform::Value(std::string(alignRight ? "right" : "left")));
    return LogoView::initOnView(*frameView(), logo);
}

void SkinnedWindow::windowWillClose(platform::Window& window) {
    QXBaseWindow::windowWillClose(window);
    // The handler is copied before it is called, so it still runs if it clears or replaces
    // willClose.
    if (auto handler = willClose) {
        handler();
    }
}
