/*
 * Keeps the process-wide list of event observers and a count of live user resizes, both held in
 * function-local statics. Observers receive increasing tokens and are removed by token. Telling
 * iterates over a copy and skips any observer removed meanwhile. LiveResize objects nest, each
 * adding one to the count while it lives.
 */
#include "platform/kit/UserInput.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Observers {
    std::vector<std::pair<int, EventObserver>> list;
    int lastToken = 0;
};

Observers& observers() {
    static Observers all;
    return all;
}

int& liveResizes() {
    static int depth = 0;
    return depth;
}

} // namespace

int addEventObserver(EventObserver observer) {
    Observers& all = observers();
    // Tokens start at 1 and are never reused; removing an unknown token does nothing.
    all.list.emplace_back(++all.lastToken, std::move(observer));
    return all.lastToken;
}

void removeEventObserver(int token) {
    std::erase_if(observers().list, [token](const auto& entry) { return entry.first == token; });
}

void tellEventObservers(const Event& event) {
    Observers& all = observers();
    if (all.list.empty())
        return;
    // An observer may remove itself or another one while it is told.
    const auto told = all.list;
    for (const auto& [token, observer] : told) {
        // An observer added during telling is missing from the copy, so it first hears the next
        // event.
        const int wanted = token;
        if (std::any_of(all.list.begin(), all.list.end(),
                        [wanted](const auto& entry) { return entry.first == wanted; }))
            observer(event);
    }
}

bool inLiveResize() {
    return liveResizes() > 0;
}

LiveResize::LiveResize() {
    ++liveResizes();
}

LiveResize::~LiveResize() {
    --liveResizes();
}

} // namespace platform
