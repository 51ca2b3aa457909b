#pragma once

#include <memory>

class OVAccount;
namespace platform {
class Window;
}

// The Accounts pane is the delegate of its account sheets; told after an OK that saved.
class PrefsAccountSheetDelegate {
public:
    virtual ~PrefsAccountSheetDelegate() = default;
    virtual void accountUpdated(const std::shared_ptr<OVAccount>& /*account*/, bool /*created*/) {}
};

// What the Accounts pane asks of either account sheet (the editor, or the notice shown for
// an account of a social network).
class PrefsAccountSheet {
public:
    virtual ~PrefsAccountSheet() = default;
    virtual void showAccountSheet(const std::shared_ptr<OVAccount>& account,
                                  platform::Window& parent, bool newAccount) = 0;
    PrefsAccountSheetDelegate* delegate() const { return _delegate; }
    void setDelegate(PrefsAccountSheetDelegate* delegate) { _delegate = delegate; }

protected:
    PrefsAccountSheetDelegate* _delegate = nullptr;
};
