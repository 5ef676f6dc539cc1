// What the scripts see of the fuzzy toolkit. The merger and the defuzzer a rule set makes for itself stay
// hidden; scripts reach them through the rule set's strategy properties.
#include "engine/reflect/Declare.h"
#include "engine/reflect/ScriptCall.h"
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/MembershipFunctions.h"
#include "fuzzy/RuleEvaluator.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace Game {

namespace R = Engine::Reflect;
using Table = std::shared_ptr<R::ScriptTable>;

namespace {

// Script tables get copies of the host's sets: a script may keep what it is given, and a copy cannot
// outlive the set it came from.
template <class T> std::shared_ptr<T> Copy(const T& value) {
    // T must be copy constructible, and each call allocates a new object.
    return std::make_shared<T>(value);
}

// Lets a script table stand where the host expects an expression. The host calls the interface,
// and each call is passed on to the table's function of the same name.
class ScriptFuzzyExpression final : public IFuzzyExpression {
public:
    explicit ScriptFuzzyExpression(Table t) : _t(std::move(t)) {}
    // The script works on a copy, so whatever it does to its argument leaves the host's set as it
    // was.
    float Evaluate(const FuzzyValueSet& set) const override {
        return R::CallTable<float>(*_t, "Evaluate", Copy(set));
    }
    // The text form is optional for a script expression.
    std::string ToString() const override {
        // A table without a usable ToString entry gets the interface's name as its text, and no
        // script function is called.
        if (!_t->ReadBool("ToString")) return "IFuzzyExpression";
        return R::CallTable<std::string>(*_t, "ToString");
    }

private:
    // Shared ownership keeps the script table alive as long as the host holds the adapter.
    Table _t;
};

// Lets a script table serve as a membership function, for instance in a fuzzy variable built by a
// script.
class ScriptMembershipFunction final : public IMemebershipFunction {
public:
    explicit ScriptMembershipFunction(Table t) : _t(std::move(t)) {}
    // A property: a plain number on the table, or a function computing it.
    float RepresentativeValue() const override {
        // NaN is the default that marks "no plain number here", so that every ordinary number, 0
        // included, remains a valid value.
        const double value =
            R::ReadField<double>(*_t, "RepresentativeValue", std::numeric_limits<double>::quiet_NaN());
        // NaN is the only value unequal to itself. A table holding 0.5 returns 0.5 here; one
        // holding a function fails the test and is called below.
        if (value == value) return static_cast<float>(value);
        return R::CallTable<float>(*_t, "RepresentativeValue");
    }
    // Passes a plain number, so no copy is needed as it is for the sets.
    float fX(float x) const override { return R::CallTable<float>(*_t, "fX", x); }

private:
    Table _t;
};

// Scripts cannot hand lists back to the host, so a script evaluator returns its outputs in a RuleEvaluator
// record (its ruleOutputs), which it may keep and refill on every call.
class ScriptRuleEvaluator final : public IRuleEvaluator {
public:
    explicit ScriptRuleEvaluator(Table t) : _t(std::move(t)) {}
    // The interface returns a reference, so the outputs must live on after the call. They are kept
    // in a member, and the reference shows the new values once the next call has replaced them.
    const std::vector<FuzzyValue>& EvaluateRules(const FuzzyRuleList& rules,
                                                 const FuzzyValueSet& inputValueSet) override {
        auto outputs =
            R::CallTable<std::shared_ptr<RuleEvaluator>>(*_t, "EvaluateRules", rules, Copy(inputValueSet));
        // A null record means that the script returned nothing usable; it is reported here, before
        // it would be dereferenced.
        if (!outputs)
            throw std::runtime_error("EvaluateRules: a script evaluator must return a RuleEvaluator holding "
                                     "its ruleOutputs");
        // Copied out of the record, so a script that refills its record later does not change what
        // the host was given.
        _outputs = outputs->ruleOutputs;
        return _outputs;
    }

private:
    Table _t;
    std::vector<FuzzyValue> _outputs;
};

// Lets a script table replace the merger of a rule set.
class ScriptFuzzyValuesMerger final : public IFuzzyValuesMerger {
public:
    explicit ScriptFuzzyValuesMerger(Table t) : _t(std::move(t)) {}
    // The script fills a copy of the merged set, which then replaces it: the same as writing in place,
    // without handing the script a reference into the rule set.
    void MergeValues(const std::vector<FuzzyValue>& values, FuzzyValueSet& mergedOutputs) override {
        // The copy starts with the current contents, so entries that the script does not touch
        // keep their values when it is copied back.
        auto merged = Copy(mergedOutputs);
        R::CallTable(*_t, "MergeValues", values, merged);
        // Reached only when the script call returns normally; if it throws, the merged set stays
        // as it was. A script that keeps its argument holds the copy, and later changes to it have
        // no effect here.
        mergedOutputs = *merged;
    }

private:
    Table _t;
};

// Lets a script table turn the merged degrees into the final number. Both sets are passed as
// copies, so the script can change neither.
class ScriptDefuzzer final : public IDefuzzer {
public:
    explicit ScriptDefuzzer(Table t) : _t(std::move(t)) {}
    float Defuzze(const FuzzySet& outputVariableSet, const FuzzyValueSet& fuzzyValues) override {
        return R::CallTable<float>(*_t, "Defuzze", Copy(outputVariableSet), Copy(fuzzyValues));
    }

private:
    Table _t;
};

using SetPtr = std::shared_ptr<FuzzyValueSet>;
using ExprPtr = FuzzyExpressionPtr;

// AND and OR share their members.
template <class T> void DeclareBinary(const char* fullName) {
    // The template keyword is needed because the type of the chain depends on T. Operands are
    // written through the setters, with the shared pointer taken by value and moved on, so
    // reflection and C++ callers take the same path.
    R::Record<T>(fullName)
        .template Base<FuzzyExpression>()
        .template Constructor<ExprPtr, ExprPtr>()
        .Property(
            "OperandA", [](const T& e) { return e.OperandA(); },
            [](T& e, ExprPtr v) { e.SetOperandA(std::move(v)); })
        .Property(
            "OperandB", [](const T& e) { return e.OperandB(); },
            [](T& e, ExprPtr v) { e.SetOperandB(std::move(v)); });
}

// NOT, VERY and FAIRLY.
template <class T> void DeclareUnary(const char* fullName) {
    // The same pattern as DeclareBinary with a single operand; T needs a constructor from one
    // expression and the Expression and SetExpression pair.
    R::Record<T>(fullName).template Base<FuzzyExpression>().template Constructor<ExprPtr>().Property(
        "Expression", [](const T& e) { return e.Expression(); },
        [](T& e, ExprPtr v) { e.SetExpression(std::move(v)); });
}

// A list made by a script goes through the same checks as rules added one by one.
std::shared_ptr<FuzzyRuleList> RuleList(const FuzzyRuleList& rules) {
    // A temporary rule set does the checking through its Add. Its list is shared, so the returned
    // pointer keeps it alive after the temporary is gone, and the result is separate from the
    // sequence passed in.
    FuzzyRuleSet check;
    check.Add(rules);
    return check.rules;
}

} // namespace

