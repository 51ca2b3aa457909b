/*
 * Runs two yes-or-no steps about an emergency address, each backed by a model: a confirmation page
 * naming the address on file, and a disclaimer page. The shared instance registers and loads the
 * interface definition, whose Builder fills the controller's views, and initWithWindow adds both
 * pages to a collection window. Each start method makes a fresh model with this controller as its
 * delegate and fits its page to its text; button actions go through tryToPerform to that model.
 * When a model asks to close, the controller reads its result, drops it and reports to its own
 * delegate, and each page's height is fixed by equal minimum and maximum sizes.
 */
#include "app/hosted/E911AddressConfirmationController.h"

#include "app/base/Features.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/Localization.h"
#include "support/TextExtensions.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXContentView.h"

#include <array>

using platform::Rect;

namespace {

// The one pointer behind instance, instanceExists and releaseInstance.
std::shared_ptr<E911AddressConfirmationController>& sharedInstance() {
    static std::shared_ptr<E911AddressConfirmationController> controller;
    return controller;
}

std::shared_ptr<platform::Button> makeButton(const Rect& frame, std::string title,
                                             std::string action, platform::ActionTarget* target) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(std::move(title));
    button->setAction(std::move(action));
    button->setTarget(target);
    // A flexible top margin keeps each button at its distance from the page's bottom edge as the
    // page grows.
    button->setAutoresizingMask(platform::ViewMaxYMargin);
    return button;
}

// The one font for both pages; the fitting code measures with the views' fonts, so measurement and
// drawing agree.
platform::Font pageFont() {
    return platform::Font::systemFontOfSize(13);
}

// The address on file as an envelope shows it: the street, its second line when there, then
// the city with the state and postal code.
std::string e911ConfirmedAddressLines(const OVE911Address& address) {
    std::string lines;
    // Empty parts are skipped and a newline goes only between lines, e.g. street "1 Main St", no
    // second line, town "Town", state "ST", postal "12345" give "1 Main St\nTown, ST 12345".
    const auto addLine = [&lines](const std::string& line) {
        if (!line.empty())
            lines += (lines.empty() ? "" : "\n") + line;
    };
    addLine(address.address1());
    addLine(address.address2());
    // Without a state the postal code stands alone; without a town the region follows with no
    // comma.
    std::string region = address.e911State();
    if (!address.postalCode().empty())
        region += (region.empty() ? "" : " ") + address.postalCode();
    std::string city = address.community();
    if (!region.empty())
        city += (city.empty() ? "" : ", ") + region;
    addLine(city);
    return lines;
}

} // namespace

// The interface definition "E911AddressConfirmationView": the confirmation and disclaimer
// pages as designed, before they are fitted to their texts.
struct E911AddressConfirmationController::Builder {
    static void build(platform::InterfaceDefinitionLoad& load) {
        // The owner is the object passed to load; any other type builds nothing.
        auto* owner = dynamic_cast<E911AddressConfirmationController*>(load.owner());
        if (!owner)
            return;
        auto& c = *owner;

        // The designed 650 by 180 page; textfieldResizeFromContents starts again from this size.
        c._addressConfirmationView = platform::make<QXContentView>(Rect(0, 0, 650, 180));
        c._mainContent1 = platform::TextField::labelWithString({}, Rect(24, 60, 602, 96),
                                                               pageFont());
        c._mainContent1->cell()->setWraps(true);
        // A flexible bottom margin keeps the field at its distance from the page's top as the page
        // grows.
        c._mainContent1->setAutoresizingMask(platform::ViewMinYMargin);
        // No spans 418 to 518 and Yes 526 to 626, 24 points in from the right edge, an 8-point gap
        // between them.
        c._noButton = makeButton(Rect(650 - 232, 16, 100, 28),
                                 QXLS("msg.opt.dialog.button.no", "No"), "no:", &c);
        c._yesButton = makeButton(Rect(650 - 124, 16, 100, 28),
                                  QXLS("msg.opt.dialog.button.yes", "Yes"), "yes:", &c);
        c._yesButton->setKeyEquivalent("\r");
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                 c._mainContent1, c._noButton, c._yesButton})
            c._addressConfirmationView->addSubview(view);

        // The designed 373 by 410 page; the scroll view runs from y 50 to 391.
        c._disclaimerView = platform::make<QXContentView>(Rect(0, 0, 373, 410));
        c._disclaimerScrollView = std::make_shared<platform::ScrollView>(Rect(20, 50, 333, 341));
        c._disclaimerScrollView->setHasVerticalScroller(true);
        c._disclaimerScrollView->setBorderType(platform::BorderType::BezelBorder);
        // textviewResizeFromContents turns this off before it sets the frames.
        c._disclaimerScrollView->setAutoresizingMask(platform::ViewHeightSizable);
        c._disclaimerTextView = platform::make<platform::TextView>(Rect(0, 0, 315, 339));
        c._disclaimerTextView->setEditable(false);
        c._disclaimerTextView->setFont(pageFont());
        c._disclaimerTextView->setTextContainerInset({8, 8});
        c._disclaimerScrollView->setDocumentView(c._disclaimerTextView);
        // Decline spans 145 to 245 and OK 253 to 353, lining up with the scroll view's right edge
        // at 20 + 333 = 353.
        c._declineButton = makeButton(Rect(373 - 228, 12, 100, 28),
                                      QXLS("msg.e911.button.decline", "Decline"), "decline:", &c);
        c._acceptButton = makeButton(Rect(373 - 120, 12, 100, 28), "OK", "accept:", &c);
        c._acceptButton->setKeyEquivalent("\r");
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                 c._disclaimerScrollView, c._declineButton, c._acceptButton})
            c._disclaimerView->addSubview(view);

        // Both pages go to the load as top-level objects.
        load.addTopLevelObject(c._addressConfirmationView);
        load.addTopLevelObject(c._disclaimerView);
    }
};

