/*
 * Runs a layered state machine: each layer keeps one current state and a time in seconds, and
 * moves along transitions that test parameters or the elapsed share of the state. Parameters and
 * their live values sit in two parallel lists, and transitions are stored as links holding indexes
 * into the state and parameter lists, so replacing a list means resolving or dropping the links.
 * The structure is built by the Add and Set methods or copied from a controller, which FixedUpdate
 * and Update check for a new revision before advancing time. Layers must exist before their
 * states, and states and parameters before the transitions that name them. The declarations at the
 * end expose the types to reflection.
 */
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorChecks.h"
#include "engine/anim/RuntimeAnimatorController.h"

#include "engine/core/Debug.h"
#include "engine/loop/Time.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Engine {

namespace {

// Gives Find the type names for its mismatch warning.
const char* TypeName(AnimatorControllerParameterType type) {
    switch (type) {
    case AnimatorControllerParameterType::Float:
        return "Float";
    case AnimatorControllerParameterType::Int:
        return "Int";
    case AnimatorControllerParameterType::Bool:
        return "Bool";
    case AnimatorControllerParameterType::Trigger:
        return "Trigger";
    }
    // Reached only by a value outside the four enumerators; with no default case above, a compiler
    // can warn when a new enumerator is left out.
    return "?";
}

// Names the layer that exists when none is defined. It is also hashed into full state paths, as in
// "Base Layer.Run", so changing it changes the fullPathHash of states on that layer.
const char* const BASE_LAYER = "Base Layer";

} // namespace

namespace AnimatorChecks {

// Throws at the first empty or repeated name. Each entry is compared with the ones before it, so
// the message can give both places: in the list A, B, A, entry 2 is reported as already
// parameters[0]. The owner text only starts the message.
void Parameters(const std::vector<AnimatorControllerParameter>& parameters, std::string_view owner) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name.empty())
            throw std::invalid_argument(fmt::format("{}: parameters[{}]: name is empty", owner, i));
        for (std::size_t j = 0; j < i; ++j)
            if (parameters[j].name == parameters[i].name)
                throw std::invalid_argument(fmt::format("{}: parameters[{}]: '{}' is already parameters[{}]",
                                                        owner, i, parameters[i].name, j));
    }
}

// Applies the same name rules to layers. Weights outside 0 to 1 pass here because SetLayers clamps
// them.
void Layers(const std::vector<AnimatorLayerDefinition>& layers, std::string_view owner) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].name.empty())
            throw std::invalid_argument(fmt::format("{}: layers[{}]: name is empty", owner, i));
        // Clamping would not catch this: comparisons with NaN are false, so std::clamp hands NaN
        // back unchanged.
        if (std::isnan(layers[i].defaultWeight))
            throw std::invalid_argument(
                fmt::format("{}: layers[{}]: defaultWeight is not a number", owner, i));
        for (std::size_t j = 0; j < i; ++j)
            if (layers[j].name == layers[i].name)
                throw std::invalid_argument(
                    fmt::format("{}: layers[{}]: '{}' is already layers[{}]", owner, i, layers[i].name, j));
    }
}

// Checks states against a layer count given by the caller, so the layers have to be settled first.
// A bad layer throws std::out_of_range, the other faults std::invalid_argument.
void States(const std::vector<AnimatorStateDefinition>& states, int layerCount, std::string_view owner) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        const AnimatorStateDefinition& st = states[i];
        if (st.name.empty())
            throw std::invalid_argument(fmt::format("{}: states[{}]: name is empty", owner, i));
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // lengths. Later code divides by the length.
        if (!(st.length > 0.0f))
            throw std::invalid_argument(fmt::format("{}: states[{}]: length of '{}' must be positive, got {}",
                                                    owner, i, st.name, st.length));
        if (st.layer < 0 || st.layer >= layerCount)
            throw std::out_of_range(fmt::format("{}: states[{}]: layer {} is outside the {} layers", owner, i,
                                                st.layer, layerCount));
        // Names need to be unique only within a layer; "Idle" may appear once on layer 0 and once
        // on layer 1.
        for (std::size_t j = 0; j < i; ++j)
            if (states[j].layer == st.layer && states[j].name == st.name)
                throw std::invalid_argument(
                    fmt::format("{}: states[{}]: '{}' is already states[{}]", owner, i, st.name, j));
    }
}

} // namespace AnimatorChecks

// Accepts the bare state name or the full path, so both "Run" and "Base Layer.Run" match a state
// Run on that layer.
bool AnimatorStateInfo::IsName(std::string_view name) const {
    const int hash = Animator::StringToHash(name);
    return hash == nameHash || hash == fullPathHash;
}

