/*
 * Backs the field where a number is typed or an item is picked. Typed text goes through
 * lettersAsDigits, and the result becomes the number. A picked item sets the number to the item's
 * display text. Typing anything else drops the item. Property changes are collected in pending_
 * and delivered together, object first, in one later turn of the engine's context or the main run
 * loop. Key presses start and stop DTMF tones, and the key, dial and dismiss handlers are called.
 */
#include "engine/OVNumberEntryModel.h"

#include "engine/ConversationService.h"
#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"

#include <cctype>
#include <iterator>
#include <string_view>

namespace {

std::shared_ptr<PhoneService> phone() {
    return StartupService::instance().phoneService();
}

// The range check runs before the cast to char, so negative and non-ASCII values are rejected
// instead of being searched for in dialKeys.
bool isDialKey(int character) {
    return character > 0 && character < 128 &&
           OVNumberEntryModel::dialKeys.find(static_cast<char>(character)) !=
               std::string_view::npos;
}

// The digit of a letter on a phone's keypad; 0 for anything else.
char keypadDigit(char c) {
    // Group i maps to digit '2' + i: 'p' is in group 5, giving '7'.
    static constexpr std::string_view keys[] = {"abc", "def", "ghi", "jkl",
                                                "mno", "pqrs", "tuv", "wxyz"};
    // The cast to unsigned char keeps std::tolower defined for negative char values.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < std::size(keys); ++i)
        if (keys[i].find(lower) != std::string_view::npos)
            return static_cast<char>('2' + i);
    return 0;
}

// With letters turned to numbers, a typed number's letters become the digits of their keys
// ("1-800-FLOWERS" is 1-800-3569377); an address (with "@" or a scheme) is left alone.
std::string lettersAsDigits(std::string text) {
    auto p = phone();
    // Text is returned unchanged when there is no phone, when the setting is off, or when an "@"
    // or ":" marks it as an address.
    if (!p || !p->getConversationService()->lettersToNumbers() ||
        text.find_first_of("@:") != std::string::npos)
        return text;
    for (char& c : text)
        if (const char digit = keypadDigit(c))
            c = digit;
    return text;
}

} // namespace

std::shared_ptr<OVNumberEntryModel> OVNumberEntryModel::create() {
    return std::make_shared<OVNumberEntryModel>();
}

void OVNumberEntryModel::setNumberEntered(std::string text) {
    // The text is converted before it is compared, so a change that converts to the current number
    // does nothing.
    text = lettersAsDigits(std::move(text));
    if (text == number_) {
        return;
    }
    number_ = std::move(text);
    // Typing over a picked item leaves a plain number.
    if (object_ && number_ != object_->addressToDisplay()) {
        object_.reset();
        changed(objectEnteredProperty);
    }
    changed(numberEnteredProperty);
    // The handler gets the converted number, not the raw text.
    if (textHandler_) {
        textHandler_(number_);
    }
}

void OVNumberEntryModel::clearNumberEntered() {
    // The text handler is called even when the field was already empty.
    const bool hadObject = object_ != nullptr;
    object_.reset();
    if (hadObject) {
        changed(objectEnteredProperty);
    }
    if (!number_.empty()) {
        number_.clear();
        changed(numberEnteredProperty);
    }
    if (textHandler_) {
        textHandler_(number_);
    }
}

std::string OVNumberEntryModel::realizedNumberEntered() const {
    // A picked item dials its own address, not the text shown for it. A typed number goes through
    // the dial plan's dialString when there is a phone.
    if (object_) {
        return object_->address();
    }
    auto p = phone();
    return p ? p->getDialPlanService()->dialString(number_) : number_;
}

void OVNumberEntryModel::setObjectEntered(std::string address, std::string display,
                                          OVAddressType addressType, long long entityID) {
    // The last argument is true only for a non-negative entity ID.
    setObjectEntered(std::make_shared<OVSpaceItem>(std::move(display), std::move(address),
                                                   addressType, entityID, entityID >= 0));
}

void OVNumberEntryModel::setObjectEntered(std::shared_ptr<OVSpaceItem> item) {
    object_ = std::move(item);
    // The object property is reported even when the same item is set again. A null item empties
    // the number.
    changed(objectEnteredProperty);
    const std::string text = object_ ? object_->addressToDisplay() : std::string();
    if (text != number_) {
        number_ = text;
        changed(numberEnteredProperty);
    }
    if (dismissHandler_) {
        dismissHandler_();
    }
}

void OVNumberEntryModel::keyIsPressed(int character) {
    if (!isDialKey(character)) {
        return;
    }
    if (auto p = phone()) {
        p->getDTMFService()->startTone(static_cast<char>(character));
    }
    if (keyHandler_) {
        keyHandler_(static_cast<char>(character));
    }
}

void OVNumberEntryModel::keyIsReleased(int character) {
    // Only dial keys stop a tone. A released space calls the dismiss handler whether or not it is
    // a dial key.
    if (auto p = phone(); p && isDialKey(character)) {
        p->getDTMFService()->stopTone();
    }
    if (character == ' ' && dismissHandler_) {
        dismissHandler_();
    }
}

void OVNumberEntryModel::specialKeyPressed(int key) {
    if (key == returnKey && dialHandler_) {
        dialHandler_();
    }
}

void OVNumberEntryModel::gotFocus(bool flag) {
    focus_ = flag;
}

void OVNumberEntryModel::lostFocus(bool flag) {
    // The focus flag is cleared only when flag is true, and a false call changes nothing.
    if (flag) {
        focus_ = false;
    }
}

void OVNumberEntryModel::setTextSelectionState(int /*state*/, long start, long length) {
    selectionStart_ = start;
    selectionLength_ = length;
}

void OVNumberEntryModel::requestFocus() {
    auto self = shared_from_this();
    notifyDelegates([&](OVNumberEntryModelPro& d) { d.ovmdNumberEntryFocusRequested(*self); });
}

void OVNumberEntryModel::requestTextSelectionState(int state) {
    notifyDelegates(
        [&](OVNumberEntryModelPro& d) { d.ovmdNumberEntryTextSelectionStateRequested(state); });
}

void OVNumberEntryModel::changed(std::string_view property) {
    // Only the first change of a batch schedules delivery. Later changes just join pending_ until
    // that delivery runs.
    const bool first = pending_.empty();
    pending_.emplace(property);
    if (!first) {
        return;
    }
    auto p = phone();
    auto context = p ? p->context() : nullptr;
    // The delivery holds a weak reference, so a model released before it runs is not notified.
    std::weak_ptr<OVNumberEntryModel> weak = weak_from_this();
    auto deliver = [weak] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // pending_ is emptied before delegates are called, so a change made by a listener starts a
        // new batch.
        const auto properties = std::move(self->pending_);
        self->pending_.clear();
        // The object first, so a listener reading the number sees the item it belongs to.
        for (auto name : {objectEnteredProperty, numberEnteredProperty}) {
            // Each property is delivered at most once per batch, in this fixed order.
            if (properties.count(name)) {
                const std::string property(name);
                self->notifyDelegates(
                    [&](OVNumberEntryModelPro& d) { d.ovmdNumberEntryPropertyChanged(property); });
            }
        }
    };
    // Without an engine context, delivery is queued on the main run loop with no delay.
    if (context) {
        context->post(std::move(deliver));
    } else {
        platform::RunLoop::main().performAfterDelay(0, std::move(deliver));
    }
}
