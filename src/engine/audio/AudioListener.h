#pragma once

#include "engine/scene/Behaviour.h"

namespace Engine {

// The ears of the scene. Headless: it only keeps its state; the enabled flag says whether it hears.
class AudioListener : public Behaviour {
public:
    static float volume() { return s_volume; }
    static void SetVolume(float value) { s_volume = value; }
    static bool pause() { return s_pause; }
    static void SetPause(bool value) { s_pause = value; }

private:
    static inline float s_volume = 1.0f;
    static inline bool s_pause = false;
};

} // namespace Engine
