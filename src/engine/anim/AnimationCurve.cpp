/*
 * Stores keyframes sorted by time and interpolates between neighbours with cubic Hermite segments.
 * Construction, SetKeys, AddKey and MoveKey each keep two rules: key times are finite, and no two
 * keys share a time. Evaluate depends on both, because it finds its segment by binary search and
 * divides by the time between the two keys. The static builders produce ordinary curves of one or
 * two keys, and the registrations at the end give scripts the same operations on shared curve
 * objects.
 */
#include "engine/anim/AnimationCurve.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

// The strict comparison makes lower_bound stop at the first key at or after the time, so a key at
// exactly that time is the one found.
bool EarlierThan(const Keyframe& key, float time) {
    return key.time < time;
}

// NaN would break the ordering that sorting and searching rely on, and an infinite time would
// spoil the segment length. Values and tangents are not checked here; Evaluate gives non-finite
// tangents a meaning of their own.
void CheckTime(float time, const char* where) {
    if (!std::isfinite(time))
        throw std::invalid_argument(
            fmt::format("AnimationCurve::{}: key.time must be finite (got {})", where, time));
}

} // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys)
    : AnimationCurve(std::vector<Keyframe>(keys)) {}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SetKeys(std::move(keys));
}

// Works on its own copy and assigns it last, so a rejected list leaves the curve's present keys as
// they were.
void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    for (const Keyframe& key : keys)
        CheckTime(key.time, "SetKeys");
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // Equal times are neighbours only after sorting, which is why this check comes second: times
    // 0, 1, 0 become 0, 0, 1 and are refused.
    const auto twin = std::adjacent_find(
        keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; });
    if (twin != keys.end())
        throw std::invalid_argument(fmt::format("AnimationCurve: two keys at time {}", twin->time));
    _keys = std::move(keys);
}

int AnimationCurve::AddKey(Keyframe key) {
    CheckTime(key.time, "AddKey");
    const auto at = std::lower_bound(_keys.begin(), _keys.end(), key.time, EarlierThan);
    // A taken time is reported as -1 and the existing key stays unchanged. Otherwise the result is
    // the new key's index: adding 1.5 to keys at 0, 1 and 2 returns 2.
    if (at != _keys.end() && at->time == key.time) return -1;
    // Two statements: insert may reallocate, so begin() must be taken after it.
    const auto inserted = _keys.insert(at, key);
    return static_cast<int>(inserted - _keys.begin());
}

int AnimationCurve::MoveKey(int index, Keyframe key) {
    CheckIndex(index, "MoveKey");
    CheckTime(key.time, "MoveKey");
    // This search must run before the erase, while index still refers to the full list. If another
    // key holds the wanted time, the moved key keeps its old time but still takes the new value
    // and tangents.
    const auto occupied = std::lower_bound(_keys.begin(), _keys.end(), key.time, EarlierThan);
    if (occupied != _keys.end() && occupied->time == key.time && occupied - _keys.begin() != index)
        key.time = _keys[static_cast<std::size_t>(index)].time;
    _keys.erase(_keys.begin() + index);
    // The erase shifted the later keys and invalidated iterators, so the position is searched
    // again. With keys at 0, 1 and 2, moving key 0 to 1.5 leaves 1 and 2 and returns the new index
    // 1.
    const auto at = std::lower_bound(_keys.begin(), _keys.end(), key.time, EarlierThan);
    // Two statements: insert may reallocate, so begin() must be taken after it.
    const auto inserted = _keys.insert(at, key);
    return static_cast<int>(inserted - _keys.begin());
}

void AnimationCurve::RemoveKey(int index) {
    CheckIndex(index, "RemoveKey");
    _keys.erase(_keys.begin() + index);
}

// The reference points into the key vector, so adding, moving or removing keys can invalidate it.
const Keyframe& AnimationCurve::operator[](int index) const {
    return _keys[static_cast<std::size_t>(CheckIndex(index, "operator[]"))];
}

int AnimationCurve::CheckIndex(int index, const char* what) const {
    if (index < 0 || index >= length())
        throw std::out_of_range(
            fmt::format("AnimationCurve::{}: index {} out of range (length {})", what, index, length()));
    return index;
}

