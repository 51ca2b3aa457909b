/*
 * Opens one editor window per contact and keeps every open editor in a static list, which the
 * class-side finders search and which closeEditor hands to releaseOnNextPass. Each window stacks
 * one ContactContentController per source in a collection view inside a scroll view. Above the
 * stack sit the groups pop-up and the picture; below it, the default-address lines and the
 * buttons. openForContact builds the window, and setup collects the groups, adds a blank source
 * where one is needed, sets each source up, takes a snapshot for Cancel and starts watching the
 * contact. updateDisplay gathers rows from the sources and refreshes the menus. OK validates and
 * saves; a change to the contact made outside the editor closes it after a warning.
 */
#include "app/contacts/ContactEditorController.h"

#include "app/base/ActionTable.h"
#include "app/base/DeferredRelease.h"
#include "app/base/Features.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactAddressRules.h"
#include "app/contacts/ContactOperations.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "widgets/QXCollectionScrollView.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXGradient.h"

#include <algorithm>

namespace {

// Point sizes: the top bar's height, the foot's height with all four default lines shown, and the
// label column's width, which is also where the pop-ups start.
constexpr double kTopHeight = 44;
constexpr double kBottomHeight = 160;
constexpr double kLabelWidth = 165;
// The wait after the contact's last callback before the editor looks at it.
constexpr double kContactUpdateInterval = 0.01;
// The stack's background, behind and between the sources.
constexpr std::string_view kStackBackground =
    "linear@-90.0:c(0.87,0.85,0.85,1.0)@0.0,c(0.87,0.85,0.85,1.0)@1.0";

// Holds a shared reference to each open editor. closeEditor hands the editor and this list to
// releaseOnNextPass.
std::vector<std::shared_ptr<ContactEditorController>>& openList() {
    static std::vector<std::shared_ptr<ContactEditorController>> editors;
    return editors;
}

// Reset whenever no editor is open, so after all editors close the next one is centered again.
platform::Point& cascadePoint() {
    static platform::Point point;
    return point;
}

std::shared_ptr<platform::TextField> label(std::string text) {
    return platform::TextField::labelWithString(std::move(text));
}

std::shared_ptr<platform::Button> button(std::string title, std::string action,
                                         platform::ActionTarget* target) {
    return platform::Button::buttonWithTitle(std::move(title), target, std::move(action));
}

// Adds the buttons in the order given, so the first title is the one callers test for the answer
// 1000.
std::shared_ptr<platform::Alert> makeAlert(const std::string& caption, const std::string& text,
                                           platform::AlertStyle style,
                                           std::initializer_list<std::string> buttons) {
    auto alert = platform::Alert::alert();
    alert->setMessageText(caption);
    alert->setInformativeText(text);
    alert->setAlertStyle(style);
    for (const auto& title : buttons) {
        OrvantaExtensions::addButton(*alert, title);
    }
    return alert;
}

std::string okTitle() {
    return QXLS("msg.opt.dialog.button.ok", "OK");
}

// A stored contact's sources are its physical contacts; one of its own is its own source.
std::vector<std::shared_ptr<OVEntity>> sourcesOf(const std::shared_ptr<OVEntity>& contact) {
    // Without physical contacts the contact itself is its only source, so the list is never empty.
    if (!contact->entitiesAll().empty()) {
        return contact->entitiesAll();
    }
    return {contact};
}

// A contact none of whose sources the user may change (read-only, a roster entry, a
// directory entry) is given a blank source of the user's own, so that it can be named and
// given addresses; not one of the desktop's address book, which is edited where it lives.
bool needsBlankSource(const std::shared_ptr<OVEntity>& contact) {
    // Only logical contacts qualify. A directory contact counts as unchangeable even if a source
    // is writable, and roster sources never make a contact changeable.
    if (contact->type() != OVEntity::typeLogicalContact) {
        return false;
    }
    const auto sources = sourcesOf(contact);
    const bool directory = contact->providerProtocol() == OVProviderProtocol::protocolLdap;
    const bool editable =
        !directory && std::any_of(sources.begin(), sources.end(), [](const auto& source) {
            return !source->isReadOnly() &&
                   source->providerProtocol() != OVProviderProtocol::protocolXmpp;
        });
    const auto fromAddressBook = [](const OVEntity& entity) {
        return entity.providerProtocol() == OVProviderProtocol::protocolMacAddressBook;
    };
    // Example: a logical contact whose only source is a roster entry gets a blank source. If its
    // first source comes from the desktop's address book, or the contact itself does, it gets
    // none.
    return !editable && !fromAddressBook(*contact) &&
           (sources.empty() || !fromAddressBook(*sources.front()));
}

// Blank means no field holds text and there is no display name.
bool isBlank(const OVEntity& contact) {
    return std::none_of(contact.fields().begin(), contact.fields().end(),
                        [](const auto& field) { return !field->valueStr().empty(); }) &&
           contact.displayName().empty();
}

// The default-address lines at the foot of the editor (each label followed by its pop-up, in
// the order they were added, above the buttons) stand one under the other down to the buttons,
// a hidden line taking no room. Answers the height the foot needs for the lines shown.
double placeDefaultLines(platform::View& foot) {
    // Pairs are found by adjacency: a text field directly followed by a pop-up. The constructor
    // adds each label just before its pop-up, and the buttons come after all of them, so they
    // never pair.
    std::vector<std::pair<platform::View*, platform::View*>> lines;
    const auto views = foot.subviews();
    for (std::size_t i = 0; i + 1 < views.size(); ++i)
        if (dynamic_cast<platform::TextField*>(views[i].get()) &&
            dynamic_cast<platform::PopUpButton*>(views[i + 1].get()))
            lines.emplace_back(views[i].get(), views[i + 1].get());
    std::size_t shown = 0;
    for (const auto& line : lines)
        shown += line.first->isHidden() ? 0 : 1;
    // Each hidden line takes 28 points off. Example: with one of the four lines hidden, the height
    // is 132 and the shown pop-ups sit at y 96, 68 and 40, above the buttons at y 8. With all four
    // shown, the height is 160 and they sit at 124, 96, 68 and 40.
    const double height = kBottomHeight - 28 * static_cast<double>(lines.size() - shown);
    double y = height - 36;
    for (const auto& [text, popUp] : lines) {
        if (text->isHidden())
            continue;
        text->setFrameOrigin(platform::Point(12, y + 2));
        popUp->setFrameOrigin(platform::Point(12 + kLabelWidth, y));
        y -= 28;
    }
    return height;
}

} // namespace

