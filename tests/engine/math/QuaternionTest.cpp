/*
 * Pins down the conventions and edge cases of the quaternion type: handedness, Euler order, angle
 * ranges, interpolation and building rotations from directions. Since q and -q are the same
 * rotation, results are mostly compared through SameRotation or by turning a vector, and
 * components are compared directly only where the exact value matters. Angles are in degrees
 * throughout. Many tables include degenerate input, such as zero vectors, opposite directions and
 * gimbal lock.
 */
#include "engine/math/Quaternion.h"

#include "MathExpect.h"
#include "engine/math/Vector3.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Engine::Quaternion;
using Engine::Vector3;
using MathTest::Near;
using MathTest::SameRotation;

// Quarter turns map one axis exactly onto another, so a wrong sign or order gives a plainly
// different vector instead of a small error.
TEST(QuaternionConventions, RotatesVectorsLeftHandedInZxyOrder) {
    struct Case {
        const char* name;
        Quaternion rotation;
        Vector3 input;
        Vector3 expected;
    };
    // The two-angle rows tell the orders apart. With Euler(90, 90, 0), turning about x first sends
    // forward to down, which y leaves alone; y first would send it to right, which x leaves alone.
    // Likewise Euler(90, 0, 90) takes right to up about z and then to forward about x.
    const Case cases[] = {
        {"+90 about y turns forward to right", Quaternion::Euler(0, 90, 0), Vector3::forward, Vector3::right},
        {"+90 about z turns right to up", Quaternion::Euler(0, 0, 90), Vector3::right, Vector3::up},
        {"+90 about z turns up to left", Quaternion::Euler(0, 0, 90), Vector3::up, Vector3::left},
        {"+90 about x turns forward to down", Quaternion::Euler(90, 0, 0), Vector3::forward, Vector3::down},
        {"x before y: forward", Quaternion::Euler(90, 90, 0), Vector3::forward, Vector3::down},
        {"x before y: right", Quaternion::Euler(90, 90, 0), Vector3::right, Vector3::back},
        {"z before y", Quaternion::Euler(0, 90, 90), Vector3::right, Vector3::up},
        {"z before x", Quaternion::Euler(90, 0, 90), Vector3::right, Vector3::forward},
        {"vector overload", Quaternion::Euler(Vector3{0, -90, 0}), Vector3::forward, Vector3::left},
        {"angle-axis about up", Quaternion::AngleAxis(90, Vector3::up), Vector3::forward, Vector3::right},
        {"angle-axis, unnormalised axis", Quaternion::AngleAxis(-90, Vector3{0, 5, 0}), Vector3::forward,
         Vector3::left},
        {"products apply right to left", Quaternion::Euler(0, 90, 0) * Quaternion::Euler(0, 0, 90),
         Vector3::right, Vector3::up},
        {"zero axis is identity", Quaternion::AngleAxis(45, Vector3::zero), Vector3{1, 2, 3},
         Vector3{1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Near(c.rotation * c.input, c.expected));
    }
}

TEST(QuaternionConventions, EulerAnglesReadBackInRangeAndRoundTrip) {
    struct Case {
        Vector3 euler;
        Vector3 expected;
    };
    // Pitch reads back in 0 to 90 or 270 to 360, so 100 about x has to come back as 80 with half
    // turns in y and z. At pitch 90 only y - z counts, and (90, 30, 20) becomes y = 10; at -90 it
    // is y + z, and 0 and 40 become 40.
    const Case cases[] = {
        {{-10, 0, 0}, {350, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{10, -20, -30}, {10, 340, 330}},
        {{0, 0, 370}, {0, 0, 10}},
        {{100, 0, 0}, {80, 180, 180}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-45, 200, 10}, {315, 200, 10}},
        // Gimbal lock: only y -+ z is defined and it all goes into y.
        {{90, 30, 0}, {90, 30, 0}},
        {{90, 30, 20}, {90, 10, 0}},
        {{-90, 0, 40}, {270, 40, 0}},
        {{90.00001f, 30, 20}, {90, 10, 0}},
        // Just below 0 must not read back as 360 after rounding to float.
        {{0, -1e-6f, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.euler.ToString());
        const Quaternion q = Quaternion::Euler(c.euler);
        const Vector3 back = q.eulerAngles();
        // The range is half open: 0 is allowed, 360 is not.
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_TRUE(Near(back, c.expected, 2e-3f)) << back.ToString();
        // Guards the expected values as well: the angles read back must describe the rotation that
        // was put in.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(back), q));
    }
}

TEST(QuaternionConventions, EulerRoundTripNearGimbalLock) {
    // These approach 90 and 270 from both sides; -89.99 reads back as 270.01.
    const float pitches[] = {89.9f, 89.999f, 90.0f, 90.001f, -89.99f, 269.9999f};
    for (float pitch : pitches) {
        SCOPED_TRACE(pitch);
        const Quaternion q = Quaternion::Euler(pitch, 37, 21);
        // Close to the lock y and z can trade against each other with hardly any effect on the
        // rotation, so the rotations are compared and not the angles.
        const Quaternion again = Quaternion::Euler(q.eulerAngles());
        EXPECT_TRUE(SameRotation(again, q, 1e-6f));
        // A finer check than the dot product: 1e-3 on a vector of about unit length is roughly
        // 0.06 degrees, while a dot tolerance of 1e-6 lets 0.16 degrees through.
        EXPECT_TRUE(Near(again * Vector3{0.3f, -0.5f, 0.8f}, q * Vector3{0.3f, -0.5f, 0.8f}, 1e-3f));
    }
}

TEST(QuaternionAngle, IsExactlyZeroBelowTheDotThresholdAndDegreesAbove) {
    struct Case {
        const char* name;
        Quaternion a, b;
        float expected;
        // 0 asks for an exact result of 0 and leaves `expected` unread.
        float tolerance;
    };
    const Quaternion quarter = Quaternion::AngleAxis(90, Vector3::up);
    // The dot of two rotations is the cosine of half their angle: 0.1 degree gives about 0.9999996
    // and counts as equal, 0.5 degree gives about 0.99999 and is measured. The opposite-sign row
    // has a dot of -1, so the sign must be dropped before the comparison.
    const Case cases[] = {
        {"0.1 degree is below the threshold", Quaternion::identity, Quaternion::AngleAxis(0.1f, Vector3::up),
         0, 0},
        {"same rotation, opposite sign", quarter, Quaternion{-quarter.x, -quarter.y, -quarter.z, -quarter.w},
         0, 0},
        {"half a degree is measured", Quaternion::identity, Quaternion::AngleAxis(0.5f, Vector3::right), 0.5f,
         0.01f},
        {"quarter turn", Quaternion::identity, quarter, 90, 1e-3f},
        {"between two turns", Quaternion::Euler(0, 30, 0), Quaternion::Euler(0, -30, 0), 60, 1e-3f},
        {"half turn", Quaternion::identity, Quaternion::Euler(0, 180, 0), 180, 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tolerance == 0)
            EXPECT_EQ(Quaternion::Angle(c.a, c.b), 0.0f);
        else
            EXPECT_NEAR(Quaternion::Angle(c.a, c.b), c.expected, c.tolerance);
    }
}

TEST(QuaternionRotateTowards, StepsByMaxDeltaAndReturnsTargetItselfWhenWithinReach) {
    struct Case {
        const char* name;
        Quaternion from, to;
        float maxDelta;
        bool reachesTarget;
    };
    const Quaternion quarter = Quaternion::AngleAxis(90, Vector3{0.2f, 1, 0});
    // Slightly off unit length so that "returns `to` itself" differs from any recomputed value.
    const Quaternion offUnit{0.0f, 0.70710f, 0.0f, 0.70712f};
    // The row with a maximum step of 0 still reaches its target, because Angle reports a gap of
    // 0.05 degrees as exactly 0.
    const Case cases[] = {
        {"step of 30 towards 90", Quaternion::identity, quarter, 30, false},
        {"step of 89 towards 90", Quaternion::identity, quarter, 89, false},
        {"step larger than the gap", Quaternion::identity, offUnit, 100, true},
        {"step just past the gap", Quaternion::identity, quarter, 90.001f, true},
        {"tiny gap counts as none", Quaternion::identity, Quaternion::AngleAxis(0.05f, Vector3::up), 0, true},
        {"step across a rolled start", Quaternion::Euler(0, 0, 40), Quaternion::Euler(10, 120, 0), 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion r = Quaternion::RotateTowards(c.from, c.to, c.maxDelta);
        if (c.reachesTarget) {
            // Compared component by component, since operator== accepts anything close enough and
            // would not show that the target itself came back.
            EXPECT_EQ(r.x, c.to.x);
            EXPECT_EQ(r.y, c.to.y);
            EXPECT_EQ(r.z, c.to.z);
            EXPECT_EQ(r.w, c.to.w);
        } else {
            const float total = Quaternion::Angle(c.from, c.to);
            // The first distance shows the step has the right length; together with the second,
            // which must be the rest of the gap, it shows the result lies on the shortest arc. A
            // step of 30 towards 90 leaves 60.
            EXPECT_NEAR(Quaternion::Angle(c.from, r), c.maxDelta, 2e-3f);
            EXPECT_NEAR(Quaternion::Angle(r, c.to), total - c.maxDelta, 2e-3f);
        }
    }
}

TEST(QuaternionInterpolation, ClampsFactorAndTakesTheShorterWay) {
    const Quaternion a = Quaternion::identity;
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up);
    // Taken literally, this is a turn of -270 degrees, and halfway along it would be -135 instead
    // of 45.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};

    // The clamped versions stop at the ends: -1 acts as 0 and 2 acts as 1.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, -1), a));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2), b));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, -1), a));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 2), b));
    // Unclamped, the same factors carry on at the same rate: 2 * 90 = 180 here and -1 * 90 = -90
    // below.
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2), Quaternion::AngleAxis(180, Vector3::up)));
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, -1), Quaternion::AngleAxis(-90, Vector3::up)));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::AngleAxis(22.5f, Vector3::up)));

    // -b is the same rotation; the blend must not swing the long way round.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up)));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up)));
    // Slerp is constant speed; nlerp is not, but both hit the midpoint.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, Quaternion::Euler(0, 160, 0), 0.1f)), 16, 1e-3f);
}