void E911AddressConfirmationController::registerInterfaceDefinition() {
    // Registering only once lets instance call this on each creation.
    if (!platform::InterfaceDefinition::isRegistered("E911AddressConfirmationView"))
        platform::InterfaceDefinition::registerDefinition("E911AddressConfirmationView",
                                                          &Builder::build);
}

E911AddressConfirmationController& E911AddressConfirmationController::instance() {
    auto& shared = sharedInstance();
    if (!shared) {
        // The name must be registered before load looks it up; a failed load is only logged and
        // leaves the views null, which initWithWindow and both update methods check.
        registerInterfaceDefinition();
        shared = std::make_shared<E911AddressConfirmationController>();
        if (!platform::InterfaceDefinition::load("E911AddressConfirmationView", shared.get()))
            platform::Log("The emergency-address confirmation view cannot be loaded");
    }
    return *shared;
}

bool E911AddressConfirmationController::instanceExists() {
    return sharedInstance() != nullptr;
}

void E911AddressConfirmationController::releaseInstance() {
    sharedInstance().reset();
}

E911AddressConfirmationController::E911AddressConfirmationController() = default;

E911AddressConfirmationController::~E911AddressConfirmationController() {
    // The pages go with their controller (see the provisioning controller).
    if (_parentWindow && !_parentWindowLife.expired())
        for (const QXContentView* page : {_addressConfirmationView.get(), _disclaimerView.get()})
            _parentWindow->removeView(page);
    // The buttons hold a raw pointer to this controller as their target, so it is cleared here.
    for (auto* button :
         {_yesButton.get(), _noButton.get(), _acceptButton.get(), _declineButton.get()})
        if (button)
            button->setTarget(nullptr);
    // Removes this controller as delegate of any model still held.
    dropAddressConfirmationModel();
    dropDisclaimerModel();
}

void E911AddressConfirmationController::initWithWindow(QXCollectionWindow& window) {
    _parentWindow = &window;
    // A weak handle so later code can tell whether the window still lives before using the raw
    // pointer.
    _parentWindowLife = window.sharedWindow();
    // Each page is added once; calling again with the same window adds nothing.
    if (_addressConfirmationView && window.indexOfView(_addressConfirmationView.get()) < 0)
        window.addView(_addressConfirmationView, "e911addressConfirmation");
    if (_disclaimerView && window.indexOfView(_disclaimerView.get()) < 0)
        window.addView(_disclaimerView, "e911disclaimer");
}

void E911AddressConfirmationController::startE911AddressConfirmation() {
    // An old model is detached from this delegate before the new one replaces it, so it stops
    // calling in.
    dropAddressConfirmationModel();
    _addressConfirmationModel = OVE911AddressConfirmationModel::create();
    _addressConfirmationModel->setDelegate(this);
    updateProvisionView();
    _provisioned = true;
}

