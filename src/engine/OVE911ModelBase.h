#pragma once

#include "engine/DelegateList.h"
#include "engine/E911Service.h"
#include "engine/EngineBackend.h"
#include "engine/OVObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class E911Service;

// The windows an emergency-address model asks its view to open.
enum class OVE911ChildWindow {
    e911ConfirmRemove,
    e911AddressAdd,
    e911AddressModify,
    disclaimer,
    e911AddressSelection,
    errorDialog,
    invalidDialog
};

// What a model's status line says.
enum class OVE911StatusMessage {
    statusMessageNone,
    statusMessageInitial,
    statusMessageAdding,
    statusMessageModifying,
    statusMessageRemoving,
    statusMessageProvisioning,
    statusMessageUnknownError,
    // The address store refused the change (a full disk); the log says why.
    statusMessageNotSaved
};

// An emergency address as the provisioning service keeps it, read only for the interface.
// The status is the service's word: "PROVISIONED" (the line's emergency address), "GEOCODED"
// (found and kept, not yet the line's), "INVALID" or "ERROR".
class OVE911Address : public OVObject {
public:
    OVE911Address(long long identifier, E911AddressFields fields, std::string status)
        : identifier_(identifier), fields_(std::move(fields)), status_(std::move(status)) {}

    const std::string& status() const { return status_; }
    // The one-line form: "street, second line, city, ST 12345" (the second line when there).
    std::string addressString() const;
    const std::string& address1() const { return fields_.address1; }
    const std::string& address2() const { return fields_.address2; }
    const std::string& community() const { return fields_.community; }
    const std::string& postalCode() const { return fields_.postalCode; }
    const std::string& e911State() const { return fields_.state; }

    // Engine side: the stored row (0 for a match the service found, not yet kept).
    long long identifier() const { return identifier_; }
    const E911AddressFields& fields() const { return fields_; }

private:
    long long identifier_ = 0;
    E911AddressFields fields_;
    std::string status_;
};

// The matches the service found for a typed address: the opaque data an address-input model
// hands its view for the selection model.
class OVE911AddressMatches : public OVObject {
public:
    explicit OVE911AddressMatches(std::vector<std::shared_ptr<OVE911Address>> matches)
        : matches_(std::move(matches)) {}
    const std::vector<std::shared_ptr<OVE911Address>>& matches() const { return matches_; }

private:
    std::vector<std::shared_ptr<OVE911Address>> matches_;
};

// The fields the service could not read in a typed address: the opaque data an address-input
// model hands its view with the Invalid alert.
class OVE911InvalidFields : public OVObject {
public:
    explicit OVE911InvalidFields(std::vector<E911InvalidField> fields) : fields_(std::move(fields)) {}
    const std::vector<E911InvalidField>& fields() const { return fields_; }

private:
    std::vector<E911InvalidField> fields_;
};

// Callbacks of every emergency-address model. The source name is the model's class name
// ("OVE911ProvisioningModel", "OVE911AddressInputModel", "OVE911AddressSelectionModel",
// "OVE911DisclaimerModel", "OVE911AddressConfirmationModel"). Models with more callbacks
// extend this protocol virtually, so one view can listen to several models.
class OVE911ModelBasePro {
public:
    virtual ~OVE911ModelBasePro() = default;
    virtual void E911ModelPropertyChanged(const std::string& /*propertyName*/,
                                          const std::string& /*sourceName*/) {}
    virtual void E911ModelFocusRequested(const std::string& /*propertyName*/) {}
    virtual void E911ModelCloseRequested(const std::string& /*sourceName*/) {}
};

// The base of the emergency-address view models: the child-window kinds and status prompts
// as class constants, the delegates, and the road to the session's emergency-address service.
// Each model answers its callbacks on a later pass of the run loop, never inside the call.
class OVE911ModelBase : public OVObject {
public:
    static constexpr auto e911ConfirmRemove = OVE911ChildWindow::e911ConfirmRemove;
    static constexpr auto e911AddressAdd = OVE911ChildWindow::e911AddressAdd;
    static constexpr auto e911AddressModify = OVE911ChildWindow::e911AddressModify;
    static constexpr auto disclaimer = OVE911ChildWindow::disclaimer;
    static constexpr auto e911AddressSelection = OVE911ChildWindow::e911AddressSelection;
    static constexpr auto errorDialog = OVE911ChildWindow::errorDialog;
    static constexpr auto invalidDialog = OVE911ChildWindow::invalidDialog;

    static constexpr auto statusMessageNone = OVE911StatusMessage::statusMessageNone;
    static constexpr auto statusMessageInitial = OVE911StatusMessage::statusMessageInitial;
    static constexpr auto statusMessageAdding = OVE911StatusMessage::statusMessageAdding;
    static constexpr auto statusMessageModifying = OVE911StatusMessage::statusMessageModifying;
    static constexpr auto statusMessageRemoving = OVE911StatusMessage::statusMessageRemoving;
    static constexpr auto statusMessageProvisioning =
        OVE911StatusMessage::statusMessageProvisioning;
    static constexpr auto statusMessageUnknownError =
        OVE911StatusMessage::statusMessageUnknownError;
    static constexpr auto statusMessageNotSaved = OVE911StatusMessage::statusMessageNotSaved;

    // The property a changed status prompt is reported under.
    static constexpr std::string_view statusPromptProperty = "StatusPrompt";

    // The model's class name, as callbacks name their source.
    virtual std::string_view sourceName() const = 0;

protected:
    // The emergency-address service of the running engine, or nullptr.
    static std::shared_ptr<E911Service> service();
    // Runs `work` with the model after `delay` seconds on the engine's road to the interface,
    // unless the model or the engine has gone by then.
    template <class Model, class F>
    static void later(const std::shared_ptr<Model>& model, double delay, F work) {
        const auto engine = service();
        if (!engine || !model)
            return;
        std::weak_ptr<Model> weak = model;
        engine->context().post(delay, [weak, work = std::move(work)] {
            if (auto self = weak.lock())
                work(*self);
        });
    }
    // The network's delay for a step of the service.
    static double latency(std::string_view step);
};

// A model whose delegates speak Pro (derived from OVE911ModelBasePro).
template <class Pro> class OVE911Model : public OVE911ModelBase, public DelegatingService<Pro> {
protected:
    void reportPropertyChanged(std::string_view property) const {
        const std::string name(property), source(sourceName());
        this->notifyDelegates([&](Pro& d) { d.E911ModelPropertyChanged(name, source); });
    }
    void reportCloseRequested() const {
        const std::string source(sourceName());
        this->notifyDelegates([&](Pro& d) { d.E911ModelCloseRequested(source); });
    }
};
