/*
 * Holds a controller's definition: parameters, layers, states, transitions and one clip slot per
 * state. The list setters check their input before storing it, so a rejected list leaves the old
 * definition in place. Setting layers empties states, clips and transitions, and setting states
 * empties clips and transitions, so a definition is filled in that order. Each successful change
 * ends in StructureChanged.
 */
#include "engine/anim/RuntimeAnimatorController.h"
#include "engine/anim/AnimatorChecks.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Engine {

RuntimeAnimatorController::RuntimeAnimatorController(std::string name) : Object(std::move(name)) {
    StructureChanged();
}

// One counter serves all controllers, so numbers from different ones can be compared, which the
// override controller's maximum over its chain depends on. The first number is 1, leaving 0 below
// every number given out.
std::uint64_t RuntimeAnimatorController::NextRevision() {
    static std::uint64_t counter = 0; // main thread only, as every object
    return ++counter;
}

void RuntimeAnimatorController::SetParameters(const std::vector<AnimatorControllerParameter>& parameters) {
    const std::string owner = fmt::format("RuntimeAnimatorController '{}'", name());
    AnimatorChecks::Parameters(parameters, owner);
    // The stored transitions are checked against the incoming parameters, so a list that drops a
    // parameter some transition reads throws before _parameters changes.
    CheckTransitions(_transitions, parameters, "parameters");
    _parameters = parameters;
    // Hashes are computed again on the stored copy, so whatever nameHash the caller passed is
    // overwritten.
    for (AnimatorControllerParameter& p : _parameters)
        p.nameHash = Animator::StringToHash(p.name);
    StructureChanged();
}

void RuntimeAnimatorController::SetLayers(const std::vector<AnimatorLayerDefinition>& layers) {
    AnimatorChecks::Layers(layers, fmt::format("RuntimeAnimatorController '{}'", name()));
    // An empty list still yields one layer, so layer 0 exists for states to name.
    _layers = layers.empty() ? std::vector<AnimatorLayerDefinition>{{"Base Layer", 1.0f}} : layers;
    // States point at layers by index and transitions name states within a layer, so neither can
    // be relied on once the layers are replaced.
    _states.clear();
    _motions.clear();
    _transitions.clear();
    StructureChanged();
}

void RuntimeAnimatorController::SetStates(const std::vector<AnimatorStateDefinition>& states) {
    AnimatorChecks::States(states, static_cast<int>(_layers.size()),
                           fmt::format("RuntimeAnimatorController '{}'", name()));
    _states = states;
    // _motions runs parallel to _states: slot i is the clip of state i. Replacing the states
    // empties every slot, even for states whose names stay the same, so clips have to be set again
    // afterwards.
    _motions.assign(states.size(), nullptr);
    _transitions.clear();
    StructureChanged();
}

void RuntimeAnimatorController::SetTransitions(const std::vector<AnimatorTransition>& transitions) {
    CheckTransitions(transitions, _parameters, "transitions");
    _transitions = transitions;
    StructureChanged();
}

// The index is into the flat list of all layers' states, not a position within the layer. With
// Idle and Run in layer 0 and Idle in layer 1, FindState("Idle", 1) gives 2.
int RuntimeAnimatorController::FindState(std::string_view state, int layer) const {
    for (std::size_t i = 0; i < _states.size(); ++i)
        if (_states[i].layer == layer && _states[i].name == state) return static_cast<int>(i);
    return -1;
}

// Takes both lists as arguments so that either may be the new one: SetParameters passes stored
// transitions with new parameters, SetTransitions the reverse. States and layers are read from the
// members, so they must already be in place.
void RuntimeAnimatorController::CheckTransitions(const std::vector<AnimatorTransition>& transitions,
                                                 const std::vector<AnimatorControllerParameter>& parameters,
                                                 const char* field) const {
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        const AnimatorTransition& t = transitions[i];
        const auto where = [&] { return fmt::format("RuntimeAnimatorController '{}': {}", name(), field); };
        // Has to come first, as the layer's name is fetched by this index just below.
        if (t.layer < 0 || t.layer >= static_cast<int>(_layers.size()))
            throw std::out_of_range(fmt::format("{}: transition {} -> {}: layer {} is outside the {} layers",
                                                where(), t.from, t.to, t.layer, _layers.size()));
        const std::string& layer = _layers[static_cast<std::size_t>(t.layer)].name;
        // An empty `from` means any state and is let through; `to` gets no such exception.
        if (!t.from.empty() && FindState(t.from, t.layer) < 0)
            throw std::invalid_argument(
                fmt::format("{}: layer '{}' has no state '{}' (from)", where(), layer, t.from));
        if (FindState(t.to, t.layer) < 0)
            throw std::invalid_argument(
                fmt::format("{}: layer '{}' has no state '{}' (to)", where(), layer, t.to));
        // An empty parameter marks a transition that waits for exitTime, so there is no name to
        // look up.
        if (!t.parameter.empty() &&
            std::none_of(parameters.begin(), parameters.end(),
                         [&](const AnimatorControllerParameter& p) { return p.name == t.parameter; }))
            throw std::invalid_argument(fmt::format("{}: no parameter '{}'", where(), t.parameter));
    }
}