TEST(QuaternionLookRotation, HasGivenForwardAndUpClosestToRequested) {
    struct Case {
        const char* name;
        Vector3 forward, up;
        Vector3 expectedForward, expectedUp;
    };
    // The square root of one half, a component of a unit vector at 45 degrees.
    const float h = 0.70710678f;
    // The expected up is the requested one minus its part along forward, made unit length. For
    // forward (0, h, h), up loses (0, 0.5, 0.5), and the remaining (0, 0.5, -0.5) scales to (0, h,
    // -h). Neither input has to be a unit vector.
    const Case cases[] = {
        {"identity", Vector3::forward, Vector3::up, Vector3::forward, Vector3::up},
        {"turn right", Vector3::right, Vector3::up, Vector3::right, Vector3::up},
        {"look back", Vector3{0, 0, -3}, Vector3::up, Vector3::back, Vector3::up},
        {"pitched up 45", Vector3{0, 1, 1}, Vector3::up, Vector3{0, h, h}, Vector3{0, h, -h}},
        {"up is made perpendicular", Vector3{1, 1, 0}, Vector3::up, Vector3{h, h, 0}, Vector3{-h, h, 0}},
        {"custom up rolls", Vector3::forward, Vector3::right, Vector3::forward, Vector3::right},
        {"non-unit up", Vector3{0, 0, 5}, Vector3{0, 2, 2}, Vector3::forward, Vector3::up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        // Both axes are needed: forward alone leaves the roll around it open.
        EXPECT_TRUE(Near(q * Vector3::forward, c.expectedForward));
        EXPECT_TRUE(Near(q * Vector3::up, c.expectedUp));
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward, Vector3::right),
                             Quaternion::Euler(0, 0, -90)));
    // A zero forward gives no direction to look in, and the result is the identity.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero), Quaternion::identity));

    // Up parallel to forward: still a rotation that looks the right way.
    const Quaternion straightUp = Quaternion::LookRotation(Vector3::up, Vector3::up);
    EXPECT_TRUE(Near(straightUp * Vector3::forward, Vector3::up));
    // No particular up is expected, as every perpendicular one is equally close. The length check
    // shows that the rotation does not stretch or collapse vectors.
    EXPECT_NEAR((straightUp * Vector3::up).magnitude(), 1.0f, 1e-5f);
}

