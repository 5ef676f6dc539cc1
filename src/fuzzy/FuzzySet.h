#pragma once

#include "fuzzy/FuzzyVariable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Game {

class FuzzyValueSet;

// The terms of one quantity: a slot per listed variable number, filled with its FuzzyVariable.
class FuzzySet {
public:
    explicit FuzzySet(std::vector<std::int32_t> enumArr = {});

    // Set(FuzzyVariable(linguisticVariable, fx)).
    void Set(std::int32_t linguisticVariable, std::shared_ptr<IMemebershipFunction> fx);
    // Fills the slot of the variable's number (its first occurrence); an absent variable is ignored. Throws
    // std::out_of_range for a number that is not listed.
    void Set(const std::shared_ptr<FuzzyVariable>& fuzzyVariable);
    // The slot's variable, null when unset. Throws std::out_of_range for a number that is not listed.
    const std::shared_ptr<FuzzyVariable>& Get(std::int32_t linguisticVar) const {
        return _variables[SlotOf(linguisticVar, "Get")];
    }
    // Get(linguisticVar).AsExpression(). Also throws std::invalid_argument when the slot is unset.
    std::shared_ptr<FuzzyVariableExpression> Expr(std::int32_t linguisticVar) const;
    // Every slot filled; an empty set is valid.
    bool IsValid() const;
    // Writes the degree of x for every filled slot into `outputs`, in slot order; nothing when it is null.
    void Evaluate(float x, FuzzyValueSet* outputs) const;

    std::vector<std::int32_t> enumValues;
    std::vector<std::shared_ptr<FuzzyVariable>> _variables;

private:
    // Inline: the defuzzer looks up every output term on each evaluation.
    std::size_t SlotOf(std::int32_t linguisticVar, const char* operation) const {
        // Both fields are public, so a script may have made them differ in length.
        const std::size_t count = std::min(enumValues.size(), _variables.size());
        for (std::size_t slot = 0; slot < count; ++slot)
            if (enumValues[slot] == linguisticVar) return slot;
        ThrowUnlisted(linguisticVar, operation);
    }
    [[noreturn]] static void ThrowUnlisted(std::int32_t linguisticVar, const char* operation);
};

} // namespace Game
