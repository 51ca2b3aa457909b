#pragma once

#include "app/core/SignInTestSupport.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/SettingBlock.h"
#include "engine/SettingsTreeStore.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Toolbar.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace app_test {

// The panes of the Preferences window driven through the headless screen as a user would,
// signed in as the demo user.
class PrefsPaneTest : public SignInTest {
protected:
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        PrefsWindowController::releaseSharedController();
        SignInTest::TearDown();
    }
    static PrefsWindowController& preferences() {
        return PrefsWindowController::sharedPreferncesWindowController();
    }
    void open() {
        // A restart signs in again by hand, not by the remembered automatic sign-in.
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInToMainView();
        screen->key(U',', platform::CommandKeyMask);
        ASSERT_TRUE(PrefsWindowController::sharedControllerExists());
    }
    // Clicks the pane's toolbar item.
    template <class Pane>
    Pane& choose(const std::string& identifier) {
        platform::Window& window = *preferences().window();
        auto frame = window.toolbar()->frameOfItemWithIdentifier(identifier);
        EXPECT_TRUE(frame) << identifier;
        if (frame)
            screen->click(window, window.toolbar()->toolbarView()->convertPointToView(frame->center(), nullptr));
        settle();
        EXPECT_EQ(preferences().currentIdentifier(), std::optional<std::string>(identifier));
        auto pane = std::dynamic_pointer_cast<Pane>(preferences().pane(identifier));
        EXPECT_TRUE(pane) << identifier;
        return *pane;
    }
    void chooseItem(platform::PopUpButton& popUp, const std::string& title) {
        platform::Menu::setTrackingHook([title](platform::Menu& menu) {
            const long at = menu.indexOfItemWithTitle(title);
            if (at >= 0)
                menu.finishTrackingWithItem(menu.itemAtIndex(at));
            else
                menu.cancelTracking();
        });
        click(popUp);
        platform::Menu::setTrackingHook({});
        settle();
    }
    void clickCell(platform::Matrix& matrix, long tag) {
        for (const auto& button : matrix.buttons())
            if (button->tag() == tag)
                click(*button);
        settle();
    }
    void clickRow(platform::TableView& table, long row) {
        const platform::Rect cell = table.frameOfCellAtColumn(0, row);
        screen->click(*table.window(), table.convertPointToView(cell.center(), nullptr));
        settle();
    }
    void typeAndReturn(platform::TextField& field, std::string_view text) {
        typeInto(field, text);
        screen->key(U'\r');
        settle();
    }
    // What the settings store holds on disk: its file and the log it writes ahead into, where
    // what is committed may still be.
    static std::string storedSettingsBytes() {
        const auto file = std::filesystem::path(engine().phoneService()->getUserSettingFolder()) /
                          SettingsTreeStore::fileName;
        std::string bytes;
        for (const auto& path : {file, std::filesystem::path(file.string() + "-wal")}) {
            std::ifstream in(path, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), {});
        }
        return bytes;
    }
    static std::shared_ptr<SettingBlock> leaf(const std::string& groupKey) {
        auto block = engine().phoneService()->getPreferenceSettings()->sub("preferences");
        const auto slash = groupKey.find('/');
        return block->sub(groupKey.substr(0, slash))->sub(groupKey.substr(slash + 1));
    }

    // One control of a pane: what the user does, the setting it writes, and the value.
    struct Row {
        const char* what;
        std::function<void()> act;
        const char* setting;
        platform::Value expected;
        // Where the value is known only after the act (a slider's position): read from here.
        std::function<platform::Value()> expectedAfter = {};
    };
    // Each row's value is written and committed at once; after a restart every one is back.
    void checkRowsSurviveARestart(const std::vector<Row>& rows) {
        std::vector<platform::Value> wanted;
        for (const Row& row : rows) {
            row.act();
            wanted.push_back(row.expectedAfter ? row.expectedAfter() : row.expected);
            auto block = leaf(row.setting);
            EXPECT_EQ(block->value(), wanted.back()) << row.what;
            EXPECT_FALSE(block->hasPendingChanges()) << row.what << ": not committed";
        }
        // Quit with the window open (no commit at close), then start again: each setting has
        // the value of the last row that wrote it.
        startOver();
        open();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            bool last = true;
            for (std::size_t j = i + 1; j < rows.size(); ++j)
                last = last && std::string_view(rows[j].setting) != rows[i].setting;
            if (last)
                EXPECT_EQ(leaf(rows[i].setting)->value(), wanted[i]) << rows[i].what << " after a restart";
        }
    }
};

} // namespace app_test