// Class side.

std::string ContactEditorController::stringForContactAddressType(std::string_view fieldName) {
    return ContactOperations::addressTypeLabel(fieldName);
}

const std::vector<std::shared_ptr<ContactEditorController>>&
ContactEditorController::openControllers() {
    return openList();
}

// Null gives null. The editor is pushed onto the open list before setup runs, so the finders
// already see it while it fills.
std::shared_ptr<ContactEditorController>
ContactEditorController::openForContact(std::shared_ptr<OVEntity> contact) {
    if (!contact) {
        return nullptr;
    }
    if (openList().empty()) {
        cascadePoint() = platform::Point();
    }
    auto editor = std::make_shared<ContactEditorController>(Key(), std::move(contact));
    // The first editor opens in the middle of the screen, the next ones cascade from it.
    if (openList().empty()) {
        // Only the first editor is centered. cascadeTopLeftFromPoint places each window from the
        // previous point and gives back the point for the next window.
        editor->_window->center();
    }
    cascadePoint() = editor->_window->cascadeTopLeftFromPoint(cascadePoint());
    openList().push_back(editor);
    editor->setup();
    return editor;
}

ContactEditorController*
ContactEditorController::findControllerForAddress(std::string_view address) {
    // Compares user parts only. An address with an empty user part matches nothing, and the first
    // open editor with a source address of the same user part wins.
    const std::string user = contact_rules::userPart(address);
    if (user.empty()) {
        return nullptr;
    }
    for (const auto& editor : openList()) {
        for (const auto& source : sourcesOf(editor->_contact)) {
            for (const auto& field : source->addresses()) {
                if (contact_rules::userPart(field->valueStrToDisplay()) == user) {
                    return editor.get();
                }
            }
        }
    }
    return nullptr;
}

ContactEditorController*
ContactEditorController::findControllerForContact(const std::shared_ptr<OVEntity>& contact) {
    if (!contact) {
        return nullptr;
    }
    // Identity wins first. Two blank new contacts also match when the looked-up one has no group
    // to add, or when the editor's groups are exactly that one group. Example: two new contacts
    // meant for "Work" share one editor.
    for (const auto& editor : openList()) {
        if (editor->_contact == contact) {
            return editor.get();
        }
        // Two blank new contacts: the same when meant for the same group.
        if (editor->_isNewContact && isBlank(*editor->_contact) && isBlank(*contact) &&
            (contact->groupToAdd().empty() ||
             editor->_selectedGroups == std::vector<std::string>{contact->groupToAdd()})) {
            return editor.get();
        }
    }
    return nullptr;
}

std::shared_ptr<ContactEditorController>
ContactEditorController::addParty(std::string_view displayName, std::string_view address,
                                  std::string_view fieldType) {
    // If an open editor already shows the address, it is brought to the front and nothing new
    // opens. A failed creation also gives nullptr.
    if (doesAdding(address))
        return nullptr;
    auto contact = ContactOperations::instance().createContact(displayName, address, fieldType);
    return contact ? openForContact(std::move(contact)) : nullptr;
}

bool ContactEditorController::doesAdding(std::string_view address) {
    if (auto* editor = findControllerForAddress(address)) {
        editor->_window->makeKeyAndOrderFront(nullptr);
        return true;
    }
    return false;
}

bool ContactEditorController::doesDisplay(const std::shared_ptr<OVEntity>& contact) {
    if (auto* editor = findControllerForContact(contact)) {
        editor->_window->makeKeyAndOrderFront(nullptr);
        return true;
    }
    return false;
}

void ContactEditorController::close(const std::shared_ptr<OVEntity>& contact) {
    // Iterates over a copy of the list, since closing an editor hands it to the list's release.
    for (const auto& editor : std::vector(openList())) {
        if (editor->_contact == contact) {
            editor->closeEditor();
        }
    }
}

