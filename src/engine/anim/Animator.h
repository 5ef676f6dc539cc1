#pragma once

#include "engine/scene/Behaviour.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The numbers are the ones content and scripts use for the kinds.
enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    int nameHash = 0;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

// A state of the controller as content authors it.
struct AnimatorStateDefinition {
    std::string name;
    float length = 1.0f;
    bool loop = true;
};

struct AnimatorStateInfo {
    int nameHash = 0;
    int fullPathHash = 0;
    float length = 0.0f;
    // Cycles since the state began (1 = one full length).
    float normalizedTime = 0.0f;
    bool loop = false;
    bool IsName(std::string_view name) const;
};

// A state machine over named states driven by typed parameters. A transition leaves its state (or any
// state) when its condition holds; a trigger it reads is reset when it fires. Reading or setting a
// parameter that does not exist, or as the wrong kind, logs a warning and does nothing.
class Animator : public Behaviour {
public:
    enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
    struct Transition {
        std::string from; // empty: from any state
        std::string to;
        std::string parameter; // empty: when the state's time reaches exitTime
        ConditionMode mode = ConditionMode::If;
        float threshold = 0.0f;
        float exitTime = 1.0f;
    };

    // The controller: parameters, states and transitions, as content authors them.
    // Throws std::invalid_argument when the name is empty or already used.
    void AddParameter(std::string name, AnimatorControllerParameterType type);
    // The first state added is the default. Throws std::invalid_argument for an empty or repeated name or
    // a length that is not positive.
    void AddState(std::string name, float length = 1.0f, bool loop = true);
    // Throws std::invalid_argument when a state or the parameter does not exist.
    void AddTransition(Transition transition);
    const std::vector<AnimatorControllerParameter>& parameters() const { return _parameters; }
    // Whole controller parts at once (content): each replaces what was there, with the checks of the Add
    // calls; values go back to the parameters' defaults and the animator to the first state. Transitions
    // name states and parameters, so they come last.
    void SetParameters(const std::vector<AnimatorControllerParameter>& parameters);
    std::vector<AnimatorStateDefinition> states() const;
    void SetStates(const std::vector<AnimatorStateDefinition>& states);
    const std::vector<Transition>& transitions() const { return _transitions; }
    void SetTransitions(const std::vector<Transition>& transitions);
    int parameterCount() const { return static_cast<int>(_parameters.size()); }
    bool HasState(std::string_view name) const;

    static int StringToHash(std::string_view name);

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Hash forms.
    void SetFloat(int id, float value);
    void SetInteger(int id, int value);
    void SetBool(int id, bool value);
    void SetTrigger(int id);

    // Jumps to a state at a normalised time. An unknown state logs a warning.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    void CrossFade(std::string_view stateName, float /*transitionDuration*/, int layer = -1) {
        Play(stateName, layer);
    }
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    const std::string& currentState() const;

    float speed = 1.0f;
    bool applyRootMotion = false;
    // Back to the default state with default parameter values.
    void Rebind();
    void Update() override;
    void OnEnable() override;

private:
    struct Value {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    struct State {
        std::string name;
        int hash;
        float length;
        bool loop;
    };
    int Find(std::string_view name, AnimatorControllerParameterType type, const char* op) const;
    int FindHash(int hash, AnimatorControllerParameterType type, const char* op) const;
    int FindState(std::string_view name) const;
    bool Holds(const Transition& t);
    void Enter(int state, float normalizedTime);

    std::vector<AnimatorControllerParameter> _parameters;
    std::vector<Value> _values;
    std::vector<State> _states;
    std::vector<Transition> _transitions;
    int _current = -1;
    float _time = 0.0f; // seconds in the current state
};

} // namespace Engine
