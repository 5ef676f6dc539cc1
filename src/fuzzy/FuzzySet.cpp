/*
 * Turns a crisp value into one membership degree per term. enumValues and _variables run in
 * parallel: the position of a term's number in the first is the slot of its FuzzyVariable in the
 * second, null until Set fills it. Evaluate skips null slots, whereas Expr throws on one.
 */
#include "fuzzy/FuzzySet.h"
#include "fuzzy/FuzzyValueSet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Game {

// enumValues is declared before _variables, so it already holds the moved list when its size is
// read.
FuzzySet::FuzzySet(std::vector<std::int32_t> enumArr)
    : enumValues(std::move(enumArr)), _variables(enumValues.size()) {}

void FuzzySet::ThrowUnlisted(std::int32_t linguisticVar, const char* operation) {
    throw std::out_of_range(std::string("FuzzySet.") + operation + ": variable " +
                            std::to_string(linguisticVar) + " is not in the set");
}

void FuzzySet::Set(std::int32_t linguisticVariable, std::shared_ptr<IMemebershipFunction> fx) {
    Set(std::make_shared<FuzzyVariable>(linguisticVariable, std::move(fx)));
}

void FuzzySet::Set(const std::shared_ptr<FuzzyVariable>& fuzzyVariable) {
    if (!fuzzyVariable) return;
    // With enumValues {4, 7}, variable 7 goes to slot 1; an unlisted number throws before anything
    // is stored.
    _variables[SlotOf(fuzzyVariable->LinguisticVariable(), "Set")] = fuzzyVariable;
}

std::shared_ptr<FuzzyVariableExpression> FuzzySet::Expr(std::int32_t linguisticVar) const {
    const std::shared_ptr<FuzzyVariable>& variable = _variables[SlotOf(linguisticVar, "Expr")];
    if (!variable)
        throw std::invalid_argument("FuzzySet.Expr: variable " + std::to_string(linguisticVar) +
                                    " has no FuzzyVariable");
    return variable->AsExpression();
}

bool FuzzySet::IsValid() const {
    return std::all_of(_variables.begin(), _variables.end(),
                       [](const auto& variable) { return variable != nullptr; });
}

void FuzzySet::Evaluate(float x, FuzzyValueSet* outputs) const {
    if (!outputs) return;
    // outputs is not cleared first, so degrees of variables outside this set stay in it.
    for (const std::shared_ptr<FuzzyVariable>& variable : _variables)
        if (variable) outputs->Set(variable->fX(x));
}

} // namespace Game
