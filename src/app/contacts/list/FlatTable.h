#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// An open-addressed hash table of entries that carry their keys (`entry.key`) and whether
// their slot is taken (`entry.used`), so that a probe reads one slot: linear probing over
// slots a power of two, at most half full. A lookup reads one array, with no node to
// follow; entries are dropped together by `sweep`, which closes the gaps as it goes. Pointers
// to entries last until the next insertion, reserve or sweep.
template <class Entry, class Hash> class FlatTable {
public:
    using Key = decltype(Entry::key);

    Entry* find(const Key& key) {
        if (_slots.empty()) {
            return nullptr;
        }
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask()) {
            if (!_slots[i].used) {
                return nullptr;
            }
            if (_slots[i].key == key) {
                return &_slots[i];
            }
        }
    }

    const Entry* find(const Key& key) const { return const_cast<FlatTable*>(this)->find(key); }

    void erase(const Key& key) {
        if (Entry* entry = find(key)) {
            erase(static_cast<std::size_t>(entry - _slots.data()));
        }
    }

    // The key's entry and whether it was added (a default entry with the key).
    std::pair<Entry*, bool> insert(const Key& key) {
        if ((_size + 1) * 2 > _slots.size()) {
            rehash(_slots.empty() ? 16 : _slots.size() * 2);
        }
        std::size_t i = slotOf(key);
        for (; _slots[i].used; i = (i + 1) & mask()) {
            if (_slots[i].key == key) {
                return {&_slots[i], false};
            }
        }
        _slots[i] = Entry{};
        _slots[i].key = key;
        _slots[i].used = true;
        ++_size;
        return {&_slots[i], true};
    }

    void reserve(std::size_t count) {
        std::size_t slots = 16;
        while (slots < count * 2) {
            slots *= 2;
        }
        if (slots > _slots.size()) {
            rehash(slots);
        }
    }

    // Keeps the entries `keep` answers true for; the others are dropped (reset) there and then.
    template <class Keep> void sweep(Keep&& keep) {
        for (std::size_t i = 0; i < _slots.size(); ++i) {
            while (_slots[i].used && !keep(_slots[i])) {
                erase(i); // a later entry may have moved into this slot: look again
            }
        }
    }

    template <class F> void forEach(F&& f) {
        for (std::size_t i = 0; i < _slots.size(); ++i) {
            if (_slots[i].used) {
                f(_slots[i]);
            }
        }
    }

    void clear() {
        _slots.clear();
        _size = 0;
    }
    std::size_t size() const { return _size; }

private:
    std::size_t mask() const { return _slots.size() - 1; }
    std::size_t slotOf(const Key& key) const { return Hash{}(key) & mask(); }

    void rehash(std::size_t slots) {
        std::vector<Entry> old = std::move(_slots);
        _slots.clear();
        _slots.resize(slots);
        for (Entry& entry : old) {
            if (!entry.used) {
                continue;
            }
            std::size_t j = slotOf(entry.key);
            while (_slots[j].used) {
                j = (j + 1) & mask();
            }
            _slots[j] = std::move(entry);
        }
    }

    // Empties slot i and moves later entries of its run back, so that every entry stays
    // reachable from its home slot.
    void erase(std::size_t i) {
        _slots[i] = Entry{};
        --_size;
        for (std::size_t j = (i + 1) & mask(); _slots[j].used; j = (j + 1) & mask()) {
            const std::size_t home = slotOf(_slots[j].key);
            // The entry at j may move to i when its home is not within (i, j], cyclically.
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (between) {
                continue;
            }
            _slots[i] = std::move(_slots[j]);
            _slots[j] = Entry{};
            i = j;
        }
    }

    std::vector<Entry> _slots;
    std::size_t _size = 0;
};
