/*
 * Dresses a call panel from the brand's "ConversationView" section, which brandSection() fetches
 * and which collapsesOnHold(), buttonColours() and the styling methods read by key. styleButtons()
 * gives each button group its shape, geometry and gradient properties, colours the answer and end
 * buttons, disables the inert ones, and finally widens each titled button so its title fits on one
 * line. dressPanels() hands the same gradients, margins and outline to the full and the hold view.
 * The show methods push the incoming, held and conference states onto both views and onto the
 * tooltips. Each outlet is checked for null before use, so a panel with only some outlets is
 * styled as far as it has them.
 */
#include "app/calls/panel/CallPanelLook.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/calls/ConversationView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXGradient.h"
#include "widgets/QXImageButton.h"
#include "widgets/QXOutlinePath.h"
#include "widgets/QXSearchField.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Widens the button when its title needs more room than the brand's size gives it, so that a
// longer word (or a longer translation) is never broken over two lines.
void fitTitle(QXImageButton& button) {
    // Without an image cell there are no margins or border to measure, and an untitled button
    // needs no room, so in either case the frame stays as it is.
    auto* cell = button.imageCell();
    if (!cell || button.title().empty())
        return;
    const QXMargin& margins = cell->margins();
    // The room needed is the title's width rounded up, plus both cell margins, the border on both
    // sides and 4 points of slack. For example, a 57.3-wide title with margins of 6 and 6 and a
    // border of 1 needs 58 + 12 + 2 + 4 = 76.
    const double needed = std::ceil(button.attributedTitle().size().width) + margins.left +
                          margins.right + 2 * cell->borderWidth() + 4;
    // It only ever grows: a frame already wide enough keeps its width, and the height is never
    // changed.
    if (button.frame().width() < needed)
        button.setFrameSize({needed, button.frame().height()});
}

} // namespace

const platform::Value& CallPanelLook::brandSection() {
    static const platform::Value empty;
    return hub::brand()["ConversationView"];
}

bool CallPanelLook::collapsesOnHold() {
    return brandSection()["CollapseOnHold"].boolValue();
}

CallPanelLook::ButtonColours CallPanelLook::buttonColours(const char* button) {
    const platform::Value& section = brandSection()[button];
    ButtonColours colours;
    // Each colour is set only when the brand gives its key as a string; otherwise that optional
    // stays empty.
    if (const std::string* text = section["FontColor"].string())
        colours.font = colorWithRGBAfromString(*text);
    if (const std::string* text = section["BorderColor"].string())
        colours.border = colorWithRGBAfromString(*text);
    return colours;
}

void CallPanelLook::colourButton(QXImageButton& button, const char* kind) {
    auto* cell = button.imageCell();
    if (!cell)
        return;
    const ButtonColours colours = buttonColours(kind);
    cell->setFontColor(colours.font);
    // The border is set only when the brand gives one, so an unbranded cell keeps its own border.
    if (colours.border)
        cell->setFsBorderColor(*colours.border);
    // Redraws so that the new colours show at once.
    button.setNeedsDisplay(true);
}

void CallPanelLook::styleButtons() {
    const platform::Value& brand = brandSection();
    // A "ButtonShape" array applies to every button styled here; any other form leaves each
    // button's shape alone.
    const platform::Value& shape = brand["ButtonShape"];
    // Applies the shape, then each (section, key) property string in the order listed, skipping
    // any pair the brand lacks.
    auto props = [&](const std::shared_ptr<QXImageButton>& button,
                     std::initializer_list<std::pair<const char*, const char*>> keys) {
        if (!button)
            return;
        if (shape.isArray())
            button->setShape(shape);
        for (const auto& [section, key] : keys)
            if (const auto* text = brand[section][key].string())
                button->setProperties(*text);
    };
    // The answer buttons take the incoming geometry, the answer gradient and the answer colours.
    for (const auto& b : {_o.answer, _o.answerAudio, _o.answerVideo, _o.answerOnHold}) {
        props(b, {{"IncomingButtons", "Geometry"}, {"ButtonAnswer", "GradientAnswer"}});
        if (b)
            colourButton(*b, "ButtonAnswer");
    }
    // The decline and close buttons of both views share the end geometry, gradient and colours.
    for (const auto& b : {_o.decline, _o.declineOnHold, _o.close, _o.closeOnHold}) {
        props(b, {{"ButtonEnd", "Geometry"}, {"ButtonEnd", "GradientEnd"}});
        if (b)
            colourButton(*b, "ButtonEnd");
    }
    // Call Forward sits with the incoming buttons but takes the ordinary panel gradient and no
    // answer or end colours.
    props(_o.callForward, {{"IncomingButtons", "Geometry"}, {"CallPanelButtons", "Gradient"}});
    for (const auto& b : {_o.muteMic, _o.hold, _o.startVideo, _o.stopVideo, _o.transfer, _o.resume,
                          _o.resumeOnHold})
        props(b, {{"CallPanelButtons", "Geometry"}, {"CallPanelButtons", "Gradient"}});
    // The hold row's Mute takes only the geometry, with no gradient.
    props(_o.muteOnHold, {{"CallPanelButtons", "Geometry"}});
    // These get the geometry only and are then disabled, so they show but cannot be pressed.
    for (const auto& b : {_o.forwardOnHold, _o.videoOnHold, _o.mute, _o.transferInert, _o.video}) {
        props(b, {{"CallPanelButtons", "Geometry"}});
        if (b)
            b->setEnabled(false);
    }
    props(_o.forwardNow, {{"CallPanelButtons", "Gradient"}, {"ButtonForward", "Geometry"}});
    props(_o.add, {{"CallPanelButtons", "Gradient"}, {"ButtonAdd", "Geometry"}});
    props(_o.quickTransfer, {{"CallPanelButtons", "Gradient"}});
    // This border colour is fixed here rather than read from the brand.
    if (_o.transferNow)
        _o.transferNow->setBorderColor(platform::Color(0.3, 0.3, 0.35, 1));
    // Titles are fitted after every property has been applied, so the measurement uses the margins
    // and borders the brand has just set. quickTransfer, transferNow and the plain platform
    // buttons are not fitted.
    for (const auto& b :
         {_o.answer,        _o.answerVideo, _o.answerAudio,  _o.decline,       _o.callForward,
          _o.muteMic,       _o.hold,        _o.startVideo,   _o.stopVideo,     _o.transfer,
          _o.close,         _o.resume,      _o.mute,         _o.transferInert, _o.video,
          _o.forwardNow,    _o.add,         _o.resumeOnHold, _o.closeOnHold,   _o.muteOnHold,
          _o.forwardOnHold, _o.videoOnHold, _o.answerOnHold, _o.declineOnHold})
        if (b)
            fitTitle(*b);
}

