#pragma once

#include "fuzzy/FuzzyExpression.h"
#include "fuzzy/FuzzyValue.h"

#include <cstdint>
#include <string>

namespace Game {

// IF Expression THEN OutputLinguisticVariable.
class FuzzyRule {
public:
    // Throws std::invalid_argument when `exp` is absent.
    FuzzyRule(std::int32_t outputVar, FuzzyExpressionPtr exp);

    // The output variable with the expression's truth clamped to [0, 1].
    FuzzyValue Evaluate(const FuzzyValueSet& set) const;
    // "IF (1 AND 2) THEN 7".
    std::string ToString() const;

    std::int32_t OutputLinguisticVariable;
    FuzzyExpressionPtr Expression;
};

} // namespace Game
