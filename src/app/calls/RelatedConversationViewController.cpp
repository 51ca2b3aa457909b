/*
 * Drives the strip of a call's second call: it builds the strip's views in code, styles and places
 * its buttons, fills the number and status lines and maps buttons, menu items and dial keys onto
 * the model or its related conversation. The constructor makes this the delegate of the model and
 * its first party. instantiate then loads the definition, which hands the views back through
 * setOutlets, and awakeFromNib styles, lays out and fills them before linking the strip back to
 * this controller. After that, model property changes rerun updateCallButtons and
 * updateConnectionMessage, and address changes rerun initialize. cleanup undoes the delegates, the
 * button targets and the strip's back-pointer.
 */
#include "app/calls/RelatedConversationViewController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/Labels.h"
#include "app/calls/CallPartyRow.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/RelatedConversationView.h"
#include "engine/OVContactManager.h"
#include "engine/OVConversationModel.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Event.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "widgets/QXImageButton.h"

#include <cmath>
#include <span>

using platform::Rect;

namespace {

constexpr std::string_view kDefinition = "RelatedConversationView";
using Model = OVRelatedConversationModel;

// The plain word for the address type of the number line.
std::string addressTypeWord(OVAddressType type) {
    // Any type not listed gives an empty word, which leaves the contact line as "name [:
    // address]".
    switch (type) {
    case OVAddressType::softphone:
        return "Softphone";
    case OVAddressType::jid:
        return "Jid";
    case OVAddressType::home:
        return "Home";
    case OVAddressType::work:
        return "Work";
    case OVAddressType::mobile:
        return "Mobile";
    case OVAddressType::fax:
        return "Fax";
    case OVAddressType::other:
        return "Other";
    default:
        return {};
    }
}

} // namespace

void RelatedConversationViewController::registerDefinition() {
    // Registering happens once; later instantiate calls reuse the same builder.
    if (!platform::InterfaceDefinition::isRegistered(kDefinition))
        platform::InterfaceDefinition::registerDefinition(
            std::string(kDefinition), &RelatedConversationViewController::buildDefinition);
}

void RelatedConversationViewController::buildDefinition(platform::InterfaceDefinitionLoad& load) {
    // When the load's owner is not this class, the views are still built and kept as top-level
    // objects, but no controller gets the outlets.
    auto* owner = dynamic_cast<RelatedConversationViewController*>(load.owner());
    constexpr double width = 330;
    constexpr double height = 76;
    RelatedConversationViewOutlets o;
    o.relatedConversationView =
        std::make_shared<RelatedConversationView>(Rect(0, 0, width, height));
    o.relatedConversationView->setAutoresizingMask(platform::ViewWidthSizable);
    auto& strip = *o.relatedConversationView;
    // The box is inset 4 on each side and 2 top and bottom: 322 by 72 inside the 330 by 76 strip.
    o.box = std::make_shared<platform::Box>(Rect(4, 2, width - 8, height - 4));
    o.box->setBoxType(platform::BoxType::Custom);
    o.box->setTitlePosition(platform::TitlePosition::NoTitle);
    o.box->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    strip.addSubview(o.box);
    strip.setBox(o.box);
    o.avatar = std::make_shared<platform::ImageView>(Rect(10, 36, 32, 32));
    o.numberLine = plainLabel(Rect(48, 52, width - 64, 17), 12, true, platform::ViewWidthSizable | platform::ViewMinYMargin);
    // A contact's line (name, kind and address) is often wider than the strip: it ends in an
    // ellipsis rather than cut off.
    o.numberLine->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    o.connectionStatusLine = plainLabel(Rect(48, 36, width - 64, 15), 10, false, platform::ViewWidthSizable | platform::ViewMinYMargin);
    o.connectionStatusLine->setTextColor(platform::Color(0.3, 0.33, 0.4, 1));
    // The hold, resume and transfer buttons are created at the origin with only a width;
    // awakeFromNib's constraints place them.
    auto button = [&](std::string title, std::string action, double w) {
        auto b = platform::make<QXImageButton>(Rect(0, 0, w, 24));
        b->setTitle(std::move(title));
        b->setButtonToggles(false);
        b->setAction(std::move(action));
        strip.addSubview(b);
        return b;
    };
    o.hold = button(QXLS("msg.call.button.hold", "Hold"), "hold:", 52);
    o.resume = button(QXLS("msg.call.button.resume", "Resume"), "resume:", 64);
    o.transfer = button(QXLS("msg.call.button.transfer", "Transfer"), "transfer:", 68);
    auto plain = [&](std::string title, std::string action, double w) {
        auto b = std::make_shared<platform::Button>(Rect(0, 0, w, 24));
        b->setTitle(std::move(title));
        b->setAction(std::move(action));
        strip.addSubview(b);
        return b;
    };
    o.cancel = plain(QXLS("msg.call.button.cancel", "Cancel"), "cancel:", 60);
    // This button has no action of its own; awakeFromNib gives it to call_party::makeActionsMenu.
    o.actionMenuButton = plain("\u25be", "", 24);
    o.addContact = plain("+", "addToContactList:", 24);
    // This is the only button given a fixed frame: 24 wide, starting at 296, so its right edge
    // sits 10 in from the strip's right, and the flexible left margin keeps it there as the strip
    // widens.
    o.addContact->setFrame(Rect(width - 34, 44, 24, 22));
    o.addContact->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMinYMargin);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             o.avatar, o.numberLine, o.connectionStatusLine})
        strip.addSubview(view);
    // instantiate checks the outlets rather than this object, so a load without an owner still
    // counts as a failure.
    load.addTopLevelObject(o.relatedConversationView);
    if (owner)
        owner->setOutlets(std::move(o));
}