// Each interface is registered with an adapter, which lets the host call a script's table, and
// with its methods, which let scripts call a host implementation. A method added to one of these
// interfaces needs both sides: an override in the adapter and an entry here.
ENGINE_DECLARE(FuzzyInterfaces) {
    R::Record<IFuzzyExpression>("Game.IFuzzyExpression")
        .ScriptAdapter<ScriptFuzzyExpression>()
        .Method<&IFuzzyExpression::Evaluate>("Evaluate", {"set"})
        .Method<&IFuzzyExpression::ToString>("ToString");
    // The representative value is a property here, which is why the adapter accepts a plain number
    // for it as well as a function.
    R::Record<IMemebershipFunction>("Game.IMemebershipFunction")
        .ScriptAdapter<ScriptMembershipFunction>()
        .Property<&IMemebershipFunction::RepresentativeValue>("RepresentativeValue")
        .Method<&IMemebershipFunction::fX>("fX", {"x"});
    // A script calling a host evaluator gets the outputs as its result; in the other direction the
    // adapter expects them inside a RuleEvaluator record.
    R::Record<IRuleEvaluator>("Game.IRuleEvaluator")
        .ScriptAdapter<ScriptRuleEvaluator>()
        .Method<&IRuleEvaluator::EvaluateRules>("EvaluateRules", {"rules", "inputValueSet"});
    R::Record<IFuzzyValuesMerger>("Game.IFuzzyValuesMerger")
        .ScriptAdapter<ScriptFuzzyValuesMerger>()
        .Method("MergeValues",
                [](IFuzzyValuesMerger& m, const std::vector<FuzzyValue>& values, SetPtr merged) {
                    // The C++ method takes a reference, so an absent set has to be caught before
                    // the pointer is dereferenced. The merge then writes into the very set that
                    // the script passed, which is how the script sees the result.
                    if (!merged)
                        throw std::invalid_argument(
                            "IFuzzyValuesMerger.MergeValues: mergedOutputs is absent");
                    m.MergeValues(values, *merged);
                },
                {"values", "mergedOutputs"});
    R::Record<IDefuzzer>("Game.IDefuzzer")
        .ScriptAdapter<ScriptDefuzzer>()
        .Method<&IDefuzzer::Defuzze>("Defuzze", {"outputVariableSet", "fuzzyValues"});
}

