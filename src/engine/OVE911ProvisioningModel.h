#pragma once

#include "engine/OVE911ModelBase.h"

#include <memory>
#include <optional>
#include <vector>

// Callbacks of the provisioning model: the address list changed, and a window to open.
class OVE911ProvisioningModelPro : public virtual OVE911ModelBasePro {
public:
    virtual void ove911ProvisionAddressListChanged() {}
    virtual void ove911ProvisionDisplayChildWindow(OVE911ChildWindow /*kind*/) {}
};

// The list of the user's emergency addresses with add, modify, remove, cancel and next. It
// loads the list from the service, asks its view for the address sheet, the removal
// confirmation and the disclaimer, and provisions the chosen address on Next: the disclaimer
// opens, then the model asks to close with the result YES. Cancel closes it with NO.
class OVE911ProvisioningModel : public OVE911Model<OVE911ProvisioningModelPro>,
                               public std::enable_shared_from_this<OVE911ProvisioningModel> {
public:
    static std::shared_ptr<OVE911ProvisioningModel> create();

    std::string_view sourceName() const override { return "OVE911ProvisioningModel"; }

    const std::vector<std::shared_ptr<OVE911Address>>& addressList() const { return list_; }
    void setSelectedAddress(const std::shared_ptr<OVE911Address>& address);
    const std::shared_ptr<OVE911Address>& selectedAddress() const { return selected_; }

    bool canAdd() const;
    void add();
    bool canModify() const;
    void modify();
    bool canRemove() const;
    void remove();
    bool canCancel() const;
    void cancel();
    bool canNext() const;
    void next();
    OVE911StatusMessage statusPrompt() const { return prompt_; }
    // The answer of the window the model asked for last (the removal confirmation).
    void windowClosedResult(bool result);
    bool result() const { return result_; }

    // Engine side: the list is read again from the service and the delegates told.
    void reloadAddresses();

private:
    void setPrompt(OVE911StatusMessage prompt);
    void showChildWindow(OVE911ChildWindow kind);
    bool idle() const { return loaded_ && !busy_ && !closed_; }
    void finish(bool result);

    std::vector<std::shared_ptr<OVE911Address>> list_;
    std::shared_ptr<OVE911Address> selected_;
    std::optional<OVE911ChildWindow> pendingWindow_;
    std::shared_ptr<OVE911Address> pendingRemoval_;
    OVE911StatusMessage prompt_ = OVE911StatusMessage::statusMessageNone;
    bool loaded_ = false;
    bool busy_ = false;
    bool closed_ = false;
    bool result_ = false;
};
