#include "engine/anim/Animator.h"
#include "engine/core/Debug.h"
#include "engine/loop/Time.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

namespace {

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
    return "?";
}

} // namespace

bool AnimatorStateInfo::IsName(std::string_view name) const {
    return Animator::StringToHash(name) == nameHash;
}

int Animator::StringToHash(std::string_view name) {
    // FNV-1a: stable across runs, so content may store hashes.
    std::uint32_t h = 2166136261u;
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

void Animator::AddParameter(std::string name, AnimatorControllerParameterType type) {
    if (name.empty())
        throw std::invalid_argument(fmt::format("Animator '{}': AddParameter: name is empty", this->name()));
    for (const auto& p : _parameters)
        if (p.name == name)
            throw std::invalid_argument(fmt::format(
                "Animator '{}': AddParameter: parameter '{}' exists already", this->name(), name));
    AnimatorControllerParameter p;
    p.nameHash = StringToHash(name);
    p.name = std::move(name);
    p.type = type;
    _parameters.push_back(std::move(p));
    _values.emplace_back();
}

void Animator::AddState(std::string name, float length, bool loop) {
    if (name.empty())
        throw std::invalid_argument(fmt::format("Animator '{}': AddState: name is empty", this->name()));
    if (!(length > 0.0f))
        throw std::invalid_argument(fmt::format(
            "Animator '{}': AddState: length of '{}' must be positive, got {}", this->name(), name, length));
    if (FindState(name) >= 0)
        throw std::invalid_argument(
            fmt::format("Animator '{}': AddState: state '{}' exists already", this->name(), name));
    const int hash = StringToHash(name);
    _states.push_back(State{std::move(name), hash, length, loop});
    if (_current < 0) Enter(0, 0.0f);
}

void Animator::AddTransition(Transition transition) {
    std::vector<Transition> all = _transitions;
    all.push_back(std::move(transition));
    SetTransitions(all);
}

void Animator::SetParameters(const std::vector<AnimatorControllerParameter>& parameters) {
    // Checked first, so a bad list changes nothing.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name.empty())
            throw std::invalid_argument(
                fmt::format("Animator '{}': parameters[{}]: name is empty", name(), i));
        for (std::size_t j = 0; j < i; ++j)
            if (parameters[j].name == parameters[i].name)
                throw std::invalid_argument(
                    fmt::format("Animator '{}': parameters[{}]: '{}' is already parameters[{}]", name(), i,
                                parameters[i].name, j));
    }
    _parameters.clear();
    _values.clear();
    for (const auto& p : parameters) {
        AddParameter(p.name, p.type);
        AnimatorControllerParameter& added = _parameters.back();
        added.defaultFloat = p.defaultFloat;
        added.defaultInt = p.defaultInt;
        added.defaultBool = p.defaultBool;
    }
    Rebind();
}

std::vector<AnimatorStateDefinition> Animator::states() const {
    std::vector<AnimatorStateDefinition> out;
    for (const State& st : _states)
        out.push_back(AnimatorStateDefinition{st.name, st.length, st.loop});
    return out;
}

void Animator::SetStates(const std::vector<AnimatorStateDefinition>& states) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name.empty() || !(states[i].length > 0.0f))
            throw std::invalid_argument(
                fmt::format("Animator '{}': states[{}]: needs a name and a positive length", name(), i));
        for (std::size_t j = 0; j < i; ++j)
            if (states[j].name == states[i].name)
                throw std::invalid_argument(fmt::format(
                    "Animator '{}': states[{}]: '{}' is already states[{}]", name(), i, states[i].name, j));
    }
    _states.clear();
    _transitions.clear(); // they named the old states
    _current = -1;
    for (const auto& st : states)
        AddState(st.name, st.length, st.loop);
}

void Animator::SetTransitions(const std::vector<Transition>& transitions) {
    for (const Transition& t : transitions) {
        if (!t.from.empty() && FindState(t.from) < 0)
            throw std::invalid_argument(
                fmt::format("Animator '{}': transitions: no state '{}' (from)", name(), t.from));
        if (FindState(t.to) < 0)
            throw std::invalid_argument(
                fmt::format("Animator '{}': transitions: no state '{}' (to)", name(), t.to));
        if (!t.parameter.empty() && std::none_of(_parameters.begin(), _parameters.end(),
                                                 [&](const auto& p) { return p.name == t.parameter; }))
            throw std::invalid_argument(
                fmt::format("Animator '{}': transitions: no parameter '{}'", name(), t.parameter));
    }
    _transitions = transitions;
}

bool Animator::HasState(std::string_view stateName) const {
    return FindState(stateName) >= 0;
}