void ContactEditorController::cleanup() {
    // Attached sheets end with code 0 first, so their completions run as a cancel before the
    // editor closes.
    for (const auto& editor : std::vector(openList())) {
        if (platform::Window* sheet = editor->_window->attachedSheet()) {
            platform::Application::sharedApplication().endSheet(*sheet, 0);
        }
        editor->closeEditor();
    }
    openList().clear();
}

// Instance side.

ContactEditorController::ContactEditorController(Key /*key*/, std::shared_ptr<OVEntity> contact)
    : _contact(std::move(contact)),
      _window(platform::make<platform::Window>(
          platform::Rect(0, 0, ContactContentController::width, 400),
          platform::TitledWindowMask | platform::ClosableWindowMask)) {
    // Without a current phone, _contactManager stays empty and splitClick closes without
    // splitting.
    if (const auto phone = currentPhone()) {
        _contactManager = phone->getContactManager();
    }
    _window->setTitle(QXLS("msg.contact.editor.title", "Contact"));
    _window->setDelegate(this);
    auto* content = _window->contentView();
    _topView = platform::make<platform::View>(platform::Rect());
    // Fixed at the source width with zero height; the items' requested sizes give it its height.
    // This editor is its delegate for collectionViewRequiresSize.
    _collectionView =
        platform::make<QXCollectionView>(platform::Rect(0, 0, ContactContentController::width, 0));
    _collectionView->setBackgroundGradient(QXGradient::gradientFromString(kStackBackground));
    _collectionView->setAnimate(false);
    _collectionView->setLayout(QXCollectionView::layoutTopDown);
    _collectionView->setAnimationDuration(0.5);
    _collectionView->setDelegate(this);
    _addressScrollView = platform::make<QXCollectionScrollView>(_collectionView);
    // Not autoresized, because fitWindowToStack sets the scroll view's frame itself.
    _addressScrollView->setAutoresizingMask(0);
    _bottomView = platform::make<platform::View>(platform::Rect());
    content->addSubview(_topView);
    content->addSubview(_addressScrollView);
    content->addSubview(_bottomView);

    _popUpGroups = platform::make<platform::PopUpButton>(platform::Rect(), true);
    _topView->addSubview(_popUpGroups);
    // The contact's picture; a click offers the pictures of its sources.
    _avatarButton = button("", "avatarMenuClick:", this);
    _avatarButton->setImagePosition(platform::CellImagePosition::ImageOnly);
    _avatarButton->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
    _avatarButton->setFrame(platform::Rect(12, 4, 36, 36));
    _topView->addSubview(_avatarButton);
    // Starts empty; the avatarMenuClick: action refreshes it just before showing it under the
    // button.
    _avatarMenu = std::make_shared<platform::Menu>("");

    _contactDisplayAsLabel = label(QXLS("msg.contact.display_as", "Display as:"));
    _popUpDisplayAs = platform::make<platform::PopUpButton>(platform::Rect());
    _defaultCallLabel = label(QXLS("msg.contact.default_call", "Default call address:"));
    _defaultCallPopup = platform::make<platform::PopUpButton>(platform::Rect());
    _defaultPresenceLabel = label(QXLS("msg.contact.default_presence", "Presence address:"));
    _defaultPresencePopup = platform::make<platform::PopUpButton>(platform::Rect());
    _defaultSMSLabel = label(QXLS("msg.contact.default_sms", "Text message address:"));
    _defaultSMSPopup = platform::make<platform::PopUpButton>(platform::Rect());
    _buttonSplit = button(QXLS("msg.contact.button.split", "Split"), "splitClick:", this);
    _cancelButton = button(QXLS("msg.opt.dialog.button.cancel", "Cancel"), "cancelClick:", this);
    // Escape cancels, as in the other editors and sheets.
    _cancelButton->setKeyEquivalent("\x1b");
    _okButton = button(QXLS("msg.opt.dialog.button.ok", "OK"), "okClick:", this);
    const double w = ContactContentController::width;
    // Each label is added just before its pop-up, which is the order placeDefaultLines depends on
    // to find the lines.
    for (const auto& [text, popUp] : {std::pair{_contactDisplayAsLabel, _popUpDisplayAs},
                                      {_defaultCallLabel, _defaultCallPopup},
                                      {_defaultPresenceLabel, _defaultPresencePopup},
                                      {_defaultSMSLabel, _defaultSMSPopup}}) {
        text->setFrameSize(platform::Size(kLabelWidth, 20));
        // With a width of 480, each pop-up is 291 wide (480 − 24 − 165), leaving 12-point margins.
        popUp->setFrameSize(platform::Size(w - 24 - kLabelWidth, 24));
        _bottomView->addSubview(text);
        _bottomView->addSubview(popUp);
    }
    placeDefaultLines(*_bottomView);
    _buttonSplit->setFrame(platform::Rect(12, 8, 80, 28));
    // With a width of 480, Cancel spans 292 to 376 and OK spans 384 to 468, ending 12 points from
    // the edge.
    _cancelButton->setFrame(platform::Rect(w - 188, 8, 84, 28));
    _okButton->setFrame(platform::Rect(w - 96, 8, 84, 28));
    for (const auto& b : {_buttonSplit, _cancelButton, _okButton}) {
        _bottomView->addSubview(b);
    }
    _popUpGroups->setFrame(platform::Rect(56, 10, w - 68, 24));
}

