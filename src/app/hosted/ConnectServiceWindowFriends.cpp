// The find-friends pages of the hosted-service window: the address-book scan, the two lists,
// their texts and buttons.

#include "app/base/Hub.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Button.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/system/AddressBook.h"
#include "support/Localization.h"
#include "widgets/QXCollectionWindow.h"

#include <cctype>
#include <filesystem>
#include <cstdio>

namespace {

using Friends = OVConnectFindFriendsModel;
using Data = OVFriendData;

// Lengths are compared first, so strings of different size are never equal. Each byte goes through
// unsigned char before tolower, which keeps bytes above 127 out of the negative range tolower does
// not accept. "SIP" and "sip" match; "sip " and "sip" do not.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The kind of a number by its label.
Data::Type numberType(std::string_view label) {
    // The checks run in this order: a label is tried as home, then mobile, then fax, and anything
    // unmatched, an empty label included, counts as a work number. The book's label constants must
    // match exactly, while the extra words match in any case: "SIP" gives a home number and
    // "IPHONE" a mobile one.
    if (label == platform::AddressBookHomeLabel || equalsIgnoringCase(label, "softphone") ||
        equalsIgnoringCase(label, "sip"))
        return Data::friendDataTypeHomeNum;
    if (label == platform::AddressBookMobileLabel || equalsIgnoringCase(label, "iPhone"))
        return Data::friendDataTypeMobileNum;
    if (label == platform::AddressBookHomeFaxLabel || label == platform::AddressBookWorkFaxLabel)
        return Data::friendDataTypeFaxNum;
    return Data::friendDataTypeWorkNum;
}

// A number as the user reads it: North American numbers grouped, others as written.
std::string numberForDisplay(const std::string& number) {
    // Digits are gathered from the whole text first, but a text holding '@' or ':' comes back
    // unchanged. Otherwise 11 digits starting with 1 are grouped with the country code, and 10
    // digits without it: "1-555-123-4567" becomes "+1 (555) 123-4567", and "555.123.4567" becomes
    // "(555) 123-4567". Any other count, such as 7 or 12 digits, returns the text as written.
    std::string digits;
    for (char c : number)
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
    if (number.find_first_of("@:") != std::string::npos)
        return number;
    if (digits.size() == 11 && digits[0] == '1')
        return "+1 (" + digits.substr(1, 3) + ") " + digits.substr(4, 3) + "-" + digits.substr(7);
    if (digits.size() == 10)
        return "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6);
    return number;
}

// Counts from one to ten become localized words, found in the table at count - 1; zero and
// anything above ten are written as digits. So 3 gives the text for "msg.number.three", 0 gives
// "0" and 12 gives "12".
std::string countWord(std::size_t count) {
    static const std::pair<const char*, const char*> words[] = {
        {"msg.number.one", "One"},     {"msg.number.two", "Two"},     {"msg.number.three", "Three"},
        {"msg.number.four", "Four"},   {"msg.number.five", "Five"},   {"msg.number.six", "Six"},
        {"msg.number.seven", "Seven"}, {"msg.number.eight", "Eight"}, {"msg.number.nine", "Nine"},
        {"msg.number.ten", "Ten"},
    };
    if (count >= 1 && count <= 10)
        return QXLS(words[count - 1].first, words[count - 1].second);
    return std::to_string(count);
}

} // namespace

