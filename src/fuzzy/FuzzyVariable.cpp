/*
 * Classifies the membership function once, at construction, so that Membership and
 * RepresentativeValue can pick a direct call by _shape without testing the type again.
 */
#include "fuzzy/FuzzyVariable.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Game {

FuzzyVariable::FuzzyVariable(std::int32_t linguisticVariable,
                             std::shared_ptr<IMemebershipFunction> membershipFunction)
    : _linguisticVariable(linguisticVariable), _shape(Shape::Other),
      _membershipFunction(std::move(membershipFunction)) {
    if (!_membershipFunction)
        throw std::invalid_argument("FuzzyVariable " + std::to_string(linguisticVariable) +
                                    ": membershipFunction is absent");
    // Exact types only: a subclass may override fX.
    const IMemebershipFunction& exact = *_membershipFunction;
    // Their static_casts rely on this exact match. A class derived from the shoulder keeps
    // Shape::Other and goes through the virtual call.
    if (typeid(exact) == typeid(ShoulderMembershipFunction))
        _shape = Shape::Shoulder;
    else if (typeid(exact) == typeid(TriangularMemebershipFunction))
        _shape = Shape::Triangle;
}

} // namespace Game
