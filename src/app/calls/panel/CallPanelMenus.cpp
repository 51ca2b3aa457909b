/*
 * Builds and fills a call panel's three pull-down menus. attach() must run first: it creates the
 * menus, gives each the delegate and hangs them on their buttons, while followFeatures() decides
 * whether the number entry's split button carries its menu. When a menu opens, fill() clears it,
 * adds a hidden title item and dispatches on the menu's identity to the matching filler. That
 * filler turns the model's items, the quick-transfer list or the attended-transfer item into
 * entries aimed at the given target. The destructor detaches the delegate and cancels tracking on
 * each menu that was made.
 */
#include "app/calls/panel/CallPanelMenus.h"

#include "app/base/Features.h"
#include "app/preferences/QuickTransferList.h"
#include "engine/ConversationService.h"
#include "engine/OVConversationModel.h"
#include "platform/kit/Button.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "widgets/QXBezierComboButton.h"
#include "widgets/QXImageButton.h"

#include <map>
#include <utility>

using Model = OVConversationModel;

CallPanelMenus::~CallPanelMenus() {
    // Null menus are skipped, since before attach() none of the three exists.
    for (const auto& menu : {_actions, _quickTransfer, _numberEntryActions})
        if (menu) {
            menu->setDelegate(nullptr);
            menu->cancelTracking();
        }
}

void CallPanelMenus::attach(platform::MenuDelegate& delegate) {
    // This menu is made before followFeatures() runs, because that call hands this pointer to the
    // split button; any earlier, the pointer would still be empty.
    _numberEntryActions = std::make_shared<platform::Menu>();
    _numberEntryActions->setDelegate(&delegate);
    followFeatures();
    _actions = std::make_shared<platform::Menu>();
    _actions->setDelegate(&delegate);
    // The menu is made and owned here even when its button outlet is null; it is only hung on the
    // button when the button exists.
    if (_o.actionMenuButton)
        _o.actionMenuButton->setMenu(_actions);
    _quickTransfer = std::make_shared<platform::Menu>();
    _quickTransfer->setDelegate(&delegate);
    if (_o.quickTransfer)
        _o.quickTransfer->setMenu(_quickTransfer);
}

void CallPanelMenus::followFeatures() {
    if (!_o.transferNow)
        return;
    // Only with blind transfers is there something else to do with the target: without them
    // the button itself calls it first, and the split button shows no menu part.
    auto menu = featureOn("un_attended_transfers") ? _numberEntryActions : nullptr;
    // The menu is reset and the button redrawn only on a change, so repeated calls with the same
    // feature state do no work.
    if (_o.transferNow->menu() != menu) {
        _o.transferNow->setMenu(std::move(menu));
        _o.transferNow->setNeedsDisplay(true);
    }
}

void CallPanelMenus::fill(platform::Menu& menu, platform::ActionTarget& target,
                          const std::shared_ptr<OVConversationModel>& model,
                          const std::shared_ptr<Conversation>& call) const {
    // Clearing first makes each opening rebuild from the current state. The title item goes in
    // before the model check, so even a menu with no model keeps it.
    OrvantaExtensions::removeAllItems(menu);
    // The pull-down's title item: it never shows as a row.
    menu.addItemWithTitle("", "", "")->setHidden(true);
    if (!model)
        return;
    // The filler is chosen by the identity of the menu object; a menu that is none of the three
    // keeps only the title item.
    if (&menu == _actions.get())
        fillActions(menu, target, *model, call.get());
    else if (&menu == _quickTransfer.get())
        fillQuickTransfer(menu, target);
    else if (&menu == _numberEntryActions.get())
        fillNumberEntryActions(menu, target, *model);
}

