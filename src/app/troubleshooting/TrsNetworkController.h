#pragma once

#include "app/base/ActionTable.h"
#include "app/troubleshooting/TrsPaneParts.h"
#include "engine/Services.h"
#include "platform/kit/Control.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>

template <class Owner> class ActionTable;
class CheckedDateField;

// A troubleshooting pane with verdicts on the internet connection and the firewall (NAT)
// type, the time of the check and this computer's address. The troubleshooting window keeps
// it without a toolbar item; it is complete should one be added. It checks again when the
// network comes or goes.
class TrsNetworkController : public QXPrefPane,
                             public TableActionTarget<TrsNetworkController>,
                             public OVDiagnosticServicePro {
public:
    TrsNetworkController();
    ~TrsNetworkController() override;

    std::shared_ptr<platform::View> view() override;
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    void refresh();
    void goToDiagnostics();
    void ovdsNetworkConnectionChanged() override { refresh(); }

    const trs_pane::Verdict& connection() const { return connection_; }
    const trs_pane::Verdict& firewall() const { return firewall_; }
    platform::TextField* resultDate() const;
    platform::TextField* resultType() const { return resultType_.get(); }
    platform::TextField* resultIP() const { return resultIP_.get(); }
    platform::Button* diagnosticLinkButton() const { return _diagnosticLinkButton.get(); }

private:
    friend class TableActionTarget<TrsNetworkController>;
    static const ActionTable<TrsNetworkController>& actions();
    void buildView();
    std::shared_ptr<DiagnosticService> _diagnosticService;
    std::shared_ptr<platform::View> view_;
    trs_pane::Verdict connection_;
    trs_pane::Verdict firewall_;
    std::shared_ptr<platform::Button> _diagnosticLinkButton;
    std::shared_ptr<CheckedDateField> resultDate_;
    std::shared_ptr<platform::TextField> resultType_;
    std::shared_ptr<platform::TextField> resultIP_;
};