void E911AddressConfirmationController::startE911Disclaimer() {
    dropDisclaimerModel();
    _disclaimerModel = OVE911DisclaimerModel::create();
    _disclaimerModel->setDelegate(this);
    updateDisclaimerView();
    _provisioned = true;
}

void E911AddressConfirmationController::stopE911AddressConfirmation() {
    dropAddressConfirmationModel();
    dropDisclaimerModel();
    _provisioned = false;
}

void E911AddressConfirmationController::yes(platform::Object*) {
    // Does nothing without a model or when the model will not take the answer.
    if (_addressConfirmationModel && _addressConfirmationModel->canYes())
        _addressConfirmationModel->yes();
}

void E911AddressConfirmationController::no(platform::Object*) {
    if (_addressConfirmationModel && _addressConfirmationModel->canNo())
        _addressConfirmationModel->no();
}

void E911AddressConfirmationController::accept(platform::Object*) {
    if (_disclaimerModel && _disclaimerModel->canAccept())
        _disclaimerModel->accept();
}

void E911AddressConfirmationController::decline(platform::Object*) {
    if (_disclaimerModel && _disclaimerModel->canDecline())
        _disclaimerModel->decline();
}

namespace {

using Action = void (E911AddressConfirmationController::*)(platform::Object*);
// The names must match the actions given to the buttons in Builder::build.
constexpr std::array<std::pair<std::string_view, Action>, 4> kActions{{
    {"yes:", &E911AddressConfirmationController::yes},
    {"no:", &E911AddressConfirmationController::no},
    {"accept:", &E911AddressConfirmationController::accept},
    {"decline:", &E911AddressConfirmationController::decline},
}};

} // namespace

bool E911AddressConfirmationController::tryToPerform(std::string_view action,
                                                     platform::Object* sender) {
    // A linear search over the four names; names not in the table return false.
    for (const auto& [name, function] : kActions)
        if (name == action) {
            (this->*function)(sender);
            return true;
        }
    return false;
}

bool E911AddressConfirmationController::respondsToAction(std::string_view action) const {
    for (const auto& entry : kActions)
        if (entry.first == action)
            return true;
    return false;
}

void E911AddressConfirmationController::E911ModelCloseRequested(const std::string& sourceName) {
    // Telling the delegate may end the application and release this controller.
    auto keep = shared_from_this();
    if (sourceName == "OVE911AddressConfirmationModel") {
        // The result is read before the model is dropped.
        const bool result = _addressConfirmationModel && _addressConfirmationModel->result();
        dropAddressConfirmationModel();
        // While a disclaimer is running, the address result is not reported.
        if (_disclaimerModel)
            return;
        if (_delegate)
            _delegate->e911AddressConfirmationSucceed(result);
    } else if (sourceName == "OVE911DisclaimerModel") {
        const bool result = _disclaimerModel && _disclaimerModel->result();
        dropDisclaimerModel();
        if (_delegate)
            _delegate->e911DisclaimerSucceed(result);
    } else {
        platform::Log("unexpected E911ModelCloseRequested!!");
    }
}

void E911AddressConfirmationController::updateProvisionView() {
    // Nothing to do until both the model and the page exist.
    if (!_addressConfirmationModel || !_mainContent1)
        return;
    // The question names the address it asks about, between the question and its
    // explanation; the page grows to hold it.
    const auto onFile = _addressConfirmationModel->addressOnFile();
    // With no address on file, the two texts are separated by one blank line instead of holding
    // the address between them.
    const std::string address = onFile ? e911ConfirmedAddressLines(*onFile) : std::string();
    const std::string text =
        QXLS("msg.e911.dialog.message.addressconfirmationmaincontent1",
             "content 1 message missed, what's going on?") +
        "\n\n" + (address.empty() ? std::string() : address + "\n\n") +
        QXLS("msg.e911.dialog.message.addressconfirmationmaincontent2",
             "content 2 message missed, what's going on?");
    // The page is fitted before the text is set.
    textfieldResizeFromContents(text);
    _mainContent1->setStringValue(text);
    _yesButton->setEnabled(_addressConfirmationModel->canYes());
    _noButton->setEnabled(_addressConfirmationModel->canNo());
}

