/*
 * Drives the hosted-service account flows of the set-up window: sign-up with a phone confirmation
 * call, sign-in, and password recovery by e-mail or by phone. The setup model owns one step model
 * per flow, hands each a raw pointer back to itself, and switches which flow is visible through
 * show. Each step model moves through named visual states and sets a status. It sends requests
 * with send, which numbers every request. A reply, or a delayed step after a service call, acts
 * only if the model is still alive and no newer request, cancel or restart has changed that
 * number. Sign-in success is passed on to OVConnectService, which tells its own delegates.
 */
#include "engine/OVConnectServiceSetupModel.h"

#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>

namespace {

bool digitsOnly(const std::string& text) {
    // The cast to unsigned char keeps isdigit defined for bytes above 127. An empty string counts
    // as digits only.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool validNumber(const std::string& number) {
    // Exactly 11 digits, as formatted below slices them.
    return number.size() == 11 && digitsOnly(number);
}

// Something before an "@", and a dot in what follows it.
bool validEmail(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && email.find('@', at + 1) == std::string::npos &&
           email.find('.', at + 2) != std::string::npos && email.back() != '.';
}

std::string formatted(const std::string& number, const std::string& ext, bool directLine) {
    std::string text = number;
    // "15551234567" becomes "+1 (555) 123-4567". Any number that is not valid is shown as typed.
    if (validNumber(number))
        text = "+" + number.substr(0, 1) + " (" + number.substr(1, 3) + ") " +
               number.substr(4, 3) + "-" + number.substr(7);
    // With ext "12" and no direct line, the text gains " x12".
    if (!directLine && !ext.empty())
        text += " x" + ext;
    return text;
}

platform::Value dictionary(std::initializer_list<std::pair<const char*, std::string>> entries) {
    platform::Value value{platform::Value::Dictionary{}};
    for (const auto& [key, text] : entries)
        value.setObject(key, text);
    return value;
}

// How long the service takes to place its call with the code.
double callDelay(const std::shared_ptr<EngineContext>& context) {
    // Without a context there is no wait; the delayed step's post itself is skipped there too.
    return context ? context->backend()->latency("hostedServiceCall") : 0;
}

} // namespace

template <class Pro, class Status>
template <class Model>
void OVConnectStepModel<Pro, Status>::send(const std::string& path, platform::Value request,
                                           void (*done)(Model&, const HostedServiceReply&)) {
    auto service = setup_ ? setup_->service() : nullptr;
    // The ticket is taken before the call goes out; any later ++request_ makes this reply stale.
    const unsigned ticket = ++request_;
    // Model must be this step model's derived type and share ownership through
    // enable_shared_from_this, or weak_from_this fails.
    std::weak_ptr<Model> weak = static_cast<Model*>(this)->weak_from_this();
    HostedServiceClient::call(service ? service->context() : nullptr, path, request,
                              [weak, ticket, done](const HostedServiceReply& reply) {
                                  auto self = weak.lock();
                                  // A stale or orphaned reply is dropped without a status change,
                                  // so cancel's own status stands.
                                  if (self && self->request_ == ticket)
                                      done(*self, reply);
                              });
}

// The set-up model.

OVConnectServiceSetupModel::OVConnectServiceSetupModel(std::shared_ptr<OVConnectService> service,
                                                       bool signUp)
    : OVConnectServiceSetupModel(std::move(service),
                                 signUp ? signUpVisualState : signInVisualState) {}

// Each step model is built here with a raw pointer back to this set-up model; only sign-in and
// find-friends also get the service.
OVConnectServiceSetupModel::OVConnectServiceSetupModel(std::shared_ptr<OVConnectService> service,
                                                       std::string_view state)
    : service_(std::move(service)), state_(state),
      signIn_(std::make_shared<OVConnectSignInModel>(this, service_)),
      signUp_(std::make_shared<OVConnectSignUpModel>(this)),
      recovery_(std::make_shared<OVConnectPasswordRecoveryModel>(this)),
      friends_(std::make_shared<OVConnectFindFriendsModel>(this, service_)) {}

