/*
 * Builds the widgets of the emergency-address provisioning controller: the address-list page, the
 * disclaimer page, the address-input sheet and the match-choice sheet. Builder::build runs when
 * the interface definition "E911ProvisioningView" is loaded with the controller as owner. It fills
 * the controller's private widget fields and hands only the two pages to the load as top-level
 * objects, so the sheets are reachable only through those fields. Buttons carry action names such
 * as "next:" with the controller as target, and both address tables use the controller as data
 * source and delegate. The sheets take their skin and text colour from the brand through hub when
 * hub exists, and fall back otherwise.
 */
#include "app/base/Hub.h"
#include "app/hosted/E911ProvisioningController.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Scroller.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "widgets/QXBaseWindow.h"
#include "widgets/QXContentView.h"

using platform::Rect;

namespace {

// The states a street address can be in; the titles are the service's state codes.
constexpr const char* kStates[] = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

// The builders below pass action names that match the controller's button methods with a trailing
// colon, for example "addAddress:" for addAddress.
std::shared_ptr<platform::Button> makeButton(const Rect& frame, std::string title,
                                             std::string action, platform::ActionTarget* target) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(std::move(title));
    button->setAction(std::move(action));
    button->setTarget(target);
    return button;
}

// The sheets' skin: the brand's "E911Sheet" section when it has one (the product's is light,
// as the page under the sheets), else its "VideoWindow" section.
platform::Value sheetSkin() {
    // With no hub there is no brand, so an empty value comes back; callers then find no
    // "TextColor", and makeSheet applies no skin.
    if (!hub::exists())
        return {};
    // The sheets' own section counts only when it is a dictionary; a missing value or a value of
    // any other kind falls back to "VideoWindow".
    const platform::Value& own = hub::brand()["E911Sheet"];
    return own.isDictionary() ? own : hub::brand()["VideoWindow"];
}

// Text on the sheets: the skin's "TextColor", else white on the video window's dark skin and
// black on a skin of the sheets' own.
platform::Color sheetTextColor() {
    const platform::Value skin = sheetSkin();
    // A "TextColor" string in whichever section was chosen wins; a missing or non-string value
    // falls through to the default below.
    if (const std::string* text = skin["TextColor"].string())
        return colorWithRGBAfromString(text);
    // The default checks "E911Sheet" again rather than the chosen skin: black when the sheets have
    // their own dictionary, otherwise white, and also white when there is no hub.
    return hub::exists() && hub::brand()["E911Sheet"].isDictionary()
               ? platform::Color::blackColor()
               : platform::Color::whiteColor();
}

// Labels on the pages (onSheet false) keep the default text colour. Every label wraps, so the
// two-sentence provision caption flows over lines inside its 40-point-high frame.
std::shared_ptr<platform::TextField> makeLabel(const Rect& frame, std::string text,
                                               bool onSheet, double size = 12) {
    auto label = platform::TextField::labelWithString(std::move(text), frame,
                                                      platform::Font::systemFontOfSize(size));
    if (onSheet)
        label->setTextColor(sheetTextColor());
    label->cell()->setWraps(true);
    return label;
}

// These editable, bezeled fields with a background are the address sheet's inputs, unlike the
// read-only labels from makeLabel.
std::shared_ptr<platform::TextField> makeField(const Rect& frame) {
    auto field = std::make_shared<platform::TextField>(frame);
    field->setEditable(true);
    field->setSelectable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    return field;
}

