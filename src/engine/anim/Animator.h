#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class AnimationClip;
class RuntimeAnimatorController;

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

// A state of the controller as content authors it. State names are unique within their layer.
struct AnimatorStateDefinition {
    std::string name;
    float length = 1.0f;
    bool loop = true;
    int layer = 0;
};

// A layer runs its own state machine over the animator's shared parameters. Layer 0 is the base layer,
// whose weight is always 1.
struct AnimatorLayerDefinition {
    std::string name;
    float defaultWeight = 0.0f;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

// Leaves its state (or any state of its layer) when its condition holds.
struct AnimatorTransition {
    std::string from; // empty: from any state
    std::string to;
    std::string parameter; // empty: when the state's time reaches exitTime
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
    float exitTime = 1.0f;
    int layer = 0;
};

// Normal follows scaled game time; AnimatePhysics advances by the fixed step; UnscaledTime ignores
// Time.timeScale (interface animations that run while the game is paused).
enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

struct AnimatorStateInfo {
    int nameHash = 0;
    // The hash of "<layer name>.<state name>".
    int fullPathHash = 0;
    float length = 0.0f;
    // Cycles since the state began (1 = one full length).
    float normalizedTime = 0.0f;
    bool loop = false;
    bool IsName(std::string_view name) const;
};

// State machines (one per layer) over named states driven by typed parameters. A transition leaves its
// state (or any state) when its condition holds; a trigger it reads is reset when it fires. Reading or
// setting a parameter that does not exist, or as the wrong kind, logs a warning and does nothing. A layer
// index outside the layers is an error (std::out_of_range naming it).
class Animator : public Behaviour {
public:
    using ConditionMode = AnimatorConditionMode;
    using Transition = AnimatorTransition;

    Animator();

    // The controller: parameters, layers, states and transitions, as content authors them.
    // Throws std::invalid_argument when the name is empty or already used.
    void AddParameter(std::string name, AnimatorControllerParameterType type);
    // Returns the new layer's index. Throws std::invalid_argument for an empty or repeated name.
    int AddLayer(std::string name, float defaultWeight = 0.0f);
    // The first state added to a layer is its default. Throws std::invalid_argument for an empty or repeated
    // name or a length that is not positive, std::out_of_range for a layer that does not exist.
    void AddState(std::string name, float length = 1.0f, bool loop = true, int layer = 0);
    // Throws std::invalid_argument when a state of its layer or the parameter does not exist.
    void AddTransition(Transition transition);
    const std::vector<AnimatorControllerParameter>& parameters() const { return _parameters; }
    // Whole controller parts at once (content): each replaces what was there, with the checks of the Add
    // calls, and a bad list changes nothing. Values go back to the parameters' defaults and every layer to
    // its first state. Layers hold states and states are named by transitions, so setting the layers
    // clears the states and transitions, and setting the states clears the transitions: layers, then
    // states, then transitions. Parameters may come at any point, but not drop one a transition reads.
    void SetParameters(const std::vector<AnimatorControllerParameter>& parameters);
    std::vector<AnimatorLayerDefinition> layers() const;
    // An empty list leaves one empty base layer.
    void SetLayers(const std::vector<AnimatorLayerDefinition>& layers);
    // Every layer's states, layer by layer.
    std::vector<AnimatorStateDefinition> states() const;
    void SetStates(const std::vector<AnimatorStateDefinition>& states);
    std::vector<Transition> transitions() const;
    void SetTransitions(const std::vector<Transition>& transitions);
    int parameterCount() const { return static_cast<int>(_parameters.size()); }
    // The controller asset: setting one applies its definition and clips as the lists above do (values to
    // their defaults, every layer to its first state); after that the animator follows it, taking a
    // replaced clip at its next frame where it is and a changed definition afresh. Null drops the
    // controller and keeps the definition the animator has.
    RuntimeAnimatorController* runtimeAnimatorController() const { return _controller.get(); }
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    // The clip the current state of a layer plays (null when none).
    AnimationClip* GetCurrentClip(int layerIndex) const;
    // Whether some layer has a state of that name.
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

    // Layers.
    int layerCount() const { return static_cast<int>(_layers.size()); }
    const std::string& GetLayerName(int layerIndex) const;
    // -1 when no layer has that name.
    int GetLayerIndex(std::string_view layerName) const;
    float GetLayerWeight(int layerIndex) const;
    // Clamped to [0, 1]; the base layer keeps 1. Throws std::invalid_argument for a weight that is not a
    // number.
    void SetLayerWeight(int layerIndex, float weight);

    // Jumps to a state at a normalised time. Layer -1 is the first layer that has the state. An unknown
    // state logs a warning and changes nothing.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    // By the state's name hash or full path hash.
    void Play(int stateHash, int layer = -1, float normalizedTime = 0.0f);
    // Headless: nothing is blended, so a cross-fade arrives at once.
    void CrossFade(std::string_view stateName, float /*transitionDuration*/, int layer = -1,
                   float normalizedTime = 0.0f) {
        Play(stateName, layer, normalizedTime);
    }
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) const;
    // The current state of a layer ("" before it has one).
    const std::string& currentState(int layerIndex = 0) const;

    float speed = 1.0f;
    bool applyRootMotion = false;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    // Back to every layer's default state and weight, with default parameter values.
    void Rebind();
    void FixedUpdate() override;
    void Update() override;
    void OnEnable() override;
    // The authored controller came over; the parameter values and where each layer is go with it.
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        const auto& o = static_cast<const Animator&>(original);
        _values = o._values;
        _layers = o._layers;
        _controller = o._controller;
        _appliedStructure = o._appliedStructure;
        _appliedRevision = o._appliedRevision;
    }

private:
    struct Value {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    struct State {
        std::string name;
        int hash;
        int fullPathHash;
        float length; // the clip's, else ownLength
        bool loop;
        float ownLength;
        std::shared_ptr<AnimationClip> original; // the controller's clip
        std::shared_ptr<AnimationClip> motion;   // what plays for it
    };
    // A transition with its names resolved to indices in its layer and the parameters.
    struct Link {
        Transition def;
        int from; // -1: any state
        int to;
        int parameter; // -1: exit time
    };
    struct Layer {
        std::string name;
        float defaultWeight;
        float weight;
        std::vector<State> states;
        std::vector<Link> links;
        int current = -1;
        float time = 0.0f; // seconds in the current state
    };
    int Find(std::string_view name, AnimatorControllerParameterType type, const char* op) const;
    int FindHash(int hash, AnimatorControllerParameterType type, const char* op) const;
    int FindParameter(std::string_view name) const;
    const Layer& LayerAt(int layerIndex, const char* op) const;
    Layer& LayerAt(int layerIndex, const char* op);
    static int FindState(const Layer& layer, std::string_view name);
    void FollowController();
    void ApplyController(const RuntimeAnimatorController& controller);
    void ApplyClips(const RuntimeAnimatorController& controller);
    Link Resolve(const Transition& t, const std::vector<AnimatorControllerParameter>& parameters,
                 const char* where) const;
    bool Holds(const Layer& layer, const Link& link);
    void Advance(float dt);
    static void Enter(Layer& layer, int state, float normalizedTime);

    std::vector<AnimatorControllerParameter> _parameters;
    std::vector<Value> _values;
    std::vector<Layer> _layers;
    Ref<RuntimeAnimatorController> _controller;
    std::uint64_t _appliedStructure = 0, _appliedRevision = 0;
};

} // namespace Engine
