#pragma once

#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/FuzzyValueSet.h"
#include "fuzzy/MathFz.h"

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <memory>
#include <string>

namespace Game {

class FuzzyAnd;
class FuzzyOr;
class FuzzyNot;
class FuzzyVariable;

using FuzzyExpressionPtr = std::shared_ptr<IFuzzyExpression>;

// Base of the built-in expressions, with the builders. Expressions are shared (a rule and a script may
// hold the same one), so they are made with std::make_shared; the builders take `this` as shared and
// throw std::bad_weak_ptr on an expression that is not owned by a shared_ptr.
class FuzzyExpression : public IFuzzyExpression, public std::enable_shared_from_this<FuzzyExpression> {
public:
    // The base expression is always false.
    float Evaluate(const FuzzyValueSet& set) const override;
    std::string ToString() const override { return "FuzzyExpression"; }

    std::shared_ptr<FuzzyAnd> And(FuzzyExpressionPtr other);
    std::shared_ptr<FuzzyAnd> And(const std::shared_ptr<FuzzyVariable>& fuzzVar);
    std::shared_ptr<FuzzyOr> Or(FuzzyExpressionPtr other);
    std::shared_ptr<FuzzyNot> Not();
    std::shared_ptr<FuzzyRule> Then(std::int32_t outputLinguisticVar);
};

// The degree of one variable, 0 when the set does not hold it. Text: the number, "3".
class FuzzyVariableExpression final : public FuzzyExpression {
public:
    explicit FuzzyVariableExpression(std::int32_t linguisticVar) : LinguisticVariable(linguisticVar) {}
    float Evaluate(const FuzzyValueSet& set) const override {
        return MathFz::Clamp01(set.Degree(LinguisticVariable));
    }
    std::string ToString() const override { return std::to_string(LinguisticVariable); }

    std::int32_t LinguisticVariable;
};

// An operand of a composite expression or a rule, never absent. Its truth is clamped to [0, 1], so
// out-of-range input degrees cannot leak through. Most operands are variables, and most rules are an AND or
// an OR of variables; those are evaluated without a virtual call, which is most of the cost of a rule.
class FuzzyOperand {
public:
    // Throws std::invalid_argument naming `argument` of `owner` when `expression` is absent.
    FuzzyOperand(FuzzyExpressionPtr expression, const char* owner, const char* argument);

    float Truth(const FuzzyValueSet& set) const {
        if (_kind == Kind::Variable)
            return MathFz::Clamp01(
                set.Degree(static_cast<const FuzzyVariableExpression&>(*_expression).LinguisticVariable));
        return MathFz::Clamp01(_expression->Evaluate(set));
    }
    // The same, also calling an AND or OR directly. Rules use it; within an expression it would recurse.
    float TruthOfRule(const FuzzyValueSet& set) const;
    // TruthOfRule of a variable, or of an AND or OR of two variables, from `degrees` alone. False, having
    // called nothing, for other expressions and for variables that `degrees` cannot read.
    bool QuickTruthOfRule(const FuzzyDirectDegrees& degrees, float& truth) const;
    // Truth of a variable from `degrees` alone; false otherwise.
    bool QuickVariableTruth(const FuzzyDirectDegrees& degrees, float& truth) const {
        if (_kind != Kind::Variable) return false;
        float degree;
        if (!degrees.Read(static_cast<const FuzzyVariableExpression&>(*_expression).LinguisticVariable,
                          degree))
            return false;
        truth = MathFz::Clamp01(degree);
        return true;
    }
    const FuzzyExpressionPtr& Expression() const { return _expression; }
    std::string ToString() const { return _expression->ToString(); }

private:
    enum class Kind : std::uint8_t { Variable, And, Or, Other };