void OVConnectServiceSetupModel::setDelegate(OVConnectServiceSetupModelPro* delegate) {
    OVModelOf<>::setDelegate(delegate);
    // Kept in both lists: the base hears generic model events, and setupDelegates_ is what show
    // and requestClose notify.
    setupDelegates_.add(delegate);
}

void OVConnectServiceSetupModel::removeDelegate(OVConnectServiceSetupModelPro* delegate) {
    OVModelOf<>::removeDelegate(delegate);
    setupDelegates_.remove(delegate);
}

void OVConnectServiceSetupModel::show(std::string_view state) {
    // Recovery and find-friends restart only when entered from another page, so re-showing the
    // current page keeps its progress.
    if (state == passwordRecoveryVisualState && state_ != state)
        recovery_->restart();
    if (state == findFriendsVisualState && state_ != state) {
        // Found after signing up, the friends greet the new user by name.
        if (const std::string name = signUp_->fullName(); !name.empty())
            friends_->setDisplayName(name);
        friends_->restart();
    }
    // The reset above happens even though the page name notification is skipped for an unchanged
    // state.
    if (state_ == state)
        return;
    state_ = state;
    const std::string name(visualStateNameProperty);
    setupDelegates_.forEach([&](OVConnectServiceSetupModelPro& d) {
        d.ovmdPropertyChanged(name);
        d.ovmdConnectSetupPropertyChanged(name);
    });
}

void OVConnectServiceSetupModel::requestClose() const {
    setupDelegates_.forEach(
        [](OVConnectServiceSetupModelPro& d) { d.ovmdConnectSetupCloseRequested(); });
}

// Sign-up.

OVConnectSignUpModel::OVConnectSignUpModel(OVConnectServiceSetupModel* setup)
    : OVConnectStepModel(setup, signUpVisualState,
                         &OVConnectSignUpModelPro::ovmdConnectSignUpPropertyChanged,
                         &OVConnectSignUpModelPro::ovmdConnectSignUpFocusRequested,
                         &OVConnectSignUpModelPro::ovmdConnectSignUpCloseRequested) {}

std::string OVConnectSignUpModel::fullName() const {
    // When one part is empty the other is returned alone, so "Ann" and "" gives "Ann" without a
    // trailing space; both empty gives "".
    if (firstName_.empty() || lastName_.empty())
        return firstName_ + lastName_;
    return firstName_ + " " + lastName_;
}

std::string OVConnectSignUpModel::phoneNumberFormatted() const {
    return formatted(phoneNumber_, phoneNumberExt_, directLine_);
}

void OVConnectSignUpModel::field(std::string& member, const std::string& value) {
    member = value;
}

void OVConnectSignUpModel::setCountryCode(const std::string& code) {
    // A code not in countryCodeList_ is ignored and the previous code stays.
    if (std::find(countryCodeList_.begin(), countryCodeList_.end(), code) != countryCodeList_.end())
        countryCode_ = code;
}
void OVConnectSignUpModel::setIsPhoneNumberDirectLine(bool directLine) { directLine_ = directLine; }
void OVConnectSignUpModel::setPhoneNumber(const std::string& v) { field(phoneNumber_, v); }
void OVConnectSignUpModel::setPhoneNumberExt(const std::string& v) { field(phoneNumberExt_, v); }
void OVConnectSignUpModel::setConfirmationCode(const std::string& v) { field(confirmationCode_, v); }
void OVConnectSignUpModel::setEmail(const std::string& v) { field(email_, v); }
void OVConnectSignUpModel::setEmailRepeat(const std::string& v) { field(emailRepeat_, v); }
void OVConnectSignUpModel::setPassword(const std::string& v) { field(password_, v); }
void OVConnectSignUpModel::setPasswordRepeat(const std::string& v) { field(passwordRepeat_, v); }
void OVConnectSignUpModel::setFirstName(const std::string& v) { field(firstName_, v); }
void OVConnectSignUpModel::setLastName(const std::string& v) { field(lastName_, v); }