ENGINE_DECLARE(FuzzyValues) {
    // Coordinates are registered as a value with two writable fields, unlike the record types
    // below. The text form uses the toolkit's own number format, as "(X, Y)".
    R::Value<Coords>("Game.Coords")
        .Constructor<>()
        .Constructor<float, float>()
        .Field<&Coords::X>("X")
        .Field<&Coords::Y>("Y")
        .Static<&Coords::Lerp>("Lerp", {"c1", "c2", "x"})
        .Method("ToString", [](const Coords& c) {
            return "(" + FormatFuzzyFloat(c.X) + ", " + FormatFuzzyFloat(c.Y) + ")";
        });

    // Confidence is read-only here: the writable fields are the value's storage in scripts, and a second
    // writable name for the degree would be a second copy of it.
    R::Value<FuzzyValue>("Game.FuzzyValue")
        .Constructor<>()
        .Constructor<std::int32_t, float>()
        .Field<&FuzzyValue::linguisticVariable>("linguisticVariable")
        .Field<&FuzzyValue::membershipDegree>("membershipDegree")
        .Property<&FuzzyValue::Confidence>("Confidence")
        .Method<&FuzzyValue::Equals>("Equals", {"other"})
        .Method<&FuzzyValue::GetHashCode>("GetHashCode")
        .Method<&FuzzyValue::ToString>("ToString")
        .Operator(R::Operator::Eq, [](const FuzzyValue& a, const FuzzyValue& b) { return a.Equals(b); });

    using C = FuzzyValueSet::Container;
    R::Value<C>("Game.FuzzyValueSet.Container")
        .Constructor<>()
        .Constructor<std::int32_t>()
        .Method<&C::Set>("Set", {"fuzzyValue"})
        .Method<&C::Get>("Get", {"linguisticVariable"})
        .Method<&C::Contains>("Contains", {"linguisticVariable"})
        .Method<&C::Clear>("Clear")
        .Property<&C::Count>("Count")
        .Method<&C::ToString>("ToString");

    // The container lambda returns by value, so a script reading the property gets a copy of the
    // member, not a reference into the set.
    R::Record<FuzzyValueSet>("Game.FuzzyValueSet")
        .Constructor<>()
        .Constructor<std::int32_t>()
        .Property("container", [](const FuzzyValueSet& s) { return s.container; })
        .Method<&FuzzyValueSet::Set>("Set", {"fuzzyValue"})
        .Method<&FuzzyValueSet::Get>("Get", {"linguisticVariable"})
        .Method<&FuzzyValueSet::Clear>("Clear")
        .Method<&FuzzyValueSet::ToString>("ToString");
}

