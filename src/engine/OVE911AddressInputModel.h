#pragma once

#include "engine/OVE911ModelBase.h"

#include <memory>
#include <optional>
#include <string>

// Callbacks of the address-input model: a window to open, with what it needs (the matches
// to choose among for e911AddressSelection, nothing for the alerts).
class OVE911AddressInputModelPro : public virtual OVE911ModelBasePro {
public:
    virtual void ove911AddressInputDisplayChildWindow(OVE911ChildWindow /*kind*/,
                                                      const std::shared_ptr<OVObject>& /*data*/) {}
};

// One address being typed, new or replacing one on file. Input sends it to the provisioning
// service: an address it takes is kept and the model asks to close; one it finds several times
// opens the choice, one it cannot read opens the Invalid alert, one it refuses the Error
// alert. Cancel closes it with nothing kept.
class OVE911AddressInputModel : public OVE911Model<OVE911AddressInputModelPro>,
                                public std::enable_shared_from_this<OVE911AddressInputModel> {
public:
    static std::shared_ptr<OVE911AddressInputModel> createWithTitle(std::string title,
                                                                    std::string buttonText);
    static std::shared_ptr<OVE911AddressInputModel>
    createWithAddress(const std::shared_ptr<OVE911Address>& address, std::string title,
                      std::string buttonText);

    std::string_view sourceName() const override { return "OVE911AddressInputModel"; }

    const std::string& buttonText() const { return buttonText_; }
    const std::string& windowTitle() const { return title_; }
    void setState(std::string state) { fields_.state = std::move(state); }
    void setAddress1Field(std::string text) { fields_.address1 = std::move(text); }
    void setAddress2Field(std::string text) { fields_.address2 = std::move(text); }
    void setCityField(std::string text) { fields_.community = std::move(text); }
    void setPostalCode(std::string text) { fields_.postalCode = std::move(text); }
    const E911AddressFields& fields() const { return fields_; }

    bool canInput() const;
    void input();
    bool canCancel() const;
    void cancel();
    OVE911StatusMessage statusPrompt() const { return prompt_; }
    // The choice among the matches ended: with YES and the chosen address, that one is kept.
    void setWindowClosedResult(bool result, const std::shared_ptr<OVE911Address>& address);

private:
    OVE911AddressInputModel(std::string title, std::string buttonText,
                            std::optional<long long> replacing);
    void keep(const E911AddressFields& fields);
    void setPrompt(OVE911StatusMessage prompt);
    void showChildWindow(OVE911ChildWindow kind, std::shared_ptr<OVObject> data);
    void finish();

    std::string title_;
    std::string buttonText_;
    std::optional<long long> replacing_;
    E911AddressFields fields_;
    OVE911StatusMessage prompt_ = OVE911StatusMessage::statusMessageNone;
    bool busy_ = false;
    bool closed_ = false;
};