// A table of addresses: the status picture, then the address on one line.
std::shared_ptr<platform::TableView> makeAddressTable(platform::View& parent, const Rect& frame,
                                                      E911ProvisioningController& owner) {
    // The scroll view, not the table, is what goes into the parent. It grows with the parent in
    // both directions.
    auto scroll = std::make_shared<platform::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(platform::BorderType::BezelBorder);
    scroll->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewHeightSizable);
    auto table = platform::make<platform::TableView>(Rect(0, 0, frame.width() - 2, frame.height()));
    // The status column is a fixed 24 wide and shows an image cell; the table methods receive it
    // by its identifier "addressStatus".
    auto status = std::make_shared<platform::TableColumn>("addressStatus");
    status->setWidth(24);
    status->setDataCell(std::make_shared<platform::ImageCell>());
    status->setEditable(false);
    // The address takes what the status column and the scroller leave, so its end (the ZIP
    // code that tells matches apart) is not under the scroller.
    auto address = std::make_shared<platform::TableColumn>("addressString");
    // Example: on the provision page the frame is 380 wide; with a 15-point scroller and a 3-point
    // spacing the address column gets 380 - 2 - 15 - 24 - 6 = 333.
    address->setWidth(frame.width() - 2 - platform::Scroller::scrollerWidth() - 24 -
                      2 * table->intercellSpacing().width);
    address->setEditable(false);
    table->addTableColumn(status);
    table->addTableColumn(address);
    // There is no header, and rows are a fixed 20 high.
    table->setHeaderView(nullptr);
    table->setRowHeight(20);
    // Both the provision table and the selection table report to the same controller, whose table
    // methods are told which table is asking.
    table->setDataSource(&owner);
    table->setDelegate(&owner);
    // With empty and multiple selection off, one row stays selected once there are rows, so the
    // buttons that act on "the selected address" have exactly one.
    table->setAllowsEmptySelection(false);
    table->setAllowsMultipleSelection(false);
    // The target lets the double action set by each caller reach the controller.
    table->setTarget(&owner);
    scroll->setDocumentView(table);
    parent.addSubview(scroll);
    // The table is returned so the controller can keep it; the caller never sees the scroll view.
    return table;
}

// A sheet in the sheets' skin, fixed in size.
std::shared_ptr<QXBaseWindow> makeSheet(double width, double height) {
    auto sheet = platform::make<QXBaseWindow>(Rect(0, 0, width, height),
                                              platform::ResizableWindowMask);
    // The sheet is kept in a controller field and may be shown again, so closing it must not
    // release it.
    sheet->setReleasedWhenClosed(false);
    // The resizable mask is given, but equal minimum and maximum sizes hold the sheet at its built
    // size.
    sheet->setMinSize({width, height});
    sheet->setMaxSize({width, height});
    if (hub::exists())
        sheet->setSkinFromBrandSection(sheetSkin(), false);
    // A fresh content view of the sheet's size is set, and the builders then fill it.
    sheet->setContentView(std::make_shared<platform::View>(Rect(0, 0, width, height)));
    return sheet;
}

} // namespace

// The interface definition "E911ProvisioningView": the address-list and disclaimer pages and
// the two sheets, with the controller as owner.
struct E911ProvisioningController::Builder {
    static void build(platform::InterfaceDefinitionLoad& load) {
        auto* owner = dynamic_cast<E911ProvisioningController*>(load.owner());
        // A load owned by anything else builds nothing and leaves the controller's widget fields
        // null.
        if (!owner)
            return;
        E911ProvisioningController& c = *owner;
        buildProvisionView(c);
        buildDisclaimerView(c);
        buildInputSheet(c);
        buildSelectSheet(c);
        // Only the pages become top-level objects; the sheets stay in the controller's fields.
        load.addTopLevelObject(c._provisionView);
        load.addTopLevelObject(c._disclaimerView);
    }

