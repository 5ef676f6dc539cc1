/*
 * Builds trees of fuzzy expressions and the rules that conclude from them. The builder methods
 * wrap the current expression, taken through shared_from_this, in a new node, so a tree shares its
 * subtrees instead of copying them. FuzzyOperand checks and classifies an expression once, when
 * the operand is built, and every later evaluation relies on that stored kind.
 */
#include "fuzzy/FuzzyExpression.h"
#include "fuzzy/FuzzyRule.h"
#include "fuzzy/FuzzyValueSet.h"
#include "fuzzy/FuzzyVariable.h"
#include "fuzzy/MathFz.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

namespace Game {

FuzzyOperand::FuzzyOperand(FuzzyExpressionPtr expression, const char* owner, const char* argument)
    : _expression(std::move(expression)), _kind(Kind::Other) {
    if (!_expression) throw std::invalid_argument(std::string(owner) + ": " + argument + " is absent");
    // The built-in classes are final, so an exact type match is the whole test.
    const IFuzzyExpression& exact = *_expression;
    // typeid on this reference gives the dynamic type, so a NOT or a script adapter stays
    // Kind::Other and is evaluated virtually. Truth and TruthOfRule static_cast by this kind
    // without checking again.
    if (typeid(exact) == typeid(FuzzyVariableExpression))
        _kind = Kind::Variable;
    else if (typeid(exact) == typeid(FuzzyAnd))
        _kind = Kind::And;
    else if (typeid(exact) == typeid(FuzzyOr))
        _kind = Kind::Or;
}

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

FuzzyRule::FuzzyRule(std::int32_t outputVar, FuzzyExpressionPtr exp)
    : OutputLinguisticVariable(outputVar), _expression(std::move(exp), "FuzzyRule", "exp") {}

void FuzzyRule::SetExpression(FuzzyExpressionPtr value) {
    // The new operand is complete before the assignment, so an absent value throws with the old
    // expression still in place, and pointer and kind change together.
    _expression = FuzzyOperand(std::move(value), "FuzzyRule", "Expression");
}

std::string FuzzyRule::ToString() const {
    return "IF " + _expression.ToString() + " THEN " + std::to_string(OutputLinguisticVariable);
}

} // namespace Game
