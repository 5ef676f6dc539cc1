/*
 * Checks both forms of Serialization: a list wrapper, and a map form that keeps its entries as
 * parallel key and value lists. OnBeforeSerialize fills the lists from target and
 * OnAfterDeserialize rebuilds target from them, so the source side must be set before each call.
 */
#include "util/Serialization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using Game::Serialization;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(Serialization, ListFormWrapsItsTarget) {
    Serialization<int> list({3, 1, 2});
    EXPECT_THAT(list.ToList(), ElementsAre(3, 1, 2));
    // ToList returns a reference, so the push shows up in target itself.
    list.ToList().push_back(9);
    EXPECT_THAT(list.target, ElementsAre(3, 1, 2, 9));
}

TEST(Serialization, MapRoundTripsThroughTheKeyAndValueLists) {
    Serialization<int, std::string> out(std::map<int, std::string>{{3, "c"}, {1, "a"}, {2, "b"}});
    out.keys = {99}; // stale lists are replaced, not appended to
    out.OnBeforeSerialize();
    EXPECT_THAT(out.keys, ElementsAre(1, 2, 3));
    EXPECT_THAT(out.values, ElementsAre("a", "b", "c"));

    Serialization<int, std::string> in;
    // Key 7 must vanish, because rebuilding replaces the map rather than merging into it.
    in.target = {{7, "stale"}};
    in.keys = out.keys;
    in.values = out.values;
    in.OnAfterDeserialize();
    EXPECT_EQ(in.ToDictionary(), out.target);
}

TEST(Serialization, MapTakesTheShorterListsLength) {
    Serialization<std::string, int> s;
    s.keys = {"x", "y", "z"};
    s.values = {1, 2};
    s.OnAfterDeserialize();
    EXPECT_EQ(s.target, (std::map<std::string, int>{{"x", 1}, {"y", 2}}));
    s.keys = {"x"};
    s.values = {5, 6, 7};
    s.OnAfterDeserialize();
    EXPECT_EQ(s.target, (std::map<std::string, int>{{"x", 5}}));
}

// The second 1 sits at zero-based index 2. The old target must survive the throw, so it can't be
// changed before the keys are known to be unique.
TEST(Serialization, RepeatedKeyIsAnErrorNamingItsIndex) {
    Serialization<int, std::string> s(std::map<int, std::string>{{5, "kept"}});
    s.keys = {1, 2, 1};
    s.values = {"a", "b", "c"};
    try {
        s.OnAfterDeserialize();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("index 2"));
    }
    EXPECT_EQ(s.target, (std::map<int, std::string>{{5, "kept"}}));
}
