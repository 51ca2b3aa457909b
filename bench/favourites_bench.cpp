// The Favourites tab with 2,000 favourites among 4,000 contacts, in a 320 x 600 off-screen
// window. A keystroke in the filter: the favourites search, the rows rebuilt and drawn (goal
// 16 ms or less). And a burst of 1,000 presence reports: one rebuild once the burst has
// settled, and a frame (the settling delay itself not counted: the run loop's clock is a
// manual one).

#include "app/favorites/FavouritesTabViewController.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using platform::Rect;

struct FavouritesWindow {
    explicit FavouritesWindow(long favourites) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        phone = std::make_shared<PhoneService>();
        std::vector<ContactConfig> contacts;
        for (long i = 0; i < 2 * favourites; ++i) {
            ContactConfig contact;
            contact.displayName = "Person " + std::to_string(10000 + i);
            contact.groups = {"Group " + std::to_string(i % 50)};
            contact.fields = {{"softphone", "sip:p" + std::to_string(i) + "@x.example"},
                              {"organization", "Company " + std::to_string(i % 97)}};
            if (i % 2 == 0)
                contact.fields.emplace(std::string(OVField::fieldFavourite),
                                       std::string(OVField::fieldValueTrue));
            contact.presenceStatus =
                i % 3 ? OVPresenceStatus::statusOffline : OVPresenceStatus::statusAvailable;
            contacts.push_back(std::move(contact));
        }
        phone->getContactManager()->loadContacts(contacts, "Others");
        tab = std::make_unique<FavouritesTabViewController>("Favorites");
        tab->setup(phone);
        window =
            platform::make<platform::Window>(Rect{100, 100, 320, 600}, platform::TitledWindowMask);
        tab->view()->setFrame({0, 0, 320, 600});
        window->setContentView(tab->view());
        tab->startListening();
        window->display();
    }
    ~FavouritesWindow() {
        tab->cleanup();
        tab.reset();
        window.reset();
    }

    void settle() {
        platform::RunLoop::main().runFor(FavouritesTabViewController::kUpdateDelay + 0.01);
        window->displayIfNeeded();
    }

    std::shared_ptr<PhoneService> phone;
    std::unique_ptr<FavouritesTabViewController> tab;
    std::shared_ptr<platform::Window> window;
};

// One keystroke: the filter grows or shrinks by a letter (2,000, 500, 50 and 500 hits among 2,000
// favourites, the names of the others matching too), and the rows are rebuilt and drawn; at
// 20,000 favourites too, so that its growth shows.
void FavouritesFilterKeystroke(benchmark::State& state) {
    FavouritesWindow fixture(state.range(0));
    if (fixture.tab->contactOutlineView().numberOfRows() != state.range(0)) {
        state.SkipWithError("the favourites are not all listed");
        return;
    }
    const char* texts[] = {"Person", "Person 10", "Person 100", "Person 10"};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.tab->filterTextBox().setStringValue(texts[next++ % 4]);
        fixture.tab->filterChanged();
        fixture.window->displayIfNeeded();
    }
}
BENCHMARK(FavouritesFilterKeystroke)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// 1,000 presence reports in one pass: nothing until they settle, then one rebuild and a frame.
void FavouritesPresenceBurst(benchmark::State& state) {
    FavouritesWindow fixture(state.range(0));
    const auto contacts = fixture.phone->getContactManager()->allContacts();
    bool online = true;
    const int before = fixture.tab->rebuildCount();
    for (auto _ : state) {
        for (std::size_t i = 0; i < 1000 && i < contacts.size(); ++i) {
            contacts[i]->defaultPresence()->update(
                online ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusOffline, "");
            contacts[i]->presenceChanged();
            fixture.tab->presenceUpdated("", OVAccountProtocol::SIPprotocol,
                                         contacts[i]->defaultPresence()->status(), "", false);
        }
        online = !online;
        fixture.settle();
    }
    state.counters["rebuildsPerBurst"] = static_cast<double>(fixture.tab->rebuildCount() - before) /
                                         static_cast<double>(state.iterations());
}
BENCHMARK(FavouritesPresenceBurst)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