platform::Value OVConnectSignUpModel::line() const {
    // A direct line sends an empty "ext" whatever was typed, so a leftover extension never reaches
    // the service.
    return dictionary({{"number", phoneNumber_},
                       {"ext", directLine_ ? std::string() : phoneNumberExt_},
                       {"country", countryCode_}});
}

bool OVConnectSignUpModel::canCheckNumberAvailability() const {
    // An extension is required only when the number is not a direct line.
    return is(signUpVisualState) && !phoneNumber_.empty() &&
           (directLine_ || !phoneNumberExt_.empty());
}

void OVConnectSignUpModel::checkNumberAvailability() {
    if (!canCheckNumberAvailability())
        return;
    // The number is checked before the extension, so only the first problem is reported and
    // focused.
    if (!validNumber(phoneNumber_)) {
        setStatus(connectSignUpInvalidPhoneNumber);
        requestFocus(phoneNumberProperty);
        return;
    }
    if (!directLine_ && !digitsOnly(phoneNumberExt_)) {
        setStatus(connectSignUpInvalidExtension);
        requestFocus(phoneNumberExtProperty);
        return;
    }
    setState(signUpCheckingNumberVisualState);
    setStatus(connectSignUpCheckingNumber);
    send<OVConnectSignUpModel>("/signup/check", line(), [](OVConnectSignUpModel& self,
                                                           const HostedServiceReply& reply) {
        // "available" moves on to the details page; "registered" shows that the user exists. Any
        // other outcome, unanswered included, returns to number entry.
        if (reply.answered() && reply.result() == "available") {
            self.setState(signUpDetailsVisualState);
            self.setStatus(S::none);
        } else if (reply.answered() && reply.result() == "registered") {
            self.setState(signUpUserExistsVisualState);
            self.setStatus(connectSignUpNumberNotAvailable);
        } else {
            self.setState(signUpVisualState);
            self.failed(reply, connectSignUpCheckOtherError);
        }
    });
}

bool OVConnectSignUpModel::canSignUp() const {
    return is(signUpDetailsVisualState) && !email_.empty() && !emailRepeat_.empty() &&
           !password_.empty() && !passwordRepeat_.empty() && !firstName_.empty() &&
           !lastName_.empty();
}

void OVConnectSignUpModel::signUp() {
    if (!canSignUp())
        return;
    // Each check below reports one problem and returns, in the order e-mail form, e-mail match,
    // password length, password match.
    const auto refuse = [this](S status, std::string_view focus) {
        setStatus(status);
        requestFocus(focus);
    };
    if (!validEmail(email_))
        return refuse(connectSignUpInvalidEmail, emailProperty);
    if (email_ != emailRepeat_)
        return refuse(connectSignUpDetailsEmailsDoNotMatch, emailProperty);
    // Passwords need at least 8 characters; the recovery flow applies the same length.
    if (password_.size() < 8)
        return refuse(connectSignUpInvalidPassword, passwordProperty);
    if (password_ != passwordRepeat_)
        return refuse(connectSignUpDetailsPasswordsDoNotMatch, passwordProperty);
    setState(signingUpDetailsVisualState);
    setStatus(connectSigningUp);
    // The sign-up request is the line description plus the account details, so the service sees
    // the number checked earlier.
    auto request = line();
    request.setObject("email", email_);
    request.setObject("password", password_);
    request.setObject("firstName", firstName_);
    request.setObject("lastName", lastName_);
    send<OVConnectSignUpModel>("/signup", request, [](OVConnectSignUpModel& self,
                                                      const HostedServiceReply& reply) {
        const std::string result = reply.answered() ? reply.result() : std::string();
        if (result == "ok") {
            self.setState(signUpConfirmationVisualState);
            self.setStatus(S::none);
        } else if (result == "registered") {
            self.setState(signUpUserExistsVisualState);
            self.setStatus(connectSignUpNumberNotAvailable);
        } else if (result == "emailInUse") {
            self.setState(signUpDetailsVisualState);
            self.setStatus(connectSignUpEmailAlreadyExistsForAnotherUser);
            self.requestFocus(emailProperty);
        } else {
            self.setState(signUpDetailsVisualState);
            self.failed(reply, connectSignUpOtherError);
        }
    });
}

