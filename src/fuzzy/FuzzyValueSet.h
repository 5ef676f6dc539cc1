#pragma once

#include "fuzzy/FuzzyValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Game {

// The degrees of a set's direct variables, read without going through the set: valid until the set changes.
struct FuzzyDirectDegrees {
    const float* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t limit = 0; // variables below it that are past size were never set

    // False for a variable that is not direct, whose degree only the set can find.
    bool Read(std::int32_t linguisticVariable, float& degree) const {
        const auto key = static_cast<std::uint32_t>(linguisticVariable);
        if (key < size) {
            degree = data[key];
            return true;
        }
        degree = 0.0f;
        return key < limit;
    }
};

// Membership degrees by linguistic variable, kept in first-set order. Scripts number their variables with
// small enumeration values, so those (0 to DIRECT_LIMIT - 1) are found through a direct index; others by a
// scan. Replacing a degree never allocates, nor does setting a variable again after Clear.
class FuzzyValueSet {
public:
    class Container {
    public:
        using Entry = std::pair<std::int32_t, float>;
        static constexpr std::uint32_t DIRECT_LIMIT = 1024;

        // The most a script's initial capacity may reserve.
        static constexpr std::int32_t MAX_CAPACITY = 1 << 16;
        // `size` is the initial capacity. Throws std::invalid_argument when it is negative and
        // std::length_error when it is above MAX_CAPACITY.
        explicit Container(std::int32_t size = 0);

        // Replaces an earlier degree of the same variable.
        void Set(const FuzzyValue& fuzzyValue) {
            const auto key = static_cast<std::uint32_t>(fuzzyValue.linguisticVariable);
            if (key < _index.size() && _index[key] != 0) {
                _direct[key] = fuzzyValue.membershipDegree;
                _internalDictionary[_index[key] - 1].second = fuzzyValue.membershipDegree;
                return;
            }
            SetSlow(fuzzyValue);
        }
        // The stored degree, 0 for a variable never set.
        FuzzyValue Get(std::int32_t linguisticVariable) const {
            return FuzzyValue(linguisticVariable, Degree(linguisticVariable));
        }
        float Degree(std::int32_t linguisticVariable) const {
            const auto key = static_cast<std::uint32_t>(linguisticVariable);
            if (key < _direct.size()) return _direct[key];
            // A direct variable that was ever set has grown the index past it.
            if (key < DIRECT_LIMIT) return 0.0f;
            const Entry* found = Scan(linguisticVariable);
            return found ? found->second : 0.0f;
        }
        FuzzyDirectDegrees Direct() const {
            return {_direct.data(), static_cast<std::uint32_t>(_direct.size()), DIRECT_LIMIT};
        }
        bool Contains(std::int32_t linguisticVariable) const;
        void Clear();
        std::int32_t Count() const { return static_cast<std::int32_t>(_internalDictionary.size()); }
        // In first-set order.
        const std::vector<Entry>& Entries() const { return _internalDictionary; }
        // Indented JSON: {"<variable>": <degree>, ...} with two-space indentation, "{}" when empty.
        std::string ToString() const;

    private:
        const Entry* Scan(std::int32_t linguisticVariable) const;
        void SetSlow(const FuzzyValue& fuzzyValue);

        std::vector<Entry> _internalDictionary;
        // For the direct variables, numbered by position: the position + 1 in _internalDictionary (0 when
        // absent), and the degree again (0 when absent), so that a lookup is a single read.
        std::vector<std::uint32_t> _index;
        std::vector<float> _direct;
    };

    explicit FuzzyValueSet(std::int32_t size = 0) : container(size) {}

    void Set(const FuzzyValue& fuzzyValue) { container.Set(fuzzyValue); }
    FuzzyValue Get(std::int32_t linguisticVariable) const { return container.Get(linguisticVariable); }
    // Get(linguisticVariable).membershipDegree.
    float Degree(std::int32_t linguisticVariable) const { return container.Degree(linguisticVariable); }
    void Clear() { container.Clear(); }
    std::string ToString() const { return container.ToString(); }

    Container container;
};

} // namespace Game
