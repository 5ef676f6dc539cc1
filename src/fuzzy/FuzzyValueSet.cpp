#include "fuzzy/FuzzyValueSet.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Game {

FuzzyValueSet::Container::Container(std::int32_t size) {
    if (size < 0)
        throw std::invalid_argument("FuzzyValueSet: size must not be negative, got " + std::to_string(size));
    _internalDictionary.reserve(static_cast<std::size_t>(size));
}

const FuzzyValueSet::Container::Entry* FuzzyValueSet::Container::Find(std::int32_t linguisticVariable) const {
    for (const Entry& entry : _internalDictionary)
        if (entry.first == linguisticVariable) return &entry;
    return nullptr;
}

void FuzzyValueSet::Container::Set(const FuzzyValue& fuzzyValue) {
    for (Entry& entry : _internalDictionary) {
        if (entry.first == fuzzyValue.linguisticVariable) {
            entry.second = fuzzyValue.membershipDegree;
            return;
        }
    }
    _internalDictionary.emplace_back(fuzzyValue.linguisticVariable, fuzzyValue.membershipDegree);
}

FuzzyValue FuzzyValueSet::Container::Get(std::int32_t linguisticVariable) const {
    const Entry* found = Find(linguisticVariable);
    return FuzzyValue(linguisticVariable, found ? found->second : 0.0f);
}

bool FuzzyValueSet::Container::Contains(std::int32_t linguisticVariable) const {
    return Find(linguisticVariable) != nullptr;
}

void FuzzyValueSet::Container::Clear() {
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
