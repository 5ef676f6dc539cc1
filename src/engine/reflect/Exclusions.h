#pragma once

#include "engine/reflect/TypeInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine::Reflect {

enum class MemberKind : std::uint8_t { Property, Method, Constructor };

// A member as export lists see it: the full name of its declaring type, the generic definition that type
// is an instance of (empty for a plain type; the binding's list views are instances of
// "System.Collections.Generic.List`1", its map views of "System.Collections.Generic.Dictionary`2"), its
// kind, name and the full names of its parameter types in order (ParameterTypeName).
struct MemberDescription {
    std::string_view declaringType;
    std::string_view genericDefinition;
    MemberKind kind = MemberKind::Method;
    std::string_view name;
    std::vector<std::string> parameterTypes;
    bool isStatic = false;
};

// True takes the member out of every declaration reader that scripts see (the binding, the API files).
using MemberExclusion = bool (*)(const MemberDescription& member);

class Exclusions {
public:
    // Adds a rule; cheap, so a static initialiser may add one. The registry applies the rules the next
    // time its declarations are read (Registry::All), before any binding is made from them.
    static void Add(MemberExclusion rule);
    static bool IsExcluded(const MemberDescription& member);
    // What the rules took out of the declarations so far, one "Type.Member(ParamType, ...)" each.
    static std::vector<std::string> Removed();
};

// The full name of a parameter type as export lists write it: "System.Int32", "System.Single",
// "System.String", "Engine.Vector3", "Engine.Collider[]", ...
std::string ParameterTypeName(const TypeRef& type);
std::vector<std::string> ParameterTypeNames(const Overload& overload);

namespace detail {
// Applies the rules to the types (in place); authored properties and the fields of values stay, since
// content reads them by name.
// Returns false when there was nothing to do.
bool ApplyExclusions(const std::vector<TypeInfo*>& types, std::size_t& appliedTypes, unsigned& appliedRules);
} // namespace detail

} // namespace Engine::Reflect
