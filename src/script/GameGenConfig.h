#pragma once

#include "engine/reflect/Exclusions.h"

#include <functional>
#include <string>
#include <vector>

namespace Game {

// One entry of an export list: the type it covers (the host's full name where the host has the type,
// "Engine.Transform"; otherwise the platform's, "System.Decimal", "CameraRig.Brain") and the list's group.
struct GenConfigType {
    std::string type;
    std::string group;
};

// The export lists beside the marks on the host's own types: the platform and generic types scripts may
// call, those they may implement, the small values that cross without allocating, and the members the
// bindings leave out. Set once when first used. BlackList and MethodFilter are rules of the type registry
// (Engine::Reflect::Exclusions), so every binding leaves those members out wherever the host has them.
class GameGenConfig {
public:
    GameGenConfig() = delete;

    static const std::vector<GenConfigType> GCOptimizeList;
    static const std::vector<GenConfigType> ScriptCallableList;
    static const std::vector<GenConfigType> ScriptImplementableList;
    // Each entry: the full name of a type, a member name (".ctor" for constructors), and optionally the
    // full names of the member's parameter types in order, which then pick that overload alone.
    static const std::vector<std::vector<std::string>> BlackList;
    // True excludes the member: Deconstruct of key-value pairs; hash-set constructors whose first parameter
    // is an int32 and its two-parameter TryGetValue; dictionary constructors whose first parameter is an
    // enumerable, TryAdd and the two-parameter Remove. Members of non-generic types never.
    static const std::function<bool(const Engine::Reflect::MemberDescription&)> MethodFilter;

    // BlackList or MethodFilter.
    static bool Excludes(const Engine::Reflect::MemberDescription& member);
    static bool BlackListed(const Engine::Reflect::MemberDescription& member);
};

} // namespace Game
