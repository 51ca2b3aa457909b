/*
 * Runs two hosted-service flows: finding the people of the address book who are already on the
 * service, and sending invitations by e-mail. Each request goes through HostedServiceClient::call
 * with a weak pointer and a ticket taken from request_. A reply is used only if the ticket still
 * matches, so a restart, cancel, failure or newer request makes any outstanding reply be ignored.
 * The find-friends model moves from LookForFriends to LookingForFriends, then to FriendsFound,
 * InviteFriends or Finished, and each step checks the current state first. The invite model moves
 * from CollectingData to SendingInvite, then to success or failure, and from failure back to
 * editing.
 */
#include "engine/OVConnectFriends.h"

#include "engine/ContactFileFormats.h"
#include "engine/EngineContext.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

#include <algorithm>

// Negative types are dropped silently. Repeated types are kept, in the order they were added.
void OVFriendData::addData(Type type, std::string data) {
    if (type < 0)
        return;
    items_.emplace_back(type, std::move(data));
}

// With repeated items of a type, the earliest one wins; for example, of two e-mail addresses the
// first is returned.
std::string OVFriendData::first(Type type) const {
    for (const auto& [t, value] : items_)
        if (t == type)
            return value;
    return {};
}

namespace {

// A friend as the service reads it: an array of [type, value] pairs.
platform::Value friendValue(const OVFriendData& data) {
    // For example, display name "Ann" and e-mail "a@x" become [[3,"Ann"],[9,"a@x"]].
    platform::Value items{platform::Value::Array{}};
    for (const auto& [type, value] : data.items()) {
        platform::Value pair{platform::Value::Array{}};
        pair.append(type);
        pair.append(value);
        items.append(std::move(pair));
    }
    return items;
}

// Indices the service answered under `key`, in range.
std::vector<std::size_t> indices(const platform::Value& body, std::string_view key,
                                 std::size_t size) {
    std::vector<std::size_t> out;
    // A missing or non-array key gives an empty result. Non-numbers, negative values and values at
    // or past `size` are dropped, while duplicates are kept. For example, [0, 5, -1, 0] with size
    // 3 gives [0, 0].
    if (const auto* list = body[key].array())
        for (const auto& index : *list)
            if (index.isNumber() && index.integerValue() >= 0 &&
                static_cast<std::size_t>(index.integerValue()) < size)
                out.push_back(static_cast<std::size_t>(index.integerValue()));
    return out;
}

// Transport outcomes get fixed texts. An answered reply uses the service's "reason", or else names
// the result; for example, result "busy" with no reason gives "The service refused: busy.".
std::string failureText(const HostedServiceReply& reply) {
    switch (reply.outcome) {
    case HostedServiceReply::Outcome::unreachable:
        return "The service cannot be reached.";
    case HostedServiceReply::Outcome::timedOut:
        return "The service did not answer in time.";
    case HostedServiceReply::Outcome::unreadable:
        return "The service's answer cannot be read.";
    case HostedServiceReply::Outcome::answered:
        break;
    }
    const std::string reason = reply.body["reason"].stringValue();
    return reason.empty() ? "The service refused: " + reply.result() + "." : reason;
}

} // namespace

// Find friends.

OVConnectFindFriendsModel::OVConnectFindFriendsModel(OVConnectServiceSetupModel* setup,
                                                     std::shared_ptr<OVConnectService> service)
    : setup_(setup), service_(std::move(service)) {}

// Each change goes to both the generic and the find-friends delegate callbacks. The name is copied
// once because the delegates take a std::string.
void OVConnectFindFriendsModel::tell(std::string_view property) const {
    const std::string name(property);
    notifyDelegates([&](OVConnectFindFriendsModelPro& d) {
        d.ovmdPropertyChanged(name);
        d.ovmdConnectFriendsPropertyChanged(name);
    });
}

// The status first, so that the page shown for the state reads the new one.
void OVConnectFindFriendsModel::setState(std::string_view state, S status) {
    // Both fields are stored before any notice, so a delegate reacting to either one sees them
    // consistent. A part that did not change sends no notice.
    const bool statusChanged = status != status_;
    const bool stateChanged = state != state_;
    status_ = status;
    state_ = state;
    if (stateChanged)
        tell(visualStateNameProperty);
    if (statusChanged)
        tell(statusMessageProperty);
}

