/*
 * Checks colour, rectangle, box and ray arithmetic against results worked out by hand. Many tests
 * walk a table of cases, with SCOPED_TRACE naming the failing row, and then check single calls.
 * Exact comparison is used where a float result must match to the last bit, while Near,
 * EXPECT_FLOAT_EQ or EXPECT_NEAR allow for rounding. The edge rules matter most here: Rect leaves
 * out its far edges, whereas Bounds counts its faces as inside. The tests share no state, so their
 * order does not matter.
 */
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using Engine::Bounds;
using Engine::Color;
using Engine::Color32;
using Engine::Ray;
using Engine::Rect;
using Engine::Vector2;
using Engine::Vector3;
using MathTest::Near;

TEST(MathColor, ArithmeticLerpTextAndExactEquality) {
    const Color c{0.2f, 0.4f, 0.6f, 0.8f};
    // The expected sums are spelled out because equality is exact: 0.6f + 0.1f need not be the
    // same float as 0.7f.
    EXPECT_EQ(c + Color(0.1f, 0.1f, 0.1f, 0.1f), Color(0.2f + 0.1f, 0.4f + 0.1f, 0.6f + 0.1f, 0.8f + 0.1f));
    EXPECT_EQ(c * Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0.1f, 0.2f, 0.3f, 0.4f));
    // Doubling and halving a float lose no bits, so plain literals match here. Channels may exceed
    // 1, as arithmetic does not clamp.
    EXPECT_EQ(c * 2.0f, Color(0.4f, 0.8f, 1.2f, 1.6f));
    EXPECT_EQ(2.0f * c, c * 2.0f);
    EXPECT_EQ(c / 2.0f, Color(0.1f, 0.2f, 0.3f, 0.4f));
    // Alpha is subtracted like the other channels, so 1 - 1 leaves 0.
    EXPECT_EQ(Color::white - Color::red, Color(0, 1, 1, 0));
    // Exact, unlike vectors.
    EXPECT_NE(Color(0.5f, 0, 0), Color(0.5000001f, 0, 0));
    EXPECT_EQ(Color(1, 0, 0).a, 1.0f);
    // Alpha defaults to opaque, both when it is left out and when nothing is given.
    EXPECT_EQ(Color().a, 1.0f);

    // Factors outside 0 to 1 are clamped, so -1 gives the start and 2 gives the end.
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, -1), Color::black);
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 2), Color::white);
    EXPECT_EQ(Color::Lerp(Color::clear, Color::white, 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
    // Without the clamp, a factor of 2 goes twice the way from 0 to 0.5 and lands on 1; alpha
    // stays 1 because both ends have it.
    EXPECT_EQ(Color::LerpUnclamped(Color::black, Color::gray, 2), Color::white);

    EXPECT_FLOAT_EQ(Color::red.grayscale(), 0.299f);
    EXPECT_FLOAT_EQ(Color::white.grayscale(), 1.0f);
    EXPECT_EQ(Color::yellow, Color(1, 0.92156863f, 0.015686275f, 1));
    EXPECT_EQ(Color::grey, Color::gray);
    EXPECT_EQ(Color::clear.a, 0.0f);
    EXPECT_EQ(Color::red.ToString(), "RGBA(1.000, 0.000, 0.000, 1.000)");
    EXPECT_EQ(c[2], 0.6f);
    // Valid indices are 0 to 3, so 4 must throw instead of reading past the channels.
    EXPECT_THROW((void)c[4], std::out_of_range);
}

TEST(MathColor32, ConversionRoundsAndClamps) {
    struct Case {
        Color color;
        Color32 expected;
    };
    // Each channel is clamped to 0 to 1, then scaled by 255 and rounded: 0.002 gives 0.51 and so
    // 1, 0.998 gives 254.49 and so 254, while 7 is clamped to 255.
    const Case cases[] = {
        {Color::red, {255, 0, 0, 255}},
        // 127.5 rounds to 128, 254.745 to 255, 51.00000x to 51: rounding, not truncation.
        {{0.5f, 0.999f, 0.2f, 0.001f}, {128, 255, 51, 0}},
        {{0.002f, 0.998f, 0.75f, 1}, {1, 254, 191, 255}},
        {{-0.5f, 1.5f, 0, 7}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color.ToString());
        const Color32 converted = c.color;
        // Comparing the text makes a failure print both sets of channels.
        EXPECT_EQ(converted.ToString(), c.expected.ToString());
    }
    const Color back = Color32{255, 0, 51, 128};
    EXPECT_FLOAT_EQ(back.r, 1.0f);
    // The byte is divided by 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(back.b, 0.2f);
    EXPECT_FLOAT_EQ(back.a, 128.0f / 255.0f);
    // Every byte survives the round trip.
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        // A byte divided by 255 and multiplied back can land slightly off a whole number, and
        // rounding brings it back to the same byte.
        const Color32 again = Color(Color32{b, b, b, b});
        ASSERT_EQ(again.r, b) << v;
    }

    const Color32 black{0, 0, 0, 0};
    const Color32 white{255, 255, 255, 255};
    // Halfway is 127.5, which rounds up to 128 as in the conversion from Color.
    EXPECT_EQ(Color32::Lerp(black, white, 0.5f).ToString(), "RGBA(128, 128, 128, 128)");
    EXPECT_EQ(Color32::Lerp(black, white, 2), white);
    EXPECT_EQ(Color32::Lerp(black, white, -1), black);
    EXPECT_EQ(Color32(255, 0, 0, 255).ToString(), "RGBA(255, 0, 0, 255)");
}

