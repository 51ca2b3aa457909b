#pragma once

#include "app/calls/panel/CallPanelOutlets.h"

#include "platform/graphics/Color.h"

#include <optional>

class QXImageButton;
namespace platform {
class Value;
} // namespace platform

// How a call panel looks, from the brand's "ConversationView" section: the buttons' shapes and
// gradients (each widened to its title), the panels' gradients, outline and margins, the number
// entry's placeholder, and the incoming, held and conference looks.
class CallPanelLook {
public:
    explicit CallPanelLook(ConversationViewOutlets& outlets) : _o(outlets) {}

    // The brand's section for call panels; empty without a brand.
    static const platform::Value& brandSection();
    // Whether a held call folds into the one-line hold view.
    static bool collapsesOnHold();
    // The title and border colours of the answer ("ButtonAnswer") or end ("ButtonEnd") buttons;
    // none where the brand gives none.
    struct ButtonColours {
        std::optional<platform::Color> font, border;
    };
    static ButtonColours buttonColours(const char* button);
    // Gives an answer or end button those colours.
    static void colourButton(QXImageButton& button, const char* kind);

    void styleButtons();
    void dressPanels();
    void showPlaceholder();
    void showIncoming(bool incoming);
    void showHold(bool holding);
    // The tooltips of Hold, Resume and End speak of the conference or of the call.
    void showConference(bool conference);

private:
    ConversationViewOutlets& _o;
};
