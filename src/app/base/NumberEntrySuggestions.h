#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVAutoCompleteItem;
class OVAutoCompleteModel;
enum class OVAddressType : int;

// The label of an address kind ("Work", "Mobile", ...) as menus and suggestion rows show it.
std::string addressTypeLabel(OVAddressType type);

namespace platform {
class ActionTarget;
class Menu;
class MenuItem;
class TableColumn;
class TableView;
} // namespace platform

// What a field taking a number shows of its suggestions model: the list under the field (the
// model's items in the engine's order of relevance, one row each, acted on when picked) and the
// redial menu of its drop-down. The call entry and each call panel's in-call entry keep one.
class NumberEntrySuggestions {
public:
    // The table a field shows its suggestions in: each suggestion's kind of address as its
    // picture, its name and its address, in the columns objectValue answers for.
    static std::shared_ptr<platform::TableView> makeTable();

    const std::vector<std::shared_ptr<OVAutoCompleteItem>>& items() const { return _items; }
    // The model's list again, sorted stably (items the engine ranks equal keep their order).
    void reload(const OVAutoCompleteModel& model);
    void clear() { _items.clear(); }
    // The row picked by a click, Return or a double click: the model takes it and acts on it.
    void pick(OVAutoCompleteModel& model, long row) const;

    long numberOfRows() const { return static_cast<long>(_items.size()); }
    // The row's value in the column "name", "number" or "type" (the address kind's image);
    // nothing for another column or a row out of range. No column means "name". A name that
    // is only the address again is left out, so the row shows the address once.
    platform::Value objectValue(const platform::TableColumn* column, long row) const;

    // The drop-down's redial menu: the ten most recent calls of the model's redial list, each
    // titled by its party (with the address kind and address for a contact) and sending
    // `action` to `target` with the call as its represented object.
    static void appendRedialItems(OVAutoCompleteModel& model, platform::Menu& menu,
                                  platform::ActionTarget* target, std::string_view action);
    // A call picked from that menu is redialled by the model; nothing for another item.
    static void redialPicked(OVAutoCompleteModel& model, const platform::MenuItem* item);

private:
    std::vector<std::shared_ptr<OVAutoCompleteItem>> _items;
};