// Clears every target and delegate that points here, so no button, menu item or collection
// callback reaches this editor after it is gone. The items drop their represented sources before
// _sources is cleared.
ContactEditorController::~ContactEditorController() {
    stopObservingContact();
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _window->setDelegate(nullptr);
    for (const auto& b : {_buttonSplit, _cancelButton, _okButton, _avatarButton}) {
        b->setTarget(nullptr);
    }
    for (const auto& item : _avatarMenu->itemArray()) {
        item->setTarget(nullptr);
    }
    for (const auto* popUp : {_popUpGroups.get(), _popUpDisplayAs.get(), _defaultCallPopup.get(),
                              _defaultPresencePopup.get(), _defaultSMSPopup.get()}) {
        for (const auto& item : popUp->itemArray()) {
            item->setTarget(nullptr);
        }
    }
    _collectionView->setDelegate(nullptr);
    for (const auto& item : std::vector(_collectionView->viewItems())) {
        item->setRepresentedObject(nullptr);
        _collectionView->deleteItem(item);
    }
    _sources.clear();
    _window->orderOut(nullptr);
}

// The group to add is used once and then cleared on the contact. After it come the contact's group
// parents, with no duplicates. A contact with no parents counts as new. The blank source is added
// before the contact's own sources, so it stands at the top of the stack.
void ContactEditorController::setup() {
    _parents = _contact->parentEntities();
    if (!_contact->groupToAdd().empty()) {
        _selectedGroups.push_back(_contact->groupToAdd());
        _contact->setGroupToAdd({});
    }
    for (const auto& parent : _parents) {
        if (parent->type() == OVEntity::typeGroup &&
            std::find(_selectedGroups.begin(), _selectedGroups.end(), parent->displayName()) ==
                _selectedGroups.end()) {
            _selectedGroups.push_back(parent->displayName());
        }
    }
    _isNewContact = _parents.empty();
    if (needsBlankSource(_contact)) {
        // A source of the user's own above the ones that cannot be changed (a roster entry):
        // what is typed there is merged into the contact at OK.
        if (auto blank = ContactOperations::instance().createContact("", "", "")) {
            if (auto view = addEntity(blank)) {
                view->setIsNew(true);
            }
        }
    }
    for (const auto& source : sourcesOf(_contact)) {
        if (auto view = addEntity(source)) {
            view->setIsNew(_isNewContact);
        }
    }
    // Each source sets itself up once the stack is complete (the remove buttons count it).
    for (const auto& source : std::vector(_sources)) {
        source->setup();
    }
    layout();
    if (!_sources.empty()) {
        // The contact goes by the first source with a name: not a blank one made here.
        const auto named = std::find_if(_sources.begin(), _sources.end(), [](const auto& source) {
            return !contact_rules::trimmed(source->displayName()).empty();
        });
        // Falls back to the first source when no source has a name.
        _defaultDisplay = named != _sources.end() ? *named : _sources.front();
        _displayName = _contact->displayName();
    }
    updateDisplay();
    scrollToTop();
    // Taken after updateDisplay, so the pop-up titles in it are the ones first shown. cancelClick
    // compares against this snapshot.
    _openedAs = snapshot();
    startObservingContact();
    _window->makeKeyAndOrderFront(nullptr);
    if (!_sources.empty()) {
        _window->makeFirstResponder(&_sources.front()->firstNameField());
    }
}

// Always makes a new source. The item's size comes from the source's height before its setup runs,
// and layout requests the sizes again once the sources are set up.
std::shared_ptr<ContactContentController>
ContactEditorController::addEntity(const std::shared_ptr<OVEntity>& entity) {
    auto source = std::make_shared<ContactContentController>(entity, this);
    _sources.push_back(source);
    auto item = std::make_shared<QXCollectionViewItem>();
    item->setView(source->view());
    item->setRequestedSize(platform::Size(ContactContentController::width, source->height()));
    item->setAlignment(QXCollectionViewItem::alignStart);
    item->setRepresentedObject(source);
    _collectionView->setAnimationDuration(0.7);
    _collectionView->appendItem(item);
    _collectionView->showItem(item, true);
    _collectionView->makeKeyItem(item.get());
    return source;
}

void ContactEditorController::removeContentController(ContactContentController* source) {
    const auto it = std::find_if(_sources.begin(), _sources.end(),
                                 [&](const auto& s) { return s.get() == source; });
    if (it == _sources.end()) {
        return;
    }
    // The view goes now; the controller at the next pass (its own button is still at work).
    auto gone = *it;
    _sources.erase(it);
    for (const auto& item : std::vector(_collectionView->viewItems())) {
        if (item->representedObject() == gone) {
            item->setRepresentedObject(nullptr);
            _collectionView->deleteItem(item);
        }
    }
    if (_defaultDisplay == gone) {
        _defaultDisplay.reset();
    }
    if (_defaultAvatar == gone) {
        _defaultAvatar.reset();
    }
    // The empty block holds the only remaining reference to the source until the main run loop
    // runs it, in the common modes.
    platform::RunLoop::main().performInModes([gone] {}, platform::commonModes());
    layout();
    updateDisplay();
}

