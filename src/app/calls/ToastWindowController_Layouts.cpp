// The windows of the toasts, one per kind: incoming call, message, presence change, device
// change, alert-list notice and a notice from the network. Each is a dark rounded panel with a
// caption on top.
#include "app/base/Hub.h"
#include "app/calls/ToastWindowController.h"
#include "app/calls/panel/CallPanelLook.h"
#include "engine/ToastService.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "widgets/QXConstraintLayoutManager.h"
#include "widgets/QXImageButton.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::Rect;

// Every toast is this wide. All the layouts below place their views from it, and y counts up from
// the panel's bottom edge.
constexpr double kWidth = 280;
// A notice's text: its margins, and the width its lines wrap at.
constexpr double kNoticeMargin = 12;
// 280 less a 12-point margin on each side gives 256 points for the notice's lines.
constexpr double kNoticeTextWidth = kWidth - 2 * kNoticeMargin;

// The toast's face.
class ToastBackground : public platform::View {
public:
    using View::View;
    // The panel is filled slightly see-through, inset by one point on each side and rounded with
    // radius 8, so the window's corners outside it stay empty.
    void drawRect(const Rect& /*dirtyRect*/) override {
        platform::Color(0.12, 0.14, 0.18, 0.94).setFill();
        platform::BezierPath::bezierPathWithRoundedRect(bounds().insetBy(1, 1), 8, 8).fill();
    }
    // Answering true lets a click on a toast whose window is not key reach its buttons at once.
    bool acceptsFirstMouse(const platform::Event* /*event*/) override { return true; }
};

// The label starts empty and the caller fills it later. Bold picks the bold system font. Dim picks
// a light grey in place of white, for the secondary lines. The field is already in the content
// view when it is returned, so callers only keep the pointer.
std::shared_ptr<platform::TextField> line(platform::View& content, const Rect& frame, double size,
                                          bool bold = false, bool dim = false) {
    auto field = platform::TextField::labelWithString(
        {}, frame,
        bold ? platform::Font::boldSystemFontOfSize(size) : platform::Font::systemFontOfSize(size));
    field->setTextColor(dim ? platform::Color(0.78, 0.8, 0.84) : platform::Color::whiteColor());
    // A name or address too long for the toast ends in an ellipsis inside it.
    field->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    content.addSubview(field);
    return field;
}

std::shared_ptr<platform::ImageView> picture(platform::View& content, const Rect& frame) {
    auto view = std::make_shared<platform::ImageView>(frame);
    content.addSubview(view);
    return view;
}

// The action is the controller's action name as a string, and the target is the controller itself,
// held as a plain pointer.
std::shared_ptr<platform::Button> plainButton(platform::View& content, const Rect& frame,
                                              const std::string& title, std::string action,
                                              ToastWindowController& target) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(title);
    button->setAction(std::move(action));
    button->setTarget(&target);
    content.addSubview(button);
    return button;
}

// The close box at the top right of every toast but the incoming call's.
std::shared_ptr<platform::Button> closeBox(platform::View& content, double height,
                                           ToastWindowController& target) {
    // An 18-point square, 26 points in from the right edge and 24 down from the top. On a 78-point
    // toast it sits at x 254, y 54, beside the caption's right end.
    auto button =
        plainButton(content, Rect(kWidth - 26, height - 24, 18, 18), "\u00d7", "close:", target);
    button->setBordered(false);
    return button;
}