// Builds one friend record per person, in input order, so the result has as many entries as there
// are people. Empty names and ids are left out rather than stored empty. Every number except the
// chat address is added, as is every e-mail, and a display name is picked from what the person
// has.
std::vector<std::shared_ptr<OVFriendData>>
friendDataOf(const std::vector<platform::AddressBookPerson>& people) {
    std::vector<std::shared_ptr<OVFriendData>> friends;
    friends.reserve(people.size());
    for (const auto& person : people) {
        auto data = Data::create();
        if (!person.uid.empty())
            data->addData(Data::friendDataTypeUniqueId, person.uid);
        if (!person.firstName.empty())
            data->addData(Data::friendDataTypeFirstName, person.firstName);
        if (!person.lastName.empty())
            data->addData(Data::friendDataTypeLastName, person.lastName);
        // The modification time is stored as text in %f form, with six decimals; snprintf cuts
        // anything longer than the 63 characters the buffer holds.
        if (person.modified) {
            char text[64];
            std::snprintf(text, sizeof text, "%f", *person.modified);
            data->addData(Data::friendDataTypeModifiedDate, text);
        }
        std::string firstNumber;
        for (const auto& [label, number] : person.phones) {
            // The chat address is no number.
            if (label == platform::AddressBookJidLabel)
                continue;
            // Fax numbers are stored too, under the fax type numberType gives them.
            const Data::Type type = numberType(label);
            data->addData(type, number);
            // Only the first number of a non-negative type, in the book's order, is kept as the
            // fallback for the display name.
            if (type >= 0 && firstNumber.empty())
                firstNumber = number;
        }
        // Every address is stored under the one e-mail type; its label is not used.
        for (const auto& [label, email] : person.emails)
            data->addData(Data::friendDataTypeEmail, email);
        // The display name falls back step by step: the nickname, then "first last" when both
        // exist, then whichever single name exists, then the first kept number grouped for
        // reading, then the first e-mail. A person with only "Ann" as first name gets "Ann"; one
        // with no names and the number "5551234567" gets "(555) 123-4567".
        std::string display;
        if (!person.nickname.empty())
            display = person.nickname;
        else if (!person.firstName.empty() && !person.lastName.empty())
            display = person.firstName + " " + person.lastName;
        else if (!person.firstName.empty() || !person.lastName.empty())
            display = person.firstName + person.lastName;
        else if (!firstNumber.empty())
            display = numberForDisplay(firstNumber);
        else if (!person.emails.empty())
            display = person.emails.front().second;
        // When every one of those is empty, the record has no display name.
        if (!display.empty())
            data->addData(Data::friendDataTypeDisplayName, display);
        friends.push_back(std::move(data));
    }
    return friends;
}

// Actions.

void ConnectServiceWindowController::showFindFriends(platform::Object*) {
    // The setup model, when present, is moved to its find-friends state; the page named
    // "lookForFriends" is shown with its title even without a setup model.
    if (connectServiceSetupModel)
        connectServiceSetupModel->show(OVConnectServiceSetupModel::findFriendsVisualState);
    show("lookForFriends", QXLS("msg.connect.findFriends.windowTitle", "Finding Contacts"));
}

void ConnectServiceWindowController::startlookingForFriends(platform::Object*) {
    // This and the button actions below pass straight to the find-friends model and do nothing
    // while it is not set.
    if (connectFindFriendsModel)
        connectFindFriendsModel->findFriends();
}

void ConnectServiceWindowController::invitableFriendsContinue(platform::Object*) {
    if (connectFindFriendsModel)
        connectFindFriendsModel->inviteAndAdd();
}

void ConnectServiceWindowController::invitableFriendsSkip(platform::Object*) {
    if (connectFindFriendsModel)
        connectFindFriendsModel->skipInviteAndAdd();
}

void ConnectServiceWindowController::toggleInvitableSelect(platform::Object*) {
    // The checkbox being on selects the invitable contacts; any other state counts as not
    // selected.
    if (connectFindFriendsModel)
        connectFindFriendsModel->setIsSelected(_parts->invitableToggleSelectedButton->state() ==
                                               platform::OnState);
}

void ConnectServiceWindowController::addedFriendsContinue(platform::Object*) {
    if (connectFindFriendsModel)
        connectFindFriendsModel->addFriends();
}

void ConnectServiceWindowController::makeTestCall(platform::Object*) {
    if (connectFindFriendsModel)
        connectFindFriendsModel->makeTestCall();
}

void ConnectServiceWindowController::sharePressed(platform::Object* sender) {
    // Sharing goes through the hub with the pressed control and two empty values, whether or not a
    // find-friends model is set.
    hub::inviteFriend(sender, {}, {});
}

// Configure operations.