void OVConnectFindFriendsModel::setIsSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    tell("isSelected");
}

void OVConnectFindFriendsModel::restart() {
    // Bumping the ticket drops any pending reply. Selection goes back to its default of true.
    ++request_;
    friends_.clear();
    added_.clear();
    invitable_.clear();
    failure_.clear();
    contactsAdded_ = 0;
    peopleInvited_ = 0;
    selected_ = true;
    setState(lookForFriendsVisualState, S::none);
}

void OVConnectFindFriendsModel::findFriends() {
    // The flow starts only from LookForFriends; from any other state the call is ignored.
    if (state_ != lookForFriendsVisualState)
        return;
    setState(lookingForFriendsVisualState, S::none);
}

void OVConnectFindFriendsModel::setFriends(std::vector<std::shared_ptr<OVFriendData>> friends) {
    // Friends are taken only while looking, so they are ignored after a failure or a finished
    // search.
    if (state_ != lookingForFriendsVisualState)
        return;
    friends_ = std::move(friends);
    platform::Value request{platform::Value::Dictionary{}};
    request.setObject("group", groupName_);
    platform::Value list{platform::Value::Array{}};
    for (const auto& data : friends_)
        list.append(data ? friendValue(*data) : platform::Value(platform::Value::Array{}));
    request.setObject("friends", std::move(list));
    const unsigned ticket = ++request_;
    std::weak_ptr<OVConnectFindFriendsModel> weak = weak_from_this();
    HostedServiceClient::call(service_ ? service_->context() : nullptr, "/friends/match", request,
                              [weak, ticket](const HostedServiceReply& reply) {
                                  auto self = weak.lock();
                                  if (self && self->request_ == ticket)
                                      self->matched(reply);
                              });
}

void OVConnectFindFriendsModel::addressBookUnreadable(std::string why) {
    if (state_ != lookingForFriendsVisualState)
        return;
    // Bumping the ticket keeps a late reply to an earlier request from replacing this failure.
    ++request_;
    failure_ = std::move(why);
    setState(finishedVisualState, S::finishedFailed);
}

void OVConnectFindFriendsModel::matched(const HostedServiceReply& reply) {
    // Anything other than an answered "ok" ends the search as failed, with the failure text.
    if (!reply.answered() || reply.result() != "ok") {
        failure_ = failureText(reply);
        setState(finishedVisualState, S::finishedFailed);
        return;
    }
    added_.clear();
    invitable_.clear();
    addedAddresses_.clear();
    const auto members = indices(reply.body, "members", friends_.size());
    std::vector<std::string> addresses;
    if (const auto* list = reply.body["addresses"].array())
        for (const auto& address : *list)
            addresses.push_back(address.stringValue());
    // Addresses are paired with members by position. Missing addresses become "" and extra ones
    // are dropped; for example, 3 members and 2 addresses give "" as the third address.
    addresses.resize(members.size());
    // The user's own card names the user's own account: the user is no friend to add.
    const std::string own = service_ ? service_->accountNumber() : std::string();
    for (std::size_t k = 0; k < members.size(); ++k) {
        // The user's own account is skipped only when the account number is known.
        if (!own.empty() && addresses[k] == own)
            continue;
        added_.push_back(friends_[members[k]]);
        addedAddresses_.push_back(addresses[k]);
    }
    for (std::size_t i : indices(reply.body, "invitable", friends_.size()))
        invitable_.push_back(friends_[i]);
    // Friends to add come first; the invitable ones are offered after adding, through addFriends.
    if (!added_.empty())
        setState(friendsFoundVisualState, S::none);
    else if (!invitable_.empty())
        setState(inviteFriendsVisualState, S::inviteNonLumiqUsers);
    else
        setState(finishedVisualState, S::finishedNoFriendsFound);
}