// A call button in the brand's look of the call panels' answer or end buttons.
std::shared_ptr<QXImageButton> callButton(platform::View& content, const std::string& title,
                                          bool ends, std::string action,
                                          ToastWindowController& target) {
    static const platform::Value empty;
    const platform::Value& brand = hub::brand()["ConversationView"];
    auto button = std::make_shared<QXImageButton>(Rect(0, 0, 64, 24));
    // The brand's shape is applied only when it is an array. Otherwise the button keeps its own.
    if (brand["ButtonShape"].isArray())
        button->setShape(brand["ButtonShape"]);
    // A key that is absent or not a string is skipped, so a brand missing a section still yields a
    // working button with default geometry and gradient.
    const auto apply = [&](const char* section, const char* key) {
        if (const std::string* text = brand[section][key].string())
            button->setProperties(*text);
    };
    // The end look takes geometry and gradient from one section. The answer look takes its
    // geometry from the incoming-buttons section and its gradient from the answer section.
    if (ends) {
        apply("ButtonEnd", "Geometry");
        apply("ButtonEnd", "GradientEnd");
    } else {
        apply("IncomingButtons", "Geometry");
        apply("ButtonAnswer", "GradientAnswer");
    }
    CallPanelLook::colourButton(*button, ends ? "ButtonEnd" : "ButtonAnswer");
    button->setTitle(title);
    // Wide enough for the whole title in the brand's font, never narrower than the brand's.
    platform::TextAttributes attributes;
    attributes.font = button->font();
    // The title's width in the button's font plus 20 points of padding. The check runs after the
    // brand's geometry may have resized the button. For example, a 50-point title needs 70 and
    // widens a 64-point button, while a 30-point title needs 50 and the button keeps 64.
    const double fitting = platform::sizeWithAttributes(title, attributes).width + 20;
    if (fitting > button->frame().width())
        button->setFrameSize(platform::Size(fitting, button->frame().height()));
    button->setAction(std::move(action));
    button->setTarget(&target);
    content.addSubview(button);
    return button;
}

} // namespace

void ToastWindowController::loadWindow() {
    // Without a toast the controller lays out the incoming-call panel, which is also the default
    // for any type not listed.
    const int type = _toast ? _toast->type() : Toast::typeIncomingCall;
    // The fixed heights: 78 for message and presence toasts, 112 for the rest. A notice replaces
    // this below with a height measured from its text.
    double height = 0;
    switch (type) {
    case Toast::typeNewIM:
        height = 78;
        break;
    case Toast::typeContactOnline:
    case Toast::typeContactOffline:
        height = 78;
        break;
    case Toast::typeDevice:
        height = 112;
        break;
    case Toast::typeAlertList:
        height = 112;
        break;
    default:
        height = 112;
        break;
    }
    // A notice's text is shown whole: its lines wrap and the toast grows to hold them.
    std::shared_ptr<platform::TextField> noticeText;
    if (isNotice()) {
        noticeText = platform::TextField::labelWithString(
            _toast->display(), Rect(kNoticeMargin, kNoticeMargin, kNoticeTextWidth, 16),
            platform::Font::systemFontOfSize(12));
        noticeText->setTextColor(platform::Color::whiteColor());
        noticeText->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
        noticeText->cell()->setWraps(true);
        // The cell is measured against a height of a million points, effectively unbounded, so
        // only the 256-point width limits it. The result is rounded up to whole points.
        const double textHeight = std::ceil(
            noticeText->cell()->cellSizeForBounds(Rect(0, 0, kNoticeTextWidth, 1e6)).height);
        noticeText->setFrameSize(platform::Size(kNoticeTextWidth, std::max(16.0, textHeight)));
        // The caption's line and the gap under it above the text.
        height = std::max(78.0, noticeText->frame().height() + kNoticeMargin + 36);
    }
    _window = platform::make<ToastWindow>();
    _window->setType(QXToolWindow::toastType());
    _window->setController(this);
    auto content = platform::make<ToastBackground>(Rect(0, 0, kWidth, height));
    // The caption sits 24 points below the top edge and is 236 points wide, leaving room for the
    // close box at the right. The call and alert layouts move it again.
    _o.caption = line(*content, Rect(12, height - 24, kWidth - 44, 16), 11, true);
    // A notice takes none of the per-type layouts: its text goes in as the message, and the window
    // is finished here.
    if (noticeText) {
        _o.message = noticeText;
        content->addSubview(noticeText);
        _o.close = closeBox(*content, height, *this);
        _window->setContentView(content);
        return;
    }
    switch (type) {
    case Toast::typeNewIM:
        buildIMLayout(*content);
        break;
    case Toast::typeContactOnline:
    case Toast::typeContactOffline:
        buildPresenceLayout(*content);
        break;
    case Toast::typeDevice:
        buildDeviceLayout(*content);
        break;
    case Toast::typeAlertList:
        buildAlertLayout(*content);
        break;
    default:
        buildCallLayout(*content);
        break;
    }
    _window->setContentView(content);
}

