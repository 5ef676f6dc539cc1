#pragma once

#include "fuzzy/FuzzyValue.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Game {

// Membership degrees by linguistic variable. Evaluations set the same few variables again and again, so
// the map is a flat array in first-set order: a lookup is a short scan and replacing a degree never
// allocates, nor does setting a variable again after Clear.
class FuzzyValueSet {
public:
    class Container {
    public:
        using Entry = std::pair<std::int32_t, float>;

        // `size` is the initial capacity. Throws std::invalid_argument when it is negative.
        explicit Container(std::int32_t size = 0);

        // Replaces an earlier degree of the same variable.
        void Set(const FuzzyValue& fuzzyValue);
        // The stored degree, 0 for a variable never set.
        FuzzyValue Get(std::int32_t linguisticVariable) const;
        bool Contains(std::int32_t linguisticVariable) const;
        void Clear();
        std::int32_t Count() const { return static_cast<std::int32_t>(_internalDictionary.size()); }
        // In first-set order.
        const std::vector<Entry>& Entries() const { return _internalDictionary; }
        // Indented JSON: {"<variable>": <degree>, ...} with two-space indentation, "{}" when empty.
        std::string ToString() const;

    private:
        const Entry* Find(std::int32_t linguisticVariable) const;
        std::vector<Entry> _internalDictionary;
    };

    explicit FuzzyValueSet(std::int32_t size = 0) : container(size) {}

    void Set(const FuzzyValue& fuzzyValue) { container.Set(fuzzyValue); }
    FuzzyValue Get(std::int32_t linguisticVariable) const { return container.Get(linguisticVariable); }
    void Clear() { container.Clear(); }
    std::string ToString() const { return container.ToString(); }

    Container container;
};

} // namespace Game