RelatedConversationViewController::RelatedConversationViewController(
    std::shared_ptr<OVRelatedConversationModel> model, ConversationViewController* parentController)
    : _model(std::move(model)), _parentController(parentController) {
    _model->setDelegate(this);
    // Only the model's first party is followed; with no parties `_participant` stays null and
    // initialize does nothing.
    if (!_model->getParticipants().empty()) {
        _participant = _model->getParticipants().front()->getSpaceParticipant();
        _participant->setDelegate(this);
    }
}

RelatedConversationViewController::~RelatedConversationViewController() {
    // Removing the delegates comes first, so the model, party and address stop calling into an
    // object that is being destroyed.
    cleanup();
    call_party::closeActionsMenu(_actionsMenu);
}

bool RelatedConversationViewController::instantiate() {
    registerDefinition();
    const auto loaded = platform::InterfaceDefinition::load(kDefinition, this);
    // False when the load failed or never reached setOutlets with this owner.
    if (!loaded || !_o.relatedConversationView)
        return false;
    awakeFromNib();
    return true;
}

void RelatedConversationViewController::awakeFromNib() {
    // 1. The call buttons' look.
    static const platform::Value empty;
    const platform::Value& brand = hub::brand()["ConversationView"];
    for (const auto& b : {_o.hold, _o.resume, _o.transfer}) {
        if (!b)
            continue;
        // The shape is applied only when the brand gives it as an array.
        if (brand["ButtonShape"].isArray())
            b->setShape(brand["ButtonShape"]);
        for (const char* key : {"Geometry", "Gradient"})
            if (const auto* text = brand["CallPanelButtons"][key].string())
                b->setProperties(*text);
        b->setState(platform::OffState);
        // A title longer than the brand's width gives the button more room, never two lines.
        if (auto* cell = b->imageCell(); cell && !b->title().empty()) {
            const QXMargin& m = cell->margins();
            const double needed = std::ceil(b->attributedTitle().size().width) + m.left + m.right +
                                  2 * cell->borderWidth() + 4;
            if (b->frame().width() < needed)
                b->setFrameSize({needed, b->frame().height()});
        }
    }
    // Cancel and add-contact get this target but keep their plain look; the image buttons also get
    // their styling above.
    for (const auto& b : std::initializer_list<std::shared_ptr<platform::Button>>{
             _o.hold, _o.resume, _o.transfer, _o.cancel, _o.addContact})
        if (b)
            b->setTarget(this);
    _actionsMenu = call_party::makeActionsMenu(this, _o.actionMenuButton);
    // 2.
    if (_o.avatar)
        _o.avatar->setHidden(true);
    if (_o.connectionStatusLine)
        _o.connectionStatusLine->setStringValue(
            QXLS("msg.participant.connection_status.connecting", "Calling"));
    // 3. The buttons sit on the strip's foot: hold, resume and transfer from the left, the
    // menu and cancel from the right.
    using C = QXViewConstraint;
    const std::shared_ptr<platform::View> strip = _o.relatedConversationView;
    auto add = [&](const std::shared_ptr<platform::View>& view, C::Attribute attr,
                   const std::shared_ptr<platform::View>& source, C::Attribute sourceAttr,
                   double offset) {
        if (view && source)
            _callButtonsLayout.addConstraint(C(attr, source, sourceAttr, offset), view);
    };
    // With the widths set in buildDefinition, hold runs from 8 to 60, resume from 62 to 126 and
    // transfer from 129. On a 330-wide strip, cancel ends at 322 and starts at 262, and the menu
    // button ends at 259.
    add(_o.hold, C::MinX, strip, C::MinX, 8);
    add(_o.resume, C::MinX, _o.hold, C::MaxX, 2);
    add(_o.transfer, C::MinX, _o.resume, C::MaxX, 3);
    add(_o.cancel, C::MaxX, strip, C::MaxX, -8);
    add(_o.actionMenuButton, C::MaxX, _o.cancel, C::MinX, -3);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _o.hold, _o.resume, _o.transfer, _o.actionMenuButton, _o.cancel})
        add(view, C::MinY, strip, C::MinY, 8);
    // 4. The menu's button shows while the menu has something to offer (initialize).
    initialize();
    layoutButtons();
    _o.relatedConversationView->setController(this);
}