// The friends on the service go into the contacts, in the group named, with their service
// address; a friend already there is not added twice.
void OVConnectFindFriendsModel::addFriends() {
    if (state_ != friendsFoundVisualState)
        return;
    auto context = service_ ? service_->context() : nullptr;
    auto phone = context ? context->phone() : nullptr;
    auto contacts = phone ? phone->getContactManager() : nullptr;
    // With no contact manager, or nothing to add, nothing is imported, contactsAdded_ stays 0 and
    // the flow goes on.
    if (contacts && !added_.empty()) {
        std::vector<ContactRecord> records;
        // added_ and addedAddresses_ are filled together in matched, so index i pairs a friend
        // with their service address.
        for (std::size_t i = 0; i < added_.size(); ++i) {
            ContactRecord record;
            record.displayName = added_[i]->displayName();
            if (!addedAddresses_[i].empty())
                record.assignField("softphone", addedAddresses_[i]);
            // Only phone numbers and e-mail addresses are copied. Names, fax numbers and dates are
            // not.
            for (const auto& [type, value] : added_[i]->items()) {
                if (type == OVFriendData::friendDataTypeMobileNum)
                    record.assignField("mobile", value);
                else if (type == OVFriendData::friendDataTypeHomeNum)
                    record.assignField("home", value);
                else if (type == OVFriendData::friendDataTypeWorkNum)
                    record.assignField("business", value);
                else if (type == OVFriendData::friendDataTypeEmail)
                    record.assignField("email", value);
            }
            if (!groupName_.empty())
                record.groups.push_back(groupName_);
            records.push_back(std::move(record));
        }
        // The outcome holds either a failure text or the count of contacts added.
        const auto outcome = contacts->importRecords(records, false, true);
        if (const auto* why = std::get_if<std::string>(&outcome)) {
            failure_ = *why;
            setState(finishedVisualState, S::finishedAddFailed);
            return;
        }
        contactsAdded_ = std::get<int>(outcome);
    }
    // After adding, any invitable friends are still offered, with the after-add status.
    if (!invitable_.empty())
        setState(inviteFriendsVisualState, S::inviteNonLumiqUsersAfterAdd);
    else
        finishAdding(S::finishedFriendsAdded);
}

void OVConnectFindFriendsModel::finishAdding(S status) {
    setState(finishedVisualState, status);
}

void OVConnectFindFriendsModel::inviteAndAdd() {
    if (state_ != inviteFriendsVisualState)
        return;
    // An invite with nothing selected acts as a skip.
    if (!selected_) {
        skipInviteAndAdd();
        return;
    }
    platform::Value request{platform::Value::Dictionary{}};
    platform::Value list{platform::Value::Array{}};
    for (const auto& data : invitable_) {
        platform::Value invitee{platform::Value::Dictionary{}};
        invitee.setObject("name", data->displayName());
        invitee.setObject("email", data->email());
        list.append(std::move(invitee));
    }
    request.setObject("invitees", std::move(list));
    const unsigned ticket = ++request_;
    std::weak_ptr<OVConnectFindFriendsModel> weak = weak_from_this();
    HostedServiceClient::call(service_ ? service_->context() : nullptr, "/invite", request,
                              [weak, ticket](const HostedServiceReply& reply) {
                                  auto self = weak.lock();
                                  if (self && self->request_ == ticket)
                                      self->invited(reply);
                              });
}

void OVConnectFindFriendsModel::invited(const HostedServiceReply& reply) {
    if (!reply.answered() || reply.result() != "sent") {
        failure_ = failureText(reply);
        setState(finishedVisualState, S::finishedFailed);
        return;
    }
    // The count is the number of friends sent in the request, not a number the service reports.
    peopleInvited_ = static_cast<int>(invitable_.size());
    setState(finishedVisualState, S::finishedFriendsInvited);
}

void OVConnectFindFriendsModel::skipInviteAndAdd() {
    if (state_ != inviteFriendsVisualState)
        return;
    // Bumping the ticket drops a pending invite reply. The status depends on whether the earlier
    // step found friends to add.
    ++request_;
    setState(finishedVisualState,
             added_.empty() ? S::finishedNoFriendsFound : S::finishedFriendsAdded);
}