TEST(MathRect, HalfOpenContainmentAndOverlap) {
    const Rect r{0, 0, 2, 1};
    struct Case {
        Vector2 point;
        bool inside;
    };
    // The rectangle covers x from 0 up to but not including 2, and y from 0 up to but not
    // including 1. Rectangles side by side therefore never both claim a point on their shared
    // edge.
    const Case cases[] = {
        {{0, 0}, true}, {{1.99f, 0.99f}, true}, {{2, 0.5f}, false}, {{1, 1}, false}, {{-0.01f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.ToString());
        EXPECT_EQ(r.Contains(c.point), c.inside);
    }
    // The z of a Vector3 plays no part, however large it is.
    EXPECT_TRUE(r.Contains(Vector3{1, 0.5f, 100}));
    EXPECT_TRUE(r.Overlaps({1, 0.5f, 2, 2}));
    EXPECT_FALSE(r.Overlaps({2, 0, 1, 1})); // edges touch only
    EXPECT_FALSE(r.Overlaps({-1, 0, 1, 1}));
    EXPECT_FALSE(r.Overlaps({0, 1, 2, 1}));
    // Starts at (2, 1) and runs backwards, covering the same area as r. The extra true argument is
    // what makes negative sizes count.
    const Rect inverted{2, 1, -2, -1};
    EXPECT_FALSE(inverted.Contains(Vector2{1, 0.5f}));
    EXPECT_TRUE(inverted.Contains(Vector2{1, 0.5f}, true));
    EXPECT_TRUE(inverted.Overlaps(r, true));

    // MinMaxRect takes two corners, the constructor a corner and a size: the width is 4 - 1 = 3
    // and the height 6 - 2 = 4.
    EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect(1, 2, 3, 4).center(), Vector2(2.5f, 4));
    EXPECT_EQ(Rect(1, 2, 3, 4).max(), Vector2(4, 6));
    EXPECT_EQ(Rect(1, 2, 3, 4).ToString(), "(x:1.00, y:2.00, width:3.00, height:4.00)");
}

