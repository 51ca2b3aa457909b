#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app_test {

// Brings a menu up the user's way (`open` clicks, right-clicks or drops) and chooses the item
// titled `pick`, or dismisses the menu when it has none so titled. Answers the titles the menu
// showed, "|" between them, or "no menu" when none came up.
inline std::string throughMenu(const std::function<void()>& open, std::string_view pick = {}) {
    std::optional<std::string> shown;
    platform::Menu::setTrackingHook([&](platform::Menu& menu) {
        shown.emplace();
        platform::MenuItem* chosen = nullptr;
        for (const auto& item : menu.itemArray()) {
            if (!platform::Menu::showsItem(*item))
                continue;
            *shown += (shown->empty() ? "" : "|") + item->title();
            if (!pick.empty() && item->title() == pick)
                chosen = item.get();
        }
        menu.finishTrackingWithItem(chosen);
    });
    open();
    platform::Menu::setTrackingHook({});
    platform::RunLoop::main().runUntilIdle();
    return shown.value_or("no menu");
}

} // namespace app_test
