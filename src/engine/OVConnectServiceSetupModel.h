/*
 * Declares the models behind the hosted-service set-up window: a top-level set-up model that
 * records which flow is showing and owns one shared sub-model per flow, plus three step models
 * (sign-up, sign-in, password recovery) built on one template base. Each step model keeps a visual
 * state, a status message and the error numbers of its last failed request. It reports each change
 * to its delegates twice: once on the generic ovmdPropertyChanged and once on the callback of its
 * own kind, chosen through member pointers given at construction. The step models hold a raw
 * pointer back to the set-up, which holds them through shared_ptr members.
 */
#pragma once

#include "engine/HostedServiceClient.h"
#include "engine/OVConnectFriends.h"
#include "engine/OVConnectService.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Forward declaration needed because the step-model template stores a pointer to the set-up, which
// is only defined at the end of the file and itself holds the step models.
class OVConnectServiceSetupModel;

// Callbacks of the hosted service's set-up model and its sub-models: a property changed
// ("VisualStateName", "StatusMessage" or a field), a field should take the focus, the window
// should close.
class OVConnectServiceSetupModelPro : public virtual OVModelPro {
public:
    // Empty default bodies let a delegate override only the callbacks it cares about; the same
    // three-callback shape repeats for each sub-model kind below, so the template base can pick
    // them by member pointer.
    virtual void ovmdConnectSetupPropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSetupFocusRequested(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSetupCloseRequested() {}
};
// Same shape as the set-up delegate; OVConnectSignUpModel passes these three members to its base.
class OVConnectSignUpModelPro : public virtual OVModelPro {
public:
    virtual void ovmdConnectSignUpPropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSignUpFocusRequested(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSignUpCloseRequested() {}
};
class OVConnectSignInModelPro : public virtual OVModelPro {
public:
    virtual void ovmdConnectSignInPropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSignInFocusRequested(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSignInCloseRequested() {}
};
class OVConnectPasswordRecoveryModelPro : public virtual OVModelPro {
public:
    virtual void ovmdConnectPasswordRecoveryPropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectPasswordRecoveryFocusRequested(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectPasswordRecoveryCloseRequested() {}
};

// What the set-up models share: a visual state, a status message, the error numbers of the
// last failure, and the road to the service. Changes are told on the delegates' callbacks of
// the model's kind (Pro's three member functions).
template <class Pro, class Status> class OVConnectStepModel : public OVModelOf<Pro> {
public:
    using Changed = void (Pro::*)(const std::string&);
    using Closed = void (Pro::*)();
    // Same text as the set-up model's visualStateNameProperty, so a view can listen for one name
    // on the set-up and on every step model.
    static constexpr std::string_view visualStateNameProperty = "VisualStateName";
    static constexpr std::string_view statusMessageProperty = "StatusMessage";

    // state_ is only a view; copying it into a std::string here means callers never hold a view
    // into the model.
    std::string getVisualStateName() const override { return std::string(state_); }
    Status statusMessage() const { return status_; }
    long lastErrorId() const { return lastErrorId_; }
    long lastErrorCode() const { return lastErrorCode_; }

protected:
    // Only a view of state is kept, so the text must outlive the model; the static constexpr
    // visual-state constants of the subclasses have static storage and meet that. changed, focus
    // and closed pick which Pro members tell, requestFocus and requestClose call on every
    // delegate.
    OVConnectStepModel(OVConnectServiceSetupModel* setup, std::string_view state, Changed changed,
                       Changed focus, Closed closed)
        : setup_(setup), state_(state), changed_(changed), focus_(focus), closed_(closed) {}

    // The name is built once outside the lambda, so every delegate receives the same string
    // instead of building a copy per delegate.
    void tell(std::string_view property) const {
        const std::string name(property);
        // Each delegate hears the generic ovmdPropertyChanged first, then the callback of its own
        // kind through the member pointer, so a listener of either kind sees each change.
        this->notifyDelegates([&](Pro& d) {
            d.ovmdPropertyChanged(name);
            (d.*changed_)(name);
        });
    }
    void setState(std::string_view state) {
        // Setting the current state again tells nobody; string_view equality compares contents, so
        // a different view with the same text also counts as unchanged.
        if (state_ == state)
            return;
        state_ = state;
        tell(visualStateNameProperty);
    }
    void setStatus(Status status) {
        // Status equality is by enumerator, so setting the status already shown tells nobody.
        if (status_ == status)
            return;
        status_ = status;
        tell(statusMessageProperty);
    }
    // A failure of a request: its numbers, then its status.
    void failed(const HostedServiceReply& reply, Status status) {
        // The error numbers are stored before the status is told, so a delegate reacting to
        // StatusMessage reads the numbers of this failure rather than the previous one.
        lastErrorId_ = reply.errorId();
        lastErrorCode_ = reply.errorCode();
        // Resetting to Status{} first forces a StatusMessage notice even when the same failure
        // repeats: two failed sign-ups in a row with connectSignUpOtherError would otherwise be
        // dropped by setStatus's equality check the second time. If status is itself none, nothing
        // is told although the error numbers changed.
        status_ = Status{};
        setStatus(status);
    }
    // Focus requests go only to the kind-specific callback, not to ovmdPropertyChanged.
    void requestFocus(std::string_view property) const {
        const std::string name(property);
        this->notifyDelegates([&](Pro& d) { (d.*focus_)(name); });
    }
    void requestClose() const {
        this->notifyDelegates([&](Pro& d) { (d.*closed_)(); });
    }
    // Sends a request; the answer reaches `done` only if this model still waits for it (a
    // cancel or a later request makes it stale).
    template <class Model>
    void send(const std::string& path, platform::Value request,
              void (*done)(Model&, const HostedServiceReply&));
    // Compares contents, so it can be called with any of the visual-state constants of the
    // subclass.
    bool is(std::string_view state) const { return state_ == state; }

    // Not owned: the set-up owns the step models through shared_ptr members, so this pointer is
    // only valid while that set-up lives.
    OVConnectServiceSetupModel* setup_;
    std::string_view state_;
    // Value-initialised to 0, which is the first enumerator of each status enum, none.
    Status status_{};
    // Both stay 0 until failed copies a reply's errorId and errorCode into them.
    long lastErrorId_ = 0;
    long lastErrorCode_ = 0;
    unsigned request_ = 0;

private:
    // Set once in the constructor and used by tell, requestFocus and requestClose.
    Changed changed_;
    Changed focus_;
    Closed closed_;
};

// none must stay first and equal to 0: the base value-initialises status_ to Status{} and failed
// resets to it to force a notice, both of which rely on Status{} being none.
enum class OVConnectSignUpStatus {
    none,
    connectSignUpCheckingNumber,
    connectSignUpNumberNotAvailable,
    connectSignUpCheckOtherError,
    connectSignUpInvalidPhoneNumber,
    connectSignUpInvalidExtension,
    connectSignUpInvalidPassword,
    connectSignUpOtherError,
    connectSignUpDetailsPasswordsDoNotMatch,
    connectSignUpDetailsEmailsDoNotMatch,
    connectSignUpInvalidFirstName,
    connectSignUpInvalidLastName,
    connectSigningUp,
    connectSignUpInvalidEmail,
    connectSignUpEmailAlreadyExistsForAnotherUser,
    connectSignUpConfirmationRequesting,
    connectSignUpConfirmationRequested,
    connectSignUpConfirmationCannotCall,
    connectSignUpConfirmationRequestOtherError,
    connectSignUpConfirming,
    connectSignUpConfirmationMisMatch,
    connectSignUpConfirmationOtherError,
};

// Sign-up by phone number: the number is checked, the details taken, then the service calls
// the number with a code the user types in.
class OVConnectSignUpModel
    : public OVConnectStepModel<OVConnectSignUpModelPro, OVConnectSignUpStatus>,
      public std::enable_shared_from_this<OVConnectSignUpModel> {
public:
    using S = OVConnectSignUpStatus;
    // Each visual state is a static constexpr view with static storage, which the stored view in
    // setState requires; any new state should be added the same way, never built at run time.
    static constexpr std::string_view signUpVisualState = "SignUp";
    static constexpr std::string_view signUpCheckingNumberVisualState = "CheckingNumber";
    static constexpr std::string_view signUpUserExistsVisualState = "UserExists";
    static constexpr std::string_view signUpDetailsVisualState = "SignUpDetails";
    static constexpr std::string_view signingUpDetailsVisualState = "SigningUpDetails";
    static constexpr std::string_view signUpSuccessfulVisualState = "SignUpSuccessful";
    static constexpr std::string_view signUpConfirmationVisualState = "Confirmation";
    static constexpr std::string_view signUpConfirmationDialingVisualState = "ConfirmationDialing";
    static constexpr std::string_view signUpConfirmationWaitingVisualState = "ConfirmationWaiting";
    static constexpr std::string_view signUpConfirmingVisualState = "Confirming";

    // Field names carried by the PropertyChanged and FocusRequested callbacks of the sign-up
    // delegate, so a view can tell which field to refresh or focus.
    static constexpr std::string_view emailProperty = "email";
    static constexpr std::string_view phoneNumberProperty = "phoneNumber";
    static constexpr std::string_view passwordProperty = "password";
    static constexpr std::string_view confirmationCodeProperty = "confirmationCode";
    static constexpr std::string_view phoneNumberExtProperty = "phoneNumberExt";

    // Class-scope copies of the enumerators, so callers can write
    // OVConnectSignUpModel::connectSigningUp without naming the enum type.
    static constexpr S connectSignUpCheckingNumber = S::connectSignUpCheckingNumber;
    static constexpr S connectSignUpNumberNotAvailable = S::connectSignUpNumberNotAvailable;
    static constexpr S connectSignUpCheckOtherError = S::connectSignUpCheckOtherError;
    static constexpr S connectSignUpInvalidPhoneNumber = S::connectSignUpInvalidPhoneNumber;
    static constexpr S connectSignUpInvalidExtension = S::connectSignUpInvalidExtension;
    static constexpr S connectSignUpInvalidPassword = S::connectSignUpInvalidPassword;
    static constexpr S connectSignUpOtherError = S::connectSignUpOtherError;
    static constexpr S connectSignUpDetailsPasswordsDoNotMatch =
        S::connectSignUpDetailsPasswordsDoNotMatch;
    static constexpr S connectSignUpDetailsEmailsDoNotMatch = S::connectSignUpDetailsEmailsDoNotMatch;
    static constexpr S connectSignUpInvalidFirstName = S::connectSignUpInvalidFirstName;
    static constexpr S connectSignUpInvalidLastName = S::connectSignUpInvalidLastName;
    static constexpr S connectSigningUp = S::connectSigningUp;
    static constexpr S connectSignUpInvalidEmail = S::connectSignUpInvalidEmail;
    static constexpr S connectSignUpEmailAlreadyExistsForAnotherUser =
        S::connectSignUpEmailAlreadyExistsForAnotherUser;
    static constexpr S connectSignUpConfirmationRequesting = S::connectSignUpConfirmationRequesting;
    static constexpr S connectSignUpConfirmationRequested = S::connectSignUpConfirmationRequested;
    static constexpr S connectSignUpConfirmationCannotCall = S::connectSignUpConfirmationCannotCall;
    static constexpr S connectSignUpConfirmationRequestOtherError =
        S::connectSignUpConfirmationRequestOtherError;
    static constexpr S connectSignUpConfirming = S::connectSignUpConfirming;
    static constexpr S connectSignUpConfirmationMisMatch = S::connectSignUpConfirmationMisMatch;
    static constexpr S connectSignUpConfirmationOtherError = S::connectSignUpConfirmationOtherError;

    explicit OVConnectSignUpModel(OVConnectServiceSetupModel* setup);

    const std::string& phoneNumber() const { return phoneNumber_; }
    const std::string& phoneNumberExt() const { return phoneNumberExt_; }
    // "+1 (555) 010-0100", with " x<ext>" for an extension; the digits as typed otherwise.
    std::string phoneNumberFormatted() const;
    // Fixed at {"US", "CA"} by the member initialiser; countryCode_ starts at "US", the first
    // entry.
    const std::vector<std::string>& countryCodeList() const { return countryCodeList_; }
    const std::string& countryCode() const { return countryCode_; }
    bool isPhoneNumberDirectLine() const { return directLine_; }
    const std::string& confirmationCode() const { return confirmationCode_; }
    // The name the user signed up with: first and last name ("" before the details).
    std::string fullName() const;
    void setCountryCode(const std::string& code);
    void setIsPhoneNumberDirectLine(bool directLine);
    void setPhoneNumber(const std::string& number);
    void setPhoneNumberExt(const std::string& ext);
    void setConfirmationCode(const std::string& code);
    void setEmail(const std::string& email);
    void setEmailRepeat(const std::string& email);
    void setPassword(const std::string& password);
    void setPasswordRepeat(const std::string& password);
    void setFirstName(const std::string& name);
    void setLastName(const std::string& name);

    bool canCheckNumberAvailability() const;
    void checkNumberAvailability();
    bool canSignUp() const;
    void signUp();
    bool canCancel() const;
    void cancel();
    bool canConfirmRequest() const;
    void confirmRequest();
    bool canConfirmSignUp() const;
    void confirmSignUp();
    bool canGoToSignIn() const;
    void goToSignIn();

private:
    // Private helpers shared by the setters and requests of this model.
    platform::Value line() const;
    void field(std::string& member, const std::string& value);

    // Defaults of a new model: country code "US", the country list US and CA, and direct line
    // true.
    std::string phoneNumber_, phoneNumberExt_, countryCode_ = "US";
    std::vector<std::string> countryCodeList_{"US", "CA"};
    bool directLine_ = true;
    std::string email_, emailRepeat_, password_, passwordRepeat_, firstName_, lastName_;
    std::string confirmationCode_;
};

// none stays first for the same reason as in the sign-up status enum: the base's Status{} and
// failed depend on it being 0.
enum class OVConnectSignInStatus {
    none,
    connectSignInResultCanceled,
    connectSignInResultFailed,
    connectSignInResultAuthFailed,
    connectSignInResultEmailNotValidated,
    connectSignInValidationEmailSent,
};

// Sign-in with an e-mail address, or a phone number with an extension, and a password.
class OVConnectSignInModel
    : public OVConnectStepModel<OVConnectSignInModelPro, OVConnectSignInStatus>,
      public std::enable_shared_from_this<OVConnectSignInModel> {
public:
    using S = OVConnectSignInStatus;
    // Static storage again, since setState keeps only a view.
    static constexpr std::string_view signInVisualState = "SignIn";
    static constexpr std::string_view signingInVisualState = "SigningIn";
    static constexpr std::string_view signInSuccessfulVisualState = "SignInSuccessful";

    // Field names carried by the PropertyChanged and FocusRequested callbacks of the sign-in
    // delegate.
    static constexpr std::string_view passwordProperty = "password";
    static constexpr std::string_view phoneNumberExtProperty = "phoneNumberExt";
    static constexpr std::string_view phoneNumberProperty = "phoneNumber";
    static constexpr std::string_view emailProperty = "email";
    static constexpr std::string_view usernameProperty = "username";

    // Class-scope copies of the enumerators, as in the sign-up model.
    static constexpr S connectSignInResultCanceled = S::connectSignInResultCanceled;
    static constexpr S connectSignInResultFailed = S::connectSignInResultFailed;
    static constexpr S connectSignInResultAuthFailed = S::connectSignInResultAuthFailed;
    static constexpr S connectSignInResultEmailNotValidated =
        S::connectSignInResultEmailNotValidated;
    static constexpr S connectSignInValidationEmailSent = S::connectSignInValidationEmailSent;

    // Unlike the other two step models, sign-in also takes the service and keeps its own shared
    // owner of it in service_, beside the one held by the set-up.
    OVConnectSignInModel(OVConnectServiceSetupModel* setup, std::shared_ptr<OVConnectService> service);

    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::string& phoneNumberExt() const { return phoneNumberExt_; }
    bool isPhoneNumberWithExtension() const { return withExtension_; }
    void setUsername(const std::string& username);
    void setPassword(const std::string& password);
    void setPhoneNumberExt(const std::string& ext);
    void setIsPhoneNumberWithExtension(bool withExtension);

    bool canSignIn() const;
    void signIn();
    bool canCancel() const;
    void cancel();
    bool canSendValidationEmail() const;
    void sendValidationEmail();
    bool canGoToSignUp() const;
    void goToSignUp();
    bool canGoToRecoverPassword() const;
    void goToRecoverPassword();

private:
    void field(std::string& member, const std::string& value);

    // A second shared owner of the service, so it lives as long as this model does, even past the
    // set-up.
    std::shared_ptr<OVConnectService> service_;
    std::string username_, password_, phoneNumberExt_;
    // Starts false.
    bool withExtension_ = false;
};

// none stays first and equal to 0, as the base's Status{} requires.
enum class OVConnectPasswordRecoveryStatus {
    none,
    connectPasswordRecoverRequested,
    connectPasswordRecoverResultFailed,
    connectPasswordRecoverInvalidEmail,
    coonectPasswordRecoverEmailRequested,
    connectPasswordRecoverInvalidPhoneNumber,
    connectPasswordRecoverInvalidExtension,
    connectPasswordResetResultCanceled,
    connectPasswordResetResultFailed,
    connectPasswordResetPasswordsDoNotMatch,
    connectPasswordResetPasswordInvalidLength,
};

// Password recovery: by e-mail (the service mails a link) or by phone (the service calls with
// a reset code, which the user types with the new password).
class OVConnectPasswordRecoveryModel
    : public OVConnectStepModel<OVConnectPasswordRecoveryModelPro, OVConnectPasswordRecoveryStatus>,
      public std::enable_shared_from_this<OVConnectPasswordRecoveryModel> {
public:
    using S = OVConnectPasswordRecoveryStatus;
    // Static storage again, since setState keeps only a view.
    static constexpr std::string_view passwordRecoverVisualState = "PasswordRecover";
    static constexpr std::string_view emailPasswordRecoverVisualState = "EmailPasswordRecover";
    static constexpr std::string_view emailPasswordRecoveringVisualState = "EmailPasswordRecovering";
    static constexpr std::string_view emailPasswordRecoverFailVisualState = "EmailPasswordRecoverFail";
    static constexpr std::string_view emailPasswordRecoverSentVisualState = "EmailPasswordRecoverSent";
    static constexpr std::string_view passwordRecoverSuccessfulVisualState = "PasswordRecoverSuccessful";
    static constexpr std::string_view passwordResetVisualState = "PasswordReset";
    static constexpr std::string_view passwordResetDialingVisualState = "PasswordResetDialing";
    static constexpr std::string_view passwordResetWaitingVisualState = "PasswordResetWaiting";
    static constexpr std::string_view passwordResettingVisualState = "PasswordResetting";

    // Field names carried by the PropertyChanged and FocusRequested callbacks of the recovery
    // delegate.
    static constexpr std::string_view confirmationCodeProperty = "confirmationCode";
    static constexpr std::string_view passwordProperty = "password";
    static constexpr std::string_view passwordRepeatProperty = "passwordRepeat";
    static constexpr std::string_view phoneNumberProperty = "phoneNumber";
    static constexpr std::string_view emailProperty = "email";

    // Class-scope copies of the enumerators, as in the other step models.
    static constexpr S connectPasswordRecoverRequested = S::connectPasswordRecoverRequested;
    static constexpr S connectPasswordRecoverResultFailed = S::connectPasswordRecoverResultFailed;
    static constexpr S connectPasswordRecoverInvalidEmail = S::connectPasswordRecoverInvalidEmail;
    static constexpr S coonectPasswordRecoverEmailRequested = S::coonectPasswordRecoverEmailRequested;
    static constexpr S connectPasswordRecoverInvalidPhoneNumber =
        S::connectPasswordRecoverInvalidPhoneNumber;
    static constexpr S connectPasswordRecoverInvalidExtension =
        S::connectPasswordRecoverInvalidExtension;
    static constexpr S connectPasswordResetResultCanceled = S::connectPasswordResetResultCanceled;
    static constexpr S connectPasswordResetResultFailed = S::connectPasswordResetResultFailed;
    static constexpr S connectPasswordResetPasswordsDoNotMatch =
        S::connectPasswordResetPasswordsDoNotMatch;
    static constexpr S connectPasswordResetPasswordInvalidLength =
        S::connectPasswordResetPasswordInvalidLength;

    // Like sign-up, this model takes only the set-up; requests reach the service through it.
    explicit OVConnectPasswordRecoveryModel(OVConnectServiceSetupModel* setup);

    const std::string& email() const { return email_; }
    const std::string& phoneNumber() const { return phoneNumber_; }
    const std::string& phoneNumberExt() const { return phoneNumberExt_; }
    std::string phoneNumberFormatted() const;
    const std::string& confirmationCode() const { return confirmationCode_; }
    const std::string& password() const { return password_; }
    const std::string& passwordRepeat() const { return passwordRepeat_; }
    bool isPhoneNumberDirectLine() const { return directLine_; }
    void setEmail(const std::string& email);
    void setPhoneNumber(const std::string& number);
    void setPhoneNumberExt(const std::string& ext);
    void setConfirmationCode(const std::string& code);
    void setPassword(const std::string& password);
    void setPasswordRepeat(const std::string& password);
    void setIsPhoneNumberDirectLine(bool directLine);

    bool canRecoverPassword() const;
    void recoverPassword();
    bool canCancel() const;
    void cancel();
    bool canTogglePasswordRecoverMethod() const;
    void togglePasswordRecoverMethod();
    bool canCallWithCode() const;
    void callWithCode();
    bool canResetPassword() const;
    void resetPassword();
    bool canSignIn() const;
    void signIn();
    bool canGoToSignIn() const;
    void goToSignIn();
    void close();

    // Back to the start (by e-mail) when the window opens on it again.
    void restart();

private:
    platform::Value line() const;
    void field(std::string& member, const std::string& value);

    std::string email_, phoneNumber_, phoneNumberExt_, confirmationCode_, password_,
        passwordRepeat_;
    // Starts true, like the sign-up model's direct-line flag.
    bool directLine_ = true;
};

// The hosted-service set-up the engine asks the interface to show: which flow is up (sign-in,
// sign-up, password recovery, find friends) and the models of the flows. The account model
// hands it to the window service.
class OVConnectServiceSetupModel : public OVModelOf<> {
public:
    // Lower-case names, distinct from the step models' capitalised ones ("signIn" here, "SignIn"
    // in the sign-in model); each model hands out its own set through getVisualStateName, so a
    // view must match against the right set.
    static constexpr std::string_view signInVisualState = "signIn";
    static constexpr std::string_view signUpVisualState = "signUp";
    static constexpr std::string_view passwordRecoveryVisualState = "passwordRecovery";
    static constexpr std::string_view findFriendsVisualState = "findFriends";
    // Same text as the step models' visualStateNameProperty.
    static constexpr std::string_view visualStateNameProperty = "VisualStateName";

