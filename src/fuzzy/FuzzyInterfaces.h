#pragma once

#include "fuzzy/FuzzyValue.h"

#include <memory>
#include <string>
#include <vector>

// The replaceable pieces of the toolkit. Each is a plain abstract class so that a script table can stand
// behind it (the binding layer wraps the table in an adapter), as well as the built-in classes.
namespace Game {

class FuzzyRule;
class FuzzySet;
class FuzzyValueSet;

using FuzzyRuleList = std::vector<std::shared_ptr<FuzzyRule>>;

class IFuzzyExpression {
public:
    virtual ~IFuzzyExpression() = default;
    // The truth of the expression for the degrees in `set`.
    virtual float Evaluate(const FuzzyValueSet& set) const = 0;
    // The text form, which the composite expressions and rules embed.
    virtual std::string ToString() const = 0;
};

class IMemebershipFunction {
public:
    virtual ~IMemebershipFunction() = default;
    // The crisp value that stands for the whole term when defuzzifying.
    virtual float RepresentativeValue() const = 0;
    // The membership degree of the crisp value x.
    virtual float fX(float x) const = 0;
};

class IRuleEvaluator {
public:
    virtual ~IRuleEvaluator() = default;
    // One output per rule. The array belongs to the evaluator and stays valid until its next call.
    virtual const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                         const FuzzyValueSet& inputValueSet) = 0;
};

class IFuzzyValuesMerger {
public:
    virtual ~IFuzzyValuesMerger() = default;
    // Combines the rule outputs into one degree per output variable, written into `mergedOutputs`.
    virtual void MergeValues(const std::vector<FuzzyValue>& values, FuzzyValueSet& mergedOutputs) = 0;
};

class IDefuzzer {
public:
    virtual ~IDefuzzer() = default;
    // The crisp output for the merged degrees of the variables of `outputVariableSet`.
    virtual float Defuzze(const FuzzySet& outputVariableSet, const FuzzyValueSet& fuzzyValues) = 0;
};

} // namespace Game