void ToastWindowController::buildCallLayout(platform::View& content) {
    // An incoming call has no close box: the only way out of it is its answer and decline buttons.
    // The avatar stands at the left, with three lines of 18, 16 and 14 points stacked beside it
    // from x 60.
    _o.avatar = picture(content, Rect(12, 44, 40, 40));
    _o.displayNameText = line(content, Rect(60, 68, kWidth - 72, 18), 13, true);
    _o.addressText = line(content, Rect(60, 52, kWidth - 72, 16), 11, false, true);
    _o.accountUsedText = line(content, Rect(60, 36, kWidth - 72, 14), 10, false, true);
    // The buttons' row, in a view of its own so that the row's constraints see its edges.
    auto row = std::make_shared<platform::View>(Rect(12, 8, kWidth - 29, 24));
    content.addSubview(row);
    _o.video = callButton(*row, QXLS("msg.toast.button.video", "Video"), false, "answer:", *this);
    _o.answerWithAudioOnly = callButton(*row, QXLS("msg.toast.button.audio_only", "Audio"), false,
                                        "answerWithAudioOnly:", *this);
    _o.answer =
        callButton(*row, QXLS("msg.toast.button.answer", "Answer"), false, "answer:", *this);
    _o.decline =
        callButton(*row, QXLS("msg.toast.button.decline", "Decline"), true, "decline:", *this);
    using C = QXViewConstraint;
    // Video is tied to the row's left and top. Audio and Answer each start 5 points after the
    // previous button's right edge. Decline is tied by its right edge, and all four share one top.
    auto& layout = *_callButtonsLayout;
    layout.addConstraint(C(C::MinX, nullptr, C::MinX, 0), _o.video);
    layout.addConstraint(C(C::MinY, nullptr, C::MinY, 0), _o.video);
    layout.addConstraint(C(C::MinX, _o.video, C::MaxX, 5), _o.answerWithAudioOnly);
    layout.addConstraint(C(C::MinY, nullptr, C::MinY, 0), _o.answerWithAudioOnly);
    layout.addConstraint(C(C::MinX, _o.answerWithAudioOnly, C::MaxX, 5), _o.answer);
    layout.addConstraint(C(C::MinY, nullptr, C::MinY, 0), _o.answer);
    layout.addConstraint(C(C::MaxX, nullptr, C::MaxX, 5), _o.decline);
    layout.addConstraint(C(C::MinY, nullptr, C::MinY, 0), _o.decline);
    // With no close box on this toast, the caption takes the full 256-point width, at y 90 near
    // the top of the 112-point panel.
    _o.caption->setFrame(Rect(12, 90, kWidth - 24, 16));
}

void ToastWindowController::buildIMLayout(platform::View& content) {
    _o.avatar = picture(content, Rect(12, 10, 36, 36));
    // Twenty-eight points high at 12-point size, room for two lines of the message.
    _o.message = line(content, Rect(56, 24, kWidth - 68, 28), 12);
    // The message's two lines wrap, a long word within it too.
    _o.message->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    _o.message->cell()->setWraps(true);
    // The sender's name goes under the message, small and dim, rather than above it as on a call.
    _o.displayNameText = line(content, Rect(56, 8, kWidth - 68, 14), 10, false, true);
    _o.close = closeBox(content, content.frame().height(), *this);
}

