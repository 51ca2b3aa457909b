#pragma once

#include "engine/HostedServiceClient.h"
#include "engine/OVModel.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OVConnectService;
class OVConnectServiceSetupModel;

// A person of the user's address book as the hosted service is told of them: typed items in
// the order they were added.
class OVFriendData {
public:
    using Type = int;
    static constexpr Type friendDataTypeUniqueId = 0;
    static constexpr Type friendDataTypeFirstName = 1;
    static constexpr Type friendDataTypeLastName = 2;
    static constexpr Type friendDataTypeDisplayName = 3;
    static constexpr Type friendDataTypeModifiedDate = 4;
    static constexpr Type friendDataTypeHomeNum = 5;
    static constexpr Type friendDataTypeMobileNum = 6;
    static constexpr Type friendDataTypeFaxNum = 7;
    static constexpr Type friendDataTypeWorkNum = 8;
    static constexpr Type friendDataTypeEmail = 9;

    static std::shared_ptr<OVFriendData> create() { return std::make_shared<OVFriendData>(); }
    // An item of a negative type is not added.
    void addData(Type type, std::string data);
    const std::vector<std::pair<Type, std::string>>& items() const { return items_; }
    // The first item of the type, or "".
    std::string first(Type type) const;
    std::string displayName() const { return first(friendDataTypeDisplayName); }
    std::string email() const { return first(friendDataTypeEmail); }

private:
    std::vector<std::pair<Type, std::string>> items_;
};

