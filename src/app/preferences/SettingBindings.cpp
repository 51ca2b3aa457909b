/*
 * Ties controls to settings leaves in both directions. bind records each control with its kind,
 * its leaf, and the target and action the control already had. It then sends the control's action
 * to "settingBindingChanged:", except for text fields that have no action of their own, and shows
 * the leaf's value at once. pull copies leaf values into controls through refresh, rebind and
 * setNumberRule. push converts control state back and writes only when it differs from the leaf,
 * passing commit_ along. tryToPerform pushes the sending control and then forwards to the action
 * it displaced.
 */
#include "app/preferences/SettingBindings.h"

#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/Slider.h"
#include "platform/kit/TextField.h"

namespace {
constexpr std::string_view kChanged = "settingBindingChanged:";
}

// Controls still aimed at this object get their earlier target back; controls that were retargeted
// elsewhere are left alone.
SettingBindings::~SettingBindings() {
    for (auto& binding : bindings_) {
        auto view = binding.control.lock();
        if (auto* matrix = dynamic_cast<platform::Matrix*>(view.get()); matrix &&
                                                                        matrix->target() == this)
            matrix->setTarget(binding.target);
        else if (auto* control = dynamic_cast<platform::Control*>(view.get());
                 control && control->target() == this)
            control->setTarget(binding.target);
    }
}

void SettingBindings::bind(const std::shared_ptr<platform::Control>& control, Kind kind,
                           std::shared_ptr<SettingBlock> leaf) {
    if (!control)
        return;
    // Keeping the control's earlier target and action lets tryToPerform forward to them and lets
    // the destructor restore them.
    Binding binding{control, kind, std::move(leaf), control->target(), control->action(), {}, {}};
    // A text field without an action of its own keeps none: Return then reaches the
    // window's default button; its text is written by pushAll.
    const bool text = kind == Kind::text || kind == Kind::number;
    if (!text || !control->action().empty()) {
        control->setTarget(this);
        control->setAction(std::string(kChanged));
    }
    bindings_.push_back(std::move(binding));
    // The control shows the stored value as soon as it is bound.
    pull(bindings_.back());
}

void SettingBindings::bind(const std::shared_ptr<platform::Matrix>& matrix,
                           std::shared_ptr<SettingBlock> leaf, Kind kind) {
    if (!matrix)
        return;
    Binding binding{matrix, kind, std::move(leaf), matrix->target(), matrix->action(), {}, {}};
    matrix->setTarget(this);
    matrix->setAction(std::string(kChanged));
    bindings_.push_back(std::move(binding));
    pull(bindings_.back());
}

// rebind uses this key to look up a new leaf; a binding without a key keeps its leaf.
void SettingBindings::setKey(const platform::View* control, std::string key) {
    if (Binding* binding = bindingOf(control))
        binding->key = std::move(key);
}

void SettingBindings::setNumberRule(const platform::View* control, NumberRule rule) {
    if (Binding* binding = bindingOf(control)) {
        binding->rule = rule;
        // The scale changes the number shown, so the control is pulled again.
        pull(*binding);
    }
}

// Bindings that have a key get the leaf the callback returns; every binding then shows its leaf's
// value again.
void SettingBindings::rebind(
    const std::function<std::shared_ptr<SettingBlock>(const std::string& key)>& leafFor) {
    for (auto& binding : bindings_) {
        if (!binding.key.empty())
            binding.leaf = leafFor(binding.key);
        pull(binding);
    }
}

// Controls are held weakly, so a destroyed control never matches; the search is linear.
std::shared_ptr<SettingBlock> SettingBindings::leafOf(const platform::View* control) const {
    for (const auto& binding : bindings_)
        if (binding.control.lock().get() == control)
            return binding.leaf;
    return nullptr;
}

SettingBindings::Binding* SettingBindings::bindingOf(const platform::Object* control) {
    for (auto& binding : bindings_)
        if (binding.control.lock().get() == control)
            return &binding;
    return nullptr;
}

void SettingBindings::pull(Binding& binding) {
    auto view = binding.control.lock();
    // Nothing happens when the control is gone or the binding has no leaf.
    if (!view || !binding.leaf)
        return;
    const platform::Value& value = binding.leaf->value();
    switch (binding.kind) {
    case Kind::text:
        if (auto* field = dynamic_cast<platform::Control*>(view.get()))
            field->setStringValue(value.stringValue());
        break;
    case Kind::number:
        if (auto* field = dynamic_cast<platform::Control*>(view.get())) {
            // The shown number is the stored value divided by the scale; for example, 30000 with a
            // scale of 1000 shows "30", and an unset leaf shows an empty field.
            const long long scale = binding.rule ? binding.rule->scale : 1;
            field->setStringValue(value.isNull() ? std::string()
                                                 : std::to_string(value.integerValue() / scale));
        }
        break;
    case Kind::slider:
        if (auto* slider = dynamic_cast<platform::Control*>(view.get()))
            slider->setObjectValue(platform::Value(static_cast<double>(value.integerValue())));
        break;
    case Kind::matrixBool:
        if (auto* matrix = dynamic_cast<platform::Matrix*>(view.get()))
            matrix->selectCellWithTag(value.boolValue() ? 1 : 0);
        break;
    case Kind::check:
        if (auto* button = dynamic_cast<platform::Button*>(view.get()))
            button->setState(value.boolValue() ? platform::OnState : platform::OffState);
        break;
    case Kind::popUpTag:
        // A tag that no item carries selects the first item instead.
        if (auto* popUp = dynamic_cast<platform::PopUpButton*>(view.get()))
            if (!popUp->selectItemWithTag(static_cast<long>(value.integerValue())) &&
                popUp->numberOfItems() > 0)
                popUp->selectItemAtIndex(0);
        break;
    case Kind::matrixTag:
        if (auto* matrix = dynamic_cast<platform::Matrix*>(view.get()))
            matrix->selectCellWithTag(static_cast<long>(value.integerValue()));
        break;
    }
}

