#pragma once

// The contact lists' benches share this window: a 320 x 600 off-screen window holding a list
// (the Contacts tab's or the personal address book's) over `count` generated contacts in
// `groups` groups, a third of them available, on the manual clock so that no coalescing delay
// costs waiting.

#include "app/contacts/ContactListController.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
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
    // organisations.
    ContactListWindow(long count, long groups, const std::string& prefix, const MakeList& make)
        : ContactListWindow(count, groups, prefix) {
        open(make);
    }

    // The engine's contacts only; open() makes the list.
    ContactListWindow(long count, long groups, const std::string& prefix) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        phone = std::make_shared<PhoneService>();
        std::vector<ContactConfig> contacts;
        for (long i = 0; i < count; ++i) {
            ContactConfig contact;
            contact.displayName = prefix + " " + std::to_string(10000 + i);
            contact.groups = {"Group " + std::to_string(i % groups)};
            contact.fields = {{"softphone", "sip:c" + std::to_string(i) + "@x.example"},
                              {"organization", "Company " + std::to_string(i % 97)}};
            contact.presenceStatus =
                i % 3 ? OVPresenceStatus::statusOffline : OVPresenceStatus::statusAvailable;
            contacts.push_back(std::move(contact));
        }
        phone->getContactManager()->loadContacts(contacts, "Others");
        // The burst's contacts, taken once: the burst times the list, not the engine's walk.
        burstContacts = phone->getContactManager()->allContacts();
        burstContacts.resize(std::min<std::size_t>(burstContacts.size(), 1000));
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
    ~ContactListWindow() {
        list.reset();
        window.reset();
    }

    // Past the list's settling delay, and the frame drawn.
    void settle() {
        platform::RunLoop::main().runFor(list->configuration().refreshDelay + 0.01);
        window->displayIfNeeded();
    }

    // One keystroke in the filter: the list rebuilt and drawn.
    void type(const char* text) {
        list->filterTextBox().setStringValue(text);
        list->filterChanged();
        window->displayIfNeeded();
    }

    // 1,000 presence reports (or as many as there are contacts), every one going online or
    // offline, each reported to the list as the presence service does.
    void presenceBurst(bool online) {
        const auto& contacts = burstContacts;
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            contacts[i]->defaultPresence()->update(
                online ? OVPresenceStatus::statusAvailable : OVPresenceStatus::statusOffline, "");
            contacts[i]->presenceChanged();
            list->presenceUpdated("", OVAccountProtocol::SIPprotocol,
                                  contacts[i]->defaultPresence()->status(), "", false);
        }
    }

    std::shared_ptr<PhoneService> phone;
    std::unique_ptr<ContactListController> list;
    std::shared_ptr<platform::Window> window;
    std::vector<std::shared_ptr<OVEntity>> burstContacts;
};