bool OVConnectSignUpModel::canCancel() const {
    // Cancel is refused on the first page, where nothing is under way, and after success, where
    // nothing is left to undo.
    return !is(signUpVisualState) && !is(signUpSuccessfulVisualState);
}

void OVConnectSignUpModel::cancel() {
    if (!canCancel())
        return;
    // The bump also voids a delayed waiting step scheduled after a confirmation call.
    ++request_; // an answer under way is forgotten
    confirmationCode_.clear();
    setState(signUpVisualState);
    setStatus(S::none);
}

bool OVConnectSignUpModel::canConfirmRequest() const {
    // A second request is refused while the first is still on its way. From the waiting page the
    // user may ask for another call.
    return (is(signUpConfirmationVisualState) && status_ != connectSignUpConfirmationRequesting) ||
           is(signUpConfirmationWaitingVisualState);
}

void OVConnectSignUpModel::confirmRequest() {
    if (!canConfirmRequest())
        return;
    // A code typed for an earlier call is dropped before a new one is requested.
    confirmationCode_.clear();
    setState(signUpConfirmationVisualState);
    setStatus(connectSignUpConfirmationRequesting);
    send<OVConnectSignUpModel>("/signup/call", line(), [](OVConnectSignUpModel& self,
                                                          const HostedServiceReply& reply) {
        const std::string result = reply.answered() ? reply.result() : std::string();
        if (result == "calling") {
            self.setState(signUpConfirmationDialingVisualState);
            self.setStatus(connectSignUpConfirmationRequested);
            // The phone rings while the service reads out the code; then the code is asked.
            auto context = self.setup_ ? self.setup_->service()->context() : nullptr;
            // self.request_ still equals this reply's ticket here, so a later cancel, request or
            // page change stops the delayed move to the waiting page.
            const unsigned ticket = self.request_;
            std::weak_ptr<OVConnectSignUpModel> weak = self.weak_from_this();
            if (context)
                context->post(callDelay(context), [weak, ticket] {
                    auto model = weak.lock();
                    if (!model || model->request_ != ticket)
                        return;
                    model->setState(signUpConfirmationWaitingVisualState);
                    model->setStatus(S::none);
                    model->requestFocus(confirmationCodeProperty);
                });
        } else if (result == "unreachable") {
            // The state stays on confirmation and the status is no longer "requesting", so the
            // user can ask again.
            self.setStatus(connectSignUpConfirmationCannotCall);
        } else {
            self.failed(reply, connectSignUpConfirmationRequestOtherError);
        }
    });
}

bool OVConnectSignUpModel::canConfirmSignUp() const {
    return is(signUpConfirmationWaitingVisualState) && !confirmationCode_.empty();
}

void OVConnectSignUpModel::confirmSignUp() {
    if (!canConfirmSignUp())
        return;
    setState(signUpConfirmingVisualState);
    setStatus(connectSignUpConfirming);
    auto request = line();
    request.setObject("code", confirmationCode_);
    send<OVConnectSignUpModel>("/signup/confirm", request, [](OVConnectSignUpModel& self,
                                                              const HostedServiceReply& reply) {
        const std::string result = reply.answered() ? reply.result() : std::string();
        if (result == "confirmed") {
            self.setState(signUpSuccessfulVisualState);
            self.setStatus(S::none);
            return;
        }
        // A wrong or failed code returns to code entry with the focus on it, so another try needs
        // no new call.
        self.setState(signUpConfirmationWaitingVisualState);
        if (result == "mismatch")
            self.setStatus(connectSignUpConfirmationMisMatch);
        else
            self.failed(reply, connectSignUpConfirmationOtherError);
        self.requestFocus(confirmationCodeProperty);
    });
}

bool OVConnectSignUpModel::canGoToSignIn() const {
    // Leaving is refused while a request of the three blocking pages is under way.
    return !is(signUpCheckingNumberVisualState) && !is(signingUpDetailsVisualState) &&
           !is(signUpConfirmingVisualState);
}

