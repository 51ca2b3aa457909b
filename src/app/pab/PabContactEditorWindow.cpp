/*
 * Builds the contact editor's window in code when the interface definition loads, and fills the
 * controller's control members that validateFields later moves focus to. One table pairs each form
 * line with a controller member pointer, so the same table both creates the labelled fields and
 * wires the tab order. The window height comes from the number of lines. Positions are measured up
 * from the bottom edge, so the top band is placed at the height minus an offset, and the form rows
 * step downward from there.
 */
#include "app/pab/PabContactEditorController.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/InterfaceDefinition.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/Localization.h"

// The interface definition "PabContactEditor": the picture and the name the contact is
// listed under at the top with its group beside them, the form's labelled fields one a line,
// "Show Availability", and Cancel and OK at the bottom right.

namespace {

constexpr double kWidth = 420;
constexpr double kMargin = 16;
constexpr double kLabelWidth = 110;
constexpr double kLine = 28;
constexpr double kTop = 84;
constexpr double kBottom = 52;

// A form line: the controller member that receives the created text field, plus the localization
// key and its fallback label.
struct FormLine {
    std::shared_ptr<platform::TextField> PabContactEditorController::*field;
    const char* key;
    const char* text;
};

} // namespace

void PabContactEditorController::buildDefinition(platform::InterfaceDefinitionLoad& load) {
    auto* owner = dynamic_cast<PabContactEditorController*>(load.owner());
    // Nothing is built when the load's owner is not this controller type, and every control member
    // stays as it was.
    if (!owner) {
        return;
    }
    auto& editor = *owner;
    const FormLine lines[] = {
        {&PabContactEditorController::_nickNameField, "msg.pab.editor.nickname", "Nickname:"},
        {&PabContactEditorController::_firstNameField, "msg.pab.editor.first_name", "First name:"},
        {&PabContactEditorController::_lastNameField, "msg.pab.editor.last_name", "Last name:"},
        {&PabContactEditorController::_softphoneField, "msg.pab.editor.softphone", "Softphone:"},
        {&PabContactEditorController::_emailField, "msg.pab.editor.email", "E-mail:"},
        {&PabContactEditorController::_businessNumField, "msg.pab.editor.business", "Business:"},
        {&PabContactEditorController::_homeNumField, "msg.pab.editor.home", "Home:"},
        {&PabContactEditorController::_mobileNumField, "msg.pab.editor.mobile", "Mobile:"},
        {&PabContactEditorController::_pagerNumField, "msg.pab.editor.pager", "Pager:"},
        {&PabContactEditorController::_faxNumField, "msg.pab.editor.fax", "Fax:"},
    };
    // One row for each form line plus one for the checkbox: with ten lines, 28 * 10 + 28 = 308, so
    // the window is 84 + 308 + 52 = 444 high.
    const double formHeight = kLine * static_cast<double>(std::size(lines)) + kLine;
    const double height = kTop + formHeight + kBottom;
    editor._window = load.addTopLevelObject(platform::make<platform::Window>(
        platform::Rect(0, 0, kWidth, height),
        platform::TitledWindowMask | platform::ClosableWindowMask));
    auto& window = *editor._window;
    window.setTitle(QXLS("msg.contact.editor.title", "Contact"));
    window.setDelegate(&editor);
    window.setReleasedWhenClosed(false);
    auto* content = window.contentView();

    // The picture, shown only: it has no action here.
    editor._avatarBtn =
        platform::make<platform::Button>(platform::Rect(kMargin, height - kTop + 12, 60, 60));
    editor._avatarBtn->setBordered(false);
    editor._avatarBtn->setImagePosition(platform::CellImagePosition::ImageOnly);
    editor._avatarBtn->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
    editor._avatarBtn->setImage(platform::Image::imageNamed("AvatarSample"));
    editor._avatarBtn->setEnabled(false);
    content->addSubview(editor._avatarBtn);

    // The name starts 12 to the right of the 60-wide picture: 16 + 72 = 88.
    const double nameX = kMargin + 72;
    editor._displayNameField = platform::TextField::labelWithString("");
    editor._displayNameField->setFrame(
        platform::Rect(nameX, height - 40, kWidth - nameX - kMargin, 22));
    editor._displayNameField->setFont(platform::Font::boldSystemFontOfSize(15));
    content->addSubview(editor._displayNameField);

    auto groupLabel = platform::TextField::labelWithString(QXLS("msg.pab.editor.group", "Group:"));
    groupLabel->setFrame(platform::Rect(nameX, height - 72, 52, 20));
    content->addSubview(groupLabel);
    editor._popUpGroups = platform::make<platform::PopUpButton>(
        platform::Rect(nameX + 56, height - 76, kWidth - nameX - 56 - kMargin, 26), true);
    editor._popUpGroups->menu()->setDelegate(&editor);
    content->addSubview(editor._popUpGroups);

    // The first row sits just below the top band: 444 - 84 - 28 = 332. After ten rows y is 52,
    // where the checkbox goes (at 54), above the buttons, whose tops are at 40.
    double y = height - kTop - kLine;
    const double fieldX = kMargin + kLabelWidth + 8;
    for (const auto& line : lines) {
        auto label = platform::TextField::labelWithString(QXLS(line.key, line.text));
        label->setAlignment(platform::TextAlignment::Right);
        // Offset so that the 20-high label lines up with the 24-high field beside it.
        label->setFrame(platform::Rect(kMargin, y + 3, kLabelWidth, 20));
        content->addSubview(label);
        auto field = platform::make<platform::TextField>(
            platform::Rect(fieldX, y, kWidth - fieldX - kMargin, 24));
        content->addSubview(field);
        // Stored through the member pointer, so the controller keeps the same field that
        // validateFields focuses.
        editor.*(line.field) = std::move(field);
        y -= kLine;
    }

    editor._showAvailabilityChk = platform::make<platform::Button>(
        platform::Rect(fieldX, y + 2, kWidth - fieldX - kMargin, 20));
    editor._showAvailabilityChk->setButtonType(platform::SwitchButton);
    editor._showAvailabilityChk->setTitle(
        QXLS("msg.pab.editor.show_availability", "Show Availability"));
    content->addSubview(editor._showAvailabilityChk);

    editor._cancelButton = platform::Button::buttonWithTitle(
        QXLS("msg.opt.dialog.button.cancel", "Cancel"), &editor, "cancelClick:");
    // Cancel ends at 216 + 90 = 306 and OK starts at 314, which leaves 8 between them and 16 at
    // the right edge.
    editor._cancelButton->setFrame(platform::Rect(kWidth - kMargin - 188, 12, 90, 28));
    // Escape triggers Cancel and Return triggers OK.
    editor._cancelButton->setKeyEquivalent("\x1b");
    content->addSubview(editor._cancelButton);
    editor._okButton = platform::Button::buttonWithTitle(QXLS("msg.opt.dialog.button.ok", "OK"),
                                                         &editor, "okClick:");
    editor._okButton->setFrame(platform::Rect(kWidth - kMargin - 90, 12, 90, 28));
    editor._okButton->setKeyEquivalent("\r");
    content->addSubview(editor._okButton);

    // The tab key goes down the form, on to "Show Availability", Cancel and OK, and round by
    // the group at the top.
    platform::View* previous = editor._nickNameField.get();
    const auto chain = [&](platform::View* next) {
        previous->setNextKeyView(next);
        previous = next;
    };
    for (const auto& line : lines) {
        // Skips the nickname field, which previous already holds, so that field is not linked to
        // itself.
        if (platform::View* next = (editor.*(line.field)).get(); next != previous) {
            chain(next);
        }
    }
    chain(editor._showAvailabilityChk.get());
    chain(editor._cancelButton.get());
    chain(editor._okButton.get());
    chain(editor._popUpGroups.get());
    // Closes the loop back to the nickname field, which is also where the window puts focus first.
    chain(editor._nickNameField.get());
    window.setInitialFirstResponder(editor._nickNameField.get());
    window.center();
    load.wakeLater(&editor);
}