// The question's field grows downwards to its text and the page with it.
void E911AddressConfirmationController::textfieldResizeFromContents(const std::string& text) {
    Rect page = _addressConfirmationView->frame();
    page.size = {650, 180};
    Rect field = _mainContent1->frame();
    platform::TextAttributes attributes;
    attributes.font = _mainContent1->font();
    const double height = OrvantaExtensions::heightForWidth(platform::AttributedString(text, attributes),
                                         field.width());
    // With the field at its designed 96-point height and a text measuring 150, d = 54: the field
    // moves down 54 and is 150 high, and the page becomes 234 high with its origin 54 lower, so
    // both tops stay where they were.
    const double d = height - field.height();
    field.origin.y -= d;
    field.size.height = height;
    page.origin.y -= d;
    page.size.height = 180 + d;
    // The field first: the page's growth then carries it up, keeping its top margin.
    _mainContent1->setFrame(field);
    _addressConfirmationView->setFrame(page);
    // The page is as high as its text, no more and no less: the window takes a page's
    // limits as its own, and one allowed to stay smaller than the text would cover it.
    _addressConfirmationView->setMinimumSize(page.size);
    _addressConfirmationView->setMaximumSize(page.size);
    // A page already shown takes the window with it.
    if (_parentWindow && !_parentWindowLife.expired() &&
        _parentWindow->currentView() == _addressConfirmationView.get())
        _parentWindow->setContentSize(page.size);
}

void E911AddressConfirmationController::updateDisclaimerView() {
    if (!_disclaimerModel || !_disclaimerTextView)
        return;
    // A disclaimer has no address to fill in; only its length decides the page size.
    const std::string text = QXLS("msg.e911.dialog.message.disclaimer",
                                  "disclaimer message missed, what's going on?");
    platform::TextAttributes attributes;
    attributes.font = _disclaimerTextView->font();
    // The text is laid out inside its margins.
    const platform::Size inset = _disclaimerTextView->textContainerInset();
    // The text is measured at the scroll view's content width less both side insets, then both top
    // and bottom insets are added, e.g. with 8-point insets a text measuring 200 needs 216.
    textviewResizeFromContents(
        OrvantaExtensions::heightForWidth(platform::AttributedString(text, attributes),
                                          _disclaimerScrollView->contentSize().width -
                                              2 * inset.width) +
        2 * inset.height);
    _disclaimerTextView->setString(text);
    _acceptButton->setEnabled(_disclaimerModel->canAccept());
    _acceptButton->setTitle("OK");
    // The feature switch hides Decline and keeps it disabled when off.
    const bool rejectable = featureOn("disclaimer_display_reject_button");
    _declineButton->setEnabled(rejectable && _disclaimerModel->canDecline());
    _declineButton->setHidden(!rejectable);
}

// A short text gets a small page, a longer one a page as high as it needs, a long one the
// page as designed with the text scrolling.
void E911AddressConfirmationController::textviewResizeFromContents(double textHeight) {
    // Off so that setting the page's frame does not also stretch the scroll view.
    _disclaimerScrollView->setAutoresizingMask(platform::ViewNotSizable);
    Rect page = _disclaimerView->frame();
    Rect scroll = _disclaimerScrollView->frame();
    // With the scroll view at its designed 341: a text of 120 gives a 373 by 219 page with a
    // 150-high scroll view (219 - 150 = 69, the same margins as 410 - 341); a text of 250 gives d
    // = 91, a 250-high scroll view and a 319-high page; 341 or more leaves both frames as they
    // are.
    if (textHeight <= 150) {
        page.size = {373, 219};
        scroll.size.height = 150;
    } else if (textHeight < 341) {
        page.size.width = 373;
        const double d = scroll.height() - textHeight;
        scroll.size.height = textHeight;
        // Raising the origin by d while the height shrinks by d keeps the page's top edge in
        // place.
        page.origin.y += d;
        page.size.height = 410 - d;
    }
    _disclaimerView->setFrame(page);
    _disclaimerScrollView->setFrame(scroll);
    // Equal limits fix the page at this size.
    _disclaimerView->setMaximumSize(page.size);
    _disclaimerView->setMinimumSize(page.size);
}

void E911AddressConfirmationController::dropAddressConfirmationModel() {
    if (_addressConfirmationModel) {
        // Unhooked before the reset so the model stops calling back into this controller.
        _addressConfirmationModel->removeDelegate(this);
        _addressConfirmationModel.reset();
    }
}

void E911AddressConfirmationController::dropDisclaimerModel() {
    if (_disclaimerModel) {
        _disclaimerModel->removeDelegate(this);
        _disclaimerModel.reset();
    }
}