void OVConnectSignUpModel::goToSignIn() {
    if (!canGoToSignIn() || !setup_)
        return;
    ++request_;
    // The state is read before the reset below changes it.
    const bool signedUp = is(signUpSuccessfulVisualState);
    auto signIn = setup_->signInModel();
    // Only a number known to the service is copied over; otherwise sign-in keeps what it had.
    if (signedUp || is(signUpUserExistsVisualState)) {
        // The number just signed up (or found registered) signs in.
        signIn->setIsPhoneNumberWithExtension(!directLine_);
        signIn->setUsername(phoneNumber_);
        signIn->setPhoneNumberExt(directLine_ ? std::string() : phoneNumberExt_);
    }
    // Sign-up is left back at its first page, so a later visit starts over.
    setState(signUpVisualState);
    setStatus(S::none);
    setup_->show(OVConnectServiceSetupModel::signInVisualState);
}

// Sign-in.

OVConnectSignInModel::OVConnectSignInModel(OVConnectServiceSetupModel* setup,
                                           std::shared_ptr<OVConnectService> service)
    : OVConnectStepModel(setup, signInVisualState,
                         &OVConnectSignInModelPro::ovmdConnectSignInPropertyChanged,
                         &OVConnectSignInModelPro::ovmdConnectSignInFocusRequested,
                         &OVConnectSignInModelPro::ovmdConnectSignInCloseRequested),
      service_(std::move(service)) {}

// A change of what was typed takes back the outcome of the last attempt.
void OVConnectSignInModel::field(std::string& member, const std::string& value) {
    // Setting the same text again keeps the current status.
    if (member == value)
        return;
    member = value;
    // The not-validated and e-mail-sent outcomes survive editing, so the validation e-mail can
    // still be asked for after a retyped password.
    if (status_ != connectSignInResultEmailNotValidated &&
        status_ != connectSignInValidationEmailSent)
        setStatus(S::none);
}

void OVConnectSignInModel::setUsername(const std::string& v) { field(username_, v); }
void OVConnectSignInModel::setPassword(const std::string& v) { field(password_, v); }
void OVConnectSignInModel::setPhoneNumberExt(const std::string& v) { field(phoneNumberExt_, v); }
void OVConnectSignInModel::setIsPhoneNumberWithExtension(bool withExtension) {
    withExtension_ = withExtension;
}

bool OVConnectSignInModel::canSignIn() const {
    // The extension is required only for a number with an extension.
    return is(signInVisualState) && !username_.empty() && !password_.empty() &&
           (!withExtension_ || !phoneNumberExt_.empty());
}

void OVConnectSignInModel::signIn() {
    if (!canSignIn())
        return;
    setState(signingInVisualState);
    setStatus(S::none);
    send<OVConnectSignInModel>(
        "/signin",
        dictionary({{"username", username_},
                    {"ext", withExtension_ ? phoneNumberExt_ : std::string()},
                    {"password", password_}}),
        [](OVConnectSignInModel& self, const HostedServiceReply& reply) {
            const std::string result = reply.answered() ? reply.result() : std::string();
            if (result == "ok") {
                self.setState(signInSuccessfulVisualState);
                if (self.service_) {
                    // The account number is stored before setState, so delegates told of sign-in
                    // can already read it.
                    self.service_->setAccountNumber(reply.body["number"].stringValue());
                    // This tells the service's delegates, among them OVConnectAccountModel, which
                    // updates the menu entries.
                    self.service_->setState(true, true);
                }
                return;
            }
            self.setState(signInVisualState);
            if (result == "authFailed") {
                self.setStatus(connectSignInResultAuthFailed);
                self.requestFocus(passwordProperty);
            } else if (result == "notValidated") {
                self.setStatus(connectSignInResultEmailNotValidated);
            } else {
                self.failed(reply, connectSignInResultFailed);
            }
        });
}

bool OVConnectSignInModel::canCancel() const {
    return is(signingInVisualState);
}

void OVConnectSignInModel::cancel() {
    if (!canCancel())
        return;
    // A late "ok" for the cancelled attempt is dropped and does not sign the user in.
    ++request_;
    setState(signInVisualState);
    setStatus(connectSignInResultCanceled);
}

