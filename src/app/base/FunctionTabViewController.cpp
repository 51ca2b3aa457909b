/*
 * Builds a tab's placeholder content lazily. The first call to view() makes a resizable 300×200
 * view holding a centred, selectable grey label, then fills the label through setTitle. Before
 * that, setTitle only stores the title; afterwards it also rewrites the label, so the title and
 * the notice stay in step whichever comes first.
 */
#include "app/base/FunctionTabViewController.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/Color.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

using platform::Rect;

FunctionTabViewController::FunctionTabViewController(std::string title)
    : _title(std::move(title)) {}

FunctionTabViewController::~FunctionTabViewController() = default;

// The view and its label are kept, so later calls return the same view.
std::shared_ptr<platform::View> FunctionTabViewController::view() {
    if (!_view) {
        _view = std::make_shared<platform::View>(Rect(0, 0, 300, 200));
        _view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
        // A 20-high label at y 90 in a 200-high view sits mid-height, and with both vertical
        // margins flexible it stays there as the view resizes.
        _notice = platform::TextField::labelWithString({}, Rect(10, 90, 280, 20));
        _notice->setSelectable(true);
        _notice->setAlignment(platform::TextAlignment::Center);
        _notice->setTextColor(platform::Color::colorWithCalibratedWhite(0.45, 1));
        _notice->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin |
                                     platform::ViewMaxYMargin);
        _view->addSubview(_notice);
        // Passes a copy of the stored title so that the new label gets its first text.
        setTitle(_title);
    }
    return _view;
}

void FunctionTabViewController::setTitle(std::string title) {
    _title = std::move(title);
    if (_notice)
        _notice->setStringValue(notice());
}

std::string FunctionTabViewController::notice() const {
    // The localized format has one %@, which takes the title.
    return platform::formatString(QXLS("msg.tabs.not_available", "%@ is not available yet."),
                                  _title);
}
