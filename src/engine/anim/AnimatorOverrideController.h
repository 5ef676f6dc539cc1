#pragma once

#include "engine/anim/RuntimeAnimatorController.h"
#include "engine/core/Ref.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

// A controller that plays its base controller's states with some clips replaced, each named by the base's
// clip it replaces. Animators using it see a replacement at their next frame, where they are kept; a new
// base (or a change to the base's definition) applies afresh. The overrides are kept by clip name, so they
// survive a change of base that has clips of the same names.
class AnimatorOverrideController final : public RuntimeAnimatorController {
public:
    explicit AnimatorOverrideController(RuntimeAnimatorController* controller = nullptr);

    RuntimeAnimatorController* runtimeAnimatorController() const { return _base.get(); }
    // Throws std::invalid_argument when `controller` is this one or is based on it.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);

    // The clip played for the base's clip `originalName`: the replacement, else the original. Throws
    // std::invalid_argument naming the clip and the controller when the base plays no clip of that name.
    AnimationClip* GetClip(std::string_view originalName) const;
    // Replaces the base's clip `originalName` with `clip`; null puts the original back. Throws as GetClip.
    void SetClip(std::string_view originalName, std::shared_ptr<AnimationClip> clip);
    // The number of distinct clips of the base, each of which may be replaced.
    int overridesCount() const;

    const RuntimeAnimatorController* definition() const override;
    std::shared_ptr<AnimationClip> ClipFor(const std::shared_ptr<AnimationClip>& original) const override;
    std::uint64_t structureRevision() const override;
    std::uint64_t revision() const override;

private:
    const std::shared_ptr<AnimationClip>* FindOriginal(std::string_view name, const char* op) const;

    Ref<RuntimeAnimatorController> _base;
    std::uint64_t _baseRevision = 0; // moves when the base is replaced
    std::vector<std::pair<std::string, std::shared_ptr<AnimationClip>>> _overrides;
};

} // namespace Engine