    // The page is 420 by 420, fixed by equal minimum and maximum sizes. Y counts up from the
    // bottom, so the caption sits near the top and the buttons near the bottom.
    static void buildProvisionView(E911ProvisioningController& c) {
        constexpr double width = 420, height = 420;
        c._provisionView = platform::make<QXContentView>(Rect(0, 0, width, height));
        c._provisionView->setMinimumSize({width, height});
        c._provisionView->setMaximumSize({width, height});
        auto& view = *c._provisionView;
        view.addSubview(makeLabel(Rect(20, height - 58, width - 40, 40),
                                  QXLS("msg.e911.provision.caption",
                                       "Choose the street address emergency services should come "
                                       "to when you call them from this phone."),
                                  false, 13));
        c._provisionStatus = makeLabel(Rect(20, height - 84, width - 40, 20), "", false);
        view.addSubview(c._provisionStatus);
        // The table spans y 100 to 328 (100 + 420 - 192). That puts it between the Add row at
        // 62–90 and the status line at 336–356.
        c._provisionedAddressTable =
            makeAddressTable(view, Rect(20, 100, width - 40, height - 192), c);
        // Double-clicking an address acts like pressing Next.
        c._provisionedAddressTable->setDoubleAction("next:");
        c._addButton = makeButton(Rect(20, 62, 100, 28),
                                  QXLS("msg.e911.button.add", "Add..."), "addAddress:", &c);
        c._modifyButton = makeButton(Rect(126, 62, 100, 28),
                                     QXLS("msg.e911.button.modify", "Modify..."), "modifyAddress:",
                                     &c);
        c._removeButton = makeButton(Rect(232, 62, 100, 28),
                                     QXLS("msg.e911.button.remove", "Remove"), "removeAddress:",
                                     &c);
        c._cancelProvisionButton =
            makeButton(Rect(width - 228, 16, 100, 28),
                       QXLS("msg.opt.dialog.button.cancel", "Cancel"), "cancelProvision:", &c);
        c._nextButton = makeButton(Rect(width - 120, 16, 100, 28),
                                   QXLS("msg.e911.button.next", "Next"), "next:", &c);
        // Return presses Next.
        c._nextButton->setKeyEquivalent("\r");
        for (const auto& button : {c._addButton, c._modifyButton, c._removeButton,
                                   c._cancelProvisionButton, c._nextButton})
            view.addSubview(button);
    }

    static void buildDisclaimerView(E911ProvisioningController& c) {
        constexpr double width = 420, height = 420;
        c._disclaimerView = platform::make<QXContentView>(Rect(0, 0, width, height));
        c._disclaimerView->setMinimumSize({width, height});
        c._disclaimerView->setMaximumSize({width, height});
        auto& view = *c._disclaimerView;
        view.addSubview(makeLabel(Rect(20, height - 44, width - 40, 24),
                                  QXLS("msg.e911.disclaimer.caption", "Emergency calling"), false,
                                  15));
        // The disclaimer scrolls in a 380 by 304 bezeled frame that sits above the Decline and
        // Accept buttons at y 16.
        auto scroll = std::make_shared<platform::ScrollView>(Rect(20, 60, width - 40, height - 116));
        scroll->setHasVerticalScroller(true);
        scroll->setBorderType(platform::BorderType::BezelBorder);
        c._disclaimerTextView =
            platform::make<platform::TextView>(Rect(0, 0, width - 58, height - 118));
        // The text view is read-only, so the user can scroll and select the disclaimer but cannot
        // change it.
        c._disclaimerTextView->setEditable(false);
        c._disclaimerTextView->setTextContainerInset({8, 8});
        scroll->setDocumentView(c._disclaimerTextView);
        view.addSubview(scroll);
        c._declineButton = makeButton(Rect(width - 228, 16, 100, 28),
                                      QXLS("msg.e911.button.decline", "Decline"), "decline:", &c);
        c._acceptButton = makeButton(Rect(width - 120, 16, 100, 28),
                                     QXLS("msg.e911.button.accept", "Accept"), "accept:", &c);
        // Return accepts; Decline has no key.
        c._acceptButton->setKeyEquivalent("\r");
        view.addSubview(c._declineButton);
        view.addSubview(c._acceptButton);
    }