// A choice is written when it differs from what the leaf says (an unset leaf reads as the
// first choice, tag 0), so showing and saving untouched controls writes nothing.
void SettingBindings::writeTag(Binding& binding, long tag) {
    // For example, with an unset leaf, tag 0 writes nothing and tag 2 is written.
    const platform::Value& value = binding.leaf->value();
    if (value.isNull() ? tag != 0 : tag != binding.leaf->longSetting())
        binding.leaf->setLongSetting(tag, commit_);
}

void SettingBindings::push(Binding& binding) {
    auto view = binding.control.lock();
    if (!view || !binding.leaf)
        return;
    switch (binding.kind) {
    case Kind::text:
        if (auto* field = dynamic_cast<platform::Control*>(view.get());
            field && field->stringValue() != binding.leaf->value().stringValue())
            binding.leaf->setStringSetting(field->stringValue(), commit_);
        break;
    case Kind::number:
        if (auto* field = dynamic_cast<platform::Control*>(view.get()); field && binding.rule) {
            const NumberRule& rule = *binding.rule;
            const std::string text = field->stringValue();
            // Empty text takes emptyValue, text above max is clamped to max, and text below min
            // becomes belowMin. For example, with min 5, max 600 and belowMin 0, "900" gives 600
            // and "3" gives 0; the field then shows the result and the leaf stores number times
            // scale.
            long long number = rule.emptyValue;
            if (!text.empty()) {
                number = std::strtoll(text.c_str(), nullptr, 10);
                if (number > rule.max)
                    number = rule.max;
                else if (number < rule.min)
                    number = rule.belowMin;
            }
            field->setStringValue(std::to_string(number));
            if (binding.leaf->value().isNull() || number * rule.scale != binding.leaf->longSetting())
                binding.leaf->setLongSetting(number * rule.scale, commit_);
        } else if (auto* field = dynamic_cast<platform::Control*>(view.get())) {
            const std::string text = field->stringValue();
            char* end = nullptr;
            const long long number = std::strtoll(text.c_str(), &end, 10);
            if (!text.empty() && end && *end == '\0' &&
                (binding.leaf->value().isNull() || number != binding.leaf->longSetting()))
                binding.leaf->setLongSetting(number, commit_);
        }
        break;
    case Kind::check:
        if (auto* button = dynamic_cast<platform::Button*>(view.get());
            button && (button->state() == platform::OnState) != binding.leaf->boolSetting())
            binding.leaf->setBoolSetting(button->state() == platform::OnState, commit_);
        break;
    case Kind::popUpTag:
        if (auto* popUp = dynamic_cast<platform::PopUpButton*>(view.get()))
            if (auto* item = popUp->selectedItem())
                writeTag(binding, item->tag());
        break;
    case Kind::matrixTag:
        if (auto* matrix = dynamic_cast<platform::Matrix*>(view.get()))
            writeTag(binding, matrix->selectedTag());
        break;
    case Kind::matrixBool:
        // A negative selected tag, meaning no selection, writes nothing; any nonzero tag is stored
        // as true.
        if (auto* matrix = dynamic_cast<platform::Matrix*>(view.get());
            matrix && matrix->selectedTag() >= 0 &&
            (binding.leaf->value().isNull() || (matrix->selectedTag() != 0) != binding.leaf->boolSetting()))
            binding.leaf->setBoolSetting(matrix->selectedTag() != 0, commit_);
        break;
    case Kind::slider:
        if (auto* slider = dynamic_cast<platform::Control*>(view.get())) {
            // The slider's value is truncated toward zero; for example, 7.9 is stored as 7.
            const long long number = static_cast<long long>(slider->objectValue().doubleValue());
            if (binding.leaf->value().isNull() || number != binding.leaf->longSetting())
                binding.leaf->setLongSetting(number, commit_);
        }
        break;
    }
}

void SettingBindings::refresh() {
    for (auto& binding : bindings_)
        pull(binding);
}

// This is the only path that writes text fields that were bound without an action.
void SettingBindings::pushAll() {
    for (auto& binding : bindings_)
        push(binding);
}

bool SettingBindings::tryToPerform(std::string_view action, platform::Object* sender) {
    if (action != kChanged)
        return false;
    Binding* binding = bindingOf(sender);
    // A sender with no binding still has the action claimed, so it goes no further.
    if (!binding)
        return true;
    push(*binding);
    // The control's earlier action runs after the write, so its handler already sees the updated
    // setting.
    if (binding->target && !binding->action.empty())
        binding->target->tryToPerform(binding->action, sender);
    return true;
}

bool SettingBindings::respondsToAction(std::string_view action) const {
    return action == kChanged;
}
