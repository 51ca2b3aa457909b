/*
 * Feeds a number field's suggestion table and redial menu from an OVAutoCompleteModel. reload
 * copies and sorts the model's list into _items, which numberOfRows, objectValue and pick all
 * index; pick hands the chosen item back to the model and runs its action. The redial menu is
 * built straight from the model's redial list, each item carrying its call-history entry as
 * represented object, which redialPicked recovers and gives back to the model to redial.
 * Address-kind labels and pictures come from the contact address value transformers.
 */
#include "app/base/NumberEntrySuggestions.h"

#include "engine/CallHistoryService.h"
#include "engine/OVAutoCompleteModel.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "support/MenuExtensions.h"
#include "support/ValueTransformers.h"

#include <algorithm>

namespace {

// Cap on redial entries in the drop-down menu.
constexpr std::size_t kRedialItems = 10;

} // namespace

// The enum's integer value goes through the address transformer, and its result is read back as a
// string.
std::string addressTypeLabel(OVAddressType type) {
    return ContactAddressStringTransformer()
        .transformedValue(platform::Value(static_cast<long long>(type)))
        .stringValue();
}

// The column identifiers set here are the strings objectValue compares. The picture column is
// fixed at 18 points by equal minimum, width and maximum; name and number can be resized between
// 40 and 260.
std::shared_ptr<platform::TableView> NumberEntrySuggestions::makeTable() {
    auto table = platform::make<platform::TableView>(platform::Rect(0, 0, 100, 30));
    table->setHeaderView(nullptr);
    auto type = platform::make<platform::TableColumn>("type");
    type->setDataCell(std::make_shared<platform::ImageCell>());
    type->setMinWidth(18);
    type->setWidth(18);
    type->setMaxWidth(18);
    table->addTableColumn(type);
    for (const char* identifier : {"name", "number"}) {
        auto column = platform::make<platform::TableColumn>(identifier);
        column->setMinWidth(40);
        column->setMaxWidth(260);
        column->setEditable(false);
        table->addTableColumn(column);
    }
    return table;
}

void NumberEntrySuggestions::reload(const OVAutoCompleteModel& model) {
    // Replaces the previous rows wholesale.
    _items = model.getAutoCompleteList();
    // compare below zero puts a first; being stable, the sort keeps items that compare equal in
    // the model's order.
    std::stable_sort(_items.begin(), _items.end(),
                     [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
}

void NumberEntrySuggestions::pick(OVAutoCompleteModel& model, long row) const {
    // A negative row, or one past the end after a reload shrank the list, does nothing.
    if (row < 0 || row >= numberOfRows())
        return;
    // The item is set first because autoCompleteAction acts on the item the model holds.
    model.setAutoCompleteItem(_items[static_cast<std::size_t>(row)]);
    model.autoCompleteAction();
}

platform::Value NumberEntrySuggestions::objectValue(const platform::TableColumn* column,
                                                    long row) const {
    if (row < 0 || row >= numberOfRows())
        return {};
    const auto item = _items[static_cast<std::size_t>(row)]->getSpaceItem();
    const std::string identifier = column ? column->identifier() : std::string("name");
    if (identifier == "number")
        return platform::Value(item->addressToDisplay());
    if (identifier == "name") {
        // A party known only by its address has it as its name: the row shows it once, in
        // the address column.
        const std::string& name = item->displayName();
        // Compared with both the raw and the displayed form of the address, since the name may
        // match either one.
        if (name == item->address() || name == item->addressToDisplay())
            return platform::Value(std::string());
        return platform::Value(name);
    }
    if (identifier == "type")
        return ContactAddressImageTransformer().transformedValue(
            platform::Value(static_cast<long long>(item->addressType())));
    return {};
}

void NumberEntrySuggestions::appendRedialItems(OVAutoCompleteModel& model, platform::Menu& menu,
                                               platform::ActionTarget* target,
                                               std::string_view action) {
    // The redial list is read only after redialShow has run on the model.
    model.redialShow();
    const auto& list = model.getRedialList();
    // At most the first 10 entries of the list become items.
    for (std::size_t i = 0; i < list.size() && i < kRedialItems; ++i) {
        const auto item = list[i]->getSpaceItem();
        std::string title = item->display();
        // A contact reached at a known address kind is titled "display [kind: address]"; any other
        // party, or the kind other, gets the display text alone.
        if (item->isContact() && item->addressType() != OVAddressType::other)
            title = platform::formatString("%@ [%@: %@]", item->display(),
                                           addressTypeLabel(item->addressType()),
                                           item->addressToDisplay());
        // The history item itself rides along as the represented object, for redialPicked to cast
        // back.
        OrvantaExtensions::addItemWithTitle(
            menu, std::move(title), target, std::string(action), "",
            platform::Value(std::static_pointer_cast<platform::Object>(list[i])));
    }
}

void NumberEntrySuggestions::redialPicked(OVAutoCompleteModel& model,
                                          const platform::MenuItem* item) {
    if (!item)
        return;
    auto entry =
        std::dynamic_pointer_cast<OVModelCallHistoryItem>(item->representedObject().object());
    // A represented object that is not a call-history item is ignored.
    if (!entry)
        return;
    // Set before redialAction, which redials the item the model holds.
    model.setRedialItem(entry);
    model.redialAction();
}
