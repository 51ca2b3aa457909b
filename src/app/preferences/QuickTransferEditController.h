#pragma once

#include "app/base/ActionTable.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Responder.h"
#include "platform/kit/Window.h"

#include <memory>
#include <string>

template <class Owner> class ActionTable;

namespace platform {
class Button;
class TextField;
} // namespace platform

// The dialog that adds or edits one quick transfer: a name, a number or address, and whether
// it is the default. It runs modally; OK (possible only with a name and a number that are not
// blank) writes the entry, trimmed, into the shared list and announces the change.
class QuickTransferEditController : public platform::Object,
                                    public TableActionTarget<QuickTransferEditController>,
                                    public platform::WindowDelegate {
public:
    static QuickTransferEditController& sharedController();
    static bool sharedControllerExists();
    // At shutdown: ends a modal run of the dialog and lets the shared dialog go.
    static void cleanupShared();

    QuickTransferEditController();
    ~QuickTransferEditController() override;
    QuickTransferEditController(const QuickTransferEditController&) = delete;
    QuickTransferEditController& operator=(const QuickTransferEditController&) = delete;

    // Shows the entry (row -1: a new one) and returns when OK or Cancel ends the dialog.
    void runModal(const std::string& name, const std::string& number, bool isDefault, long row);
    void ok(platform::Object* sender);
    void cancel(platform::Object* sender);
    void textChanged();
    void cleanup();

    platform::Window* window() const { return _window.get(); }
    platform::TextField* displayName() const { return _ibDisplayName.get(); }
    platform::TextField* number() const { return _ibNumber.get(); }
    platform::Button* defaultCheckBox() const { return _ibDefaultCheckBox.get(); }
    platform::Button* okButton() const { return _ibOKButton.get(); }
    platform::Button* cancelButton() const { return _ibCancelButton.get(); }
    long rowIndex() const { return _rowIndex; }

    // The window's close box cancels, so the modal run never outlives the window.
    bool windowShouldClose(platform::Window& sender) override;

private:
    friend class TableActionTarget<QuickTransferEditController>;
    static const ActionTable<QuickTransferEditController>& actions();
    void buildWindow();
    void end();

    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<platform::Button> _ibCancelButton;
    std::shared_ptr<platform::Button> _ibOKButton;
    std::shared_ptr<platform::TextField> _ibDisplayName;
    std::shared_ptr<platform::TextField> _ibNumber;
    std::shared_ptr<platform::Button> _ibDefaultCheckBox;
    long _rowIndex = -1;
    bool _running = false;
    // The window the dialog came over (the Preferences window), key again when it goes.
    std::weak_ptr<platform::Window> _cameOver;
};
