#pragma once

#include "platform/foundation/Object.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Responder.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A controller's actions in one table: each row names an action ("call:"), what performs it
// and, where it may be refused, what validates it. The controller's respondsToAction,
// tryToPerform and validateMenuItem read the same rows, so an action cannot be answered by one
// and missed by another.
//
//   const ActionTable<Chat>& Chat::actions() {
//       static const ActionTable<Chat> table{
//           {"endChat:", &Chat::endChat},                         // void endChat()
//           {"call:", &Chat::call, &Chat::canCall},               // void call(Object*); bool canCall() const
//           {"block:", [](Chat& c, platform::Object*) { c.block(true); }},
//       };
//       return table;
//   }
//   bool Chat::respondsToAction(std::string_view a) const { return actions().responds(a); }
//   bool Chat::tryToPerform(std::string_view a, platform::Object* s) { return actions().perform(*this, a, s); }
//   std::optional<bool> Chat::validateMenuItem(platform::MenuItem& i) { return actions().validate(*this, i).value_or(true); }
//
// The table is a function-local static of a member function, so the lambdas of its rows reach
// the controller's private members.
template <class Owner>
class ActionTable {
public:
    using Perform = std::function<void(Owner&, platform::Object*)>;
    using Validate = std::function<bool(Owner&, platform::MenuItem&)>;

    struct Row {
        std::string_view name;
        Perform perform;
        Validate validate;

        template <class P>
        Row(std::string_view action, P performer) : name(action), perform(performer_of(performer)) {}
        template <class P, class V>
        Row(std::string_view action, P performer, V validator)
            : name(action), perform(performer_of(performer)), validate(validator_of(validator)) {}
    };

    ActionTable(std::initializer_list<Row> rows) : rows_(rows) {}
    // Rows made in a loop (actions that differ only in a name they pass on).
    explicit ActionTable(std::vector<Row> rows) : rows_(std::move(rows)) {}

    const Row* find(std::string_view action) const {
        const auto found = std::find_if(rows_.begin(), rows_.end(),
                                        [&](const Row& row) { return row.name == action; });
        return found == rows_.end() ? nullptr : &*found;
    }
    bool responds(std::string_view action) const { return find(action) != nullptr; }

    // Runs the row of `action`; false when the table has none.
    bool perform(Owner& owner, std::string_view action, platform::Object* sender) const {
        const Row* row = find(action);
        if (!row)
            return false;
        row->perform(owner, sender);
        return true;
    }

    // The row's validation of the item's action; nullopt when the table has no row for it or
    // the row has no validation (the controller then answers as it would without the table).
    std::optional<bool> validate(Owner& owner, platform::MenuItem& item) const {
        const Row* row = find(item.action());
        if (!row || !row->validate)
            return std::nullopt;
        return row->validate(owner, item);
    }

    const std::vector<Row>& rows() const { return rows_; }

private:
    template <class P>
    static Perform performer_of(P performer) {
        if constexpr (std::is_invocable_v<P, Owner&, platform::Object*>)
            return [performer](Owner& owner, platform::Object* sender) {
                std::invoke(performer, owner, sender);
            };
        else
            return [performer](Owner& owner, platform::Object*) { std::invoke(performer, owner); };
    }
    template <class V>
    static Validate validator_of(V validator) {
        if constexpr (std::is_invocable_r_v<bool, V, Owner&, platform::MenuItem&>)
            return [validator](Owner& owner, platform::MenuItem& item) {
                return static_cast<bool>(std::invoke(validator, owner, item));
            };
        else
            return [validator](Owner& owner, platform::MenuItem&) {
                return static_cast<bool>(std::invoke(validator, owner));
            };
    }

    std::vector<Row> rows_;
};

// An action target whose actions are exactly its table: respondsToAction and tryToPerform read
// `Owner::actions()` (a static member returning its ActionTable, which the owner may keep
// private by making this class its friend).
//
//   class Chat : public TableActionTarget<Chat> {
//       friend class TableActionTarget<Chat>;
//       static const ActionTable<Chat>& actions();
//   };
template <class Owner> class TableActionTarget : public platform::ActionTarget {
public:
    bool respondsToAction(std::string_view action) const override {
        return Owner::actions().responds(action);
    }
    bool tryToPerform(std::string_view action, platform::Object* sender) override {
        return Owner::actions().perform(static_cast<Owner&>(*this), action, sender);
    }
};