void RelatedConversationViewController::layoutButtons() {
    _callButtonsLayout.layout();
}

void RelatedConversationViewController::initialize() {
    // Without a party, the number line stays empty, the status reads "Calling" and the buttons
    // keep their default visibility.
    if (!_participant)
        return;
    // 1. The party's state.
    _address = _participant->address();
    _addressToDisplay = _participant->addressToDisplay();
    _displayName = _participant->displayName();
    _connectionStatus = _participant->connectionStatus();
    _transferStatus = _participant->transferStatus();
    _transferTarget = _participant->transferTarget();
    _holdingLocally = _participant->holdingLocally();
    _holdingRemotely = _participant->holdingRemotely();
    _ringbackReceived = _participant->ringbackReceived();
    _earlyMediaReceived = _participant->earlyMediaReceived();
    _inConference = _participant->inConference();
    const auto info = _participant->getCallInfo();
    call_party::takeCallAddress(info, _callAddress, this);
    // isContact is false whenever no address was taken from the call info.
    const bool isContact = _callAddress && _callAddress->isContact();
    const bool anonymous = info && info->isRemotePartyAnonymous();
    // 2-3. The number line.
    std::string line;
    // For example, a contact "Ann" with a work address "555" gives "Ann [Work: 555]"; missing call
    // info falls back to the softphone word.
    if (isContact) {
        line = platform::formatString(
            "%@ [%@: %@]", _displayName,
            addressTypeWord(info ? info->addressType() : OVAddressType::softphone),
            _addressToDisplay);
        if (_o.avatar)
            _o.avatar->setImage(call_party::contactPicture(_callAddress->contact()));
    } else if (_addressToDisplay == _displayName || _displayName == _address) {
        line = _addressToDisplay;
    } else {
        line = platform::formatString("%@ [%@]", _displayName, _addressToDisplay);
    }
    if (_o.numberLine)
        _o.numberLine->setStringValue(line);
    // 4.
    if (_o.addContact)
        _o.addContact->setHidden(!call_party::offersAddToContacts(_callAddress, anonymous));
    // The avatar shows only for a contact; a non-contact's avatar may keep an earlier picture
    // while hidden.
    if (_o.avatar)
        _o.avatar->setHidden(!isContact);
    updateCallButtons();
}

