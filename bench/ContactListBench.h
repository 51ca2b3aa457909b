#pragma once

// The contact lists' benches share this window: a 320 x 600 off-screen window holding a list
// (the Contacts tab's or the personal address book's) over `count` generated contacts in
// `groups` groups, a third of them available, on the manual clock so that no coalescing delay
// costs waiting. The Favourites tab may listen beside it, as in the program, in a window of
// its own that is not drawn (a tab not shown).

#include "app/contacts/ContactListController.h"
#include "app/favorites/FavouritesTabViewController.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/PresenceService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

struct ContactListWindow {
    using MakeList =
        std::function<std::unique_ptr<ContactListController>(std::shared_ptr<PhoneService>)>;

    // Contacts named `prefix` and a number from 10000, with a softphone address and one of 97
    // organisations; every `favouriteEvery`th one a favourite (none for 0).
    ContactListWindow(long count, long groups, const std::string& prefix, const MakeList& make,
                      long favouriteEvery = 0)
        : ContactListWindow(count, groups, prefix, favouriteEvery) {
        open(make);
    }

    // The engine's contacts only; open() makes the list.
    ContactListWindow(long count, long groups, const std::string& prefix, long favouriteEvery = 0) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        phone = std::make_shared<PhoneService>();
        // The engine's services reach the phone through its context, as after a start.
        phone->context()->setPhone(phone);
        std::vector<ContactConfig> contacts;
        for (long i = 0; i < count; ++i) {
            ContactConfig contact;
            contact.displayName = prefix + " " + std::to_string(10000 + i);
            contact.groups = {"Group " + std::to_string(i % groups)};
            contact.fields = {{"softphone", "sip:c" + std::to_string(i) + "@x.example"},
                              {"organization", "Company " + std::to_string(i % 97)}};
            if (favouriteEvery > 0 && i % favouriteEvery == 0) {
                contact.fields.emplace(std::string(OVField::fieldFavourite),
                                       std::string(OVField::fieldValueTrue));
            }
            contact.presenceStatus =
                i % 3 ? OVPresenceStatus::statusOffline : OVPresenceStatus::statusAvailable;
            contacts.push_back(std::move(contact));
        }
        phone->getContactManager()->loadContacts(contacts, "Others");
        // The burst's addresses in the order the contacts were made, so that a burst reaches
        // every group, as a sign-in's sweep does.
        for (const auto& contact : contacts) {
            burstAddresses.push_back(contact.fields.at("softphone"));
        }
    }

    // The list made over the engine's contacts, listening and drawn once.
    void open(const MakeList& make) {
        list = make(phone);
        window = platform::make<platform::Window>(platform::Rect{100, 100, 320, 600},
                                                  platform::TitledWindowMask);
        list->view()->setFrame({0, 0, 320, 600});
        window->setContentView(list->view());
        list->startListening();
        window->display();
    }
    // The Favourites tab set up and listening beside the list, drawn once in its own window.
    void openFavourites() {
        favourites = std::make_unique<FavouritesTabViewController>("Favorites");
        favourites->setup(phone);
        favouritesWindow = platform::make<platform::Window>(platform::Rect{500, 100, 320, 600},
                                                            platform::TitledWindowMask);
        favourites->view()->setFrame({0, 0, 320, 600});
        favouritesWindow->setContentView(favourites->view());
        favourites->startListening();
        favouritesWindow->display();
    }
    ~ContactListWindow() {
        if (favourites) {
            favourites->cleanup();
        }
        favourites.reset();
        favouritesWindow.reset();
        list.reset();
        window.reset();
    }

    // The rebuilds of every list made so far.
    int rebuilds() const {
        return list->rebuildCount() + (favourites ? favourites->rebuildCount() : 0);
    }

    // Past the lists' settling delays, and the list's frame drawn.
    void settle() {
        platform::RunLoop::main().runFor(std::max(list->configuration().refreshDelay,
                                                  FavouritesTabViewController::kUpdateDelay) +
                                         0.01);
        window->displayIfNeeded();
    }

    // One keystroke in the filter: the list rebuilt and drawn.
    void type(const char* text) {
        list->filterTextBox().setStringValue(text);
        list->filterChanged();
        window->displayIfNeeded();
    }

    // `changes` presence reports, every one going online or offline, over the contacts in
    // turn (again from the first when there are fewer), each taken in as the network's report
    // is: the presence service finds the contact by its address, changes its presence, makes
    // the online or offline toast and tells every list listening.
    void presenceBurst(bool online, std::size_t changes = 1000) {
        const auto presence = phone->getPresenceService();
        const auto status =
            online ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusOffline;
        for (std::size_t i = 0; i < changes && !burstAddresses.empty(); ++i) {
            presence->contactPresenceChanged(burstAddresses[i % burstAddresses.size()], status, "");
        }
    }

    std::shared_ptr<PhoneService> phone;
    std::unique_ptr<ContactListController> list;
    std::shared_ptr<platform::Window> window;
    std::unique_ptr<FavouritesTabViewController> favourites;
    std::shared_ptr<platform::Window> favouritesWindow;
    std::vector<std::string> burstAddresses;
};
