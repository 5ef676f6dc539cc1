#pragma once

#include "engine/core/Object.h"

#include <string>

namespace Engine {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

// A clip of a given length. Headless: only its timing is kept.
class AnimationClip final : public Object {
public:
    // Throws std::invalid_argument when the length is negative.
    explicit AnimationClip(std::string name, float length = 1.0f, WrapMode wrapMode = WrapMode::Default);

    float length() const { return _length; }
    WrapMode wrapMode = WrapMode::Default;
    float frameRate = 60.0f;
    bool legacy = true;

protected:
    void DestroyNow() override { MarkDestroyed(); }

private:
    float _length;
};

} // namespace Engine
