/*
 * Helpers the preference panes build from. leaf resolves a "group/key" under "preferences/"
 * through SettingBranch. Small factories make pane views, boxes, check boxes, labels, radio
 * matrices and pop-ups with the titles and tags given. bindRows ties each Row's control to its
 * leaf in a SettingBindings and records the row's key, and moveUp shifts a view's frame.
 */
#include "app/preferences/PrefsPaneKit.h"

#include "app/base/SettingPath.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"

namespace prefs_pane {

std::shared_ptr<SettingBlock> leaf(std::string_view groupKey) {
    // For example, "network/connectionType" becomes "preferences/network/connectionType".
    return SettingBranch("preferences/" + std::string(groupKey)).make();
}

std::shared_ptr<platform::View> paneView(double width, double height) {
    auto view = platform::make<platform::View>(platform::Rect(0, 0, width, height));
    // Width follows the window and the bottom margin stretches, so the pane stays at the top.
    view->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    return view;
}

std::shared_ptr<platform::Box> box(const std::string& title, const platform::Rect& frame) {
    auto result = std::make_shared<platform::Box>(frame);
    result->setTitle(title);
    return result;
}

std::shared_ptr<platform::Button> checkBox(const std::string& title, const platform::Rect& frame) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setButtonType(platform::SwitchButton);
    button->setTitle(title);
    return button;
}

std::shared_ptr<platform::TextField> label(const std::string& text, const platform::Rect& frame) {
    return platform::TextField::labelWithString(text, frame);
}

std::shared_ptr<platform::Matrix>
radioMatrix(const platform::Rect& frame, std::initializer_list<std::pair<std::string, long>> cells) {
    auto matrix = std::make_shared<platform::Matrix>(frame);
    // Cells are added in list order, each carrying its tag.
    for (const auto& [title, tag] : cells)
        matrix->addRadioButton(title, tag);
    return matrix;
}

std::shared_ptr<platform::PopUpButton>
popUp(const platform::Rect& frame, std::initializer_list<std::pair<std::string, long>> items) {
    auto button = std::make_shared<platform::PopUpButton>(frame);
    for (const auto& [title, tag] : items) {
        button->addItemWithTitle(title);
        // The tag goes on the item that was just added.
        button->lastItem()->setTag(tag);
    }
    return button;
}

void bindRows(SettingBindings& bindings, std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        auto target = leaf(row.groupKey);
        // Matrices bind by their selected cell through their own overload, other controls through
        // the Control overload; a view that is neither is left unbound but still gets its key.
        if (auto matrix = std::dynamic_pointer_cast<platform::Matrix>(row.control))
            bindings.bind(matrix, target, row.kind);
        else if (auto control = std::dynamic_pointer_cast<platform::Control>(row.control))
            bindings.bind(control, row.kind, target);
        bindings.setKey(row.control.get(), row.groupKey);
    }
}

void moveUp(platform::View& view, double dy) {
    platform::Rect frame = view.frame();
    // Adding dy to minY moves the view up; minY 40 with dy 20 becomes 60.
    view.setFrameOrigin({frame.minX(), frame.minY() + dy});
}

} // namespace prefs_pane
