// The personal address book's list at the size the book is built for: 5,000 contacts in 100
// groups, in a 320 x 600 off-screen window. A keystroke in the filter (the search, the list
// rebuilt and drawn; goal 16 ms or less), and a burst of 1,000 presence reports with offline
// contacts hidden: the rows redrawn on the next pass, then, once the burst has settled, one
// rebuild and a frame (goal 50 ms or less, the settling delay itself not counted: the run
// loop's clock is a manual one).

#include "app/pab/PabContactListController.h"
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

struct AddressBookWindow {
    AddressBookWindow(long count, long groups) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        phone = std::make_shared<PhoneService>();
        std::vector<ContactConfig> contacts;
        for (long i = 0; i < count; ++i) {
            ContactConfig contact;
            contact.displayName = "Person " + std::to_string(10000 + i);
            contact.groups = {"Group " + std::to_string(i % groups)};
            contact.fields = {{"softphone", "sip:p" + std::to_string(i) + "@x.example"},
                              {"organization", "Company " + std::to_string(i % 97)}};
            contact.presenceStatus =
                i % 3 ? OVPresenceStatus::statusOffline : OVPresenceStatus::statusAvailable;
            contacts.push_back(std::move(contact));
        }
        phone->getContactManager()->loadContacts(contacts, "Others");
        list = std::make_unique<PabContactListController>(phone);
        window =
            platform::make<platform::Window>(Rect{100, 100, 320, 600}, platform::TitledWindowMask);
        list->view()->setFrame({0, 0, 320, 600});
        window->setContentView(list->view());
        list->startListening();
        window->display();
    }
    ~AddressBookWindow() {
        list.reset();
        window.reset();
    }

    // Past the settling delay, and the frame drawn.
    void settle() {
        platform::RunLoop::main().runFor(list->configuration().refreshDelay + 0.01);
        window->displayIfNeeded();
    }

    std::shared_ptr<PhoneService> phone;
    std::unique_ptr<PabContactListController> list;
    std::shared_ptr<platform::Window> window;
};

// One keystroke: the filter grows or shrinks by a letter and the list is rebuilt and drawn.
void PabFilterKeystroke(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0), 100);
    const char* texts[] = {"Person 1", "Person 12", "Person 123", "Person 12"};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.list->filterTextBox().setStringValue(texts[next++ % 4]);
        fixture.list->filterChanged();
        fixture.window->displayIfNeeded();
    }
}
BENCHMARK(PabFilterKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same keystroke in the tree of 100 groups, all open: the first letter turns the tree
// into the flat list of hits and the last one back.
void PabFilterKeystrokeFromTheTree(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0), 100);
    const char* texts[] = {"P", ""};
    std::size_t next = 0;
    for (auto _ : state) {
        fixture.list->filterTextBox().setStringValue(texts[next++ % 2]);
        fixture.list->filterChanged();
        fixture.window->displayIfNeeded();
    }
}
BENCHMARK(PabFilterKeystrokeFromTheTree)->Arg(5000)->Unit(benchmark::kMillisecond);

// 1,000 presence reports with offline contacts hidden (so rows come and go): the redraw on the
// next pass, then one rebuild and one frame.
void PabPresenceBurst(benchmark::State& state) {
    AddressBookWindow fixture(state.range(0), 100);
    fixture.list->contextFilterShowOffline();
    fixture.settle();
    const auto contacts = fixture.phone->getContactManager()->allContacts();
    bool online = true;
    const int before = fixture.list->rebuildCount();
    for (auto _ : state) {
        for (std::size_t i = 0; i < 1000 && i < contacts.size(); ++i) {
            contacts[i]->defaultPresence()->update(
                online ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusOffline, "");
            contacts[i]->presenceChanged();
            fixture.list->presenceUpdated("", OVAccountProtocol::SIPprotocol,
                                          contacts[i]->defaultPresence()->status(), "", false);
        }
        online = !online;
        fixture.settle();
    }
    state.counters["rebuildsPerBurst"] =
        static_cast<double>(fixture.list->rebuildCount() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(PabPresenceBurst)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
