// One full evaluation of the same controller in our toolkit and in fuzzylite: two inputs with three terms
// each, one output with three terms, nine rules, AND = minimum, OR = maximum, aggregation by maximum and a
// weighted average of the output terms' representative values; beside them the same controller written out
// by hand, the floor of any toolkit. All three are checked to agree on a grid of inputs first; ours is also
// checked to allocate nothing per evaluation once warmed up.
#include "HeapAllocations.h"
#include "Repeated.h"
#include "fuzzy/FuzzyRuleSet.h"
#include "fuzzy/MembershipFunctions.h"

#include <benchmark/benchmark.h>
#include <fl/Headers.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Game;

// Terms of both inputs on [0, 100], and the output's on [0, 1].
struct Term {
    const char* name;
    float a, b, c; // shoulders use a and b only
};
constexpr Term INPUT_A[] = {{"low", 20, 50, 0}, {"mid", 20, 50, 80}, {"high", 50, 80, 0}};
constexpr Term INPUT_B[] = {{"low", 10, 40, 0}, {"mid", 25, 45, 70}, {"high", 40, 90, 0}};
// Representative values 0.1, 0.5 and 0.9.
constexpr Term OUTPUT[] = {{"low", 0.2f, 0.4f, 0}, {"mid", 0.3f, 0.5f, 0.7f}, {"high", 0.6f, 0.8f, 0}};
// OUTPUT term index for A term i and B term j.
constexpr int RULES[3][3] = {{0, 0, 1}, {0, 1, 2}, {1, 2, 2}};

constexpr std::int32_t A0 = 1, B0 = 4, OUT0 = 7; // variable numbers: A 1-3, B 4-6, output 7-9

std::shared_ptr<FuzzySet> Terms(const Term (&terms)[3], std::int32_t first, float minX, float maxX) {
    auto set = std::make_shared<FuzzySet>(std::vector<std::int32_t>{first, first + 1, first + 2});
    set->Set(first, std::make_shared<ShoulderMembershipFunction>(minX, Coords(terms[0].a, 1),
                                                                 Coords(terms[0].b, 0), maxX));
    set->Set(first + 1, std::make_shared<TriangularMemebershipFunction>(
                            Coords(terms[1].a, 0), Coords(terms[1].b, 1), Coords(terms[1].c, 0)));
    set->Set(first + 2, std::make_shared<ShoulderMembershipFunction>(minX, Coords(terms[2].a, 0),
                                                                     Coords(terms[2].b, 1), maxX));
    return set;
}

struct Ours {
    std::shared_ptr<FuzzySet> a = Terms(INPUT_A, A0, 0, 100);
    std::shared_ptr<FuzzySet> b = Terms(INPUT_B, B0, 0, 100);
    std::unique_ptr<FuzzyRuleSet> ruleSet;
    FuzzyValueSet inputs{6};

    Ours() {
        FuzzyRuleList rules;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                rules.push_back(a->Expr(A0 + i)->And(b->Expr(B0 + j))->Then(OUT0 + RULES[i][j]));
        ruleSet = std::make_unique<FuzzyRuleSet>(Terms(OUTPUT, OUT0, 0, 1), rules);
    }
    float Evaluate(float x, float y) {
        a->Evaluate(x, &inputs);
        b->Evaluate(y, &inputs);
        return ruleSet->Evaluate(inputs);
    }
};

fl::InputVariable* FlInput(const char* name, const Term (&terms)[3]) {
    auto* variable = new fl::InputVariable(name, 0, 100);
    // A ramp falls when its start lies right of its end.
    variable->addTerm(new fl::Ramp(terms[0].name, terms[0].b, terms[0].a));
    variable->addTerm(new fl::Triangle(terms[1].name, terms[1].a, terms[1].b, terms[1].c));
    variable->addTerm(new fl::Ramp(terms[2].name, terms[2].a, terms[2].b));
    return variable;
}

