/*
 * Layers a set of clip replacements over another controller, which may itself be an override.
 * States, layers and transitions are read from the controller at the end of the base chain, found
 * through definition(), while ClipFor gives the outermost replacement the first say. Replacements
 * are keyed by the name of the definition's clip. Both revision calls take the highest number
 * along the chain, so a change in a deeper controller shows through each override above it.
 */
#include "engine/anim/AnimatorOverrideController.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

AnimatorOverrideController::AnimatorOverrideController(RuntimeAnimatorController* controller) {
    SetRuntimeAnimatorController(controller);
}

void AnimatorOverrideController::SetRuntimeAnimatorController(RuntimeAnimatorController* controller) {
    // The walk must finish before _base changes: a loop in the chain would make definition(),
    // ClipFor and the revision calls recurse without end. If A is based on B, giving B the base A
    // visits A, then B, and throws with the old base still set.
    for (const RuntimeAnimatorController* c = controller; c;) {
        if (c == this)
            throw std::invalid_argument(
                fmt::format("AnimatorOverrideController '{}': runtimeAnimatorController '{}' is this "
                            "controller or based on it",
                            name(), controller->name()));
        const auto* o = dynamic_cast<const AnimatorOverrideController*>(c);
        c = o ? o->_base.get() : nullptr;
    }
    _base = controller;
    // A fresh number outranks those already handed out, so moving from a base at 9 to one at 4
    // still raises the result, say to 10, where the base's number alone would fall.
    _baseRevision = NextRevision();
}

const RuntimeAnimatorController* AnimatorOverrideController::definition() const {
    const RuntimeAnimatorController* base = _base.get();
    return base ? base->definition() : nullptr;
}

std::shared_ptr<AnimationClip>
AnimatorOverrideController::ClipFor(const std::shared_ptr<AnimationClip>& original) const {
    // Keyed by the definition's clip, so an override of an override replaces what its base replaced.
    for (const auto& [name, replacement] : _overrides)
        if (original && original->name() == name) return replacement;
    // The base is asked with the original, not a replacement, so its own entries still match by
    // name. A null original matches no entry here.
    const RuntimeAnimatorController* base = _base.get();
    return base ? base->ClipFor(original) : original;
}

std::uint64_t AnimatorOverrideController::structureRevision() const {
    const RuntimeAnimatorController* base = _base.get();
    // The override's own clip changes are left out, so SetClip moves revision() but not this
    // number.
    return std::max(_baseRevision, base ? base->structureRevision() : 0);
}

std::uint64_t AnimatorOverrideController::revision() const {
    const RuntimeAnimatorController* base = _base.get();
    return std::max({_baseRevision, RuntimeAnimatorController::revision(), base ? base->revision() : 0});
}

// The returned pointer refers into the definition's motion list, so it should be used before that
// list changes. Failure throws, so callers need no null check.
const std::shared_ptr<AnimationClip>* AnimatorOverrideController::FindOriginal(std::string_view clipName,
                                                                               const char* op) const {
    const RuntimeAnimatorController* base = _base.get();
    const RuntimeAnimatorController* def = base ? base->definition() : nullptr;
    if (def)
        for (const auto& original : def->motions())
            if (original && original->name() == clipName) return &original;
    throw std::invalid_argument(
        fmt::format("AnimatorOverrideController '{}': {}: {} has no clip '{}'", name(), op,
                    def ? fmt::format("controller '{}'", base->name()) : "no controller", clipName));
}

AnimationClip* AnimatorOverrideController::GetClip(std::string_view originalName) const {
    return ClipFor(*FindOriginal(originalName, "GetClip")).get();
}

void AnimatorOverrideController::SetClip(std::string_view originalName, std::shared_ptr<AnimationClip> clip) {
    // Called only for its check: an unknown name throws before the overrides are touched.
    FindOriginal(originalName, "SetClip");
    auto it = std::find_if(_overrides.begin(), _overrides.end(),
                           [&](const auto& o) { return o.first == originalName; });
    if (!clip) {
        if (it != _overrides.end()) _overrides.erase(it);
    } else if (it != _overrides.end()) {
        it->second = std::move(clip);
    } else {
        _overrides.emplace_back(std::string(originalName), std::move(clip));
    }
    ClipsChanged();
}

int AnimatorOverrideController::overridesCount() const {
    const RuntimeAnimatorController* def = definition();
    if (!def) return 0;
    std::vector<const AnimationClip*> seen;
    // Counted by clip object: one clip shared by three states counts once, and states without a
    // clip add nothing.
    for (const auto& original : def->motions())
        if (original && std::find(seen.begin(), seen.end(), original.get()) == seen.end())
            seen.push_back(original.get());
    return static_cast<int>(seen.size());
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(AnimatorOverrideController) {
    using C = AnimatorOverrideController;
    R::Class<C>("Engine.AnimatorOverrideController")
        .Base<RuntimeAnimatorController>()
        .NoFactory()
        .Constructor([] { return new C(); })
        .Constructor([](RuntimeAnimatorController* controller) { return new C(controller); })
        .Property<&C::runtimeAnimatorController, &C::SetRuntimeAnimatorController>(
            "runtimeAnimatorController")
        .Authored()
        .Property<&C::overridesCount>("overridesCount")
        .Method<&C::GetClip>("GetClip", {"name"})
        .Method("SetClip", [](C& c, std::string_view name, AnimationClip* clip) {
            c.SetClip(name, AnimationClip::Shared(clip));
        });
}

} // namespace

} // namespace Engine
