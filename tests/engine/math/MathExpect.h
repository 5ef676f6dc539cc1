/*
 * Assertion helpers that compare vectors by distance and quaternions by rotation, and print both
 * values when they differ.
 */
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MathTest {

inline ::testing::AssertionResult Near(const Engine::Vector3& actual, const Engine::Vector3& expected,
                                       float tolerance = 1e-5f) {
    // One distance for the whole vector, not a check per component. A NaN distance fails the
    // comparison below, so NaN never counts as near.
    const float d = (actual - expected).magnitude();
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.ToString() << " is " << d << " away from " << expected.ToString();
}

inline ::testing::AssertionResult Near(const Engine::Vector4& actual, const Engine::Vector4& expected,
                                       float tolerance = 1e-5f) {
    const float d = (actual - expected).magnitude();
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.ToString() << " is " << d << " away from " << expected.ToString();
}

// Same rotation, either sign.
inline ::testing::AssertionResult SameRotation(const Engine::Quaternion& actual,
                                               const Engine::Quaternion& expected, float tolerance = 1e-5f) {
    // For unit quaternions |dot| is the cosine of half the angle between them. The default
    // tolerance of 1e-5 therefore accepts about half a degree; pass a smaller one where that is
    // too coarse.
    const float d = std::fabs(Engine::Quaternion::Dot(actual, expected));
    if (d >= 1.0f - tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.ToString() << " differs from " << expected.ToString() << " (|dot| " << d << ")";
}

} // namespace MathTest