// Compares by isEqualToInterface, against the contact itself and against each source's entity.
bool ContactEditorController::isContactAdded(const std::shared_ptr<OVEntity>& entity) const {
    if (!entity) {
        return false;
    }
    if (_contact->isEqualToInterface(*entity)) {
        return true;
    }
    return std::any_of(_sources.begin(), _sources.end(), [&](const auto& source) {
        return source->entity()->isEqualToInterface(*entity);
    });
}

// Adds all the sources first and then sets them up, as setup does, so their remove buttons see the
// final count. It scrolls to the bottom, where the new sources were appended.
void ContactEditorController::addContact(const std::shared_ptr<OVEntity>& entity) {
    if (!entity) {
        return;
    }
    std::vector<std::shared_ptr<ContactContentController>> added;
    for (const auto& source : sourcesOf(entity)) {
        if (auto view = addEntity(source)) {
            view->setIsNew(true);
            added.push_back(view);
        }
    }
    for (const auto& view : added) {
        view->setup();
    }
    layout();
    updateDisplay();
    scrollToBottom();
}

// While _sizingItems is set, collectionViewRequiresSize ignores the per-item changes, and the
// window is fitted once at the end.
void ContactEditorController::layout() {
    // The items change one by one; the window follows once, with the whole stack.
    _sizingItems = true;
    for (const auto& item : _collectionView->viewItems()) {
        if (const auto* source =
                dynamic_cast<const ContactContentController*>(item->representedObject().get())) {
            item->setRequestedSize(
                platform::Size(ContactContentController::width, source->height()));
        }
    }
    _sizingItems = false;
    fitWindowToStack(_collectionView->requiredSize());
}

void ContactEditorController::collectionViewRequiresSize(QXCollectionView& /*view*/,
                                                         platform::Size size) {
    if (!_sizingItems) {
        fitWindowToStack(size);
    }
}

// Example: three sources totaling 900 points show two sources' worth, 600. On a visible screen
// height of 800, with a 160 foot and a 22 title bar, the room is 800 − 44 − 160 − 22 = 574. The
// stack then shows 574, scrolls, and the window widens by the scroller's width.
void ContactEditorController::fitWindowToStack(platform::Size size) {
    const double bottomHeight = placeDefaultLines(*_bottomView);
    const double stack = size.height;
    // With three sources or more two sources' worth is shown and the rest scrolls; the
    // window never grows past the screen.
    double shown = stack;
    const auto count = _collectionView->viewItems().size();
    if (count >= 3) {
        shown = stack / static_cast<double>(count) * 2;
    }
    platform::Rect frame = _window->frame();
    const double titleBar = frame.size.height - _window->contentView()->frame().size.height;
    if (const auto* screen = platform::Screen::mainScreen()) {
        const double room =
            screen->visibleFrame().size.height - kTopHeight - bottomHeight - titleBar;
        shown = std::min(shown, std::max(room, 0.0));
    }
    const bool scrolls = shown < stack;
    const double w = ContactContentController::width;
    const double windowWidth = w + (scrolls ? platform::Scroller::scrollerWidth() : 0);
    const double h = kTopHeight + shown + bottomHeight;
    const double top = frame.origin.y + frame.size.height;
    _window->setContentSize(platform::Size(windowWidth, h));
    frame = _window->frame();
    if (const auto* screen = platform::Screen::mainScreen()) {
        const platform::Rect visible = screen->visibleFrame();
        const double maxTop = visible.origin.y + visible.size.height;
        const double minTop = visible.origin.y + frame.size.height;
        // Keeps the window's top where it was, but no higher than the screen's visible top and no
        // lower than puts the bottom off screen. When the window is taller than the visible area,
        // the range collapses and the top goes to the visible top.
        frame.origin.y = std::clamp(top, std::min(minTop, maxTop), maxTop) - frame.size.height;
    } else {
        frame.origin.y = top - frame.size.height;
    }
    _window->setFrameOrigin(frame.origin);
    _bottomView->setFrame(platform::Rect(0, 0, windowWidth, bottomHeight));
    // The scroll view sizes the stack to its visible width and to the items' height.
    _addressScrollView->setFrame(platform::Rect(0, bottomHeight, windowWidth, shown));
    _addressScrollView->tile();
    _collectionView->layoutViews();
    // Coordinates run bottom-up: the foot at 0, the stack above it, and the top bar above the
    // stack.
    _topView->setFrame(platform::Rect(0, bottomHeight + shown, windowWidth, kTopHeight));
}

