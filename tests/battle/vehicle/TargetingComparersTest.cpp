// The shared comparers and the sheet's contact record: orderings that std::sort can rely on, NaN included.
#include "battle/vehicle/CollisionInfo.h"
#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/TankUnit.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using Game::Comparers;

namespace {

// NaN compares false against every float, itself included, so the tests look for it with
// std::isnan and never with ==.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Checks a three-way comparison over every pair and triple of `values`: the sign flips when the arguments
// swap, "less" is irreflexive and transitive, and "neither less" (equivalence) is transitive.
template <class T, class Compare>
void ExpectStrictWeakOrdering(const std::vector<T>& values, Compare compare) {
    // Reduces the three-way result to the predicate std::sort works with; equivalence then means
    // neither side is less.
    const auto less = [&](const T& a, const T& b) { return compare(a, b) < 0; };
    const auto same = [&](const T& a, const T& b) { return !less(a, b) && !less(b, a); };
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A row against itself must give 0, which also makes less irreflexive. Later failures name
        // rows by their index in `values`.
        EXPECT_EQ(compare(values[i], values[i]), 0) << "row " << i;
        for (std::size_t j = 0; j < values.size(); ++j) {
            const int ij = compare(values[i], values[j]);
            const int ji = compare(values[j], values[i]);
            // Only signs are compared: (x > 0) - (x < 0) maps any result to -1, 0 or 1, so a
            // comparer may return 5 one way and -2 the other and still pass.
            EXPECT_EQ((ij > 0) - (ij < 0), -((ji > 0) - (ji < 0))) << "rows " << i << ", " << j;
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (less(values[i], values[j]) && less(values[j], values[k])) {
                    EXPECT_TRUE(less(values[i], values[k])) << "rows " << i << ", " << j << ", " << k;
                }
                // This is the rule a bare < breaks on NaN: 3 and NaN would tie, NaN and 0 would
                // tie, yet 0 is less than 3. std::sort has undefined behaviour on such an order.
                if (same(values[i], values[j]) && same(values[j], values[k])) {
                    EXPECT_TRUE(same(values[i], values[k])) << "rows " << i << ", " << j << ", " << k;
                }
            }
        }
    }
}

// NaN and 3 appear twice and zero comes with both signs, so ties are covered as well as distinct
// values. The order is mixed on purpose for the sort below, which needs unsorted input.
const std::vector<float> kFloats = {NaN, 3.0f, -Inf, 0.0f, -0.0f, NaN, -2.5f, Inf, 3.0f, 1e-30f};

} // namespace

TEST(TargetingComparersTest, FloatsAreTotallyOrderedWithNaNBelowEveryNumber) {
    ExpectStrictWeakOrdering(kFloats, Comparers::CompareFloat);
    // -Inf is the lowest number there is, so a NaN below it is below every other number too.
    EXPECT_LT(Comparers::CompareFloat(NaN, -Inf), 0);
    EXPECT_GT(Comparers::CompareFloat(-Inf, NaN), 0);
    EXPECT_EQ(Comparers::CompareFloat(NaN, NaN), 0);
    EXPECT_EQ(Comparers::CompareFloat(0.0f, -0.0f), 0);
    EXPECT_LT(Comparers::CompareFloat(1.0f, 2.0f), 0);
}

TEST(TargetingComparersTest, HitsSortNearestFirstWithNaNDistancesAhead) {
    std::vector<Engine::RaycastHit> hits;
    for (float d : kFloats) {
        hits.emplace_back();
        hits.back().SetDistance(d);
    }
    // Compare gives the signed result the helper needs; the sort below passes the comparer object
    // itself, which acts as the less-than predicate.
    ExpectStrictWeakOrdering(hits, [](const Engine::RaycastHit& a, const Engine::RaycastHit& b) {
        return Comparers::DistanceComparer.Compare(a, b);
    });
    std::sort(hits.begin(), hits.end(), Comparers::DistanceComparer);
    EXPECT_TRUE(std::isnan(hits[0].distance()) && std::isnan(hits[1].distance()));
    // Entries 0 and 1 are the two NaNs, and <= against NaN is false, so the first pair checked is
    // 2 and 3. From there the order runs from -Inf up to Inf.
    for (std::size_t i = 3; i < hits.size(); ++i)
        EXPECT_LE(hits[i - 1].distance(), hits[i].distance()) << "entry " << i;
}

class TargetingUnitComparersTest : public PlayerFixture {
protected:
    void TearDown() override {
        // Main is static and would carry a unit of this test into the next one, where the case
        // without a local player needs it empty.
        Game::TankUnit::Main = nullptr;
        PlayerFixture::TearDown();
    }
    // The unit is never initialised: it carries just the squared distance and the signed
    // horizontal angle that the rows vary.
    Game::TankUnit* Unit(float distanceSqr, float angleH) {
        auto* unit = Engine::GameObject::Create("unit")->AddComponent<Game::TankUnit>();
        unit->ToOwnerDistanceSqr = distanceSqr;
        unit->ToOwnerAngleH = angleH;
        return unit;
    }
};

