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
    FuzzyValue Evaluate(const FuzzyValueSet& set) const {
        return FuzzyValue(OutputLinguisticVariable, _expression.TruthOfRule(set));
    }
    // Evaluate for a variable, or an AND or OR of two variables, from `degrees` alone (see FuzzyOperand).
    bool QuickEvaluate(const FuzzyDirectDegrees& degrees, FuzzyValue& output) const {
        float truth;
        if (!_expression.QuickTruthOfRule(degrees, truth)) return false;
        output = FuzzyValue(OutputLinguisticVariable, truth);
        return true;
    }
    // "IF (1 AND 2) THEN 7".
    std::string ToString() const;

    const FuzzyExpressionPtr& Expression() const { return _expression.Expression(); }
    // Throws std::invalid_argument when `value` is absent.
    void SetExpression(FuzzyExpressionPtr value);

    std::int32_t OutputLinguisticVariable;

private:
    FuzzyOperand _expression;
};

} // namespace Game
