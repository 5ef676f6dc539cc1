#pragma once

#include "engine/core/ArchiveHold.h"
#include "engine/core/Object.h"

#include <memory>
#include <string>

namespace Engine {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

// A clip of a given length. Headless: only its timing is kept.
class AnimationClip final : public Object, public std::enable_shared_from_this<AnimationClip> {
public:
    // The shared owner of an asset handed over as a plain pointer (by content or scripts); null for null.
    // Throws std::invalid_argument when nothing shares it (assets are made with std::make_shared).
    static std::shared_ptr<AnimationClip> Shared(AnimationClip* asset);
    // Throws std::invalid_argument when the length is negative.
    explicit AnimationClip(std::string name, float length = 1.0f, WrapMode wrapMode = WrapMode::Default);

    float length() const { return _length; }
    WrapMode wrapMode = WrapMode::Default;
    float frameRate = 60.0f;
    bool legacy = true;

protected:
    void DestroyNow() override {
        const auto hold = _archiveHold.Release(); // frees the archive's asset after marking it
        MarkDestroyed();
    }

private:
    friend class ArchiveHold<AnimationClip>;
    ArchiveHold<AnimationClip> _archiveHold;
    float _length;
};

} // namespace Engine