TEST(QuaternionFromToRotation, TurnsDirectionOntoTargetByTheSmallestAngle) {
    struct Case {
        Vector3 from, to;
    };
    // Exactly opposite vectors have no unique axis, since any perpendicular one gives a half turn,
    // so the checks below never name an axis. The last row is almost opposite, where a cross
    // product is nearly zero and easily loses its direction.
    const Case cases[] = {
        {Vector3::forward, Vector3::right},
        {{1, 2, 3}, {-2, 0.5f, 1}},
        {{0, 0, 2}, {0, 0, 7}},
        {Vector3::up, Vector3::down},
        {Vector3::right, Vector3::left},
        {Vector3::forward, Vector3::back},
        {{1, 1, 1}, {-2, -2, -2}},
        {{0.3f, -0.4f, 0.1f}, {-0.3f, 0.4f, -0.1f}},
        {{1, 0, 0}, {-1, 1e-4f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.ToString() + " -> " + c.to.ToString());
        const Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
        // A rotation keeps lengths, so both sides are normalised: (0, 0, 2) can be turned onto the
        // direction of (0, 0, 7) but not onto the vector.
        EXPECT_TRUE(Near(q * c.from.normalized(), c.to.normalized(), 1e-4f));
        // Many rotations take one direction to another; the smallest turns by exactly the angle
        // between them.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, q), Vector3::Angle(c.from, c.to), 0.02f);
    }
    // A zero vector has no direction to turn, so nothing is rotated.
    EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::zero, Vector3::up), Quaternion::identity));
}

