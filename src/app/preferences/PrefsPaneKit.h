#pragma once

#include "app/preferences/SettingBindings.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class SettingBlock;
namespace platform {
class Box;
class Button;
class Matrix;
class PopUpButton;
class TextField;
class View;
} // namespace platform

// What the preference panes build their views from, and the leaves they bind to.
namespace prefs_pane {

// The leaf "preferences/<groupKey>" of the running phone's settings ("network/connectionType");
// nullptr before the engine has started.
std::shared_ptr<SettingBlock> leaf(std::string_view groupKey);

// A pane's view, `width` by `height`, keeping its top edge when the window resizes.
std::shared_ptr<platform::View> paneView(double width, double height);
// A titled box whose content view holds the controls placed in it.
std::shared_ptr<platform::Box> box(const std::string& title, const platform::Rect& frame);
std::shared_ptr<platform::Button> checkBox(const std::string& title, const platform::Rect& frame);
std::shared_ptr<platform::TextField> label(const std::string& text, const platform::Rect& frame);
// A column of radio buttons, one a row of 20 points, with their tags.
std::shared_ptr<platform::Matrix>
radioMatrix(const platform::Rect& frame, std::initializer_list<std::pair<std::string, long>> cells);
std::shared_ptr<platform::PopUpButton>
popUp(const platform::Rect& frame, std::initializer_list<std::pair<std::string, long>> items);

// One bound control of a pane: the control, how it shows its leaf, and "group/key".
struct Row {
    std::shared_ptr<platform::View> control;
    SettingBindings::Kind kind;
    const char* groupKey;
};
// Binds the rows' controls to their leaves (whose values they then show); each control's own
// target and action, set before, run after its value is written.
void bindRows(SettingBindings& bindings, std::initializer_list<Row> rows);

// A scroll view with a vertical scroller around `document` (a table); a view of its own file,
// since the scroll view's and the box's headers cannot be included together.
std::shared_ptr<platform::View> scrolled(std::shared_ptr<platform::View> document,
                                         const platform::Rect& frame);

// A view's frame moved up by `dy` (y grows upward).
void moveUp(platform::View& view, double dy);

} // namespace prefs_pane