class OVConnectFindFriendsModelPro : public virtual OVModelPro {
public:
    virtual void ovmdConnectFriendsPropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectFriendsFocusRequested(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectFriendsCloseRequested() {}
};

enum class OVConnectFindFriendsStatus {
    none,
    inviteNonLumiqUsers,
    inviteNonLumiqUsersAfterAdd,
    finishedNoFriendsFound,
    finishedFriendsInvited,
    finishedFriendsAdded,
    finishedFailed,
    // The friends found could not be added to the contact list (failure says why).
    finishedAddFailed,
};

// Finding the user's friends on the hosted service: the interface hands over the people of the
// address book; the service says who is on it (they are added to the contacts, in the group
// given) and who may be invited (those with an e-mail address); the user adds, invites or skips.
class OVConnectFindFriendsModel : public OVModelOf<OVConnectFindFriendsModelPro>,
                                  public std::enable_shared_from_this<OVConnectFindFriendsModel> {
public:
    using S = OVConnectFindFriendsStatus;
    static constexpr std::string_view lookForFriendsVisualState = "LookForFriends";
    static constexpr std::string_view lookingForFriendsVisualState = "LookingForFriends";
    static constexpr std::string_view inviteFriendsVisualState = "InviteFriends";
    static constexpr std::string_view friendsFoundVisualState = "FriendsFound";
    static constexpr std::string_view finishedVisualState = "Finished";
    static constexpr std::string_view visualStateNameProperty = "VisualStateName";
    static constexpr std::string_view statusMessageProperty = "StatusMessage";

    static constexpr S inviteNonLumiqUsers = S::inviteNonLumiqUsers;
    static constexpr S inviteNonLumiqUsersAfterAdd = S::inviteNonLumiqUsersAfterAdd;
    static constexpr S finishedNoFriendsFound = S::finishedNoFriendsFound;
    static constexpr S finishedFriendsInvited = S::finishedFriendsInvited;
    static constexpr S finishedFriendsAdded = S::finishedFriendsAdded;
    static constexpr S finishedFailed = S::finishedFailed;
    static constexpr S finishedAddFailed = S::finishedAddFailed;

    OVConnectFindFriendsModel(OVConnectServiceSetupModel* setup,
                              std::shared_ptr<OVConnectService> service);

    std::string getVisualStateName() const override { return std::string(state_); }
    S statusMessage() const { return status_; }
    // The signed-up user's name ("" when not known).
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(std::string name) { displayName_ = std::move(name); }
    const std::vector<std::shared_ptr<OVFriendData>>& addedFriends() const { return added_; }
    const std::vector<std::shared_ptr<OVFriendData>>& invitableFriends() const {
        return invitable_;
    }
    bool isSelected() const { return selected_; }
    void setIsSelected(bool selected);
    bool showTestCallOnFinished() const { return showTestCall_; }
    // Why the service could not be asked or the friends added ("" unless the state is finished
    // with finishedFailed).
    const std::string& failure() const { return failure_; }
    // What really happened: contacts added to the contact list (those already there are not
    // counted), and people invited.
    int contactsAdded() const { return contactsAdded_; }
    int peopleInvited() const { return peopleInvited_; }

    // From "look for friends": the interface reads the address book next.
    void findFriends();
    // The address book's people: the service is asked who is on it.
    void setGroupName(std::string name) { groupName_ = std::move(name); }
    void setFriends(std::vector<std::shared_ptr<OVFriendData>> friends);
    // The address book could not be read: the search ends, failed, with `why`.
    void addressBookUnreadable(std::string why);
    // From "friends found": adds them to the contacts.
    void addFriends();
    // From "invite friends": invites the invitable ones (when selected), or not.
    void inviteAndAdd();
    void skipInviteAndAdd();
    void makeTestCall();
    void cancel();
    // Back to the start (the set-up model shows the flow).
    void restart();

private:
    void setState(std::string_view state, S status);
    void tell(std::string_view property) const;
    void matched(const HostedServiceReply& reply);
    void invited(const HostedServiceReply& reply);
    void finishAdding(S status);

    // The set-up flow this model is a step of (nothing of it is asked yet).
    [[maybe_unused]] OVConnectServiceSetupModel* setup_;
    std::shared_ptr<OVConnectService> service_;
    std::string_view state_ = lookForFriendsVisualState;
    S status_ = S::none;
    std::string displayName_, groupName_, failure_;
    std::vector<std::shared_ptr<OVFriendData>> friends_, added_, invitable_;
    std::vector<std::string> addedAddresses_;
    bool selected_ = true;
    bool showTestCall_ = true;
    int contactsAdded_ = 0;
    int peopleInvited_ = 0;
    unsigned request_ = 0;
};

// One person to invite: a name and an e-mail address.
class OVConnectServiceInviteeModel {
public:
    const std::string& name() const { return name_; }
    const std::string& email() const { return email_; }
    void setName(std::string name) { name_ = std::move(name); }
    void setEmail(std::string email) { email_ = std::move(email); }

private:
    std::string name_, email_;
};

class OVConnectInviteServiceModelPro : public virtual OVModelPro {
public:
    virtual void ovmdConnectInvitePropertyChanged(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectSetupFocusRequested(const std::string& /*propertyName*/) {}
    virtual void ovmdConnectInvitesCollectionAdded(
        const std::vector<std::shared_ptr<OVConnectServiceInviteeModel>>& /*invitees*/) {}
    virtual void ovmdConnectInviteesCollectionRemoved() {}
};

// Invitations to the hosted service by e-mail: the invitees and the text, sent by the service.
class OVConnectInviteServiceModel : public OVModelOf<OVConnectInviteServiceModelPro>,
                                    public std::enable_shared_from_this<OVConnectInviteServiceModel> {
public:
    static constexpr std::string_view collectingDataVisualState = "CollectingData";
    static constexpr std::string_view sendingInviteVisualState = "SendingInvite";
    static constexpr std::string_view sendInviteSuccessfulVisualState = "SendInviteSuccessful";
    static constexpr std::string_view sendInviteFailureVisualState = "SendInviteFailure";
    // The service takes up to this many invitees in one request.
    static constexpr std::size_t maximumInvitees = 20;

    // The model of the program's hosted-service connection.
    static std::shared_ptr<OVConnectInviteServiceModel> create();
    explicit OVConnectInviteServiceModel(std::shared_ptr<OVConnectService> service);

    std::string getVisualStateName() const override { return std::string(state_); }
    const std::vector<std::shared_ptr<OVConnectServiceInviteeModel>>& invitees() const {
        return invitees_;
    }
    bool canAddInvitee() const;
    void addInvitee();
    void setInviteMessage(std::string message) { message_ = std::move(message); }
    const std::string& inviteMessage() const { return message_; }
    // Sends the invitees with an e-mail address; the state tells the outcome.
    void sendInvite();
    // After a failure, back to the invitees to change them.
    void editInvitees();
    // Why the last sending failed: the service's reason, naming the address it refused.
    const std::string& statusMessage() const { return statusMessage_; }
    void cancel();

private:
    void setState(std::string_view state);

    std::shared_ptr<OVConnectService> service_;
    std::string_view state_ = collectingDataVisualState;
    std::vector<std::shared_ptr<OVConnectServiceInviteeModel>> invitees_;
    std::string message_, statusMessage_;
    unsigned request_ = 0;
};