float AnimationCurve::Evaluate(float time) const {
    if (_keys.empty()) return 0.0f;
    const Keyframe& first = _keys.front();
    const Keyframe& last = _keys.back();
    // Written so that NaN lands on the first key.
    if (!(time > first.time)) return first.value;
    // Times outside the keys take the nearest end value. Including the last key's own time here
    // guarantees that the search below finds a following key.
    if (time >= last.time) return last.value;

    // First key after `time`; it exists and is not the first key.
    const auto next = std::upper_bound(_keys.begin(), _keys.end(), time,
                                       [](float t, const Keyframe& key) { return t < key.time; });
    const Keyframe& k0 = *(next - 1);
    const Keyframe& k1 = *next;
    // A non-finite tangent on either side of the segment turns it into a step that holds the left
    // value until the next key. It also keeps infinity out of the sums below, where multiplying it
    // by 0 would give NaN.
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;

    // Greater than zero because key times are distinct, so the division that maps the segment to
    // 0..1 is well defined.
    const float dt = k1.time - k0.time;
    const float u = (time - k0.time) / dt;
    const float u2 = u * u;
    const float u3 = u2 * u;
    // The weights h00 and h01 blend the two values, h10 and h11 the tangents. Tangents are slopes
    // per unit of time, hence the factor dt. With both tangents 0 and values 0 and 10, u = 0.25
    // gives h01 = 0.15625 and a result of 1.5625.
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h10 = u3 - 2.0f * u2 + u;
    const float h01 = -2.0f * u3 + 3.0f * u2;
    const float h11 = u3 - u2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Equal times collapse to a single key with the start value, since SetKeys refuses twins and
    // the slope would divide by zero.
    if (timeStart == timeEnd) return AnimationCurve{Keyframe{timeStart, valueStart}};
    // Giving both keys this slope makes the Hermite segment a straight line. From (0, 0) to (2,
    // 10) the slope is 5, and at time 1 the tangent terms 1.25 and -1.25 cancel, leaving 5.
    const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve{Keyframe{timeStart, valueStart, slope, slope},
                          Keyframe{timeEnd, valueEnd, slope, slope}};
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe{timeStart, value}};
    return AnimationCurve{Keyframe{timeStart, value}, Keyframe{timeEnd, value}};
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe{timeStart, valueStart}};
    // No slopes are passed, unlike in Linear, so the shape between the keys comes from Keyframe's
    // default tangents.
    return AnimationCurve{Keyframe{timeStart, valueStart}, Keyframe{timeEnd, valueEnd}};
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(AnimationCurve) {
    using K = Keyframe;
    R::Value<K>("Engine.Keyframe")
        .Constructor<>()
        .Constructor([](float time, float value) {
            return K{time, value};
        })
        .Constructor([](float time, float value, float inTangent, float outTangent) {
            return K{time, value, inTangent, outTangent};
        })
        .Field<&K::time>("time")
        .Field<&K::value>("value")
        .Field<&K::inTangent>("inTangent")
        .Field<&K::outTangent>("outTangent");
    using C = AnimationCurve;
    using Shared = std::shared_ptr<C>;
    // Reading keys gives a copy of the list, so a script that edits it must assign it back, which
    // sorts and checks it through SetKeys.
    R::Record<C>("Engine.AnimationCurve")
        .Constructor<>()
        .Constructor([](std::vector<Keyframe> keys) { return std::make_shared<C>(std::move(keys)); })
        .Property<&C::length>("length")
        .Property(
            "keys", [](const C& c) { return c.keys(); },
            [](C& c, std::vector<Keyframe> k) { c.SetKeys(std::move(k)); })
        .Method("AddKey", [](C& c, const Keyframe& key) { return c.AddKey(key); }, {"key"})
        .Method("AddKey", [](C& c, float time, float value) { return c.AddKey(time, value); },
                {"time", "value"})
        .Method<&C::MoveKey>("MoveKey", {"index", "key"})
        .Method<&C::RemoveKey>("RemoveKey", {"index"})
        .Method<&C::Evaluate>("Evaluate", {"time"})
        .Static(
            "Linear",
            [](float t0, float v0, float t1, float v1) { return Shared(new C(C::Linear(t0, v0, t1, v1))); },
            {"timeStart", "valueStart", "timeEnd", "valueEnd"})
        .Static("Constant", [](float t0, float t1, float v) { return Shared(new C(C::Constant(t0, t1, v))); },
                {"timeStart", "timeEnd", "value"})
        .Static("EaseInOut",
                [](float t0, float v0, float t1, float v1) {
                    return Shared(new C(C::EaseInOut(t0, v0, t1, v1)));
                },
                {"timeStart", "valueStart", "timeEnd", "valueEnd"});
}

} // namespace Engine