TEST_F(TargetingUnitComparersTest, AimedUnitsGoByDistanceThenBySmallerHorizontalAngle) {
    std::vector<Engine::Ref<Game::TankUnit>> units;
    // Each row is squared distance, then angle. Five rows share 400 so that the angle has to
    // decide, among them a NaN angle and pairs that differ only in sign.
    const float rows[][2] = {{400.0f, 30.0f}, {400.0f, -10.0f}, {900.0f, 0.0f},  {NaN, 5.0f},
                             {400.0f, NaN},   {400.0f, 10.0f},  {100.0f, 90.0f}, {400.0f, -30.0f}};
    for (const auto& row : rows)
        units.emplace_back(Unit(row[0], row[1]));
    // An empty reference joins the rows, so the comparers must order it without reading through
    // it.
    units.emplace_back(nullptr);

    for (const bool los : {true, false}) {
        SCOPED_TRACE(los ? "line of sight" : "non-line of sight");
        // Both comparers are held to the same expectations, so the flag picks one for the ordering
        // check and again for the sort.
        const auto compare = [los](const Engine::Ref<Game::TankUnit>& a,
                                   const Engine::Ref<Game::TankUnit>& b) {
            return los ? Comparers::AimedUnitsLOSComparer.Compare(a, b)
                       : Comparers::AimedUnitsNLOSComparer.Compare(a, b);
        };
        ExpectStrictWeakOrdering(units, compare);

        std::vector<Engine::Ref<Game::TankUnit>> sorted = units;
        if (los)
            std::sort(sorted.begin(), sorted.end(), Comparers::AimedUnitsLOSComparer);
        else
            std::sort(sorted.begin(), sorted.end(), Comparers::AimedUnitsNLOSComparer);
        // NaN distance, 100, then the 400s by |angle| (NaN angle first; 10 and -10 tie; 30 and -30 tie), 900,
        // and the absent entry last.
        ASSERT_EQ(sorted.size(), 9u);
        EXPECT_TRUE(std::isnan(sorted[0]->ToOwnerDistanceSqr));
        EXPECT_EQ(sorted[1]->ToOwnerDistanceSqr, 100.0f);
        EXPECT_TRUE(std::isnan(sorted[2]->ToOwnerAngleH));
        // 10 and -10 tie, and std::sort does not keep the input order of ties, so only the
        // magnitude can be checked. The same holds for the 30s.
        EXPECT_EQ(std::fabs(sorted[3]->ToOwnerAngleH), 10.0f);
        EXPECT_EQ(std::fabs(sorted[4]->ToOwnerAngleH), 10.0f);
        EXPECT_EQ(std::fabs(sorted[5]->ToOwnerAngleH), 30.0f);
        EXPECT_EQ(std::fabs(sorted[6]->ToOwnerAngleH), 30.0f);
        EXPECT_EQ(sorted[7]->ToOwnerDistanceSqr, 900.0f);
        EXPECT_EQ(sorted[8], nullptr);
    }
}

TEST_F(TargetingUnitComparersTest, RoomObjectsGoByDistanceFromTheLocalPlayersHull) {
    // The comparer takes object ids, not units. No units with these ids exist here; the distances
    // come from the table filled in below.
    const std::vector<std::int16_t> ids = {5, 1, 4, 2, 3, 9};
    const auto compare = [](std::int16_t a, std::int16_t b) {
        return Comparers::UnitToSelfDistanceComparer.Compare(a, b);
    };
    // No local player: everything is equal.
    for (std::int16_t a : ids)
        for (std::int16_t b : ids)
            EXPECT_EQ(compare(a, b), 0) << a << " vs " << b;

    Game::TankUnit* main = Unit(0.0f, 0.0f);
    Game::TankUnit::Main = Engine::Ref<Game::TankUnit>(main);
    // Id 9 is left out to stand for an object never measured, and 2 and 4 share 10 m to make a
    // tie.
    main->ToRoomObjDistance = {{1, 30.0f}, {2, 10.0f}, {3, NaN}, {4, 10.0f}, {5, 0.0f}};
    ExpectStrictWeakOrdering(ids, compare);
    std::vector<std::int16_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end(), Comparers::UnitToSelfDistanceComparer);
    // 9 was never measured (-1) and 3's NaN sorts lowest of all, then 5 (0 m), 2 and 4 (10 m), 1 (30 m).
    EXPECT_EQ(sorted[0], 3);
    // The missing distance counts as -1, which puts 9 ahead of 5 at 0 m but behind the NaN of 3.
    EXPECT_EQ(sorted[1], 9);
    EXPECT_EQ(sorted[2], 5);
    EXPECT_TRUE((sorted[3] == 2 && sorted[4] == 4) || (sorted[3] == 4 && sorted[4] == 2));
    EXPECT_EQ(sorted[5], 1);
}

// A record counts as inside while RefCount is above zero, whatever its age, and for 200 ms after
// Timestamp once the count has dropped. The limit is inclusive: 1'000'200 - 1'000'000 = 200 is
// inside, 201 is not.
TEST(TargetingCollisionInfoTest, CountsAsInsideWhileCollidingAndForTheGraceAfter) {
    struct Case {
        const char* name;
        std::int32_t refCount;
        std::int64_t timestamp;
        std::int64_t now;
        bool inside;
    };
    // With a stamp of kMax - 10, adding 200 would overflow the signed 64-bit range, while
    // subtracting the stamp from `now` gives 10, within the grace.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {"a collider inside, long ago", 1, 0, 5'000'000, true},
        {"just left", 0, 1'000'000, 1'000'000, true},
        {"left 200 ms ago", 0, 1'000'000, 1'000'200, true},
        {"left 201 ms ago", 0, 1'000'000, 1'000'201, false},
        {"fresh record", 0, 0, 1'000'000, false},
        {"stamp at the top of the range", 0, kMax - 10, kMax, true},
        {"count gone negative", -1, 0, 1'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game::CollisionInfo info(nullptr);
        // A new record starts at zero in both fields, which the "fresh record" case relies on to
        // be outside at a late time.
        EXPECT_EQ(info.RefCount, 0);
        EXPECT_EQ(info.Timestamp, 0);
        info.RefCount = c.refCount;
        info.Timestamp = c.timestamp;
        EXPECT_EQ(info.HasCollision(c.now), c.inside);
    }
}
