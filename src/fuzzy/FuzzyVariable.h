#pragma once

#include "fuzzy/FuzzyExpression.h"
#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/FuzzyValue.h"

#include <cstdint>
#include <memory>

namespace Game {

// A linguistic variable (a number the scripts choose) with its membership function.
class FuzzyVariable {
public:
    // Throws std::invalid_argument when `membershipFunction` is absent.
    FuzzyVariable(std::int32_t linguisticVariable, std::shared_ptr<IMemebershipFunction> membershipFunction);

    std::int32_t LinguisticVariable() const { return _linguisticVariable; }
    const std::shared_ptr<IMemebershipFunction>& MembershipFunction() const { return _membershipFunction; }

    // The degree of x, not clamped.
    FuzzyValue fX(float x) const { return FuzzyValue(_linguisticVariable, _membershipFunction->fX(x)); }
    // A new expression of this variable.
    std::shared_ptr<FuzzyVariableExpression> AsExpression() const {
        return std::make_shared<FuzzyVariableExpression>(_linguisticVariable);
    }
    std::shared_ptr<FuzzyVariableExpression> Expr() const { return AsExpression(); }

private:
    std::int32_t _linguisticVariable;
    std::shared_ptr<IMemebershipFunction> _membershipFunction;
};

} // namespace Game
