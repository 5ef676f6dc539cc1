#pragma once

namespace Engine {

// Frame clock of the running player. Inside a fixed step deltaTime is the fixed step length.
class Time {
public:
    static float deltaTime() { return s_deltaTime; }
    static float unscaledDeltaTime() { return s_unscaledDeltaTime; }
    static float fixedDeltaTime() { return s_fixedDeltaTime; }
    static void SetFixedDeltaTime(float value);
    static float time() { return s_time; }
    static float fixedTime() { return s_fixedTime; }
    static float unscaledTime() { return s_unscaledTime; }
    // Advances with the wall clock in real-time mode, with the unscaled frame times in deterministic mode.
    static float realtimeSinceStartup() { return static_cast<float>(s_realtime); }
    static double realtimeSinceStartupAsDouble() { return s_realtime; }
    static float timeScale() { return s_timeScale; }
    // Throws std::invalid_argument for a negative scale.
    static void SetTimeScale(float value);
    static int frameCount() { return s_frameCount; }
    static bool inFixedTimeStep() { return s_inFixedStep; }
    static float maximumDeltaTime() { return s_maximumDeltaTime; }
    // Throws std::invalid_argument unless positive.
    static void SetMaximumDeltaTime(float value);
    // Game time in double precision: what timed waits and delayed destroys are measured against.
    static double timeAsDouble() { return s_timeD; }

private:
    friend class Player;
    static void Reset();

    static inline float s_deltaTime = 0.0f;
    static inline float s_unscaledDeltaTime = 0.0f;
    static inline float s_frameDeltaTime = 0.0f; // the scaled frame delta, restored after fixed steps
    static inline float s_fixedDeltaTime = 0.02f;
    static inline float s_time = 0.0f;
    static inline double s_timeD = 0.0;
    static inline float s_fixedTime = 0.0f;
    static inline float s_unscaledTime = 0.0f;
    static inline double s_realtime = 0.0;
    static inline float s_timeScale = 1.0f;
    static inline int s_frameCount = 0;
    static inline bool s_inFixedStep = false;
    static inline float s_maximumDeltaTime = 1.0f / 3.0f;
};

} // namespace Engine