TEST(QuaternionAlgebra, InverseAngleAxisEqualityAndText) {
    const Quaternion q = Quaternion::Euler(25, -70, 130);
    const Vector3 v{1.5f, -2, 0.25f};
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity));
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v, 1e-5f));
    // Rotating by a product equals rotating by its right factor first and its left factor second.
    EXPECT_TRUE(Near((q * Quaternion::Euler(0, 90, 0)) * v, q * (Quaternion::Euler(0, 90, 0) * v), 1e-5f));

    float angle = 0;
    Vector3 axis;
    // Both results come back through the arguments, and the axis comes back at unit length
    // although it went in as (1, 1, 0).
    Quaternion::AngleAxis(60, Vector3{1, 1, 0}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 60, 1e-3f);
    EXPECT_TRUE(Near(axis, Vector3{1, 1, 0}.normalized()));

    // Equality is dot > 0.999999 with sign: -q is not == q.
    EXPECT_TRUE(q == Quaternion::Euler(25, -70, 130.01f));
    // One degree apart gives a dot of about 0.99996, which is under the limit; the 0.01 degree
    // above stays well over it.
    EXPECT_FALSE(q == Quaternion::Euler(25, -70, 131));
    EXPECT_TRUE(q != Quaternion(-q.x, -q.y, -q.z, -q.w));
    EXPECT_TRUE(SameRotation(Quaternion{0, 0, 0, 3}.normalized(), Quaternion::identity));
    // A zero quaternion has no length to divide by, and normalising it gives the identity.
    EXPECT_TRUE(SameRotation(Quaternion::Normalize(Quaternion{0, 0, 0, 0}), Quaternion::identity));

    EXPECT_EQ(Quaternion::identity.ToString(), "(0.00000, 0.00000, 0.00000, 1.00000)");
    EXPECT_EQ(Quaternion().ToString(), Quaternion::identity.ToString());
    Quaternion writable;
    // Components are indexed in the order x, y, z, w, and the index operator gives write access.
    writable[1] = 0.5f;
    EXPECT_EQ(writable.y, 0.5f);
    try {
        (void)writable[4];
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The message has to contain the rejected index.
        EXPECT_NE(std::string(e.what()).find("4"), std::string::npos) << e.what();
    }
}
