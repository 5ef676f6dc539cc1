#pragma once

#include "fuzzy/FuzzyExpression.h"
#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/FuzzyValue.h"
#include "fuzzy/MembershipFunctions.h"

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
    FuzzyValue fX(float x) const { return FuzzyValue(_linguisticVariable, Membership(x)); }
    float Membership(float x) const {
        // Qualified calls on the exact built-in types: the very functions the virtual call reaches, inlined.
        switch (_shape) {
        case Shape::Shoulder:
            return static_cast<const ShoulderMembershipFunction&>(*_membershipFunction)
                .ShoulderMembershipFunction::fX(x);
        case Shape::Triangle:
            return static_cast<const TriangularMemebershipFunction&>(*_membershipFunction)
                .TriangularMemebershipFunction::fX(x);
        case Shape::Other:
            break;
        }
        return _membershipFunction->fX(x);
    }
    // The membership function's RepresentativeValue, called the same way.
    float RepresentativeValue() const {
        switch (_shape) {
        case Shape::Shoulder:
            return static_cast<const ShoulderMembershipFunction&>(*_membershipFunction)
                .ShoulderMembershipFunction::RepresentativeValue();
        case Shape::Triangle:
            return static_cast<const TriangularMemebershipFunction&>(*_membershipFunction)
                .TriangularMemebershipFunction::RepresentativeValue();
        case Shape::Other:
            break;
        }
        return _membershipFunction->RepresentativeValue();
    }
    // A new expression of this variable.
    std::shared_ptr<FuzzyVariableExpression> AsExpression() const {
        return std::make_shared<FuzzyVariableExpression>(_linguisticVariable);
    }
    std::shared_ptr<FuzzyVariableExpression> Expr() const { return AsExpression(); }

private:
    enum class Shape : std::uint8_t { Shoulder, Triangle, Other };

    std::int32_t _linguisticVariable;
    Shape _shape; // the exact type of _membershipFunction, which never changes
    std::shared_ptr<IMemebershipFunction> _membershipFunction;
};

} // namespace Game
