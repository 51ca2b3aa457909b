#pragma once

#include "engine/SettingBlock.h"
#include "platform/kit/Control.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Button;
class Matrix;
class PopUpButton;
class TextField;
class View;
} // namespace platform

// Controls bound to leaves of the settings tree. Each binding shows its leaf's value (what is
// pending, else what is committed) on refresh, and writes the control's value to the leaf the
// moment the user changes it, before the control's own action runs, with the commit flag of
// the bindings: the account editor writes without commit (its OK commits the branch, its
// Cancel rolls it back), a preference pane writes with commit.
class SettingBindings : public platform::ActionTarget {
public:
    // matrixBool: a radio matrix whose cells are tagged 0 and 1, over a yes/no leaf; slider: a
    // slider over a whole number.
    enum class Kind { text, check, popUpTag, matrixTag, matrixBool, number, slider };

    // How a number field's text becomes its leaf's value when the field sends its action: the
    // text is replaced by its whole number (0 without digits), empty text by `emptyValue`, a
    // number above `max` by `max`, below `min` by `belowMin`; the leaf gets it times `scale`,
    // and shows its value divided by `scale` (truncated).
    struct NumberRule {
        long long min, max, belowMin, emptyValue;
        long long scale = 1;
    };

    explicit SettingBindings(bool commitEachChange) : commit_(commitEachChange) {}
    ~SettingBindings() override;
    SettingBindings(const SettingBindings&) = delete;
    SettingBindings& operator=(const SettingBindings&) = delete;

    // Binds the control to the leaf; its target and action become the bindings', which write
    // the value and then pass the action to the former target. A null leaf leaves the
    // control unbound.
    void bind(const std::shared_ptr<platform::Control>& control, Kind kind,
              std::shared_ptr<SettingBlock> leaf);
    void bind(const std::shared_ptr<platform::Matrix>& matrix, std::shared_ptr<SettingBlock> leaf,
              Kind kind = Kind::matrixTag);
    // Points every binding with that key at a new leaf (the editor serves one account after
    // another), keeping the controls.
    void rebind(const std::function<std::shared_ptr<SettingBlock>(const std::string& key)>& leafFor);
    void setKey(const platform::View* control, std::string key);
    // The number field's rule (a field without one takes only whole numbers as typed).
    void setNumberRule(const platform::View* control, NumberRule rule);

    // Shows every leaf's value in its control.
    void refresh();
    // Writes every control's value to its leaf (what a field being typed in holds, too).
    void pushAll();
    std::shared_ptr<SettingBlock> leafOf(const platform::View* control) const;

    bool tryToPerform(std::string_view action, platform::Object* sender) override;
    bool respondsToAction(std::string_view action) const override;

private:
    struct Binding {
        std::weak_ptr<platform::View> control;
        Kind kind;
        std::shared_ptr<SettingBlock> leaf;
        platform::ActionTarget* target = nullptr;
        std::string action;
        std::string key;
        std::optional<NumberRule> rule;
    };
    void push(Binding& binding);
    void writeTag(Binding& binding, long tag);
    void pull(Binding& binding);
    Binding* bindingOf(const platform::Object* control);

    bool commit_;
    std::vector<Binding> bindings_;
};