void RuntimeAnimatorController::SetMotion(std::string_view state, std::shared_ptr<AnimationClip> clip,
                                          int layer) {
    const int i = FindState(state, layer);
    if (i < 0)
        throw std::invalid_argument(fmt::format(
            "RuntimeAnimatorController '{}': SetMotion: no state '{}' in layer {}", name(), state, layer));
    // A null clip empties the slot and leaves the state in place.
    _motions[static_cast<std::size_t>(i)] = std::move(clip);
    StructureChanged(); // a state's own clip is the definition; an override's replacement is not
}

std::vector<AnimationClip*> RuntimeAnimatorController::motionList() const {
    std::vector<AnimationClip*> out;
    // States without a clip give null entries, which keeps positions in step with the states so
    // that SetMotionList can take the list back.
    for (const auto& clip : _motions)
        out.push_back(clip.get());
    return out;
}

void RuntimeAnimatorController::SetMotionList(const std::vector<AnimationClip*>& clips) {
    if (clips.size() > _states.size())
        throw std::invalid_argument(
            fmt::format("RuntimeAnimatorController '{}': motions: {} clips for {} states", name(),
                        clips.size(), _states.size()));
    // Starts with an empty slot for every state, so a short list also clears the rest: two clips
    // for three states leave the third without one. The members change only once the whole list is
    // built.
    std::vector<std::shared_ptr<AnimationClip>> motions(_states.size());
    for (std::size_t i = 0; i < clips.size(); ++i)
        motions[i] = AnimationClip::Shared(clips[i]);
    _motions = std::move(motions);
    StructureChanged();
}

AnimationClip* RuntimeAnimatorController::GetMotion(std::string_view state, int layer) const {
    const int i = FindState(state, layer);
    if (i < 0)
        throw std::invalid_argument(fmt::format(
            "RuntimeAnimatorController '{}': GetMotion: no state '{}' in layer {}", name(), state, layer));
    // Gives the clip stored in the slot itself, without going through ClipFor.
    return _motions[static_cast<std::size_t>(i)].get();
}

std::vector<AnimationClip*> RuntimeAnimatorController::animationClips() const {
    std::vector<AnimationClip*> out;
    // definition() and ClipFor are virtual, so on an override controller this lists the clips that
    // play, not the originals.
    const RuntimeAnimatorController* def = definition();
    if (!def) return out;
    for (const auto& original : def->motions()) {
        if (!original) continue;
        AnimationClip* clip = ClipFor(original).get();
        // Duplicates are dropped after replacement: if Walk and Run are both replaced by Limp,
        // Limp is listed once.
        if (std::find(out.begin(), out.end(), clip) == out.end()) out.push_back(clip);
    }
    return out;
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(RuntimeAnimatorController) {
    using C = RuntimeAnimatorController;
    // Transitions follow parameters and states because their check looks up both, and motions come
    // after states because SetStates empties the clip slots.
    R::Class<C>("Engine.RuntimeAnimatorController")
        .Base<Object>()
        .NoFactory()
        // Made by a script, it lives until Object.Destroy, as other objects made at run time.
        .Constructor([] { return new C(); })
        .Constructor([](std::string name) { return new C(std::move(name)); })
        // The order content sets them in (a ".controller" entry), as each may clear the next.
        .Property<&C::layers, &C::SetLayers>("layers")
        .Authored()
        .Property<&C::parameters, &C::SetParameters>("parameters")
        .Authored()
        .Property<&C::states, &C::SetStates>("states")
        .Authored()
        .Property<&C::transitions, &C::SetTransitions>("transitions")
        .Authored()
        .Property<&C::motionList, &C::SetMotionList>("motions")
        .Authored()
        .Property<&C::animationClips>("animationClips")
        .Method("SetMotion", [](C& c, std::string_view state,
                                AnimationClip* clip) { c.SetMotion(state, AnimationClip::Shared(clip)); })
        .Method("SetMotion", [](C& c, std::string_view state, AnimationClip* clip,
                                int layer) { c.SetMotion(state, AnimationClip::Shared(clip), layer); })
        .Method("GetMotion", [](const C& c, std::string_view state) { return c.GetMotion(state); })
        .Method("GetMotion",
                [](const C& c, std::string_view state, int layer) { return c.GetMotion(state, layer); });
}

} // namespace

} // namespace Engine
