#include "fuzzy/FuzzyExpression.h"
#include "fuzzy/FuzzyRule.h"
#include "fuzzy/FuzzyValueSet.h"
#include "fuzzy/FuzzyVariable.h"
#include "fuzzy/MathFz.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Game {

namespace FuzzyOperand {

FuzzyExpressionPtr Required(FuzzyExpressionPtr operand, const char* owner, const char* argument) {
    if (!operand) throw std::invalid_argument(std::string(owner) + ": " + argument + " is absent");
    return operand;
}

float Truth(const FuzzyExpressionPtr& operand, const FuzzyValueSet& set, const char* owner,
            const char* field) {
    if (!operand) throw std::runtime_error(std::string(owner) + "." + field + " is absent");
    return MathFz::Clamp01(operand->Evaluate(set));
}

std::string Text(const FuzzyExpressionPtr& operand) {
    return operand ? operand->ToString() : "null";
}

} // namespace FuzzyOperand

using FuzzyOperand::Required;
using FuzzyOperand::Text;
using FuzzyOperand::Truth;

float FuzzyExpression::Evaluate(const FuzzyValueSet&) const {
    return 0.0f;
}

std::shared_ptr<FuzzyAnd> FuzzyExpression::And(FuzzyExpressionPtr other) {
    return std::make_shared<FuzzyAnd>(shared_from_this(), std::move(other));
}

std::shared_ptr<FuzzyAnd> FuzzyExpression::And(const std::shared_ptr<FuzzyVariable>& fuzzVar) {
    if (!fuzzVar) throw std::invalid_argument("FuzzyExpression.And: fuzzVar is absent");
    return And(fuzzVar->AsExpression());
}

std::shared_ptr<FuzzyOr> FuzzyExpression::Or(FuzzyExpressionPtr other) {
    return std::make_shared<FuzzyOr>(shared_from_this(), std::move(other));
}

std::shared_ptr<FuzzyNot> FuzzyExpression::Not() {
    return std::make_shared<FuzzyNot>(shared_from_this());
}

std::shared_ptr<FuzzyRule> FuzzyExpression::Then(std::int32_t outputLinguisticVar) {
    return std::make_shared<FuzzyRule>(outputLinguisticVar, shared_from_this());
}

float FuzzyVariableExpression::Evaluate(const FuzzyValueSet& set) const {
    return MathFz::Clamp01(set.Get(LinguisticVariable).membershipDegree);
}

FuzzyRule::FuzzyRule(std::int32_t outputVar, FuzzyExpressionPtr exp)
    : OutputLinguisticVariable(outputVar), Expression(Required(std::move(exp), "FuzzyRule", "exp")) {}

FuzzyValue FuzzyRule::Evaluate(const FuzzyValueSet& set) const {
    return FuzzyValue(OutputLinguisticVariable, Truth(Expression, set, "FuzzyRule", "Expression"));
}

std::string FuzzyRule::ToString() const {
    return "IF " + Text(Expression) + " THEN " + std::to_string(OutputLinguisticVariable);
}

} // namespace Game