void RelatedConversationViewController::updateCallButtons() {
    if (!_model)
        return;
    const std::string_view state = _model->getVisualStateName();
    // Visibility starts from what the model allows and the visual state then overrides it.
    // Enabling always follows the model, so resume can be shown yet disabled while holding
    // locally.
    bool resumeShown = _model->canResume();
    bool holdShown = _model->canHold();
    bool transferShown = _model->canAttendedTransfer();
    if (state == Model::holdingLocallyVisualState) {
        resumeShown = true;
        holdShown = false;
    } else if (state == Model::failedToConnectVisualState || state == Model::endedVisualState ||
               state == Model::connectingVisualState || state == Model::preCallingVisualState) {
        resumeShown = holdShown = transferShown = false;
    } else if (state == Model::connectedVisualState) {
        // When the call connects, the strip takes the focus so dial keys reach it without a click.
        if (auto* w = _o.relatedConversationView ? _o.relatedConversationView->window() : nullptr)
            w->makeFirstResponder(_o.relatedConversationView.get());
    }
    if (_o.resume) {
        _o.resume->setHidden(!resumeShown);
        _o.resume->setEnabled(_model->canResume());
    }
    if (_o.hold) {
        _o.hold->setHidden(!holdShown);
        _o.hold->setEnabled(_model->canHold());
    }
    if (_o.transfer)
        _o.transfer->setHidden(!transferShown);
    if (_o.cancel) {
        _o.cancel->setHidden(!_model->canEnd());
        // Cancel is shown whenever the model can end the call, and it is always enabled.
        _o.cancel->setEnabled(true);
    }
    if (_o.actionMenuButton)
        _o.actionMenuButton->setHidden(actionItems().empty());
    if (_o.relatedConversationView)
        _o.relatedConversationView->setHold(_model->isHoldingLocally());
    layoutButtons();
}

void RelatedConversationViewController::updateConnectionMessage() {
    if (!_model || !_o.connectionStatusLine)
        return;
    // A state not listed here leaves an empty text, which clears the status line.
    const std::string_view state = _model->getVisualStateName();
    std::string text;
    if (state == Model::holdingLocallyVisualState)
        text = QXLS("msg.participant.connection_status.onhold", "Call on Hold");
    else if (state == Model::holdingRemotelyVisualState)
        text = QXLS("msg.call.connection_status.holding", "Placed on hold by other party");
    else if (state == Model::failedToConnectVisualState)
        text = QXLS("msg.call.connection_status.fialed", "Call failed to connect");
    else if (state == Model::endedVisualState)
        text = QXLS("msg.call.connection_status.end", "Call ended");
    else if (state == Model::connectingVisualState || state == Model::preCallingVisualState)
        text = QXLS("msg.participant.connection_status.connecting", "Calling");
    else if (state == Model::connectedVisualState)
        text = QXLS("msg.participant.connection_status.connected", "Call Established");
    _o.connectionStatusLine->setStringValue(text);
}

void RelatedConversationViewController::hold(platform::Object*) {
    if (auto call = _model ? _model->getSpaceRelatedConversation() : nullptr)
        call->hold();
    // The buttons are not updated here; that waits for the model's visual-state change.
    layoutButtons();
}

void RelatedConversationViewController::resume(platform::Object*) {
    if (auto call = _model ? _model->getSpaceRelatedConversation() : nullptr)
        call->resume();
    layoutButtons();
    // Resuming gives the strip the focus so dial keys work at once. It can still be refused if the
    // hold flag has not been cleared yet.
    if (auto* w = _o.relatedConversationView ? _o.relatedConversationView->window() : nullptr)
        w->makeFirstResponder(_o.relatedConversationView.get());
}

void RelatedConversationViewController::transfer(platform::Object*) {
    if (auto call = _model ? _model->getSpaceRelatedConversation() : nullptr)
        call->attendedTransfer();
}

void RelatedConversationViewController::cancel(platform::Object*) {
    if (auto call = _model ? _model->getSpaceRelatedConversation() : nullptr)
        call->end();
}

void RelatedConversationViewController::contextMergeCalls(platform::Object*) {
    if (_model)
        _model->merge();
}

void RelatedConversationViewController::contextSeparate(platform::Object*) {
    if (_model)
        _model->split();
}

void RelatedConversationViewController::addToContactList(platform::Object*) {
    call_party::addToContacts(_participant);
}

void RelatedConversationViewController::keyPressedOnView(const platform::Event& event) {
    // The press sends the first character and the release sends the first character ignoring
    // modifiers; both send only the first byte. The strip has already filtered them to dial keys.
    const std::string characters = event.characters();
    if (_model && !characters.empty())
        _model->keyIsPressed(static_cast<unsigned char>(characters.front()));
}