int Animator::FindState(std::string_view stateName) const {
    for (std::size_t i = 0; i < _states.size(); ++i)
        if (_states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int Animator::Find(std::string_view parameter, AnimatorControllerParameterType type, const char* op) const {
    for (std::size_t i = 0; i < _parameters.size(); ++i)
        if (_parameters[i].name == parameter) {
            if (_parameters[i].type == type) return static_cast<int>(i);
            Debug::LogWarningFormat("Animator {}: {}: parameter '{}' is a {}, not a {}", name(), op,
                                    parameter, TypeName(_parameters[i].type), TypeName(type));
            return -1;
        }
    Debug::LogWarningFormat("Animator {}: {}: parameter '{}' does not exist", name(), op, parameter);
    return -1;
}

int Animator::FindHash(int hash, AnimatorControllerParameterType type, const char* op) const {
    for (std::size_t i = 0; i < _parameters.size(); ++i)
        if (_parameters[i].nameHash == hash) return Find(_parameters[i].name, type, op);
    Debug::LogWarningFormat("Animator {}: {}: no parameter has hash {}", name(), op, hash);
    return -1;
}

void Animator::SetFloat(std::string_view n, float value) {
    if (const int i = Find(n, AnimatorControllerParameterType::Float, "SetFloat"); i >= 0)
        _values[static_cast<std::size_t>(i)].f = value;
}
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
void Animator::SetTrigger(std::string_view n) {
    if (const int i = Find(n, AnimatorControllerParameterType::Trigger, "SetTrigger"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (const int i = Find(n, AnimatorControllerParameterType::Trigger, "ResetTrigger"); i >= 0)
        _values[static_cast<std::size_t>(i)].b = false;
}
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

void Animator::Enter(int state, float normalizedTime) {
    _current = state;
    _time = normalizedTime * _states[static_cast<std::size_t>(state)].length;
}

void Animator::Play(std::string_view stateName, int /*layer*/, float normalizedTime) {
    const int state = FindState(stateName);
    if (state < 0) {
        Debug::LogWarningFormat("Animator {}: Play: state '{}' could not be found", name(), stateName);
        return;
    }
    Enter(state, normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    AnimatorStateInfo info;
    if (_current < 0) return info;
    const State& s = _states[static_cast<std::size_t>(_current)];
    info.nameHash = info.fullPathHash = s.hash;
    info.length = s.length;
    info.loop = s.loop;
    info.normalizedTime = _time / s.length;
    return info;
}

const std::string& Animator::currentState() const {
    static const std::string none;
    return _current < 0 ? none : _states[static_cast<std::size_t>(_current)].name;
}

void Animator::Rebind() {
    for (std::size_t i = 0; i < _parameters.size(); ++i) {
        _values[i].f = _parameters[i].defaultFloat;
        _values[i].i = _parameters[i].defaultInt;
        _values[i].b =
            _parameters[i].type != AnimatorControllerParameterType::Trigger && _parameters[i].defaultBool;
    }
    if (!_states.empty()) Enter(0, 0.0f);
}

bool Animator::Holds(const Transition& t) {
    if (t.parameter.empty()) {
        const State& s = _states[static_cast<std::size_t>(_current)];
        return _time / s.length >= t.exitTime;
    }
    std::size_t i = 0;
    while (_parameters[i].name != t.parameter)
        ++i;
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

void Animator::Update() {
    if (_current < 0) return;
    const State& s = _states[static_cast<std::size_t>(_current)];
    _time += Time::deltaTime() * speed;
    if (!s.loop && _time > s.length) _time = s.length;
    for (const Transition& t : _transitions) {
        if (!t.from.empty() && t.from != s.name) continue;
        if (t.from.empty() && t.to == s.name) continue; // any-state does not re-enter the state it is in
        if (Holds(t)) {
            Enter(FindState(t.to), 0.0f);
            return;
        }
    }
}

void Animator::OnEnable() {
    if (_current < 0 && !_states.empty()) Enter(0, 0.0f);
}

namespace R = Reflect;

ENGINE_DECLARE(AnimatorControllerParameterType) {
    R::Enum<AnimatorControllerParameterType>("Engine.AnimatorControllerParameterType")
        .Value("Float", AnimatorControllerParameterType::Float)
        .Value("Int", AnimatorControllerParameterType::Int)
        .Value("Bool", AnimatorControllerParameterType::Bool)
        .Value("Trigger", AnimatorControllerParameterType::Trigger);
}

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

ENGINE_DECLARE(AnimatorStateDefinition) {
    R::Value<AnimatorStateDefinition>("Engine.AnimatorStateDefinition")
        .Constructor<>()
        .Field<&AnimatorStateDefinition::name>("name")
        .Field<&AnimatorStateDefinition::length>("length")
        .Field<&AnimatorStateDefinition::loop>("loop");
}

ENGINE_DECLARE(AnimatorConditionMode) {
    R::Enum<Animator::ConditionMode>("Engine.AnimatorConditionMode")
        .Value("If", Animator::ConditionMode::If)
        .Value("IfNot", Animator::ConditionMode::IfNot)
        .Value("Greater", Animator::ConditionMode::Greater)
        .Value("Less", Animator::ConditionMode::Less)
        .Value("Equals", Animator::ConditionMode::Equals)
        .Value("NotEqual", Animator::ConditionMode::NotEqual);
}

ENGINE_DECLARE(AnimatorTransition) {
    R::Value<Animator::Transition>("Engine.AnimatorTransition")
        .Constructor<>()
        .Field<&Animator::Transition::from>("from")
        .Field<&Animator::Transition::to>("to")
        .Field<&Animator::Transition::parameter>("parameter")
        .Field<&Animator::Transition::mode>("mode")
        .Field<&Animator::Transition::threshold>("threshold")
        .Field<&Animator::Transition::exitTime>("exitTime");
}

ENGINE_DECLARE(Animator) {
    DeclareComponent<Animator>("Engine.Animator")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&Animator::speed>("speed")
        .Authored()
        .Field<&Animator::applyRootMotion>("applyRootMotion")
        .Authored()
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
        .Method<&Animator::Play>("Play", {"stateName", "layer", "normalizedTime"})
        .Method("CrossFade", [](Animator& a, std::string_view state, float d) { a.CrossFade(state, d); })
        .Method<&Animator::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo", {"layerIndex"})
        .Method<&Animator::HasState>("HasState", {"name"})
        .Method<&Animator::Rebind>("Rebind");
}

} // namespace Engine