// The model's commands that have a title here, but video where the panel has its own buttons.
void CallPanelMenus::fillActions(platform::Menu& menu, platform::ActionTarget& target,
                                 OVConversationModel& model, const Conversation* call) const {
    // These are the model item types that get a title here; a type not listed gets no entry.
    static const std::map<int, std::pair<const char*, const char*>> titles = {
        {Model::menuItemAddToConferenceBegin,
         {"msg.menuitem.call_action.add_to_conference", "Invite to Conference Call"}},
        {Model::menuItemAddToServerConference,
         {"msg.contextmenuitem.addtoconference", "Add to Conference Call"}},
        {Model::menuItemMerge, {"msg.menuitem.call_action.merge_calls", "Merge Calls"}},
        {Model::menuItemSendIM, {"msg.menuitem.call_action.send_im", "Send Instant Message"}},
        {Model::menuItemSendSMS,
         {"msg.menuitem.call_action.send_sms", "Send Mobile Text Message"}},
        {Model::menuItemStartRecording,
         {"msg.menuitem.call_action.start_recording", "Start Call Recording"}},
        {Model::menuItemStopRecording,
         {"msg.menuitem.call_action.stop_recording", "Stop Call Recording"}},
        {Model::menuItemStartVideo, {"msg.menuitem.call_action.start_video", "Start Video"}},
        {Model::menuItemStopVideo, {"msg.menuitem.call_action.stop_video", "Stop Video"}},
        {Model::menuItemPushCallToMobile,
         {"msg.menuitem.call_action.push_call_to_mobile", "Pushing call to Mobile"}},
    };
    for (const auto& item : model.getMenuItems()) {
        const int type = item->getType();
        // Start Video and Stop Video are left out when the panel has its own button for them, so
        // the command is not offered twice.
        if ((type == Model::menuItemStartVideo && _o.startVideo) ||
            (type == Model::menuItemStopVideo && _o.stopVideo))
            continue;
        auto found = titles.find(type);
        if (found == titles.end())
            continue;
        // Each entry carries the model's item as its value and sends contextCommand: to the
        // target.
        OrvantaExtensions::addItemWithTitle(menu, QXLS(found->second.first, found->second.second),
                                            &target, "contextCommand:", "", platform::Value(item));
    }
    // Transfer is added only when the panel has no Transfer button, transfers are enabled and the
    // call allows an attended transfer; with no call it is left out.
    if (!_o.transfer && featureOn("transfersEnabled") && call && call->canAttendedTransfer())
        OrvantaExtensions::addItemWithTitle(
            menu, QXLS("msg.menuitem.call_action.transfer", "Transfer"), &target,
            "startTransfer:", "");
}

// The list the Quick Transfer pane edits, one item a target, the default one ticked.
void CallPanelMenus::fillQuickTransfer(platform::Menu& menu, platform::ActionTarget& target) {
    // The display, number and select lists are read by the same index, and display's size bounds
    // the loop.
    const auto& entries = QuickTransferList::allQuickTransfers();
    for (std::size_t i = 0; i < entries.display.size(); ++i) {
        auto item = OrvantaExtensions::addItemWithTitle(menu, entries.display[i], &target,
                                                         "contextTransfer:", "",
                                                         platform::Value(entries.number[i]));
        // Each entry's value is the number that contextTransfer: receives, and a selected entry is
        // shown ticked.
        if (item && entries.select[i])
            item->setState(platform::OnState);
    }
    // The separator appears only when there is at least one target, so an empty list shows just
    // the edit item.
    if (!entries.display.empty())
        menu.addItem(platform::MenuItem::separatorItem());
    OrvantaExtensions::addItemWithTitle(
        menu, QXLS("msg.menuitem.call_action.edit_quick_transfer", "Edit quick transfer list..."),
        &target, "contextEditQuickTransfer:", "");
}

void CallPanelMenus::fillNumberEntryActions(platform::Menu& menu, platform::ActionTarget& target,
                                            OVConversationModel& model) {
    // Only attended-transfer items become entries, each titled Call; a model with none leaves the
    // menu with only its title item.
    for (const auto& item : model.getMenuItems())
        if (item->getType() == Model::menuItemAttendedTransfer)
            OrvantaExtensions::addItemWithTitle(menu,
                                                QXLS("msg.menuitem.call_action.call", "Call"),
                                                &target, "contextCommand:", "",
                                                platform::Value(item));
}