ENGINE_DECLARE(FuzzyTerms) {
    using S = ShoulderMembershipFunction;
    // P0 and P1 have getters only, so the points are changed together through SetPoints, while the
    // limits MinX and MaxX have setters of their own. The points property builds a new vector on
    // each read, so editing that list does not move the curve.
    R::Record<S>("Game.ShoulderMembershipFunction")
        .Base<IMemebershipFunction>()
        .Constructor<float, Coords, Coords, float>()
        .Method<&S::SetPoints>("SetPoints", {"p0", "p1"})
        .Property<&S::P0>("P0")
        .Property<&S::P1>("P1")
        .Property<&S::MinX, &S::SetMinX>("MinX")
        .Property<&S::MaxX, &S::SetMaxX>("MaxX")
        .Property("points", [](const S& f) { return std::vector<Coords>(f.points.begin(), f.points.end()); });

    using T = TriangularMemebershipFunction;
    // Follows the shoulder function with three points and no limits; here too the points change
    // only through SetPoints, and the list is a fresh copy.
    R::Record<T>("Game.TriangularMemebershipFunction")
        .Base<IMemebershipFunction>()
        .Constructor<Coords, Coords, Coords>()
        .Method<&T::SetPoints>("SetPoints", {"p0", "p1", "p2"})
        .Property<&T::P0>("P0")
        .Property<&T::P1>("P1")
        .Property<&T::P2>("P2")
        .Property("points", [](const T& f) { return std::vector<Coords>(f.points.begin(), f.points.end()); });

    // The number and the membership function are given to the constructor and have no setters
    // here. The function is held by shared pointer, so one made by a script can be used as well as
    // a host one.
    R::Record<FuzzyVariable>("Game.FuzzyVariable")
        .Constructor<std::int32_t, std::shared_ptr<IMemebershipFunction>>()
        .Property<&FuzzyVariable::LinguisticVariable>("LinguisticVariable")
        .Property<&FuzzyVariable::MembershipFunction>("MembershipFunction")
        .Method<&FuzzyVariable::fX>("fX", {"x"})
        .Method<&FuzzyVariable::AsExpression>("AsExpression")
        .Method<&FuzzyVariable::Expr>("Expr");

    // Set has two forms, one for a number with its function and one for a finished variable; the
    // lambdas pick the C++ overload. Evaluate hands the outputs over as a raw pointer, so an
    // absent set arrives there as null.
    R::Record<FuzzySet>("Game.FuzzySet")
        .Constructor<>()
        .Constructor<std::vector<std::int32_t>>()
        .Field<&FuzzySet::enumValues>("enumValues")
        .Field<&FuzzySet::_variables>("_variables")
        .Method("Set",
                [](FuzzySet& s, std::int32_t var, std::shared_ptr<IMemebershipFunction> fx) {
                    s.Set(var, std::move(fx));
                },
                {"linguisticVariable", "fx"})
        .Method("Set", [](FuzzySet& s, std::shared_ptr<FuzzyVariable> v) { s.Set(v); }, {"fuzzyVariable"})
        .Method<&FuzzySet::Get>("Get", {"linguisticVar"})
        .Method<&FuzzySet::Expr>("Expr", {"linguisticVar"})
        .Method<&FuzzySet::IsValid>("IsValid")
        .Method("Evaluate", [](const FuzzySet& s, float x, SetPtr outputs) { s.Evaluate(x, outputs.get()); },
                {"x", "outputs"});
}

