/*
 * Keeps at most one pending opener notice in a function-local static and shows it through the
 * primary module controller's status message. showOpenerNotice records the address and text,
 * replacing any earlier notice. openerAnswered clears the message only when the address matches
 * and the status still reads that same text, and then forgets the record.
 */
#include "app/core/MessageArea.h"

#include "app/main_window/PrimaryModuleController.h"
#include "platform/graphics/Font.h"

namespace {

// The address the opener works on while the message area says so, and the notice shown.
struct OpenerNotice {
    std::string url;
    std::string text;
};
OpenerNotice& openerNotice() {
    static OpenerNotice notice;
    return notice;
}

} // namespace

platform::AttributedString centredStatusText(platform::AttributedString message) {
    const platform::TextRange whole{0, message.length()};
    platform::TextAttributes font;
    font.font = platform::Font::fontWithName("Lucida Grande", 11);
    message.addAttributes(font, whole);
    message.setAlignment(platform::TextAlignment::Center, whole);
    return message;
}

void showOpenerNotice(const std::string& url, const std::string& text) {
    openerNotice() = {url, text};
    PrimaryModuleController::sharedController().setStatusMessage(
        centredStatusText(platform::AttributedString(text)));
}

void openerAnswered(const std::string& url) {
    OpenerNotice& notice = openerNotice();
    // An empty stored address means nothing is pending, so an empty url never matches.
    if (notice.url.empty() || notice.url != url)
        return;
    auto& primary = PrimaryModuleController::sharedController();
    if (primary.statusMessage().string() == notice.text)
        primary.setStatusMessage(platform::AttributedString());
    notice = {};
}