    FuzzyExpressionPtr _expression;
    Kind _kind; // the exact type of _expression
};

// AND and OR: Self supplies Name, Operator and Combine(a, b) on the clamped operands.
template <class Self> class FuzzyBinaryExpression : public FuzzyExpression {
public:
    // Clamped: the minimum or maximum of two operands in [0, 1] (or NaN) is one of them, which clamping again
    // would return unchanged, so it is not done.
    float Evaluate(const FuzzyValueSet& set) const override {
        return Self::Combine(_operandA.Truth(set), _operandB.Truth(set));
    }
    std::string ToString() const override {
        return "(" + _operandA.ToString() + " " + Self::Operator + " " + _operandB.ToString() + ")";
    }

    // Evaluate for two variable operands, from `degrees` alone; false otherwise.
    bool QuickEvaluate(const FuzzyDirectDegrees& degrees, float& truth) const {
        float a, b;
        if (!_operandA.QuickVariableTruth(degrees, a) || !_operandB.QuickVariableTruth(degrees, b))
            return false;
        truth = Self::Combine(a, b);
        return true;
    }

    const FuzzyExpressionPtr& OperandA() const { return _operandA.Expression(); }
    const FuzzyExpressionPtr& OperandB() const { return _operandB.Expression(); }
    // Each throws std::invalid_argument when `value` is absent.
    void SetOperandA(FuzzyExpressionPtr value) {
        _operandA = FuzzyOperand(std::move(value), Self::Name, "OperandA");
    }
    void SetOperandB(FuzzyExpressionPtr value) {
        _operandB = FuzzyOperand(std::move(value), Self::Name, "OperandB");
    }

protected:
    // Throws std::invalid_argument naming an absent operand.
    FuzzyBinaryExpression(FuzzyExpressionPtr operandA, FuzzyExpressionPtr operandB)
        : _operandA(std::move(operandA), Self::Name, "operandA"),
          _operandB(std::move(operandB), Self::Name, "operandB") {}

private:
    FuzzyOperand _operandA;
    FuzzyOperand _operandB;
};

// NOT, VERY and FAIRLY: Self supplies Name, Operator and Apply(e) on the clamped operand.
template <class Self> class FuzzyUnaryExpression : public FuzzyExpression {
public:
    float Evaluate(const FuzzyValueSet& set) const override { return Self::Apply(_expression.Truth(set)); }
    std::string ToString() const override {
        return std::string(Self::Operator) + "(" + _expression.ToString() + ")";
    }

    const FuzzyExpressionPtr& Expression() const { return _expression.Expression(); }
    // Throws std::invalid_argument when `value` is absent.
    void SetExpression(FuzzyExpressionPtr value) {
        _expression = FuzzyOperand(std::move(value), Self::Name, "Expression");
    }

protected:
    // Throws std::invalid_argument when `exp` is absent.
    explicit FuzzyUnaryExpression(FuzzyExpressionPtr exp) : _expression(std::move(exp), Self::Name, "exp") {}

private:
    FuzzyOperand _expression;
};

// min(A, B). Text: "(A AND B)".
class FuzzyAnd final : public FuzzyBinaryExpression<FuzzyAnd> {
public:
    FuzzyAnd(FuzzyExpressionPtr operandA, FuzzyExpressionPtr operandB)
        : FuzzyBinaryExpression(std::move(operandA), std::move(operandB)) {}
    static constexpr const char* Name = "FuzzyAnd";
    static constexpr const char* Operator = "AND";
    static float Combine(float a, float b) { return std::min(a, b); }
};

// max(A, B). Text: "(A OR B)".
class FuzzyOr final : public FuzzyBinaryExpression<FuzzyOr> {
public:
    FuzzyOr(FuzzyExpressionPtr operandA, FuzzyExpressionPtr operandB)
        : FuzzyBinaryExpression(std::move(operandA), std::move(operandB)) {}
    static constexpr const char* Name = "FuzzyOr";
    static constexpr const char* Operator = "OR";
    static float Combine(float a, float b) { return std::max(a, b); }
};

// 1 - E. Text: "NOT(E)".
class FuzzyNot final : public FuzzyUnaryExpression<FuzzyNot> {
public:
    explicit FuzzyNot(FuzzyExpressionPtr exp) : FuzzyUnaryExpression(std::move(exp)) {}
    static constexpr const char* Name = "FuzzyNot";
    static constexpr const char* Operator = "NOT";
    static float Apply(float e) { return 1.0f - e; }
};

// E squared. Text: "VERY(E)".
class FuzzyVery final : public FuzzyUnaryExpression<FuzzyVery> {
public:
    explicit FuzzyVery(FuzzyExpressionPtr exp) : FuzzyUnaryExpression(std::move(exp)) {}
    static constexpr const char* Name = "FuzzyVery";
    static constexpr const char* Operator = "VERY";
    static float Apply(float e) { return e * e; }
};

// The square root of E. Text: "FAIRLY(E)".
class FuzzyFairly final : public FuzzyUnaryExpression<FuzzyFairly> {
public:
    explicit FuzzyFairly(FuzzyExpressionPtr exp) : FuzzyUnaryExpression(std::move(exp)) {}
    static constexpr const char* Name = "FuzzyFairly";
    static constexpr const char* Operator = "FAIRLY";
    static float Apply(float e) { return std::sqrt(e); }
};

inline float FuzzyOperand::TruthOfRule(const FuzzyValueSet& set) const {
    // Qualified calls: the classes are final, so these are the very functions a virtual call would reach.
    // Their results are already clamped.
    if (_kind == Kind::And) return static_cast<const FuzzyAnd&>(*_expression).FuzzyAnd::Evaluate(set);
    if (_kind == Kind::Or) return static_cast<const FuzzyOr&>(*_expression).FuzzyOr::Evaluate(set);
    return Truth(set);
}

inline bool FuzzyOperand::QuickTruthOfRule(const FuzzyDirectDegrees& degrees, float& truth) const {
    if (_kind == Kind::And) return static_cast<const FuzzyAnd&>(*_expression).QuickEvaluate(degrees, truth);
    if (_kind == Kind::Or) return static_cast<const FuzzyOr&>(*_expression).QuickEvaluate(degrees, truth);
    return QuickVariableTruth(degrees, truth);
}

} // namespace Game