// In bottom-up coordinates the top is in view at y = stack height − visible height, or at 0 when
// the whole stack fits.
void ContactEditorController::scrollToTop() {
    // The stack's first source is at the top of the (unflipped) document.
    const double visible = _addressScrollView->contentSize().height;
    const double height = _collectionView->frame().size.height;
    _addressScrollView->contentView()->scrollToPoint(
        platform::Point(0, std::max(height - visible, 0.0)));
    _addressScrollView->reflectScrolledClipView(_addressScrollView->contentView());
}

void ContactEditorController::scrollToBottom() {
    _addressScrollView->contentView()->scrollToPoint(platform::Point(0, 0));
    _addressScrollView->reflectScrolledClipView(_addressScrollView->contentView());
}

// 0 while the top of the stack is in view, growing as the user scrolls down.
double ContactEditorController::scrolledFromTop() const {
    const platform::Rect visible = _addressScrollView->documentVisibleRect();
    return _collectionView->frame().size.height - (visible.origin.y + visible.size.height);
}

void ContactEditorController::sourceChanged() {
    layout();
    updateDisplay();
}

// An exact string match against the presence rows gathered by the last updateDisplay.
bool ContactEditorController::presenceAddressExist(const std::string& address) const {
    return std::any_of(_presenceAddresses.begin(), _presenceAddresses.end(),
                       [&](const auto& row) { return row && row->addressValue == address; });
}

void ContactEditorController::showAddressExists(const std::string& address) {
    beginAlertSheet(
        makeAlert(QXLS("msg.opt.dialog.caption.add.address", "Add Address"),
                  platform::formatString(QXLS("msg.opt.dialog.message.xmpp.address.exist",
                                              "The XMPP address %@ you are trying to add already "
                                              "exists for this contact."),
                                         address),
                  platform::AlertStyle::Informational, {okTitle()}));
}

// The completion holds the editor and the alert only weakly. It deregisters and hides the sheet
// before calling didEnd, and calls didEnd only while the editor lives. Only an alert shown as a
// sheet is registered, so closeSheetsForCreator and closeSheetsOnWindow can end it. _shownAlert
// keeps just the latest alert.
void ContactEditorController::beginAlertSheet(const std::shared_ptr<platform::Alert>& alert,
                                              std::function<void(int)> didEnd) {
    if (!alert) {
        return;
    }
    _shownAlert = alert;
    std::weak_ptr<ContactEditorController> weak = weak_from_this();
    std::weak_ptr<platform::Alert> weakAlert = alert;
    alert->beginSheetModalForWindow(
        *_window, [weak, weakAlert, didEnd = std::move(didEnd)](int code) {
            auto self = weak.lock();
            if (auto shown = weakAlert.lock(); self && shown && shown->window()) {
                SheetsTracker::sharedController().deRegisterSheet(shown->window(), self.get());
                shown->window()->orderOut(nullptr);
            }
            if (self && didEnd) {
                didEnd(code);
            }
        });
    if (platform::Panel* panel = alert->window(); panel && panel->isSheet()) {
        SheetsTracker::sharedController().registerSheet(panel->sharedWindow(), this);
    }
}

// Each source first reads its controls back into its rows, so the lists hold what is typed now.
// Presence rows of sources marked for deletion or splitting are left out. Split shows only while
// the contact has two physical contacts or more.
void ContactEditorController::updateDisplay() {
    _callAddresses.clear();
    _presenceAddresses.clear();
    for (const auto& source : _sources) {
        source->collect();
        for (const auto& row : source->callAddresses()) {
            _callAddresses.push_back(row);
        }
        if (source->presenceAddress() && !source->markedDelete() && !source->markedSplit()) {
            _presenceAddresses.push_back(source->presenceAddress());
        }
    }
    if (_defaultDisplay) {
        _displayName = _defaultDisplay->displayName();
    }
    _buttonSplit->setHidden(sourcesOf(_contact).size() < 2 || _contact->entitiesAll().empty());
    for (const auto& source : _sources) {
        source->updateRemoveButton();
    }
    groupMenuNeedsUpdate();
    avatarMenuNeedsUpdate();
    displayMenuNeedsUpdate();
    addressForCallMenuNeedsUpdate();
    addressForPresenceMenuNeedsUpdate();
    addressForSMSMenuNeedsUpdate();
    // A default line shown or hidden changes the foot's height, which takes a whole relayout of
    // the window.
    if (placeDefaultLines(*_bottomView) != _bottomView->frame().height())
        layout();
}

// nullptr once the alert has been released or is no longer showing. okClick uses it to stop when a
// source's addNewAddress put up a question.
platform::Alert* ContactEditorController::shownAlert() const {
    const auto alert = _shownAlert.lock();
    return alert && alert->isShowing() ? alert.get() : nullptr;
}

// A pointer that is not one of the sources leaves no default picture.
void ContactEditorController::setDefaultAvatar(ContactContentController* source) {
    _defaultAvatar.reset();
    for (const auto& s : _sources) {
        if (s.get() == source) {
            _defaultAvatar = s;
        }
    }
}

void ContactEditorController::showMessage(const std::string& caption, const std::string& text) {
    beginAlertSheet(makeAlert(caption, text, platform::AlertStyle::Informational, {okTitle()}));
}