// fuzzylite's own WeightedAverage weighs every rule's activation on its own (from version 6 it skips the
// aggregation), which is a different controller. This one aggregates each output term's activations with the
// output's aggregation operator (maximum) first, then averages the terms' constants by those degrees.
class AggregatedWeightedAverage : public fl::Defuzzifier {
public:
    std::string className() const override { return "AggregatedWeightedAverage"; }
    fl::Defuzzifier* clone() const override { return new AggregatedWeightedAverage(*this); }
    fl::Complexity complexity(const fl::Term*) const override { return fl::Complexity(); }
    fl::scalar defuzzify(const fl::Term* term, fl::scalar, fl::scalar) const override {
        const auto& aggregated = static_cast<const fl::Aggregated&>(*term);
        const fl::Term* seen[16];
        std::size_t seenCount = 0;
        fl::scalar sum = 0, total = 0;
        for (const fl::Activated& activated : aggregated.terms()) {
            const fl::Term* outputTerm = activated.getTerm();
            if (std::find(seen, seen + seenCount, outputTerm) != seen + seenCount) continue;
            if (seenCount < 16) seen[seenCount++] = outputTerm;
            const fl::scalar degree = aggregated.activationDegree(outputTerm);
            if (degree > 0) {
                sum += outputTerm->membership(degree) * degree; // a Constant's membership is its value
                total += degree;
            }
        }
        return total == 0 ? 0 : sum / total;
    }
};

struct Fuzzylite {
    fl::Engine engine;
    fl::InputVariable* a = FlInput("a", INPUT_A);
    fl::InputVariable* b = FlInput("b", INPUT_B);
    fl::OutputVariable* out = new fl::OutputVariable("out", 0, 1);

    explicit Fuzzylite(bool builtInDefuzzifier = false) {
        engine.addInputVariable(a);
        engine.addInputVariable(b);
        // Constant terms at the representative values: the weighted average then is our MaxAvDefuzzer.
        const double representative[] = {0.1, 0.5, 0.9};
        for (int k = 0; k < 3; ++k)
            out->addTerm(new fl::Constant(OUTPUT[k].name, representative[k]));
        out->setAggregation(new fl::Maximum);
        if (builtInDefuzzifier)
            out->setDefuzzifier(new fl::WeightedAverage);
        else
            out->setDefuzzifier(new AggregatedWeightedAverage);
        out->setDefaultValue(0);
        out->setLockPreviousValue(false);
        engine.addOutputVariable(out);
        auto* block = new fl::RuleBlock;
        block->setConjunction(new fl::Minimum);
        block->setDisjunction(new fl::Maximum);
        block->setActivation(new fl::General);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                block->addRule(fl::Rule::parse(std::string("if a is ") + INPUT_A[i].name + " and b is " +
                                                   INPUT_B[j].name + " then out is " +
                                                   OUTPUT[RULES[i][j]].name,
                                               &engine));
        engine.addRuleBlock(block);
        std::string status;
        if (!engine.isReady(&status)) {
            std::fprintf(stderr, "fuzzylite engine not ready: %s\n", status.c_str());
            std::exit(1);
        }
    }
    double Evaluate(double x, double y) {
        a->setValue(x);
        b->setValue(y);
        engine.process();
        return out->getValue();
    }
};

// The controller as straight code: the same terms and formulas, the degrees in local arrays.
struct HandWritten {
    static float Ramp(float x, float x0, float y0, float x1, float y1) {
        if (x <= x0) return y0;
        if (x >= x1) return y1;
        return (y1 - y0) * (x - x0) / (x1 - x0) + y0;
    }
    static float Peak(float x, const Term& t) {
        if (x <= t.a) return 0;
        if (x >= t.c) return 0;
        if (x == t.b) return 1;
        return x < t.b ? Ramp(x, t.a, 0, t.b, 1) : Ramp(x, t.b, 1, t.c, 0);
    }
    static void Degrees(float x, const Term (&t)[3], float (&degrees)[3]) {
        degrees[0] = Ramp(x, t[0].a, 1, t[0].b, 0);
        degrees[1] = Peak(x, t[1]);
        degrees[2] = Ramp(x, t[2].a, 0, t[2].b, 1);
    }
    static float Evaluate(float x, float y) {
        float a[3], b[3];
        Degrees(x, INPUT_A, a);
        Degrees(y, INPUT_B, b);
        float merged[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                merged[RULES[i][j]] = std::max(merged[RULES[i][j]], std::min(a[i], b[j]));
        const float representative[] = {0.1f, 0.5f, 0.9f};
        float sum = 0, total = 0;
        for (int k = 0; k < 3; ++k) {
            sum += representative[k] * merged[k];
            total += merged[k];
        }
        return total == 0 ? 0 : sum / total;
    }
};

// Inputs cycled through by the benchmarks.
std::vector<std::pair<float, float>> Inputs() {
    std::vector<std::pair<float, float>> inputs;
    for (int i = 0; i < 64; ++i)
        inputs.emplace_back(static_cast<float>((i * 37) % 101), static_cast<float>((i * 53 + 11) % 101));
    return inputs;
}

// Five repetitions, reported as median, min and max.
void Fives(benchmark::internal::Benchmark* b) {
    Repeated(b);
}

void BM_Ours(benchmark::State& state) {
    Ours ours;
    const auto inputs = Inputs();
    for (const auto& [x, y] : inputs)
        benchmark::DoNotOptimize(ours.Evaluate(x, y));
    std::size_t i = 0;
    const long long before = HeapAllocations();
    for (auto _ : state) {
        const auto& [x, y] = inputs[i++ & 63];
        benchmark::DoNotOptimize(ours.Evaluate(x, y));
    }
    state.counters["allocs_per_eval"] =
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Ours)->Apply(Fives);

void BM_Fuzzylite(benchmark::State& state) {
    Fuzzylite reference;
    const auto inputs = Inputs();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = inputs[i++ & 63];
        benchmark::DoNotOptimize(reference.Evaluate(x, y));
    }
}
BENCHMARK(BM_Fuzzylite)->Apply(Fives);

