/*
 * Takes members out of reflected types when a registered rule matches them. Add stores a rule and
 * raises a count; ApplyExclusions compares that count and the number of types with what its caller
 * says was already covered, then filters the methods, properties and constructors still to be
 * checked. Each candidate is described by name and parameter type names and put to IsExcluded. All
 * of this shares one Rules object behind a mutex, and the text of what was taken out collects
 * there for Removed.
 */
#include "engine/reflect/Exclusions.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

namespace Engine::Reflect {

namespace {

// The mutex guards the vectors, while count is atomic so that ApplyExclusions can read it without
// locking. The member lists of the types are not covered by this mutex.
struct Rules {
    std::mutex mutex;
    std::vector<MemberExclusion> rules;
    std::atomic<unsigned> count{0};
    std::vector<std::string> removed;
    // Members taken out stay allocated: a binding made before a rule was added may still point at them.
    std::vector<std::unique_ptr<MethodInfo>> oldMethods;
    std::vector<std::unique_ptr<PropertyInfo>> oldProperties;
};

// Built on first use, so a rule can be added from another file's static initialiser whatever the
// initialisation order.
Rules& GetRules() {
    static Rules rules;
    return rules;
}

// Gives text such as Engine.Random.Range(System.Int32, System.Int32). Properties pass no
// parameters and end in empty brackets.
std::string Describe(const TypeInfo& type, std::string_view name, const std::vector<std::string>& params) {
    std::string s = type.fullName + "." + std::string(name) + "(";
    for (std::size_t i = 0; i < params.size(); ++i)
        s += (i ? ", " : "") + params[i];
    return s + ")";
}

} // namespace

void Exclusions::Add(MemberExclusion rule) {
    Rules& r = GetRules();
    std::lock_guard lock(r.mutex);
    r.rules.push_back(rule);
    // Stored after the push and under the lock, so whoever sees the new count finds the rule in
    // the list.
    r.count.store(static_cast<unsigned>(r.rules.size()));
}

bool Exclusions::IsExcluded(const MemberDescription& member) {
    Rules& r = GetRules();
    std::vector<MemberExclusion> rules;
    {
        // The rules are copied and then run without the lock: std::mutex is not recursive, so a
        // rule that called Add or Removed would otherwise lock up.
        std::lock_guard lock(r.mutex);
        rules = r.rules;
    }
    return std::any_of(rules.begin(), rules.end(), [&](MemberExclusion rule) { return rule(member); });
}

std::vector<std::string> Exclusions::Removed() {
    Rules& r = GetRules();
    std::lock_guard lock(r.mutex);
    return r.removed;
}

// Names follow the .NET style and nest by recursion: a list of lists of 32-bit ints becomes
// System.Int32[][].
std::string ParameterTypeName(const TypeRef& t) {
    switch (t.kind) {
    case Kind::Void:
        return "System.Void";
    case Kind::Bool:
        return "System.Boolean";
    case Kind::Int:
        return t.bytes == 1 ? "System.SByte" : t.bytes == 2 ? "System.Int16" : "System.Int32";
    case Kind::UInt:
        return t.bytes == 1 ? "System.Byte" : t.bytes == 2 ? "System.UInt16" : "System.UInt32";
    case Kind::Int64:
        return "System.Int64";
    case Kind::UInt64:
        return "System.UInt64";
    case Kind::Float:
        return "System.Single";
    case Kind::Double:
        return "System.Double";
    case Kind::String:
        return "System.String";
    case Kind::Bytes:
        return "System.Byte[]";
    case Kind::Enum:
    case Kind::Value:
    case Kind::Object:
    case Kind::Record:
        // A type without information, or not declared, goes by the general name, so a rule looking
        // for its own name will not match the parameter.
        return t.type && t.type->declared ? t.type->fullName : "System.Object";
    case Kind::List:
    case Kind::Buffer:
        return ParameterTypeName(t.list->element) + "[]";
    case Kind::Map:
        return "System.Collections.Generic.Dictionary`2[" + ParameterTypeName(t.map->key) + "," +
               ParameterTypeName(t.map->value) + "]";
    case Kind::Function:
        return "System.Delegate";
    case Kind::Type:
        return "System.Type";
    case Kind::Any:
    case Kind::Table:
        return "System.Object";
    }
    // Reached only by a value outside the cases above, all of which return.
    return "System.Object";
}

std::vector<std::string> ParameterTypeNames(const Overload& o) {
    std::vector<std::string> names;
    for (const Param& p : o.params)
        names.push_back(ParameterTypeName(p.type));
    return names;
}

namespace detail {

namespace {

// Takes the excluded overloads out of one method (or the constructors).
void FilterOverloads(const TypeInfo& type, MethodInfo& method, MemberKind kind, std::string_view name,
                     bool isStatic, std::vector<std::string>& removed) {
    auto& overloads = method.overloads;
    overloads.erase(std::remove_if(overloads.begin(), overloads.end(),
                                   [&](const Overload& o) {
                                       MemberDescription d{type.fullName,         {},      kind, name,
                                                           ParameterTypeNames(o), isStatic};
                                       if (!Exclusions::IsExcluded(d)) return false;
                                       // Recorded while the overload still exists; remove_if tests
                                       // each element exactly once, so none is listed twice.
                                       removed.push_back(Describe(type, name, d.parameterTypes));
                                       return true;
                                   }),
                    overloads.end());
}

// A method left with no overload goes.
void FilterMethods(TypeInfo& type, std::vector<std::unique_ptr<MethodInfo>>& methods, bool isStatic,
                   std::vector<std::string>& removed) {
    for (auto& m : methods)
        FilterOverloads(type, *m, MemberKind::Method, m->name, isStatic, removed);
    // A partition rather than remove_if, because the emptied methods must survive intact at the
    // tail to be moved into oldMethods. The stable form keeps the remaining ones in their declared
    // order.
    auto gone = std::stable_partition(methods.begin(), methods.end(),
                                      [](const auto& m) { return !m->overloads.empty(); });
    Rules& r = GetRules();
    std::lock_guard lock(r.mutex);
    std::move(gone, methods.end(), std::back_inserter(r.oldMethods));
    methods.erase(gone, methods.end());
}

void FilterProperties(TypeInfo& type, std::vector<std::unique_ptr<PropertyInfo>>& properties, bool isStatic,
                      std::vector<std::string>& removed) {
    auto gone = std::stable_partition(properties.begin(), properties.end(), [&](const auto& p) {
        // Content reads authored properties and the fields of values by name: those stay.
        if (p->authored || type.category == Category::Value) return true;
        MemberDescription d{type.fullName, {}, MemberKind::Property, p->name, {}, isStatic};
        if (!Exclusions::IsExcluded(d)) return true;
        removed.push_back(Describe(type, p->name, {}));
        return false;
    });
    // Locked only after the partition, whose test calls IsExcluded and takes the same mutex.
    Rules& r = GetRules();
    std::lock_guard lock(r.mutex);
    std::move(gone, properties.end(), std::back_inserter(r.oldProperties));
    properties.erase(gone, properties.end());
}

} // namespace

// The two counters belong to the caller and record what earlier calls covered, so new types must
// be appended at the end of the list. With 10 types and 2 rules done, 3 more types start the loop
// at 10, while a third rule starts it at 0. True means a pass ran, even if it removed nothing.
bool ApplyExclusions(const std::vector<TypeInfo*>& types, std::size_t& appliedTypes, unsigned& appliedRules) {
    Rules& r = GetRules();
    // Read once and stored at the end, so a rule added during the pass makes the next call go over
    // every type again.
    const unsigned rules = r.count.load();
    if (rules == 0 || (appliedRules == rules && appliedTypes == types.size())) return false;
    // New rules go over every type, new types under every rule; a rule applied twice finds nothing more.
    const std::size_t from = appliedRules == rules ? appliedTypes : 0;
    std::vector<std::string> removed;
    for (std::size_t i = from; i < types.size(); ++i) {
        TypeInfo& t = *types[i];
        FilterMethods(t, t.methods, false, removed);
        FilterMethods(t, t.staticMethods, true, removed);
        FilterProperties(t, t.properties, false, removed);
        FilterProperties(t, t.staticProperties, true, removed);
        // The constructors are a single method held by the type, so it stays in place even when
        // its last overload goes.
        FilterOverloads(t, t.constructors, MemberKind::Constructor, ".ctor", true, removed);
    }
    appliedTypes = types.size();
    appliedRules = rules;
    std::lock_guard lock(r.mutex);
    r.removed.insert(r.removed.end(), removed.begin(), removed.end());
    return true;
}

} // namespace detail

} // namespace Engine::Reflect