    static void buildInputSheet(E911ProvisioningController& c) {
        constexpr double width = 400, height = 260;
        c._inputAddressSheet = makeSheet(width, height);
        auto& view = *c._inputAddressSheet->contentView();
        // The title is empty here and is filled in later, as is the input button's title.
        c._inputTitleTextField = makeLabel(Rect(20, height - 40, width - 40, 22), "", true, 14);
        view.addSubview(c._inputTitleTextField);
        // top is a cursor that moves down 30 per row. From 208 the fields land at y 184, 154 and
        // 124, then the state and ZIP row at about 93, the status line at 64 and the buttons at
        // 14.
        double top = height - 52;
        // Only the width of fieldFrame is used; its origin is ignored and each field is placed at
        // x 120 under the cursor.
        const auto row = [&](const std::string& label, const Rect& fieldFrame) {
            view.addSubview(makeLabel(Rect(20, top - 22, 96, 18), label, true));
            auto field = makeField(Rect(120, top - 24, fieldFrame.width(), 22));
            view.addSubview(field);
            top -= 30;
            return field;
        };
        c._address1TextField =
            row(QXLS("msg.e911.field.address1", "Street:"), Rect(0, 0, width - 140, 22));
        c._address2TextField =
            row(QXLS("msg.e911.field.address2", "Suite, floor:"), Rect(0, 0, width - 140, 22));
        c._cityTextField = row(QXLS("msg.e911.field.city", "City:"), Rect(0, 0, width - 140, 22));
        view.addSubview(makeLabel(Rect(20, top - 22, 96, 18),
                                  QXLS("msg.e911.field.state", "State:"), true));
        // The pop-up's items are kStates in order, and choosing one sends selectState: to the
        // controller.
        c._statePopupButton = std::make_shared<platform::PopUpButton>(Rect(120, top - 25, 80, 24));
        for (const char* state : kStates)
            c._statePopupButton->addItemWithTitle(state);
        c._statePopupButton->setAction("selectState:");
        c._statePopupButton->setTarget(&c);
        view.addSubview(c._statePopupButton);
        view.addSubview(makeLabel(Rect(214, top - 22, 60, 18),
                                  QXLS("msg.e911.field.zipcode", "ZIP:"), true));
        c._zipcodeTextField = makeField(Rect(260, top - 24, width - 280, 22));
        view.addSubview(c._zipcodeTextField);
        top -= 30;
        c._inputStatusTextField = makeLabel(Rect(20, top - 24, width - 40, 20), "", true);
        view.addSubview(c._inputStatusTextField);
        c._cancelInputButton =
            makeButton(Rect(width - 208, 14, 90, 28),
                       QXLS("msg.opt.dialog.button.cancel", "Cancel"), "cancelInput:", &c);
        // Escape cancels the sheet and Return sends inputAddress:.
        c._cancelInputButton->setKeyEquivalent("\x1b");
        c._inputButton = makeButton(Rect(width - 110, 14, 90, 28), "", "inputAddress:", &c);
        c._inputButton->setKeyEquivalent("\r");
        view.addSubview(c._cancelInputButton);
        view.addSubview(c._inputButton);
    }

    // As large as the address sheet it hangs on, so that it covers it whole: the address
    // sheet's buttons do not show under the choice's.
    static void buildSelectSheet(E911ProvisioningController& c) {
        // The size matches the input sheet, 400 by 260.
        constexpr double width = 400, height = 260;
        c._selectAddresSheet = makeSheet(width, height);
        auto& view = *c._selectAddresSheet->contentView();
        view.addSubview(makeLabel(Rect(20, height - 48, width - 40, 36),
                                  QXLS("msg.e911.select.caption",
                                       "The address was found more than once. Choose yours:"),
                                  true));
        // The match table spans y 56 to 204, under the caption at 212 and above the buttons at
        // 14–42.
        c._addressSelectionTable = makeAddressTable(view, Rect(20, 56, width - 40, height - 112), c);
        // Double-clicking a match acts like Select.
        c._addressSelectionTable->setDoubleAction("select:");
        c._cancelSelectButton =
            makeButton(Rect(width - 208, 14, 90, 28),
                       QXLS("msg.opt.dialog.button.cancel", "Cancel"), "cancelSelection:", &c);
        c._cancelSelectButton->setKeyEquivalent("\x1b");
        c._selectButton = makeButton(Rect(width - 110, 14, 90, 28),
                                     QXLS("msg.e911.button.select", "Select"), "select:", &c);
        c._selectButton->setKeyEquivalent("\r");
        view.addSubview(c._cancelSelectButton);
        view.addSubview(c._selectButton);
    }
};

// The name is registered only once, so calling this again does not register Builder::build twice.
void E911ProvisioningController::registerInterfaceDefinition() {
    if (!platform::InterfaceDefinition::isRegistered("E911ProvisioningView"))
        platform::InterfaceDefinition::registerDefinition("E911ProvisioningView", &Builder::build);
}