void BM_HandWritten(benchmark::State& state) {
    const auto inputs = Inputs();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = inputs[i++ & 63];
        benchmark::DoNotOptimize(HandWritten::Evaluate(x, y));
    }
}
BENCHMARK(BM_HandWritten)->Apply(Fives);

// For reference only: fuzzylite's built-in WeightedAverage, which computes another result (see above).
void BM_FuzzyliteBuiltInWeightedAverage(benchmark::State& state) {
    Fuzzylite reference(true);
    const auto inputs = Inputs();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = inputs[i++ & 63];
        benchmark::DoNotOptimize(reference.Evaluate(x, y));
    }
}
BENCHMARK(BM_FuzzyliteBuiltInWeightedAverage)->Apply(Fives);

// The largest difference of fuzzylite and of the hand-written controller from ours on a 41 x 41 grid over
// both input ranges.
double Disagreement() {
    Ours ours;
    Fuzzylite reference;
    double worst = 0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            const float x = 2.5f * static_cast<float>(i), y = 2.5f * static_cast<float>(j);
            const double mine = ours.Evaluate(x, y);
            for (const double other : {reference.Evaluate(x, y), double{HandWritten::Evaluate(x, y)}}) {
                const double difference = std::fabs(mine - other);
                if (!(difference <= worst)) worst = difference; // a NaN on either side sticks
            }
        }
    }
    return worst;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double median = 0, min = 0, max = 0;
    };
    std::map<std::string, Figure> ns;
    double allocations = -1; // the most of any run of ours
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate) continue;
            Figure& figure = ns[run.run_name.function_name];
            if (run.aggregate_name == "median") figure.median = run.GetAdjustedRealTime();
            if (run.aggregate_name == "min") figure.min = run.GetAdjustedRealTime();
            if (run.aggregate_name == "max") {
                figure.max = run.GetAdjustedRealTime();
                if (const auto found = run.counters.find("allocs_per_eval"); found != run.counters.end())
                    allocations = std::max(allocations, found->second.value);
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const double disagreement = Disagreement();
    const bool agree = disagreement <= 1e-5;
    std::printf("agreement on a 41 x 41 grid: largest difference %.3g (%s, limit 1e-5)\n", disagreement,
                agree ? "pass" : "FAIL");
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.ns.find("BM_Ours"), reference = reporter.ns.find("BM_Fuzzylite"),
               hand = reporter.ns.find("BM_HandWritten");
    if (ours == reporter.ns.end() || reference == reporter.ns.end() || hand == reporter.ns.end())
        return agree ? 0 : 1;
    auto text = [](const Reporter::Figure& f) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f (%.1f-%.1f)", f.median, f.min, f.max);
        return std::string(buffer);
    };
    const double ratio = reference->second.median / ours->second.median;
    std::printf("\none evaluation, ns, median of 5 (min-max): ours %s, fuzzylite %s, hand-written %s\n",
                text(ours->second).c_str(), text(reference->second).c_str(), text(hand->second).c_str());
    std::printf(
        "ours is %.1f times faster than fuzzylite (target 8: %s) and takes %.1f times the hand-written "
        "controller's time\n",
        ratio, ratio >= 8 ? "met" : "MISSED", ours->second.median / hand->second.median);
    std::printf("heap allocations per evaluation after the first: %.3f (target 0: %s)\n",
                reporter.allocations, reporter.allocations == 0 ? "met" : "MISSED");
    // Timings depend on the machine and its load, so only wrong results fail the run.
    return agree && reporter.allocations == 0 ? 0 : 1;
}