void ContactEditorController::showWarning(const std::string& message) {
    beginAlertSheet(makeAlert(QXLS("msg.opt.dialog.caption.WARNING", "Warning"), message,
                              platform::AlertStyle::Critical, {okTitle()}));
}

// Joins the sources' snapshots, the selected groups, the index of the picture source and the four
// pop-up titles. Any difference, including a different order, counts as a change for Cancel.
std::string ContactEditorController::snapshot() const {
    std::string out;
    for (const auto& source : _sources) {
        out += source->snapshot() + "\n--\n";
    }
    for (const auto& group : _selectedGroups) {
        out += group + ",";
    }
    for (std::size_t i = 0; i < _sources.size(); ++i) {
        if (_sources[i] == _defaultAvatar) {
            out += "\npicture " + std::to_string(i);
        }
    }
    for (const auto* popUp : {_popUpDisplayAs.get(), _defaultCallPopup.get(),
                              _defaultPresencePopup.get(), _defaultSMSPopup.get()}) {
        out += "\n" + popUp->titleOfSelectedItem();
    }
    return out;
}

// Resigning the first responder ends any field editing, so its text reaches the field before
// anything reads it. The fallback is the first non-blank trimmed display name in the stack.
void ContactEditorController::okClick() {
    _window->makeFirstResponder(nullptr);
    std::string fallback;
    for (const auto& source : _sources) {
        if (fallback.empty()) {
            fallback = contact_rules::trimmed(source->displayName());
        }
    }
    // A source with only a picture is saved under the contact's name.
    for (const auto& source : _sources) {
        if (!source->hasContent() && !source->avatar().empty()) {
            source->setDisplayName(fallback);
        }
    }
    // Stops at the first source that shows a question while adding its typed address, or that
    // fails validation. Sources before it have already added their addresses.
    for (const auto& source : _sources) {
        source->addNewAddress();
        if (shownAlert()) {
            return;
        }
        if (auto message = source->validate()) {
            showWarning(*message);
            return;
        }
    }
    // At least one source that is not marked for deletion must have content.
    if (std::none_of(_sources.begin(), _sources.end(), [](const auto& source) {
            return !source->markedDelete() && source->hasContent();
        })) {
        showWarning(QXLS("msg.contact.validation.empty", "Cannot save empty contact"));
        return;
    }
    SheetsTracker::sharedController().closeSheetsOnWindow(*_window);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The editor's own saving moves the contact between groups: not a change behind it.
    stopObservingContact();
    const auto refused = save();
    // Refused at the first write: observation restarts and the editor stays open with everything
    // typed. Refused later: the editor closes and the user is told what was not kept.
    if (refused && refused->atFirstWrite) {
        // Nothing was kept: the editor stays, with what was typed, for another OK.
        startObservingContact();
        beginAlertSheet(makeAlert(
            QXLS("msg.opt.dialog.caption.contact_not_saved", "Contact Not Saved"),
            platform::formatString(
                QXLS("msg.opt.dialog.message.contact_not_saved",
                     "The contact could not be saved (%@). What you typed is still here: free "
                     "some disk space or check the folder's permissions, then press OK again."),
                refused->reason),
            platform::AlertStyle::Critical, {okTitle()}));
        return;
    }
    // A new contact that now has parents, i.e. one that was stored into a group, is announced with
    // the contact under "NewContact".
    if (_isNewContact && _contact->hasParentEntities()) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            ContactAddNewNotification, nullptr,
            platform::Value(platform::Value::Dictionary{
                {"NewContact",
                 platform::Value(std::static_pointer_cast<platform::Object>(_contact))}}));
    }
    closeEditor();
    // Refused after the contact itself was kept (its groups, a merge): the editor has done
    // what it could; the user hears what was not kept.
    if (refused) {
        ContactOperations::changeNotSaved(refused->reason);
    }
}

// An unchanged snapshot closes at once. Otherwise only Yes (1000) closes; No keeps the editor as
// it is.
void ContactEditorController::cancelClick() {
    if (snapshot() == _openedAs) {
        closeEditor();
        return;
    }
    std::weak_ptr<ContactEditorController> weak = weak_from_this();
    beginAlertSheet(
        makeAlert(
            QXLS("msg.contact.discard.caption", "Discard Changes"),
            QXLS("msg.contact.discard.message",
                 "This contact was changed. Do you want to close it without saving the "
                 "changes?"),
            platform::AlertStyle::Warning,
            {QXLS("msg.opt.dialog.button.yes", "Yes"), QXLS("msg.opt.dialog.button.no", "No")}),
        [weak](int returnCode) {
            auto self = weak.lock();
            if (self && returnCode == 1000) {
                self->closeEditor();
            }
        });
}

// Does nothing unless the contact is logical with two physical contacts or more. Sources without
// addresses are deleted before the split rather than split off, iterating over a copy of the list.
void ContactEditorController::splitClick() {
    if (_contact->type() != OVEntity::typeLogicalContact || _contact->entitiesAll().size() < 2) {
        return;
    }
    stopObservingContact();
    for (const auto& source : std::vector(_contact->entitiesAll())) {
        if (source->addresses().empty()) {
            source->deleteCommand();
        }
    }
    if (_contactManager) {
        _contactManager->splitContact(_contact);
    }
    closeEditor();
}