// The gradients, then the brand's outline and margins; no margins when the brand gives none.
void CallPanelLook::dressPanels() {
    const platform::Value& brand = brandSection();
    // A "Margin" given as a string is parsed; any other form, or no key at all, gives both views
    // zero margins.
    const QXMargin margins = brand["Margin"].isString()
                                 ? valueWithMarginFromString(brand["Margin"].stringValue())
                                 : QXMargin{};
    for (auto* view : {_o.conversationView.get(), _o.conversationHoldView.get()}) {
        if (!view)
            continue;
        // These are the normal, incoming and held gradients, each parsed from the brand's string.
        view->setGradients(QXGradient::gradientFromString(brand["Gradient"].string()),
                           QXGradient::gradientFromString(brand["GradientIncoming"].string()),
                           QXGradient::gradientFromString(brand["GradientHold"].string()));
        view->setMargins(margins);
        // Each view gets its own outline object built from the "Path" array; without an array, the
        // view's current outline stays.
        if (brand["Path"].isArray())
            view->setOutlinePath(
                std::make_shared<QXOutlinePath>(QXOutlinePath::initFromArray(brand["Path"])));
    }
}

void CallPanelLook::showPlaceholder() {
    auto* field = _o.numberEntryTextField.get();
    if (!field)
        return;
    platform::TextAttributes placeholder;
    // The placeholder uses the field's own font in italics, drawn in mid grey.
    placeholder.font = field->font().fontWithItalic(true);
    placeholder.foregroundColor = platform::Color(0.5, 0.5, 0.5, 1);
    // With contacts enabled the field takes names as well as numbers, and the hint says so.
    field->setPlaceholderString(platform::AttributedString(
        featureOn("contactsEnabled")
            ? QXLS("msg.phone.cef.placeHolder", "Enter a name or number")
            : QXLS("msg.phone.cef.placeHolderNumberOnly", "Enter number"),
        placeholder));
}

void CallPanelLook::showIncoming(bool incoming) {
    // Both views switch together, so the full view and the hold view never disagree on the
    // incoming look.
    for (auto* view : {_o.conversationView.get(), _o.conversationHoldView.get()})
        if (view)
            view->setIncomming(incoming);
}

// As with the incoming look, both views take the held look together.
void CallPanelLook::showHold(bool holding) {
    for (auto* view : {_o.conversationView.get(), _o.conversationHoldView.get()})
        if (view)
            view->setHold(holding);
}

void CallPanelLook::showConference(bool conference) {
    if (_o.hold)
        _o.hold->setToolTip(
            conference ? QXLS("msg.call.tooltip.conference.hold", "Put this conference on hold")
                       : QXLS("msg.call.tooltip.hold", "Put call on hold"));
    // Resume in both views gets the same tooltip.
    for (const auto& b : {_o.resume, _o.resumeOnHold})
        if (b)
            b->setToolTip(conference ? QXLS("msg.call.tooltip.conference.resume",
                                            "Take all participants off hold")
                                     : QXLS("msg.call.tooltip.resume", "Take call off hold"));
    // End in both views gets the same tooltip.
    for (const auto& b : {_o.close, _o.closeOnHold})
        if (b)
            b->setToolTip(conference
                              ? QXLS("msg.call.tooltip.conference.end", "End conference call")
                              : QXLS("msg.call.tooltip.end", "End call"));
}