bool OVConnectSignInModel::canSendValidationEmail() const {
    // Offered only after the service reported the account as not validated.
    return is(signInVisualState) && status_ == connectSignInResultEmailNotValidated;
}

void OVConnectSignInModel::sendValidationEmail() {
    if (!canSendValidationEmail())
        return;
    // The state is left as it is; only the status tells the outcome.
    send<OVConnectSignInModel>("/signin/validate", dictionary({{"username", username_}}),
                               [](OVConnectSignInModel& self, const HostedServiceReply& reply) {
                                   if (reply.answered() && reply.result() == "sent")
                                       self.setStatus(connectSignInValidationEmailSent);
                                   else
                                       self.failed(reply, connectSignInResultFailed);
                               });
}

bool OVConnectSignInModel::canGoToSignUp() const {
    return !is(signingInVisualState);
}

void OVConnectSignInModel::goToSignUp() {
    // Refused while signing in; the attempt in flight would otherwise answer into a hidden page.
    if (canGoToSignUp() && setup_)
        setup_->show(OVConnectServiceSetupModel::signUpVisualState);
}

bool OVConnectSignInModel::canGoToRecoverPassword() const {
    return !is(signingInVisualState);
}

void OVConnectSignInModel::goToRecoverPassword() {
    if (canGoToRecoverPassword() && setup_)
        setup_->show(OVConnectServiceSetupModel::passwordRecoveryVisualState);
}

// Password recovery.

OVConnectPasswordRecoveryModel::OVConnectPasswordRecoveryModel(OVConnectServiceSetupModel* setup)
    : OVConnectStepModel(setup, emailPasswordRecoverVisualState,
                         &OVConnectPasswordRecoveryModelPro::ovmdConnectPasswordRecoveryPropertyChanged,
                         &OVConnectPasswordRecoveryModelPro::ovmdConnectPasswordRecoveryFocusRequested,
                         &OVConnectPasswordRecoveryModelPro::ovmdConnectPasswordRecoveryCloseRequested) {}

std::string OVConnectPasswordRecoveryModel::phoneNumberFormatted() const {
    return formatted(phoneNumber_, phoneNumberExt_, directLine_);
}

void OVConnectPasswordRecoveryModel::field(std::string& member, const std::string& value) {
    member = value;
}

void OVConnectPasswordRecoveryModel::setEmail(const std::string& v) { field(email_, v); }
void OVConnectPasswordRecoveryModel::setPhoneNumber(const std::string& v) { field(phoneNumber_, v); }
void OVConnectPasswordRecoveryModel::setPhoneNumberExt(const std::string& v) {
    field(phoneNumberExt_, v);
}
void OVConnectPasswordRecoveryModel::setConfirmationCode(const std::string& v) {
    field(confirmationCode_, v);
}
void OVConnectPasswordRecoveryModel::setPassword(const std::string& v) { field(password_, v); }
void OVConnectPasswordRecoveryModel::setPasswordRepeat(const std::string& v) {
    field(passwordRepeat_, v);
}
void OVConnectPasswordRecoveryModel::setIsPhoneNumberDirectLine(bool directLine) {
    directLine_ = directLine;
}

platform::Value OVConnectPasswordRecoveryModel::line() const {
    return dictionary(
        {{"number", phoneNumber_}, {"ext", directLine_ ? std::string() : phoneNumberExt_}});
}

// Sets status and state directly, without notifying delegates. show calls this before it announces
// the page change. The e-mail and phone number typed earlier are kept; codes and passwords are
// not.
void OVConnectPasswordRecoveryModel::restart() {
    ++request_;
    confirmationCode_.clear();
    password_.clear();
    passwordRepeat_.clear();
    status_ = S::none;
    state_ = emailPasswordRecoverVisualState;
}

bool OVConnectPasswordRecoveryModel::canRecoverPassword() const {
    // On the e-mail page only the address is needed; on the phone page the number, and the
    // extension unless the line is direct.
    if (is(emailPasswordRecoverVisualState))
        return !email_.empty();
    return is(passwordRecoverVisualState) && !phoneNumber_.empty() &&
           (directLine_ || !phoneNumberExt_.empty());
}

