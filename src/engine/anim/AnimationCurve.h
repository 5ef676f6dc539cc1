#pragma once

#include "engine/anim/Keyframe.h"

#include <initializer_list>
#include <vector>

namespace Engine {

// Keys sorted by time, cubic Hermite between keys, the end values held before the first key and after the
// last one. No two keys share a time.
class AnimationCurve {
public:
    AnimationCurve() = default;
    // Sorts the keys; throws std::invalid_argument when two share a time or a time is not finite.
    AnimationCurve(std::initializer_list<Keyframe> keys);
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Inserts in time order and returns the new index; -1 (and no change) when a key has that time already.
    // Throws std::invalid_argument for a time that is not finite.
    int AddKey(Keyframe key);
    // A key with flat tangents.
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value}); }
    // Replaces the key at `index` and returns its new index. When another key already sits at key.time,
    // the replaced key keeps its old time. Throws std::out_of_range for a bad index.
    int MoveKey(int index, Keyframe key);
    // Throws std::out_of_range for a bad index.
    void RemoveKey(int index);
    // Replaces every key, with the constructor's checks.
    void SetKeys(std::vector<Keyframe> keys);

    int length() const { return static_cast<int>(_keys.size()); }
    // Throws std::out_of_range for a bad index.
    const Keyframe& operator[](int index) const;
    const std::vector<Keyframe>& keys() const { return _keys; }

    // 0 for an empty curve. Allocates nothing.
    float Evaluate(float time) const;

    // A straight line from (timeStart, valueStart) to (timeEnd, valueEnd); one key when the times are equal.
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    // Flat tangents at both ends: smooth start and stop.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

private:
    int CheckIndex(int index, const char* what) const;
    std::vector<Keyframe> _keys;
};

} // namespace Engine