namespace {

std::string greeting(const OVConnectFindFriendsModel& model) {
    // The model's display name fills the single placeholder of the congratulation title.
    return platform::formatString(QXLS("msg.connect.lookForFriends.title", "Congratulations %@"),
                            model.displayName());
}

// What the search did, as it happened: who was added to the contact list, who was invited.
std::string findFriendsOutcome(int added, int invited) {
    // Builds one or two sentences from the two counts. Zero and zero give the no-contacts
    // sentence; otherwise a count of one has its own sentence and larger counts use countWord.
    // Added 3 and invited 0 gives "Three contacts have been added ..."; added 1 and invited 2
    // gives the one-added sentence, a space, then "Two of your contacts have been invited ...".
    if (added == 0 && invited == 0)
        return QXLS("msg.connect.findFriends.noFriendsFound",
                    "No contacts have been added to your contact list.");
    std::string addedText;
    if (added == 1)
        addedText = QXLS("msg.connect.findFriends.oneAdded",
                         "One contact has been added to your contact list.");
    else if (added > 1)
        addedText = platform::formatString(
            QXLS("msg.connect.findFriends.someAdded",
                 "%@ contacts have been added to your contact list."),
            countWord(static_cast<std::size_t>(added)));
    std::string invitedText;
    if (invited == 1)
        invitedText = QXLS("msg.connect.findFriends.oneInvited",
                           "One of your contacts has been invited to try ${PRODUCT_NAME} on Corvane.");
    else if (invited > 1)
        invitedText = platform::formatString(
            QXLS("msg.connect.findFriends.someInvited",
                 "%@ of your contacts have been invited to try ${PRODUCT_NAME} on Corvane."),
            countWord(static_cast<std::size_t>(invited)));
    // With nobody added but some invited, the invited sentence is followed by the sentence saying
    // nobody was added.
    if (added == 0)
        return invitedText + " " +
               QXLS("msg.connect.findFriends.noneAdded",
                    "Nobody has been added to your contact list.");
    return invited == 0 ? addedText : addedText + " " + invitedText;
}

} // namespace

void ConnectServiceWindowController::configureLookForFriends() {
    // The find-friends model must be set here, as it is dereferenced without a check.
    _parts->lookForFriendsTitle->setStringValue(greeting(*connectFindFriendsModel));
}

// The scan: every person of the address book, in its order, handed to the model with the group
// the found ones go into. A book that cannot be read ends the search with the reason, never as
// an empty book.
void ConnectServiceWindowController::configureFindingFriends() {
    auto& p = *_parts;
    // The spinner keeps running until the added list, the invitable list or the finished page
    // stops it.
    p.findFriendsProgress->startAnimation(nullptr);
    // A book already held by the controller comes first; otherwise the system book in the folder
    // chosen through the hub is opened.
    auto book = _addressBook;
    if (!book)
        book = platform::AddressBook::system(hub::chosenAddressBookFolder());
    // The model may answer at once; keep it for the calls.
    auto model = connectFindFriendsModel;
    // Told on the next pass: this runs inside the model's own change of state.
    const auto unreadable = [model](std::string why) {
        // A zero delay still waits for the next run-loop pass, so the model hears of the failure
        // only after its current change of state has finished.
        platform::RunLoop::main().performAfterDelay(
            0, [model, why = std::move(why)] { model->addressBookUnreadable(why); });
    };
    // With no book, the search ends here: the model gets the reason, and no group name or friend
    // list is set.
    if (!book) {
        unreadable(QXLS("msg.connect.findFriends.noAddressBook",
                        "No address book was found on this computer."));
        return;
    }
    auto contents = book->people();
    // An empty vCard file is a book with nobody in it, not one that cannot be read.
    std::error_code error;
    const std::filesystem::path location = book->location();
    // Both calls report through error instead of throwing. A missing file, or one that cannot be
    // checked, is not a regular file, so only an existing file of zero bytes counts as empty.
    const bool emptyFile = std::filesystem::is_regular_file(location, error) &&
                           std::filesystem::file_size(location, error) == 0;
    // A read failure is reported only when the file is not an empty one; an empty file goes on
    // with whatever people came back.
    if (contents.failure && !emptyFile) {
        unreadable(platform::formatString(QXLS("msg.connect.findFriends.addressBookUnreadable",
                                               "The address book cannot be read (%@)."),
                                          *contents.failure));
        return;
    }
    std::vector<std::shared_ptr<OVFriendData>> friends = friendDataOf(contents.people);
    // The group name is set before the friends, because the model may act on the list as soon as
    // it gets it.
    model->setGroupName(QXLS("msg.phone.added_friends_group", "Added Contacts"));
    model->setFriends(std::move(friends));
}