void ToastWindowController::buildPresenceLayout(platform::View& content) {
    _o.avatar = picture(content, Rect(12, 10, 36, 36));
    _o.presenceLabel = line(content, Rect(56, 30, kWidth - 68, 18), 13, true);
    // The status icon and its text share a row below the name, the text starting 4 points after
    // the 16-point icon.
    _o.presenceStatusIcon = picture(content, Rect(56, 10, 16, 16));
    _o.presenceStatusText = line(content, Rect(76, 10, kWidth - 88, 16), 11, false, true);
    _o.close = closeBox(content, content.frame().height(), *this);
}

void ToastWindowController::buildDeviceLayout(platform::View& content) {
    // The row captions are not kept: they are set once here and never change. Each row is 16
    // points below the one before (66, 50, 34, 18), the captions 90 wide at x 12 and the values
    // from x 104.
    const auto caption = [&](double y, const std::string& text) {
        line(content, Rect(12, y, 90, 14), 10, false, true)->setStringValue(text);
    };
    caption(66, QXLS("msg.toast.label.headset", "Headset:"));
    _o.headsetText = line(content, Rect(104, 66, kWidth - 116, 14), 10);
    caption(50, QXLS("msg.toast.label.speakerphone", "Speakerphone:"));
    _o.speakerphoneText = line(content, Rect(104, 50, kWidth - 116, 14), 10);
    caption(34, QXLS("msg.toast.label.ringer", "Ringer:"));
    _o.ringerText = line(content, Rect(104, 34, kWidth - 116, 14), 10);
    // Unlike the other three row captions, the camera's is kept in the outlets.
    _o.cameraCaption = line(content, Rect(12, 18, 90, 14), 10, false, true);
    _o.cameraCaption->setStringValue(QXLS("msg.toast.label.camera", "Camera:"));
    _o.cameraText = line(content, Rect(104, 18, kWidth - 116, 14), 10);
    // A borderless link-like button in the bottom-right corner, 92 points wide and ending 12
    // points from the right edge.
    _o.configureDevice = plainButton(content, Rect(kWidth - 104, 2, 92, 16),
                                     QXLS("msg.toast.button.configure", "Configure..."),
                                     "showDevicePreference:", *this);
    _o.configureDevice->setBordered(false);
    _o.close = closeBox(content, content.frame().height(), *this);
}

void ToastWindowController::buildAlertLayout(platform::View& content) {
    // The caption carries the date and time: it takes two lines rather than end in an ellipsis.
    _o.caption->setFrame(Rect(12, content.frame().height() - 38, kWidth - 44, 30));
    _o.caption->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    _o.caption->cell()->setWraps(true);
    // On a 112-point toast the two-line caption spans y 74 to 104, so the avatar and name are
    // placed lower than on a call toast to clear it.
    _o.avatar = picture(content, Rect(12, 34, 36, 36));
    _o.displayNameText = line(content, Rect(56, 56, kWidth - 68, 18), 13, true);
    // The notice comes when the contact becomes available; a presence note of the contact's
    // takes this place where the contact's own words are shown (windowDidLoad).
    _o.presenceStatusText = line(content, Rect(56, 38, kWidth - 68, 16), 11, false, true);
    _o.presenceStatusText->setStringValue(QXLS("msg.presence.status.available", "Available"));
    _o.keepOnAlertList = plainButton(content, Rect(12, 8, kWidth - 24, 18),
                                     QXLS("msg.toast.keep_on_alert_list", "Keep on alert list"),
                                     "keepOnAlertList:", *this);
    // The switch type makes the button a checkbox whose state is read when its action fires.
    _o.keepOnAlertList->setButtonType(platform::SwitchButton);
    _o.close = closeBox(content, content.frame().height(), *this);
}
