// The weapons example end to end: a vehicle fires a shell (twice, the second time from the script's pool),
// a missile and a laser at a tree, a fence, a crate and an enemy vehicle, through the client program and
// the packed sample.
#include "SpawnClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

SpawnClient::Run RunWeapons() {
    return SpawnClient::Client(
        {"--seconds", "12", "--exec", std::string(TANK_EXAMPLES_DIR) + "/weapons.lua"});
}

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(EndToEndWeaponsTest, EveryShotHitsItsTargetAndTheSceneryReacts) {
    const SpawnClient::Run run = RunWeapons();
    // The example's own verdict: every shot hit what it was fired at, the tree and the crate were removed
    // and the fence is a wreck.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("weapons.lua: ok"), std::string::npos) << run.output;

    // Each handler printed the hit that stopped its shot (the laser its first report), with what it was.
    EXPECT_TRUE(AnyStartsWith(SpawnClient::LinesAfter(run.output, "[info] shell: "), "hit Tree_"))
        << run.output;
    EXPECT_TRUE(
        AnyStartsWith(SpawnClient::LinesAfter(run.output, "[info] pooled shell: "), "hit Body (scenery)"))
        << run.output;
    EXPECT_TRUE(AnyStartsWith(SpawnClient::LinesAfter(run.output, "[info] missile: "), "hit Crate_"))
        << run.output;
    const std::vector<std::string> laser = SpawnClient::LinesAfter(run.output, "[info] laser: ");
    EXPECT_TRUE(AnyStartsWith(laser, "hit Hull (vehicle 2)") ||
                AnyStartsWith(laser, "hit Turret (vehicle 2)"))
        << run.output;
    // The beam reported the enemy in (about) every step of its second on: 50 steps.
    const auto off = std::find_if(laser.begin(), laser.end(),
                                  [](const std::string& l) { return l.rfind("off after ", 0) == 0; });
    ASSERT_NE(off, laser.end()) << run.output;
    EXPECT_GE(std::stoi(off->substr(10)), 48) << *off;

    // The scenery's states once a second: the tree tips over and goes, the fence is wrecked, the crate
    // breaks and goes.
    const std::vector<std::string> seconds = SpawnClient::LinesAfter(run.output, "[info] t=");
    ASSERT_EQ(seconds.size(), 8u) << run.output;
    EXPECT_EQ(seconds.front(), "1 s: tree FALLING_DOWN, fence IDLE, crate IDLE");
    EXPECT_TRUE(AnyStartsWith(seconds, "3 s: tree FALLING_DOWN, fence DESTROY, crate BREAKING"))
        << run.output;
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info] at the end: "),
              std::vector<std::string>{"tree removed, fence DESTROY, crate removed"});
}

TEST(EndToEndWeaponsTest, TheSameRunGivesTheSameBattle) {
    EXPECT_EQ(RunWeapons().output, RunWeapons().output);
}

} // namespace