void ConnectServiceWindowController::configureAddedFriendsList() {
    auto& p = *_parts;
    p.findFriendsProgress->stopAnimation(nullptr);
    const std::size_t count = connectFindFriendsModel->addedFriends().size();
    // Counts of zero and one take the singular caption, so 1 reads "1 contact added ..." and 0
    // reads "0 contact added ..."; 4 reads "4 contacts added ...". The count is cast to int to
    // fill %i.
    const std::string text =
        count > 1 ? QXLS("msg.connect.findFriends.addedFriendsCaption",
                         "%i contacts added to Corvane")
                  : QXLS("msg.connect.findFriends.addedFriendCaption", "%i contact added to Corvane");
    p.addedFriendsTitle->setStringValue(platform::formatString(text, static_cast<int>(count)));
    p.addedFriendsTableView->reloadData();
}

void ConnectServiceWindowController::configureInvitableFriendsList() {
    auto& p = *_parts;
    p.findFriendsProgress->stopAnimation(nullptr);
    // The checkbox is set from the model's selection each time the page is configured.
    p.invitableToggleSelectedButton->setState(connectFindFriendsModel->isSelected()
                                                  ? platform::OnState
                                                  : platform::OffState);
    p.invitableFriendsTableView->reloadData();
    configureInvitableFriendsMessage();
}

void ConnectServiceWindowController::configureInvitableFriendsMessage() {
    const auto& m = *connectFindFriendsModel;
    // The count word covers every invitable contact, so 3 reads "Three of your contacts ..." and
    // 12 reads "12 of your contacts ...".
    const std::string count = countWord(m.invitableFriends().size());
    std::string text;
    if (m.statusMessage() == Friends::inviteNonLumiqUsers)
        text = QXLS("msg.connect.findFriends.inviteNonLumiqUsers",
                    "%@ of your contacts are not on Corvane yet");
    else if (m.statusMessage() == Friends::inviteNonLumiqUsersAfterAdd)
        text = QXLS("msg.connect.findFriends.inviteNonLumiqUsersAfterAdd",
                    "%@ of your contacts are not on Corvane yet");
    else
        return;
    _parts->invitableFriendsTitle->setStringValue(platform::formatString(text, count));
}

void ConnectServiceWindowController::configureFindingFriendsFinished() {
    auto& p = *_parts;
    const auto& m = *connectFindFriendsModel;
    p.findFriendsProgress->stopAnimation(nullptr);
    p.findFriendFinishTitle->setStringValue(greeting(m));
    std::string text;
    // The three successful endings share one text built from the counts, and the two failures put
    // the model's failure text in the placeholder. Any other status leaves text empty, which
    // clears the message.
    switch (m.statusMessage()) {
    case Friends::finishedNoFriendsFound:
    case Friends::finishedFriendsInvited:
    case Friends::finishedFriendsAdded:
        text = findFriendsOutcome(m.contactsAdded(), m.peopleInvited());
        break;
    case Friends::finishedFailed:
        text = platform::formatString(QXLS("msg.connect.findFriends.failed",
                                     "Your contacts could not be looked for: %@"),
                                m.failure());
        break;
    case Friends::finishedAddFailed:
        text = platform::formatString(
            QXLS("msg.connect.findFriends.addFailed",
                 "Your contacts on Corvane could not be added to your contact list: %@"),
            m.failure());
        break;
    default:
        break;
    }
    p.findFriendFinishMessage->setStringValue(text);
    // The test-call view is shown only when the model asks for it.
    p.testCallView->setHidden(!m.showTestCallOnFinished());
}

// Callbacks.

void ConnectServiceWindowController::ovmdConnectFriendsPropertyChanged(const std::string& name) {
    // Only two property names are handled, and any other change is ignored. A new visual state
    // reconfigures the window. A new status, when a model is set, rebuilds the finished page in
    // the finished state and otherwise updates only the invitable title.
    if (name == Friends::visualStateNameProperty) {
        updateVisuals();
    } else if (name == Friends::statusMessageProperty && connectFindFriendsModel) {
        if (connectFindFriendsModel->getVisualStateName() == Friends::finishedVisualState)
            configureFindingFriendsFinished();
        else
            configureInvitableFriendsMessage();
    }
}

void ConnectServiceWindowController::ovmdConnectFriendsFocusRequested(const std::string&) {
    focus(nullptr);
}

void ConnectServiceWindowController::ovmdConnectFriendsCloseRequested() {
    close();
}