// Each callback restarts a 0.01-second timer, so a burst of callbacks, such as three within 5 ms,
// gives a single contactChanged.
void ContactEditorController::contactChangedDelayed() {
    if (_contactUpdateTimer) {
        _contactUpdateTimer->invalidate();
    }
    std::weak_ptr<ContactEditorController> weak = weak_from_this();
    _contactUpdateTimer = platform::Timer::scheduledTimerWithTimeInterval(
        kContactUpdateInterval, false, [weak](platform::Timer&) {
            if (auto self = weak.lock()) {
                self->contactChanged();
            }
        });
}

// The notification path calls contactChanged at once, without the timer's delay.
void ContactEditorController::startObservingContact() {
    _contact->addObserver(this);
    _observingContact = true;
    std::weak_ptr<ContactEditorController> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ContactChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) {
                self->contactChanged();
            }
        });
}

// Removes the contact observer only if it was added. The notification observer is removed
// separately, by closeEditor, okClick and the destructor.
void ContactEditorController::stopObservingContact() {
    if (_observingContact) {
        _contact->removeObserver(this);
        _observingContact = false;
    }
    if (_contactUpdateTimer) {
        _contactUpdateTimer->invalidate();
        _contactUpdateTimer.reset();
    }
}

// The contact counts as unchanged when its parent count is the same and either it is still new
// without parents or its first parent is the same. Example: a contact moved from group A to group
// B keeps one parent, but the first parent differs, so the warning shows. A new contact that gains
// a parent changes the count, which is why okClick stops watching before it saves.
void ContactEditorController::contactChanged() {
    if (_contactUpdateTimer) {
        _contactUpdateTimer->invalidate();
        _contactUpdateTimer.reset();
    }
    if (_alertUp || _closed) {
        return;
    }
    ++_contactChecks;
    const auto now = _contact->parentEntities();
    if (now.size() == _parents.size() &&
        ((now.empty() && _isNewContact) ||
         (!now.empty() && now.front()->isEqualToInterface(*_parents.front())))) {
        return;
    }
    // The contact was moved or deleted behind the editor: what it shows is out of date.
    if (platform::Window* sheet = _window->attachedSheet()) {
        platform::Application::sharedApplication().endSheet(*sheet, 0);
    }
    _alertUp = true;
    std::weak_ptr<ContactEditorController> weak = weak_from_this();
    beginAlertSheet(makeAlert(QXLS("msg.opt.dialog.caption.WARNING", "Warning"),
                              QXLS("msg.opt.dialog.message.contacteditor.deleted",
                                   "Changes to this contact could not be applied."),
                              platform::AlertStyle::Informational, {okTitle()}),
                    [weak](int) {
                        if (auto self = weak.lock()) {
                            self->_alertUp = false;
                            self->closeEditor();
                        }
                    });
}

// A second call does nothing. The window is hidden at once, while the editor itself is handed with
// the open list to releaseOnNextPass.
void ContactEditorController::closeEditor() {
    if (_closed) {
        return;
    }
    _closed = true;
    stopObservingContact();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A question still up goes with the editor rather than staying on a hidden window.
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    _window->setDelegate(nullptr);
    _window->orderOut(nullptr);
    releaseOnNextPass(openList(), *this);
}

// Never lets the window close directly. cancelClick closes the editor when nothing changed, and
// otherwise asks first.
bool ContactEditorController::windowShouldClose(platform::Window&) {
    // The close box is Cancel.
    cancelClick();
    return false;
}

void ContactEditorController::windowWillClose(platform::Window&) {
    closeEditor();
}

// Built once, on first use. Each menu action reads the item that sent it through chooseFromMenu.
// The picture menu is refreshed before it pops up under the button, so it lists the current
// sources.
const ActionTable<ContactEditorController>& ContactEditorController::actions() {
    // The menus' choices: each reads the item that sent it.
    const auto choose = [](std::string_view action) {
        return [action](ContactEditorController& c, platform::Object* sender) {
            c.chooseFromMenu(action, sender);
        };
    };
    static const ActionTable<ContactEditorController> table{
        {"okClick:", &ContactEditorController::okClick},
        {"cancelClick:", &ContactEditorController::cancelClick},
        {"splitClick:", &ContactEditorController::splitClick},
        {"avatarMenuClick:",
         [](ContactEditorController& c) {
             c.avatarMenuNeedsUpdate();
             c._avatarMenu->popUpMenuPositioningItem(nullptr, platform::Point(0, 0),
                                                     c._avatarButton.get());
         }},
        {"updateDefaultForAvatar:", choose("updateDefaultForAvatar:")},
        {"updateGroupsForContact:", choose("updateGroupsForContact:")},
        {"updateDefaultForDisplay:", choose("updateDefaultForDisplay:")},
        {"updateDefaultCallAddress:", choose("updateDefaultCallAddress:")},
        {"updateDefaultPresenceAddress:", choose("updateDefaultPresenceAddress:")},
        {"updateDefaultSMSAddress:", choose("updateDefaultSMSAddress:")},
    };
    return table;
}