TEST(MathBounds, EncapsulateExpandContainsAndClosestPoint) {
    // The second argument is the full size, so this box reaches 1 from its centre on each axis.
    Bounds b{Vector3::zero, {2, 2, 2}};
    // Growing to x = 3 keeps the opposite face at -1, so the centre moves to 1 and the x extent
    // becomes 2.
    b.Encapsulate(Vector3{3, 0, 0});
    EXPECT_TRUE(Near(b.min(), {-1, -1, -1}));
    EXPECT_TRUE(Near(b.max(), {3, 1, 1}));
    EXPECT_TRUE(Near(b.center, {1, 0, 0}));
    EXPECT_TRUE(Near(b.extents, {2, 1, 1}));
    b.Encapsulate(Vector3{0, 0.5f, 0}); // already inside: no change
    EXPECT_TRUE(Near(b.size(), {4, 2, 2}));

    // This box spans y from 4.5 to 5.5 and is within b on x and z, so just the top face moves.
    b.Encapsulate(Bounds{{0, 5, 0}, {1, 1, 1}});
    EXPECT_TRUE(Near(b.min(), {-1, -1, -1}));
    EXPECT_TRUE(Near(b.max(), {3, 5.5f, 1}));

    Bounds e{Vector3::zero, {2, 2, 2}};
    // The amount is added to the whole size, half on each side: 2 becomes 3 and the faces move
    // from 1 to 1.5.
    e.Expand(1);
    EXPECT_TRUE(Near(e.size(), {3, 3, 3}));
    EXPECT_TRUE(e.Contains({1.5f, -1.5f, 0}));
    EXPECT_FALSE(e.Contains({1.51f, 0, 0}));
    // The other box starts at x = 3 - 1.5 = 1.5, exactly on this one's face; moved by 0.1 it
    // starts at 1.6 and misses.
    EXPECT_TRUE(e.Intersects(Bounds{{3, 0, 0}, {3, 1, 1}})); // faces touch
    EXPECT_FALSE(e.Intersects(Bounds{{3.1f, 0, 0}, {3, 1, 1}}));

    const Bounds unit{Vector3::zero, {2, 2, 2}};
    // Each coordinate is clamped to -1 to 1 on its own. The offset left over is 4 on x and 2 on z,
    // hence the squared distance 16 + 4 = 20.
    EXPECT_TRUE(Near(unit.ClosestPoint({5, 0.5f, -3}), {1, 0.5f, -1}));
    EXPECT_FLOAT_EQ(unit.SqrDistance({5, 0.5f, -3}), 20);
    EXPECT_EQ(unit.SqrDistance({0.2f, 0.3f, -0.9f}), 0);
    EXPECT_EQ(unit.ToString(), "Center: (0.00, 0.00, 0.00), Extents: (1.00, 1.00, 1.00)");
}

TEST(MathBounds, IntersectRayReportsEntryDistance) {
    const Bounds box{Vector3::zero, {2, 2, 2}};
    const float root2 = std::sqrt(2.0f);
    struct Case {
        const char* name;
        Vector3 origin, direction;
        bool hit;
        float distance;
    };
    // Distances are measured along the normalised direction. The diagonal from (-5, -5) moves 4 on
    // both axes to reach (-1, -1), which is 4 * root2; the one from (-5, 3) is already at y = 7
    // when x reaches -1.
    const Case cases[] = {
        {"head on", {-5, 0, 0}, Vector3::right, true, 4},
        {"pointing away", {-5, 0, 0}, Vector3::left, false, 0},
        {"from inside", {0.5f, 0, 0}, Vector3::up, true, 0},
        {"parallel outside", {-5, 2, 0}, Vector3::right, false, 0},
        {"parallel along a face", {-5, 1, 0}, Vector3::right, true, 4},
        {"diagonal to an edge", {-5, -5, 0}, {1, 1, 0}, true, 4 * root2},
        {"diagonal through", {-5, -4, 0}, {1, 1, 0}, true, 4 * root2},
        {"diagonal passing by", {-5, 3, 0}, {1, 1, 0}, false, 0},
        {"from above, unnormalised", {0.5f, 10, 0.5f}, {0, -3, 0}, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ray ray{c.origin, c.direction};
        EXPECT_EQ(box.IntersectRay(ray), c.hit);
        // An impossible distance as a marker, so that the check below shows a miss leaves the
        // output untouched.
        float distance = -123;
        EXPECT_EQ(box.IntersectRay(ray, distance), c.hit);
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
            // Rounding can put the entry point just outside the face, so a point slightly further
            // along the ray is accepted too.
            EXPECT_TRUE(box.Contains(ray.GetPoint(distance + 1e-4f)) || box.Contains(ray.GetPoint(distance)));
        } else {
            EXPECT_EQ(distance, -123);
        }
    }
}

TEST(MathRay, NormalisesDirection) {
    // The direction has length 5 and is stored as (0, 0.6, 0.8), so GetPoint(5) moves five units,
    // not five times the given vector.
    const Ray ray{{1, 0, 0}, {0, 3, 4}};
    EXPECT_TRUE(Near(ray.direction, {0, 0.6f, 0.8f}));
    EXPECT_TRUE(Near(ray.GetPoint(5), {1, 3, 4}));
    EXPECT_EQ(ray.ToString(), "Origin: (1.00, 0.00, 0.00), Dir: (0.00, 0.60, 0.80)");
}