    // Takes the service as a shared owner and keeps it in service_.
    OVConnectServiceSetupModel(std::shared_ptr<OVConnectService> service, bool signUp);
    // The set-up opened on a flow: signInVisualState, signUpVisualState, ... findFriendsVisualState.
    OVConnectServiceSetupModel(std::shared_ptr<OVConnectService> service, std::string_view state);

    // Copies the view into a std::string, so callers hold no view into the model.
    std::string getVisualStateName() const override { return std::string(state_); }
    // The accessors return references to the owned shared_ptrs; a copy kept by the caller keeps
    // the sub-model alive past the set-up, but its setup_ then points to a destroyed object, so it
    // must not be used after the set-up is gone.
    const std::shared_ptr<OVConnectSignInModel>& signInModel() const { return signIn_; }
    const std::shared_ptr<OVConnectSignUpModel>& signUpModel() const { return signUp_; }
    const std::shared_ptr<OVConnectPasswordRecoveryModel>& passwordRecoveryModel() const {
        return recovery_;
    }
    const std::shared_ptr<OVConnectFindFriendsModel>& findFriendsModel() const { return friends_; }
    // Returns by value, giving the caller its own shared owner of the service.
    std::shared_ptr<OVConnectService> service() const { return service_; }

    // The delegates hear the set-up callbacks (and the plain property changes).
    void setDelegate(OVConnectServiceSetupModelPro* delegate);
    // Takes the same pointer given to setDelegate.
    void removeDelegate(OVConnectServiceSetupModelPro* delegate);

    // The sub-models' moves between the flows.
    void show(std::string_view state);
    void requestClose() const;

private:
    std::shared_ptr<OVConnectService> service_;
    // A view into one of the class constants, like the step models' state_.
    std::string_view state_;
    // A separate list because OVModelOf<> has no delegate kind of its own; setDelegate and
    // removeDelegate fill and empty it.
    DelegateList<OVConnectServiceSetupModelPro> setupDelegates_;
    // One shared sub-model per flow, held for the set-up's lifetime; each step model points back
    // here through setup_.
    std::shared_ptr<OVConnectSignInModel> signIn_;
    std::shared_ptr<OVConnectSignUpModel> signUp_;
    std::shared_ptr<OVConnectPasswordRecoveryModel> recovery_;
    std::shared_ptr<OVConnectFindFriendsModel> friends_;
};
