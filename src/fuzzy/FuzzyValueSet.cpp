/*
 * Stores membership degrees twice: an entry list keeps first-set order for iteration and printing,
 * while two arrays indexed by variable number answer lookups below DIRECT_LIMIT. Set overwrites a
 * known direct variable inline and leaves the rest to SetSlow, which must update list and arrays
 * together. Numbers outside the direct range, negative ones included since they turn into large
 * unsigned keys, live in the list alone and are found by scanning.
 */
#include "fuzzy/FuzzyValueSet.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Game {

FuzzyValueSet::Container::Container(std::int32_t size) {
    if (size < 0)
        throw std::invalid_argument("FuzzyValueSet: size must not be negative, got " + std::to_string(size));
    if (size > MAX_CAPACITY)
        throw std::length_error("FuzzyValueSet: size " + std::to_string(size) + " is above the limit of " +
                                std::to_string(MAX_CAPACITY));
    _internalDictionary.reserve(static_cast<std::size_t>(size));
}

const FuzzyValueSet::Container::Entry* FuzzyValueSet::Container::Scan(std::int32_t linguisticVariable) const {
    for (const Entry& entry : _internalDictionary)
        if (entry.first == linguisticVariable) return &entry;
    return nullptr;
}

// Tests _index rather than the degree, because a variable stored with degree 0 is still present.
bool FuzzyValueSet::Container::Contains(std::int32_t linguisticVariable) const {
    const auto key = static_cast<std::uint32_t>(linguisticVariable);
    if (key < _index.size()) return _index[key] != 0;
    return key >= DIRECT_LIMIT && Scan(linguisticVariable) != nullptr;
}

void FuzzyValueSet::Container::SetSlow(const FuzzyValue& fuzzyValue) {
    const auto key = static_cast<std::uint32_t>(fuzzyValue.linguisticVariable);
    if (key < DIRECT_LIMIT) {
        // Both arrays grow to the same length, as Set and Clear check only the size of _index
        // before touching _direct.
        if (key >= _index.size()) {
            _index.resize(key + 1, 0);
            _direct.resize(key + 1, 0.0f);
        }
        // Position + 1 of the entry appended below, so it must be computed before the append.
        // Setting variable 5 in an empty container grows the arrays to 6 and stores 1 in
        // _index[5].
        _index[key] = static_cast<std::uint32_t>(_internalDictionary.size() + 1);
        _direct[key] = fuzzyValue.membershipDegree;
    } else {
        for (Entry& entry : _internalDictionary) {
            if (entry.first == fuzzyValue.linguisticVariable) {
                entry.second = fuzzyValue.membershipDegree;
                return;
            }
        }
    }
    _internalDictionary.emplace_back(fuzzyValue.linguisticVariable, fuzzyValue.membershipDegree);
}

void FuzzyValueSet::Container::Clear() {
    // The entries tell which slots are in use, so the slots are zeroed before the list is emptied.
    // The arrays keep their length.
    for (const Entry& entry : _internalDictionary) {
        const auto key = static_cast<std::uint32_t>(entry.first);
        if (key < _index.size()) {
            _index[key] = 0;
            _direct[key] = 0.0f;
        }
    }
    _internalDictionary.clear();
}

std::string FuzzyValueSet::Container::ToString() const {
    if (_internalDictionary.empty()) return "{}";
    std::string text = "{";
    const char* separator = "\n";
    for (const Entry& entry : _internalDictionary) {
        text += separator;
        text += "  \"" + std::to_string(entry.first) + "\": ";
        if (std::isfinite(entry.second)) {
            // Shortest text that reads back as the same float.
            char number[32];
            const auto written = std::to_chars(number, number + sizeof number, entry.second);
            text.append(number, written.ptr);
        } else {
            text += "null"; // JSON has no NaN or infinity
        }
        separator = ",\n";
    }
    return text + "\n}";
}

} // namespace Game