void OVConnectFindFriendsModel::makeTestCall() {
    if (service_)
        service_->testCall();
}

void OVConnectFindFriendsModel::cancel() {
    // Only the pending reply is dropped; the state stays where it is.
    ++request_;
}

// Invitations.

std::shared_ptr<OVConnectInviteServiceModel> OVConnectInviteServiceModel::create() {
    // With no phone service the model gets a null service.
    auto phone = StartupService::instance().phoneService();
    return std::make_shared<OVConnectInviteServiceModel>(phone ? phone->getConnectService()
                                                               : nullptr);
}

OVConnectInviteServiceModel::OVConnectInviteServiceModel(std::shared_ptr<OVConnectService> service)
    : service_(std::move(service)) {}

void OVConnectInviteServiceModel::setState(std::string_view state) {
    if (state_ == state)
        return;
    state_ = state;
    const std::string name = "VisualStateName";
    notifyDelegates([&](OVConnectInviteServiceModelPro& d) {
        d.ovmdPropertyChanged(name);
        d.ovmdConnectInvitePropertyChanged(name);
    });
}

bool OVConnectInviteServiceModel::canAddInvitee() const {
    // Invitees can be added only while collecting, up to 20 of them.
    return state_ == collectingDataVisualState && invitees_.size() < maximumInvitees;
}

void OVConnectInviteServiceModel::addInvitee() {
    if (!canAddInvitee())
        return;
    auto invitee = std::make_shared<OVConnectServiceInviteeModel>();
    invitees_.push_back(invitee);
    // Delegates get a one-element list holding only the new invitee.
    const std::vector<std::shared_ptr<OVConnectServiceInviteeModel>> added{invitee};
    notifyDelegates(
        [&](OVConnectInviteServiceModelPro& d) { d.ovmdConnectInvitesCollectionAdded(added); });
}

void OVConnectInviteServiceModel::sendInvite() {
    // A retry is allowed straight from the failure state, without editing first.
    if (state_ != collectingDataVisualState && state_ != sendInviteFailureVisualState)
        return;
    platform::Value request{platform::Value::Dictionary{}};
    request.setObject("message", message_);
    platform::Value list{platform::Value::Array{}};
    for (const auto& invitee : invitees_) {
        // Invitees with no e-mail address are left out, so the list sent may be empty.
        if (invitee->email().empty())
            continue;
        platform::Value entry{platform::Value::Dictionary{}};
        entry.setObject("name", invitee->name());
        entry.setObject("email", invitee->email());
        list.append(std::move(entry));
    }
    request.setObject("invitees", std::move(list));
    // The message is cleared before sending, so an earlier reason is not shown during or after
    // this attempt.
    statusMessage_.clear();
    setState(sendingInviteVisualState);
    const unsigned ticket = ++request_;
    std::weak_ptr<OVConnectInviteServiceModel> weak = weak_from_this();
    HostedServiceClient::call(
        service_ ? service_->context() : nullptr, "/invite", request,
        [weak, ticket](const HostedServiceReply& reply) {
            auto self = weak.lock();
            if (!self || self->request_ != ticket)
                return;
            if (reply.answered() && reply.result() == "sent") {
                self->setState(sendInviteSuccessfulVisualState);
                return;
            }
            self->statusMessage_ = failureText(reply);
            const std::string name = "StatusMessage";
            // statusMessage_ is set before both notices, so a delegate reacting to either one
            // reads the new text.
            self->setState(sendInviteFailureVisualState);
            self->notifyDelegates([&](OVConnectInviteServiceModelPro& d) {
                d.ovmdPropertyChanged(name);
                d.ovmdConnectInvitePropertyChanged(name);
            });
        });
}

void OVConnectInviteServiceModel::editInvitees() {
    // Only a failure leads back to editing; in any other state the call does nothing.
    if (state_ == sendInviteFailureVisualState)
        setState(collectingDataVisualState);
}

void OVConnectInviteServiceModel::cancel() {
    // The state stays at SendingInvite; only the reply is ignored.
    ++request_;
}