int Animator::StringToHash(std::string_view name) {
    // FNV-1a: stable across runs, so content may store hashes.
    std::uint32_t h = 2166136261u;
    for (const char c : name) {
        // The cast keeps bytes from 0x80 up in the range 128 to 255. Where char is signed, 0xE9
        // would otherwise widen to 0xFFFFFFE9 and give a different hash on such platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // Hashes with the top bit set come out as negative ints, so a negative id is an ordinary one.
    return static_cast<int>(h);
}

// Starts with one layer at full weight, so layer 0 exists before any AddLayer call and states can
// be added at once.
Animator::Animator() {
    _layers.push_back(Layer{BASE_LAYER, 1.0f, 1.0f, {}, {}});
}

// Appends a parameter and its live value together. _parameters and _values must stay the same
// length and order, since an index found in one is used unchecked in the other.
void Animator::AddParameter(std::string name, AnimatorControllerParameterType type) {
    if (name.empty())
        throw std::invalid_argument(fmt::format("Animator '{}': AddParameter: name is empty", this->name()));
    if (FindParameter(name) >= 0)
        throw std::invalid_argument(
            fmt::format("Animator '{}': AddParameter: parameter '{}' exists already", this->name(), name));
    AnimatorControllerParameter p;
    // The hash is taken before the next line moves the name away.
    p.nameHash = StringToHash(name);
    p.name = std::move(name);
    p.type = type;
    _parameters.push_back(std::move(p));
    _values.emplace_back();
}

// Appends a layer and returns its index. As layer 0 already exists, the first layer added to a new
// Animator gets index 1.
int Animator::AddLayer(std::string layerName, float defaultWeight) {
    if (layerName.empty())
        throw std::invalid_argument(fmt::format("Animator '{}': AddLayer: name is empty", name()));
    if (GetLayerIndex(layerName) >= 0)
        throw std::invalid_argument(
            fmt::format("Animator '{}': AddLayer: layer '{}' exists already", name(), layerName));
    if (std::isnan(defaultWeight))
        throw std::invalid_argument(
            fmt::format("Animator '{}': AddLayer: defaultWeight of '{}' is not a number", name(), layerName));
    // The clamped weight is stored twice: as the default that Rebind restores and as the current
    // weight that SetLayerWeight changes.
    const float w = std::clamp(defaultWeight, 0.0f, 1.0f);
    _layers.push_back(Layer{std::move(layerName), w, w, {}, {}});
    return layerCount() - 1;
}

// The shared range check for layer indexes; `op` names the calling method in the message. The
// reference points into _layers, so adding or replacing layers can invalidate it.
const Animator::Layer& Animator::LayerAt(int layerIndex, const char* op) const {
    if (layerIndex < 0 || layerIndex >= layerCount())
        throw std::out_of_range(fmt::format("Animator '{}': {}: layerIndex {} is outside the {} layers",
                                            name(), op, layerIndex, layerCount()));
    return _layers[static_cast<std::size_t>(layerIndex)];
}

// Reuses the const version's check. Casting const away is valid because this overload is only
// chosen for a non-const Animator.
Animator::Layer& Animator::LayerAt(int layerIndex, const char* op) {
    return const_cast<Layer&>(std::as_const(*this).LayerAt(layerIndex, op));
}

// Appends a state to an existing layer. Checks come before the push, so a refused state leaves the
// layer as it was.
void Animator::AddState(std::string stateName, float length, bool loop, int layer) {
    if (stateName.empty())
        throw std::invalid_argument(fmt::format("Animator '{}': AddState: name is empty", name()));
    if (!(length > 0.0f))
        throw std::invalid_argument(fmt::format(
            "Animator '{}': AddState: length of '{}' must be positive, got {}", name(), stateName, length));
    Layer& l = LayerAt(layer, "AddState");
    if (FindState(l, stateName) >= 0)
        throw std::invalid_argument(fmt::format(
            "Animator '{}': AddState: layer '{}' has a state '{}' already", name(), l.name, stateName));
    // Both hashes are computed before stateName is moved into the new State.
    const int hash = StringToHash(stateName);
    const int path = StringToHash(l.name + "." + stateName);
    // The length is stored twice: once as the playing length, which ApplyClips may replace with a
    // clip's, and once as ownLength, the value to fall back on. The two null pointers mean that no
    // clip is attached yet.
    l.states.push_back(State{std::move(stateName), hash, path, length, loop, length, nullptr, nullptr});
    // The first state of a layer becomes its current one, so index 0 acts as the default state.
    // SetStates relies on this after it resets current to -1.
    if (l.current < 0) Enter(l, 0, 0.0f);
}

// Turns a transition's names into indexes, throwing for an unknown layer, state or parameter. The
// parameter list is passed in so that SetParameters can test links against a new list before
// installing it. The original transition stays in the link as `def`, which lets it be resolved
// again or reported back.
Animator::Link Animator::Resolve(const Transition& t,
                                 const std::vector<AnimatorControllerParameter>& parameters,
                                 const char* where) const {
    const Layer& l = LayerAt(t.layer, where);
    Link link{t, -1, FindState(l, t.to), -1};
    // An empty `from` leaves link.from at -1, which Advance reads as a transition from any state.
    if (!t.from.empty()) {
        link.from = FindState(l, t.from);
        if (link.from < 0)
            throw std::invalid_argument(fmt::format("Animator '{}': {}: layer '{}' has no state '{}' (from)",
                                                    name(), where, l.name, t.from));
    }
    if (link.to < 0)
        throw std::invalid_argument(
            fmt::format("Animator '{}': {}: layer '{}' has no state '{}' (to)", name(), where, l.name, t.to));
    // An empty parameter leaves the index at -1, which makes Holds test exitTime instead.
    if (!t.parameter.empty()) {
        for (std::size_t i = 0; i < parameters.size() && link.parameter < 0; ++i)
            if (parameters[i].name == t.parameter) link.parameter = static_cast<int>(i);
        if (link.parameter < 0)
            throw std::invalid_argument(
                fmt::format("Animator '{}': {}: no parameter '{}'", name(), where, t.parameter));
    }
    return link;
}

// Appends to the layer's links, whose order is their priority: Advance takes the first one that
// holds. Resolve has already checked the layer index used here.
void Animator::AddTransition(Transition transition) {
    Link link = Resolve(transition, _parameters, "AddTransition");
    _layers[static_cast<std::size_t>(transition.layer)].links.push_back(std::move(link));
}

// Replaces the parameters while keeping the transitions, then restarts playback through Rebind. It
// throws if an existing transition names a parameter that the new list lacks.
void Animator::SetParameters(const std::vector<AnimatorControllerParameter>& parameters) {
    // Checked first, so a bad list changes nothing.
    AnimatorChecks::Parameters(parameters, fmt::format("Animator '{}'", name()));
    // Transitions keep reading their parameters by name, at their new places.
    std::vector<std::vector<Link>> relinked;
    // Links are rebuilt in a separate list because Resolve may throw. A parameter that moves from
    // place 0 to place 2 gets index 2 here, while the live links still hold 0 until the swap
    // below.
    for (const Layer& l : _layers) {
        relinked.emplace_back();
        for (const Link& link : l.links)
            relinked.back().push_back(Resolve(link.def, parameters, "parameters"));
    }
    // From here on the lists no longer match the old links, so nothing may evaluate transitions
    // until the new links are moved in.
    _parameters.clear();
    _values.clear();
    for (const auto& p : parameters) {
        // AddParameter computes nameHash from the name, so a hash carried by the incoming entry is
        // not used. The defaults are copied afterwards and reach the live values in Rebind.
        AddParameter(p.name, p.type);
        AnimatorControllerParameter& added = _parameters.back();
        added.defaultFloat = p.defaultFloat;
        added.defaultInt = p.defaultInt;
        added.defaultBool = p.defaultBool;
    }
    for (std::size_t i = 0; i < _layers.size(); ++i)
        _layers[i].links = std::move(relinked[i]);
    Rebind();
}

// Reports default weights, not current ones, so a SetLayerWeight call does not show up in the
// result.
std::vector<AnimatorLayerDefinition> Animator::layers() const {
    std::vector<AnimatorLayerDefinition> out;
    for (const Layer& l : _layers)
        out.push_back(AnimatorLayerDefinition{l.name, l.defaultWeight});
    return out;
}

// Replaces the layers and, with them, their states and links. Parameters stay. States and
// transitions have to be set again afterwards.
void Animator::SetLayers(const std::vector<AnimatorLayerDefinition>& layers) {
    AnimatorChecks::Layers(layers, fmt::format("Animator '{}'", name()));
    _layers.clear();
    // An empty list brings back the constructor's single layer, so there is still a layer 0 to add
    // states to.
    if (layers.empty()) {
        _layers.push_back(Layer{BASE_LAYER, 1.0f, 1.0f, {}, {}});
        return;
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Layer 0 has full weight whatever its definition says. For later layers 1.5 becomes 1 and
        // -0.2 becomes 0.
        const float w = i == 0 ? 1.0f : std::clamp(layers[i].defaultWeight, 0.0f, 1.0f);
        _layers.push_back(Layer{layers[i].name, w, w, {}, {}});
    }
}

// Lists states layer by layer, so states given in mixed layer order come back grouped. ownLength
// is reported, not the playing length, so a clip's length does not replace the state's own.
std::vector<AnimatorStateDefinition> Animator::states() const {
    std::vector<AnimatorStateDefinition> out;
    for (std::size_t l = 0; l < _layers.size(); ++l)
        for (const State& st : _layers[l].states)
            out.push_back(AnimatorStateDefinition{st.name, st.ownLength, st.loop, static_cast<int>(l)});
    return out;
}

// Replaces the states on the existing layers. The whole list is checked before anything is
// cleared; transitions are dropped and must be set again.
void Animator::SetStates(const std::vector<AnimatorStateDefinition>& states) {
    AnimatorChecks::States(states, layerCount(), fmt::format("Animator '{}'", name()));
    for (Layer& l : _layers) {
        l.states.clear();
        l.links.clear(); // they named the old states
        // With -1 here, AddState enters the first new state of each layer. An old index could
        // point past the new list.
        l.current = -1;
    }
    for (const auto& st : states)
        AddState(st.name, st.length, st.loop, st.layer);
}

// Returns the definitions as they were given, grouped by layer and in priority order within each
// layer.
std::vector<Animator::Transition> Animator::transitions() const {
    std::vector<Transition> out;
    for (const Layer& l : _layers)
        for (const Link& link : l.links)
            out.push_back(link.def);
    return out;
}

// Resolves the whole list before clearing the old links, so a transition with an unknown name
// throws and leaves the old set in force.
void Animator::SetTransitions(const std::vector<Transition>& transitions) {
    std::vector<Link> links;
    for (const Transition& t : transitions)
        links.push_back(Resolve(t, _parameters, "transitions"));
    for (Layer& l : _layers)
        l.links.clear();
    for (Link& link : links)
        _layers[static_cast<std::size_t>(link.def.layer)].links.push_back(std::move(link));
}

// Searches the layers for the bare name; a full path such as "Base Layer.Run" is not split up
// here.
bool Animator::HasState(std::string_view stateName) const {
    for (const Layer& l : _layers)
        if (FindState(l, stateName) >= 0) return true;
    return false;
}

// Returns the state's index within its layer, or -1. The index holds only until the layer's states
// are replaced.
int Animator::FindState(const Layer& layer, std::string_view stateName) {
    for (std::size_t i = 0; i < layer.states.size(); ++i)
        if (layer.states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// Returns -1 silently, since AddParameter uses it to test that a name is free; Find adds the
// warnings.
int Animator::FindParameter(std::string_view parameter) const {
    for (std::size_t i = 0; i < _parameters.size(); ++i)
        if (_parameters[i].name == parameter) return static_cast<int>(i);
    return -1;
}

// Looks up a parameter and checks its type. An unknown name or a wrong type is logged and gives -1
// rather than an exception, so setters do nothing and getters return zero or false.
int Animator::Find(std::string_view parameter, AnimatorControllerParameterType type, const char* op) const {
    const int i = FindParameter(parameter);
    if (i < 0) {
        Debug::LogWarningFormat("Animator {}: {}: parameter '{}' does not exist", name(), op, parameter);
        return -1;
    }
    const AnimatorControllerParameter& p = _parameters[static_cast<std::size_t>(i)];
    if (p.type == type) return i;
    Debug::LogWarningFormat("Animator {}: {}: parameter '{}' is a {}, not a {}", name(), op, parameter,
                            TypeName(p.type), TypeName(type));
    return -1;
}

// Finds the first parameter with this hash, then goes through Find by name to get the same type
// check and warning.
int Animator::FindHash(int hash, AnimatorControllerParameterType type, const char* op) const {
    for (std::size_t i = 0; i < _parameters.size(); ++i)
        if (_parameters[i].nameHash == hash) return Find(_parameters[i].name, type, op);
    Debug::LogWarningFormat("Animator {}: {}: no parameter has hash {}", name(), op, hash);
    return -1;
}

// Types are not converted: SetFloat on an Int parameter logs a warning and leaves the value alone.
void Animator::SetFloat(std::string_view n, float value) {
    if (const int i = Find(n, AnimatorControllerParameterType::Float, "SetFloat"); i >= 0)
        _values[static_cast<std::size_t>(i)].f = value;
}
// A result of 0 can be the stored value or a failed lookup; only the log tells them apart.
float Animator::GetFloat(std::string_view n) const {
    const int i = Find(n, AnimatorControllerParameterType::Float, "GetFloat");
    return i >= 0 ? _values[static_cast<std::size_t>(i)].f : 0.0f;
}
void Animator::SetInteger(std::string_view n, int value) {
    if (const int i = Find(n, AnimatorControllerParameterType::Int, "SetInteger"); i >= 0)
        _values[static_cast<std::size_t>(i)].i = value;
}
int Animator::GetInteger(std::string_view n) const {
    const int i = Find(n, AnimatorControllerParameterType::Int, "GetInteger");
    return i >= 0 ? _values[static_cast<std::size_t>(i)].i : 0;
}
void Animator::SetBool(std::string_view n, bool value) {
    if (const int i = Find(n, AnimatorControllerParameterType::Bool, "SetBool"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = value;
}
bool Animator::GetBool(std::string_view n) const {
    const int i = Find(n, AnimatorControllerParameterType::Bool, "GetBool");
    return i >= 0 && _values[static_cast<std::size_t>(i)].b;
}
// Triggers share the bool slot. The flag stays set until a transition uses it up in Holds,
// ResetTrigger clears it, or Rebind does.
void Animator::SetTrigger(std::string_view n) {
    if (const int i = Find(n, AnimatorControllerParameterType::Trigger, "SetTrigger"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (const int i = Find(n, AnimatorControllerParameterType::Trigger, "ResetTrigger"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = false;
}
// The id versions take a StringToHash result, which spares the caller from passing the name; the
// lookup still scans the list.
void Animator::SetFloat(int id, float value) {
    if (const int i = FindHash(id, AnimatorControllerParameterType::Float, "SetFloat"); i >= 0)
        _values[static_cast<std::size_t>(i)].f = value;
}
void Animator::SetInteger(int id, int value) {
    if (const int i = FindHash(id, AnimatorControllerParameterType::Int, "SetInteger"); i >= 0)
        _values[static_cast<std::size_t>(i)].i = value;
}
void Animator::SetBool(int id, bool value) {
    if (const int i = FindHash(id, AnimatorControllerParameterType::Bool, "SetBool"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = value;
}
void Animator::SetTrigger(int id) {
    if (const int i = FindHash(id, AnimatorControllerParameterType::Trigger, "SetTrigger"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = true;
}

const std::string& Animator::GetLayerName(int layerIndex) const {
    return LayerAt(layerIndex, "GetLayerName").name;
}

// Returns -1 for an unknown name without logging. Passing that -1 to LayerAt throws, while Play
// takes it to mean any layer.
int Animator::GetLayerIndex(std::string_view layerName) const {
    for (std::size_t i = 0; i < _layers.size(); ++i)
        if (_layers[i].name == layerName) return static_cast<int>(i);
    return -1;
}

// Gives the current weight, which can differ from the default reported by layers().
float Animator::GetLayerWeight(int layerIndex) const {
    return LayerAt(layerIndex, "GetLayerWeight").weight;
}

// Changes the current weight until the next Rebind. NaN throws for layer 0 as well, because the
// check comes first.
void Animator::SetLayerWeight(int layerIndex, float weight) {
    Layer& l = LayerAt(layerIndex, "SetLayerWeight");
    if (std::isnan(weight))
        throw std::invalid_argument(fmt::format(
            "Animator '{}': SetLayerWeight: weight of layer {} is not a number", name(), layerIndex));
    // Layer 0 keeps its weight of 1, so a call for it is ignored.
    if (layerIndex > 0) l.weight = std::clamp(weight, 0.0f, 1.0f);
}

// Makes a state current and turns a share of its length into seconds: 0.25 of a 2 second state
// starts at 0.5. The state index must be valid; it is not checked here.
void Animator::Enter(Layer& layer, int state, float normalizedTime) {
    layer.current = state;
    layer.time = normalizedTime * layer.states[static_cast<std::size_t>(state)].length;
}

// Enters the first state with this name, on the given layer or, when layer is negative, on the
// lowest layer that has it. The other layers play on. A layer index that is too high throws, while
// an unknown state only logs a warning.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    // Called only for its range check. Without it, a layer past the end would match nothing in the
    // loop and be reported as a missing state.
    if (layer >= 0) LayerAt(layer, "Play");
    for (std::size_t i = 0; i < _layers.size(); ++i) {
        if (layer >= 0 && static_cast<int>(i) != layer) continue;
        if (const int state = FindState(_layers[i], stateName); state >= 0) {
            Enter(_layers[i], state, normalizedTime);
            return;
        }
    }
    Debug::LogWarningFormat("Animator {}: Play: state '{}' could not be found", name(), stateName);
}

// Same search order as the name version, but the hash may also be that of a full path, which can
// pick out one of two states that share a name on different layers.
void Animator::Play(int stateHash, int layer, float normalizedTime) {
    if (layer >= 0) LayerAt(layer, "Play");
    for (std::size_t i = 0; i < _layers.size(); ++i) {
        if (layer >= 0 && static_cast<int>(i) != layer) continue;
        const std::vector<State>& states = _layers[i].states;
        for (std::size_t s = 0; s < states.size(); ++s)
            if (states[s].hash == stateHash || states[s].fullPathHash == stateHash) {
                Enter(_layers[i], static_cast<int>(s), normalizedTime);
                return;
            }
    }
    Debug::LogWarningFormat("Animator {}: Play: no state has hash {}", name(), stateHash);
}

// Takes a snapshot of the layer's current state; a layer without one gives a default
// AnimatorStateInfo.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layerIndex) const {
    const Layer& l = LayerAt(layerIndex, "GetCurrentAnimatorStateInfo");
    AnimatorStateInfo info;
    if (l.current < 0) return info;
    const State& s = l.states[static_cast<std::size_t>(l.current)];
    info.nameHash = s.hash;
    info.fullPathHash = s.fullPathHash;
    info.length = s.length;
    info.loop = s.loop;
    // Not wrapped for loops: 5 seconds into a 2 second looping state gives 2.5, two full rounds
    // and a half. The division needs the positive length that AddState and ApplyClips maintain.
    info.normalizedTime = l.time / s.length;
    return info;
}

const std::string& Animator::currentState(int layerIndex) const {
    // A lasting empty string is needed because the method returns a reference even when no state
    // is current.
    static const std::string none;
    const Layer& l = LayerAt(layerIndex, "currentState");
    return l.current < 0 ? none : l.states[static_cast<std::size_t>(l.current)].name;
}

// Returns the machine to its starting point: parameters and layer weights at their defaults, and
// each layer that has states at the start of its first one. The structure itself is untouched.
void Animator::Rebind() {
    for (std::size_t i = 0; i < _parameters.size(); ++i) {
        _values[i].f = _parameters[i].defaultFloat;
        _values[i].i = _parameters[i].defaultInt;
        // A trigger starts unset even if its defaultBool is true; otherwise it could fire a
        // transition right after a reset.
        _values[i].b =
            _parameters[i].type != AnimatorControllerParameterType::Trigger && _parameters[i].defaultBool;
    }
    for (Layer& l : _layers) {
        l.weight = l.defaultWeight;
        if (!l.states.empty()) Enter(l, 0, 0.0f);
    }
}

// Tells whether a link's condition is met. It can change state by using up a trigger, so call it
// only for a link that will be followed when it holds. A link with a parameter ignores exitTime.
bool Animator::Holds(const Layer& layer, const Link& link) {
    const Transition& t = link.def;
    if (link.parameter < 0) {
        const State& s = layer.states[static_cast<std::size_t>(layer.current)];
        // Loop time is not wrapped, so exitTime 1.5 on a 2 second loop is met from 3 seconds on. A
        // state that does not loop is clamped to its length, so its share stops at 1.
        return layer.time / s.length >= t.exitTime;
    }
    const auto i = static_cast<std::size_t>(link.parameter);
    Value& v = _values[i];
    switch (_parameters[i].type) {
    case AnimatorControllerParameterType::Trigger:
        if (!v.b) return false;
        v.b = false; // consumed by the transition it fires
        return true;
    case AnimatorControllerParameterType::Bool:
        return t.mode == ConditionMode::IfNot ? !v.b : v.b;
    case AnimatorControllerParameterType::Int:
    case AnimatorControllerParameterType::Float: {
        // Ints are compared as floats against the float threshold; beyond 16777216 in size,
        // neighbouring ints may compare as equal.
        const float x =
            _parameters[i].type == AnimatorControllerParameterType::Int ? static_cast<float>(v.i) : v.f;
        switch (t.mode) {
        case ConditionMode::Greater:
            return x > t.threshold;
        case ConditionMode::Less:
            return x < t.threshold;
        case ConditionMode::Equals:
            return x == t.threshold;
        case ConditionMode::NotEqual:
            return x != t.threshold;
        default:
            return x != 0.0f;
        }
    }
    }
    return false;
}

// Moves each layer forward by dt times speed and follows at most one transition per layer and
// call. The new state starts at 0; time left over from the old one is not carried across.
void Animator::Advance(float dt) {
    // Layers in order, so a trigger read by two layers fires the lower one's transition.
    for (Layer& l : _layers) {
        // A layer without states has no current state, and -1 would index outside its list.
        if (l.current < 0) continue;
        const State& s = l.states[static_cast<std::size_t>(l.current)];
        l.time += dt * speed;
        // Clamping lets a one-shot state rest exactly at its end, where an exitTime of 1 is met.
        // With negative speed it stops at 0 instead.
        if (!s.loop) l.time = std::clamp(l.time, 0.0f, s.length);
        for (const Link& link : l.links) {
            // Both origin tests come before Holds, so a link that cannot apply does not use up a
            // trigger meant for another.
            if (link.from >= 0 && link.from != l.current) continue;
            if (link.from < 0 && link.to == l.current) continue; // any-state does not re-enter its state
            if (Holds(l, link)) {
                Enter(l, link.to, 0.0f);
                // Stops after the first match: l.current has changed, and further links would be
                // tested against the new state in the same step.
                break;
            }
        }
    }
}

// Setting null only stops following the controller; the layers, states and parameters copied from
// it stay and keep playing.
void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller) {
    _controller = controller;
    if (controller) ApplyController(*controller);
}

// Rebuilds the Animator from the controller and restarts it. The structure comes from
// definition(), but the clips come from the controller itself, so an override controller can put
// its own clips into the base's states.
void Animator::ApplyController(const RuntimeAnimatorController& controller) {
    // Revisions are recorded before the early return, so a controller without a definition is not
    // applied again on each update, only once its revision changes.
    _appliedStructure = controller.structureRevision();
    _appliedRevision = controller.revision();
    const RuntimeAnimatorController* def = controller.definition();
    if (!def) return; // an override controller without a base: nothing to play yet
    // The controller checked its lists whole, so none of these throws.
    SetLayers(def->layers());
    // Layers go first because replacing them drops the old links. With those still present,
    // SetParameters would try to resolve them against the new list and could throw.
    SetParameters(def->parameters());
    SetStates(def->states());
    SetTransitions(def->transitions());
    const auto& states = def->states();
    // Counts the slots used per layer, since motions() follows the overall state order while
    // states are stored by layer. For states on layers 0, 1, 0 the slots are 0, 0 and 1, matching
    // the order in which SetStates added them.
    std::vector<std::size_t> next(_layers.size(), 0);
    for (std::size_t i = 0; i < states.size(); ++i) {
        Layer& l = _layers[static_cast<std::size_t>(states[i].layer)];
        l.states[next[static_cast<std::size_t>(states[i].layer)]++].original = def->motions()[i];
    }
    ApplyClips(controller);
    // Comes after ApplyClips, so playback starts with the clips' lengths in place.
    Rebind();
}

// Refreshes each state's clip and length without touching the current state or time. The time is
// kept in seconds, so at 1 second a change from a 2 second clip to a 4 second one moves the
// normalized time from 0.5 to 0.25.
void Animator::ApplyClips(const RuntimeAnimatorController& controller) {
    _appliedRevision = controller.revision();
    for (Layer& l : _layers)
        for (State& st : l.states) {
            // Looked up from the original clip, not from the last result, so applying overrides
            // again does not stack them.
            st.motion = st.original ? controller.ClipFor(st.original) : nullptr;
            // A missing clip or one of length 0 falls back to the state's own length, which keeps
            // the divisor in Holds positive.
            st.length = st.motion && st.motion->length() > 0.0f ? st.motion->length() : st.ownLength;
        }
}

// Picks up controller changes. A changed structure rebuilds and restarts the machine; a change of
// clips alone swaps them in place, and playback and parameter values carry on.
void Animator::FollowController() {
    const RuntimeAnimatorController* c = _controller.get();
    if (!c || c->revision() == _appliedRevision) return;
    if (c->structureRevision() != _appliedStructure)
        ApplyController(*c);
    else
        ApplyClips(*c);
}

// Null when the layer has no current state or the state has no clip. The bare pointer comes from
// the state's motion, which a later ApplyClips may replace.
AnimationClip* Animator::GetCurrentClip(int layerIndex) const {
    const Layer& l = LayerAt(layerIndex, "GetCurrentClip");
    return l.current < 0 ? nullptr : l.states[static_cast<std::size_t>(l.current)].motion.get();
}

// Follows the controller in any update mode, so a physics step sees its changes too, but moves
// time only for AnimatePhysics.
void Animator::FixedUpdate() {
    FollowController();
    if (updateMode == AnimatorUpdateMode::AnimatePhysics) Advance(Time::fixedDeltaTime());
}

// Advances by scaled or unscaled frame time. AnimatePhysics is skipped here because FixedUpdate
// handles it; advancing in both would play it too fast.
void Animator::Update() {
    FollowController();
    switch (updateMode) {
    case AnimatorUpdateMode::Normal:
        Advance(Time::deltaTime());
        break;
    case AnimatorUpdateMode::UnscaledTime:
        Advance(Time::unscaledDeltaTime());
        break;
    case AnimatorUpdateMode::AnimatePhysics:
        break;
    }
}

// Enters the first state only on layers that have none current, so enabling again resumes at the
// old state and time rather than restarting.
void Animator::OnEnable() {
    for (Layer& l : _layers)
        if (l.current < 0 && !l.states.empty()) Enter(l, 0, 0.0f);
}

namespace R = Reflect;

// The strings are the names reflection exposes, separate from the C++ identifiers; renaming an
// enumerator here does not rename it there.
ENGINE_DECLARE(AnimatorControllerParameterType) {
    R::Enum<AnimatorControllerParameterType>("Engine.AnimatorControllerParameterType")
        .Value("Float", AnimatorControllerParameterType::Float)
        .Value("Int", AnimatorControllerParameterType::Int)
        .Value("Bool", AnimatorControllerParameterType::Bool)
        .Value("Trigger", AnimatorControllerParameterType::Trigger);
}

// nameHash is exposed as "shortNameHash", to set it apart from fullPathHash.
ENGINE_DECLARE(AnimatorStateInfo) {
    R::Value<AnimatorStateInfo>("Engine.AnimatorStateInfo")
        .Constructor<>()
        .Field<&AnimatorStateInfo::nameHash>("shortNameHash")
        .Field<&AnimatorStateInfo::fullPathHash>("fullPathHash")
        .Field<&AnimatorStateInfo::length>("length")
        .Field<&AnimatorStateInfo::normalizedTime>("normalizedTime")
        .Field<&AnimatorStateInfo::loop>("loop")
        .Method<&AnimatorStateInfo::IsName>("IsName", {"name"});
}

// nameHash is a computed, read-only property: it follows the name even when a parameter is built
// field by field and its stored hash was not filled in.
ENGINE_DECLARE(AnimatorControllerParameter) {
    R::Value<AnimatorControllerParameter>("Engine.AnimatorControllerParameter")
        .Constructor<>()
        .Field<&AnimatorControllerParameter::name>("name")
        .Field<&AnimatorControllerParameter::type>("type")
        .Field<&AnimatorControllerParameter::defaultFloat>("defaultFloat")
        .Field<&AnimatorControllerParameter::defaultInt>("defaultInt")
        .Field<&AnimatorControllerParameter::defaultBool>("defaultBool")
        .Property("nameHash",
                  [](const AnimatorControllerParameter& p) { return Animator::StringToHash(p.name); });
}

// The layer is an index into the layer list, checked when SetStates receives the definitions.
ENGINE_DECLARE(AnimatorStateDefinition) {
    R::Value<AnimatorStateDefinition>("Engine.AnimatorStateDefinition")
        .Constructor<>()
        .Field<&AnimatorStateDefinition::name>("name")
        .Field<&AnimatorStateDefinition::length>("length")
        .Field<&AnimatorStateDefinition::loop>("loop")
        .Field<&AnimatorStateDefinition::layer>("layer");
}

ENGINE_DECLARE(AnimatorLayerDefinition) {
    R::Value<AnimatorLayerDefinition>("Engine.AnimatorLayerDefinition")
        .Constructor<>()
        .Field<&AnimatorLayerDefinition::name>("name")
        .Field<&AnimatorLayerDefinition::defaultWeight>("defaultWeight");
}

ENGINE_DECLARE(AnimatorUpdateMode) {
    R::Enum<AnimatorUpdateMode>("Engine.AnimatorUpdateMode")
        .Value("Normal", AnimatorUpdateMode::Normal)
        .Value("AnimatePhysics", AnimatorUpdateMode::AnimatePhysics)
        .Value("UnscaledTime", AnimatorUpdateMode::UnscaledTime);
}

// The enum is nested in Animator but is exposed under a flat name, as is the transition type
// below.
ENGINE_DECLARE(AnimatorConditionMode) {
    R::Enum<Animator::ConditionMode>("Engine.AnimatorConditionMode")
        .Value("If", Animator::ConditionMode::If)
        .Value("IfNot", Animator::ConditionMode::IfNot)
        .Value("Greater", Animator::ConditionMode::Greater)
        .Value("Less", Animator::ConditionMode::Less)
        .Value("Equals", Animator::ConditionMode::Equals)
        .Value("NotEqual", Animator::ConditionMode::NotEqual);
}

// Exposes the names, not the resolved indexes of a link; SetTransitions resolves them on the way
// in.
ENGINE_DECLARE(AnimatorTransition) {
    R::Value<Animator::Transition>("Engine.AnimatorTransition")
        .Constructor<>()
        .Field<&Animator::Transition::from>("from")
        .Field<&Animator::Transition::to>("to")
        .Field<&Animator::Transition::parameter>("parameter")
        .Field<&Animator::Transition::mode>("mode")
        .Field<&Animator::Transition::threshold>("threshold")
        .Field<&Animator::Transition::exitTime>("exitTime")
        .Field<&Animator::Transition::layer>("layer");
}

// Overloaded methods are wrapped in lambdas because the address of an overloaded member is
// ambiguous. Play and CrossFade get one entry per argument count, so the shorter ones use the C++
// default arguments. Layers, parameters, states and transitions are declared in the order in which
// their setters depend on each other: SetStates, for instance, drops the transitions set before
// it.
ENGINE_DECLARE(Animator) {
    DeclareComponent<Animator>("Engine.Animator")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property<&Animator::runtimeAnimatorController, &Animator::SetRuntimeAnimatorController>(
            "runtimeAnimatorController")
        .Authored()
        .Method<&Animator::GetCurrentClip>("GetCurrentClip", {"layerIndex"})
        .Field<&Animator::speed>("speed")
        .Authored()
        .Field<&Animator::applyRootMotion>("applyRootMotion")
        .Authored()
        .Field<&Animator::updateMode>("updateMode")
        .Authored()
        // The controller, in the order its parts name each other (also the order of their names).
        .Property<&Animator::layers, &Animator::SetLayers>("layers")
        .Authored()
        .Property<&Animator::parameters, &Animator::SetParameters>("parameters")
        .Authored()
        .Property<&Animator::states, &Animator::SetStates>("states")
        .Authored()
        .Property<&Animator::transitions, &Animator::SetTransitions>("transitions")
        .Authored()
        .Property<&Animator::layerCount>("layerCount")
        .Property<&Animator::parameterCount>("parameterCount")
        .Static<&Animator::StringToHash>("StringToHash", {"name"})
        .Method("SetFloat", [](Animator& a, std::string_view n, float v) { a.SetFloat(n, v); })
        .Method("SetFloat", [](Animator& a, int id, float v) { a.SetFloat(id, v); })
        .Method<&Animator::GetFloat>("GetFloat", {"name"})
        .Method("SetInteger", [](Animator& a, std::string_view n, int v) { a.SetInteger(n, v); })
        .Method("SetInteger", [](Animator& a, int id, int v) { a.SetInteger(id, v); })
        .Method<&Animator::GetInteger>("GetInteger", {"name"})
        .Method("SetBool", [](Animator& a, std::string_view n, bool v) { a.SetBool(n, v); })
        .Method("SetBool", [](Animator& a, int id, bool v) { a.SetBool(id, v); })
        .Method<&Animator::GetBool>("GetBool", {"name"})
        .Method("SetTrigger", [](Animator& a, std::string_view n) { a.SetTrigger(n); })
        .Method("SetTrigger", [](Animator& a, int id) { a.SetTrigger(id); })
        .Method<&Animator::ResetTrigger>("ResetTrigger", {"name"})
        .Method("Play", [](Animator& a, std::string_view state) { a.Play(state); })
        .Method("Play", [](Animator& a, std::string_view state, int layer) { a.Play(state, layer); })
        .Method("Play",
                [](Animator& a, std::string_view state, int layer, float t) { a.Play(state, layer, t); })
        .Method("Play", [](Animator& a, int hash) { a.Play(hash); })
        .Method("Play", [](Animator& a, int hash, int layer) { a.Play(hash, layer); })
        .Method("Play", [](Animator& a, int hash, int layer, float t) { a.Play(hash, layer, t); })
        .Method("CrossFade", [](Animator& a, std::string_view state, float d) { a.CrossFade(state, d); })
        .Method("CrossFade",
                [](Animator& a, std::string_view state, float d, int layer) { a.CrossFade(state, d, layer); })
        .Method("CrossFade", [](Animator& a, std::string_view state, float d, int layer,
                                float t) { a.CrossFade(state, d, layer, t); })
        .Method<&Animator::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo", {"layerIndex"})
        .Method<&Animator::GetLayerName>("GetLayerName", {"layerIndex"})
        .Method<&Animator::GetLayerIndex>("GetLayerIndex", {"layerName"})
        .Method<&Animator::GetLayerWeight>("GetLayerWeight", {"layerIndex"})
        .Method<&Animator::SetLayerWeight>("SetLayerWeight", {"layerIndex", "weight"})
        .Method<&Animator::HasState>("HasState", {"name"})
        .Method<&Animator::Rebind>("Rebind");
}

} // namespace Engine
