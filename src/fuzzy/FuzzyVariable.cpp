/*
 * Pairs a variable's number with its membership function; construction demands the function
 * because fX dereferences it untested.
 */
#include "fuzzy/FuzzyVariable.h"

#include <stdexcept>
#include <string>

namespace Game {

FuzzyVariable::FuzzyVariable(std::int32_t linguisticVariable,
                             std::shared_ptr<IMemebershipFunction> membershipFunction)
    : _linguisticVariable(linguisticVariable), _membershipFunction(std::move(membershipFunction)) {
    // Tests the member, since the parameter has been moved from.
    if (!_membershipFunction)
        throw std::invalid_argument("FuzzyVariable " + std::to_string(linguisticVariable) +
                                    ": membershipFunction is absent");
}

} // namespace Game
