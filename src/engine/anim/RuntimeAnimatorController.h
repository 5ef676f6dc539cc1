#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/core/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A controller asset: parameters, layers, states and transitions, and the clip each state plays, shared by
// every animator given it. Each list replaces what was there and is checked whole (a bad one is an error
// naming the controller and the entry, and changes nothing); as on Animator, setting the layers clears the
// states and transitions, and setting the states clears the transitions and the states' clips. A state with
// a clip lasts as long as the clip (its own length when the clip's is 0). Made by a script, it lives until
// Object.Destroy; an animator that uses it keeps what it last applied when it goes.
class RuntimeAnimatorController : public Object {
public:
    explicit RuntimeAnimatorController(std::string name = {});

    const std::vector<AnimatorControllerParameter>& parameters() const { return _parameters; }
    void SetParameters(const std::vector<AnimatorControllerParameter>& parameters);
    const std::vector<AnimatorLayerDefinition>& layers() const { return _layers; }
    void SetLayers(const std::vector<AnimatorLayerDefinition>& layers);
    const std::vector<AnimatorStateDefinition>& states() const { return _states; }
    void SetStates(const std::vector<AnimatorStateDefinition>& states);
    const std::vector<AnimatorTransition>& transitions() const { return _transitions; }
    void SetTransitions(const std::vector<AnimatorTransition>& transitions);

    // The clip a state plays (null: none). Throws std::invalid_argument naming the state and layer when the
    // controller has no such state.
    void SetMotion(std::string_view state, std::shared_ptr<AnimationClip> clip, int layer = 0);
    AnimationClip* GetMotion(std::string_view state, int layer = 0) const;
    // The states' clips as the controller's own, one per state (null for a state without one).
    const std::vector<std::shared_ptr<AnimationClip>>& motions() const { return _motions; }
    // The same as content writes them: one clip (or null) per state, in the order of `states`; a shorter
    // list leaves the other states without. Throws std::invalid_argument for more clips than states.
    std::vector<AnimationClip*> motionList() const;
    void SetMotionList(const std::vector<AnimationClip*>& clips);

    // Every distinct clip its states play, in state order, overrides applied.
    std::vector<AnimationClip*> animationClips() const;

    // What an animator applies. The controller that holds the definition (an override controller's base;
    // null when it has none), and the clip played for one of that definition's clips.
    virtual const RuntimeAnimatorController* definition() const { return this; }
    virtual std::shared_ptr<AnimationClip> ClipFor(const std::shared_ptr<AnimationClip>& original) const {
        return original;
    }
    // Change counters: `structureRevision` moves when the definition changes, `revision` on any change the
    // animators see (clips included). Both only grow.
    virtual std::uint64_t structureRevision() const { return _structureRevision; }
    virtual std::uint64_t revision() const { return _revision; }

protected:
    static std::uint64_t NextRevision();
    void ClipsChanged() { _revision = NextRevision(); }

private:
    void StructureChanged() { _structureRevision = _revision = NextRevision(); }
    int FindState(std::string_view state, int layer) const;
    void CheckTransitions(const std::vector<AnimatorTransition>& transitions,
                          const std::vector<AnimatorControllerParameter>& parameters,
                          const char* field) const;

    std::vector<AnimatorControllerParameter> _parameters;
    std::vector<AnimatorLayerDefinition> _layers{AnimatorLayerDefinition{"Base Layer", 1.0f}};
    std::vector<AnimatorStateDefinition> _states;
    std::vector<std::shared_ptr<AnimationClip>> _motions; // by state
    std::vector<AnimatorTransition> _transitions;
    std::uint64_t _structureRevision = 0, _revision = 0;
};

} // namespace Engine