void RelatedConversationViewController::keyReleasedOnView(const platform::Event& event) {
    const std::string characters = event.charactersIgnoringModifiers();
    if (_model && !characters.empty())
        _model->keyIsReleased(static_cast<unsigned char>(characters.front()));
}

std::vector<RelatedConversationViewController::ActionItem>
RelatedConversationViewController::actionItems() const {
    std::vector<ActionItem> items;
    if (!_model)
        return items;
    // Merging also needs the conferencing feature: with canMerge and canSplit both true but the
    // feature off, only "Separate" is offered.
    if (_model->canMerge() && featureOn("conferencingEnabled"))
        items.push_back(
            {QXLS("msg.menuitem.call_action.merge_calls", "Merge Calls"), "contextMergeCalls:"});
    if (_model->canSplit())
        items.push_back({QXLS("msg.menuitem.call_action.separate", "Separate"), "contextSeparate:"});
    return items;
}

void RelatedConversationViewController::menuNeedsUpdate(platform::Menu& menu) {
    // Other menus that name this controller as delegate are left alone. The menu is rebuilt each
    // time it is about to open, so it reflects the model at that moment.
    if (&menu != _actionsMenu.get() || !_model)
        return;
    menu.removeAllItems();
    // The pull-down's title item: it never shows as a row.
    menu.addItemWithTitle("", "", "")->setHidden(true);
    for (const auto& item : actionItems())
        menu.addItemWithTitle(item.title, item.action, "")->setTarget(this);
}

void RelatedConversationViewController::contextMenuRequested(const platform::Event& event) {
    if (_actionsMenu && _o.relatedConversationView && !actionItems().empty())
        platform::Menu::popUpContextMenu(_actionsMenu, event, _o.relatedConversationView.get());
}

const ActionTable<RelatedConversationViewController>& RelatedConversationViewController::actions() {
    // The selector strings must match those set on the buttons in buildDefinition and in
    // actionItems; an action missing here is neither reported as handled nor performed.
    static const ActionTable<RelatedConversationViewController> table{
        {"hold:", &RelatedConversationViewController::hold},
        {"resume:", &RelatedConversationViewController::resume},
        {"transfer:", &RelatedConversationViewController::transfer},
        {"cancel:", &RelatedConversationViewController::cancel},
        {"contextMergeCalls:", &RelatedConversationViewController::contextMergeCalls},
        {"contextSeparate:", &RelatedConversationViewController::contextSeparate},
        {"addToContactList:", &RelatedConversationViewController::addToContactList},
    };
    return table;
}

bool RelatedConversationViewController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

bool RelatedConversationViewController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}

void RelatedConversationViewController::ovmdRelatedConversationPropertyChanged(
    const std::string& name) {
    // A visual-state change affects both buttons and text; the other three properties only rewrite
    // the status text.
    if (name == Model::visualStateNameProperty) {
        updateCallButtons();
        updateConnectionMessage();
    } else if (name == OVConversationModel::connectionStatusDisplayProperty ||
               name == OVConversationModel::myRelatedConversationModelProperty ||
               name == OVConversationModel::callDurationInSecondsProperty) {
        updateConnectionMessage();
    }
}

void RelatedConversationViewController::ovadIsContactUpdate(bool) {
    // A change in contact status or address rebuilds the whole number line, avatar and add button,
    // and reruns updateCallButtons.
    initialize();
}

void RelatedConversationViewController::ovadAddressUpdate() {
    initialize();
}

void RelatedConversationViewController::cleanup() {
    if (_model)
        _model->removeDelegate(this);
    if (_participant)
        _participant->removeDelegate(this);
    if (_callAddress)
        _callAddress->removeDelegate(this);
    // Only targets that still point at this controller are cleared, so a button reassigned
    // elsewhere keeps its target.
    for (const auto& b : std::initializer_list<std::shared_ptr<platform::Button>>{
             _o.hold, _o.resume, _o.transfer, _o.cancel, _o.addContact})
        if (b && b->target() == this)
            b->setTarget(nullptr);
    // The strip does not own its controller, and clearing the pointer stops it sending keys and
    // right-clicks here after clean-up.
    if (_o.relatedConversationView)
        _o.relatedConversationView->setController(nullptr);
}