void OVConnectPasswordRecoveryModel::recoverPassword() {
    if (!canRecoverPassword())
        return;
    // The phone route asks for the new password before contacting the service, so nothing is sent
    // here.
    if (is(passwordRecoverVisualState)) {
        if (!validNumber(phoneNumber_)) {
            setStatus(connectPasswordRecoverInvalidPhoneNumber);
            requestFocus(phoneNumberProperty);
            return;
        }
        if (!directLine_ && !digitsOnly(phoneNumberExt_)) {
            setStatus(connectPasswordRecoverInvalidExtension);
            return;
        }
        // The service calls with the code once the new password is given.
        setState(passwordResetVisualState);
        setStatus(S::none);
        requestFocus(passwordProperty);
        return;
    }
    if (!validEmail(email_)) {
        setStatus(connectPasswordRecoverInvalidEmail);
        requestFocus(emailProperty);
        return;
    }
    // The e-mail route asks the service to send a recovery e-mail.
    setState(emailPasswordRecoveringVisualState);
    setStatus(coonectPasswordRecoverEmailRequested);
    send<OVConnectPasswordRecoveryModel>(
        "/recover/email", dictionary({{"email", email_}}),
        [](OVConnectPasswordRecoveryModel& self, const HostedServiceReply& reply) {
            const std::string result = reply.answered() ? reply.result() : std::string();
            if (result == "sent") {
                self.setState(emailPasswordRecoverSentVisualState);
                self.setStatus(S::none);
            } else if (result == "unknown") {
                self.setState(emailPasswordRecoverFailVisualState);
                self.setStatus(S::none);
            } else {
                self.setState(emailPasswordRecoverVisualState);
                self.failed(reply, connectPasswordRecoverResultFailed);
            }
        });
}

bool OVConnectPasswordRecoveryModel::canCancel() const {
    return !is(passwordRecoverSuccessfulVisualState) && !is(passwordResettingVisualState);
}

void OVConnectPasswordRecoveryModel::cancel() {
    if (!canCancel())
        return;
    ++request_;
    // Cancel steps back one page. From dialing or waiting the user returns to password entry with
    // a fresh code.
    if (is(passwordResetDialingVisualState) || is(passwordResetWaitingVisualState)) {
        confirmationCode_.clear();
        setState(passwordResetVisualState);
        setStatus(connectPasswordResetResultCanceled);
    } else if (is(passwordResetVisualState)) {
        setState(passwordRecoverVisualState);
        setStatus(S::none);
    } else if (is(emailPasswordRecoverFailVisualState) || is(emailPasswordRecoveringVisualState)) {
        setState(emailPasswordRecoverVisualState);
        setStatus(S::none);
    } else {
        setStatus(S::none);
        if (setup_)
            setup_->show(OVConnectServiceSetupModel::signInVisualState);
    }
}

bool OVConnectPasswordRecoveryModel::canTogglePasswordRecoverMethod() const {
    return is(emailPasswordRecoverVisualState) || is(passwordRecoverVisualState) ||
           is(emailPasswordRecoverFailVisualState);
}

void OVConnectPasswordRecoveryModel::togglePasswordRecoverMethod() {
    if (!canTogglePasswordRecoverMethod())
        return;
    // The phone page switches to e-mail; the e-mail and failure pages switch to phone.
    setState(is(passwordRecoverVisualState) ? emailPasswordRecoverVisualState
                                            : passwordRecoverVisualState);
    setStatus(S::none);
}

bool OVConnectPasswordRecoveryModel::canCallWithCode() const {
    // From the waiting page the user may ask for the call again.
    return is(passwordResetVisualState) || is(passwordResetWaitingVisualState);
}