ENGINE_DECLARE(FuzzyExpressions) {
    using E = FuzzyExpression;
    // And accepts either an expression or a fuzzy variable. The overloads share a name in C++, so
    // lambdas choose between them, whereas Not and Then can be bound directly.
    R::Record<E>("Game.FuzzyExpression")
        .Base<IFuzzyExpression>()
        .Constructor<>()
        .Method("And", [](E& e, ExprPtr other) { return e.And(std::move(other)); }, {"other"})
        .Method("And", [](E& e, std::shared_ptr<FuzzyVariable> v) { return e.And(v); }, {"fuzzVar"})
        .Method("Or", [](E& e, ExprPtr other) { return e.Or(std::move(other)); }, {"other"})
        .Method<&E::Not>("Not")
        .Method<&E::Then>("Then", {"outputLinguisticVar"});

    // The variable is a plain writable field, so a script can point an existing expression at
    // another variable.
    R::Record<FuzzyVariableExpression>("Game.FuzzyVariableExpression")
        .Base<FuzzyExpression>()
        .Constructor<std::int32_t>()
        .Field<&FuzzyVariableExpression::LinguisticVariable>("LinguisticVariable");
    // The full name is passed in because the templates cannot derive it from the type. A new
    // operator of either shape needs just one more line here.
    DeclareBinary<FuzzyAnd>("Game.FuzzyAnd");
    DeclareBinary<FuzzyOr>("Game.FuzzyOr");
    DeclareUnary<FuzzyNot>("Game.FuzzyNot");
    DeclareUnary<FuzzyVery>("Game.FuzzyVery");
    DeclareUnary<FuzzyFairly>("Game.FuzzyFairly");

    // The output variable is written directly, but the expression goes through SetExpression, so
    // scripts replace it in the same way as C++ code does.
    R::Record<FuzzyRule>("Game.FuzzyRule")
        .Constructor<std::int32_t, ExprPtr>()
        .Field<&FuzzyRule::OutputLinguisticVariable>("OutputLinguisticVariable")
        .Property(
            "Expression", [](const FuzzyRule& r) { return r.Expression(); },
            [](FuzzyRule& r, ExprPtr v) { r.SetExpression(std::move(v)); })
        .Method<&FuzzyRule::Evaluate>("Evaluate", {"set"})
        .Method<&FuzzyRule::ToString>("ToString");
}

ENGINE_DECLARE(FuzzyRuleSets) {
    // The constructor and the writable ruleOutputs field are what a script evaluator relies on: it
    // makes such a record, fills the outputs and returns it, and ScriptRuleEvaluator reads them
    // from there.
    R::Record<RuleEvaluator>("Game.RuleEvaluator")
        .Base<IRuleEvaluator>()
        .Constructor<>()
        .Field<&RuleEvaluator::ruleOutputs>("ruleOutputs");

    using RS = FuzzyRuleSet;
    using VarSet = std::shared_ptr<FuzzySet>;
    // Reading rules gives a copy, or an empty sequence when the rule set has no list. Changing
    // that sequence does not change the rule set; a script has to assign it back or call Add.
    // Assignment builds a new checked list, so a list rejected by the checks leaves the old one in
    // place. The three strategies are shared pointers to interfaces, so a script table can take
    // the place of each through its adapter.
    R::Record<RS>("Game.FuzzyRuleSet")
        .Constructor([](VarSet varSet, const FuzzyRuleList& rules, std::shared_ptr<IRuleEvaluator> evaluator,
                        std::shared_ptr<IFuzzyValuesMerger> merger, std::shared_ptr<IDefuzzer> defuzzer) {
            // This constructor takes a shared list, not a sequence, so the script's rules are
            // first copied and checked by RuleList. The remaining arguments are moved on, as they
            // were passed by value.
            return std::make_shared<RS>(std::move(varSet), RuleList(rules), std::move(evaluator),
                                        std::move(merger), std::move(defuzzer));
        })
        .Constructor<VarSet, const FuzzyRuleList&>()
        .Constructor<>()
        .Constructor<VarSet>()
        .Constructor<const FuzzyRuleList&>()
        // Scripts get the rules as a sequence; assigning one replaces the list.
        .Property(
            "rules", [](const RS& s) { return s.rules ? *s.rules : FuzzyRuleList(); },
            [](RS& s, const FuzzyRuleList& rules) { s.rules = RuleList(rules); })
        .Property<&RS::OutputVarSet>("OutputVarSet")
        .Property<&RS::OutputValueSet>("OutputValueSet")
        .Property<&RS::RuleEvaluator, &RS::SetRuleEvaluator>("RuleEvaluator")
        .Property<&RS::OutputsMerger, &RS::SetOutputsMerger>("OutputsMerger")
        .Property<&RS::Defuzzer, &RS::SetDefuzzer>("Defuzzer")
        .Method("Add", [](RS& s, std::shared_ptr<FuzzyRule> rule) { s.Add(std::move(rule)); }, {"rule"})
        .Method("Add", [](RS& s, const FuzzyRuleList& rules) { s.Add(rules); }, {"rules"})
        .Method<&RS::Evaluate>("Evaluate", {"inputValueSet"});
}

} // namespace Game