void OVConnectPasswordRecoveryModel::callWithCode() {
    if (!canCallWithCode())
        return;
    // The password is checked here because the service is only asked for the call after it is
    // given.
    if (password_.size() < 8) {
        setStatus(connectPasswordResetPasswordInvalidLength);
        requestFocus(passwordProperty);
        return;
    }
    if (password_ != passwordRepeat_) {
        setStatus(connectPasswordResetPasswordsDoNotMatch);
        requestFocus(passwordRepeatProperty);
        return;
    }
    // A code typed for an earlier call is dropped.
    confirmationCode_.clear();
    setState(passwordResetDialingVisualState);
    setStatus(connectPasswordRecoverRequested);
    send<OVConnectPasswordRecoveryModel>(
        "/recover/call", line(),
        [](OVConnectPasswordRecoveryModel& self, const HostedServiceReply& reply) {
            // The dialing state was set before the request, so a call the service accepts keeps it
            // until the delayed step runs.
            if (!reply.answered() || reply.result() != "calling") {
                self.setState(passwordResetVisualState);
                self.failed(reply, connectPasswordRecoverResultFailed);
                return;
            }
            auto context = self.setup_ ? self.setup_->service()->context() : nullptr;
            // As in sign-up, this equals the ticket of the call request, so a cancel or close
            // voids the delayed move to code entry.
            const unsigned ticket = self.request_;
            std::weak_ptr<OVConnectPasswordRecoveryModel> weak = self.weak_from_this();
            if (context)
                context->post(callDelay(context), [weak, ticket] {
                    auto model = weak.lock();
                    if (!model || model->request_ != ticket)
                        return;
                    model->setState(passwordResetWaitingVisualState);
                    model->setStatus(S::none);
                    model->requestFocus(confirmationCodeProperty);
                });
        });
}

bool OVConnectPasswordRecoveryModel::canResetPassword() const {
    return is(passwordResetWaitingVisualState) && !confirmationCode_.empty();
}

void OVConnectPasswordRecoveryModel::resetPassword() {
    if (!canResetPassword())
        return;
    setState(passwordResettingVisualState);
    setStatus(S::none);
    auto request = line();
    request.setObject("code", confirmationCode_);
    // The new password travels with the code, and the service checks both in one request.
    request.setObject("password", password_);
    send<OVConnectPasswordRecoveryModel>(
        "/recover/reset", request,
        [](OVConnectPasswordRecoveryModel& self, const HostedServiceReply& reply) {
            if (reply.answered() && reply.result() == "reset") {
                self.setState(passwordRecoverSuccessfulVisualState);
                self.setStatus(S::none);
                return;
            }
            // Any failure returns to code entry, keeping the password so only the code needs
            // retyping.
            self.setState(passwordResetWaitingVisualState);
            self.failed(reply, connectPasswordResetResultFailed);
            self.requestFocus(confirmationCodeProperty);
        });
}

bool OVConnectPasswordRecoveryModel::canSignIn() const {
    return is(passwordRecoverSuccessfulVisualState);
}

void OVConnectPasswordRecoveryModel::signIn() {
    if (!canSignIn() || !setup_)
        return;
    auto signIn = setup_->signInModel();
    // The recovered number and the new password are copied over, so the user can sign in at once.
    signIn->setIsPhoneNumberWithExtension(!directLine_);
    signIn->setUsername(phoneNumber_);
    signIn->setPhoneNumberExt(directLine_ ? std::string() : phoneNumberExt_);
    signIn->setPassword(password_);
    setup_->show(OVConnectServiceSetupModel::signInVisualState);
}

bool OVConnectPasswordRecoveryModel::canGoToSignIn() const {
    return is(emailPasswordRecoverVisualState) || is(passwordRecoverVisualState) ||
           is(emailPasswordRecoverSentVisualState) || is(emailPasswordRecoverFailVisualState);
}

void OVConnectPasswordRecoveryModel::goToSignIn() {
    if (canGoToSignIn() && setup_)
        setup_->show(OVConnectServiceSetupModel::signInVisualState);
}

void OVConnectPasswordRecoveryModel::close() {
    // Voids any pending reply or delayed step before closing. This step model's delegates hear
    // first, then the set-up window's.
    ++request_;
    requestClose();
    if (setup_)
        setup_->requestClose();
}
