// The vehicles example end to end: a player driven by a recorded stick, a computer-driven chaser and a
// remote follower on the proving ground, through the client program and the packed sample.
#include "SpawnClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Example(const char* name) {
    return std::string(TANK_EXAMPLES_DIR) + "/" + name;
}

SpawnClient::Run RunVehicles() {
    return SpawnClient::Client({"--seconds", "20", "--input", Example("vehicles-input.txt"), "--exec",
                                Example("vehicles.lua")});
}

TEST(EndToEndTest, PlayerDrivesTheChaserClosesInAndTheFollowerKeepsItsPlace) {
    const SpawnClient::Run run = RunVehicles();
    // The example's own verdict: the player drove more than 10 m, the chaser's gap shrank by 5 m and the
    // follower never strayed 4 m from its place beside the player.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("vehicles.lua: ok"), std::string::npos) << run.output;

    // One report a second, each with the three vehicles, what they see and the player's aim.
    const std::vector<std::string> seconds = SpawnClient::LinesAfter(run.output, "[info] t=");
    ASSERT_EQ(seconds.size(), 15u) << run.output;
    EXPECT_EQ(seconds.front(), "1 s");
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info]   player ").size(), 15u);
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info]   chaser ").size(), 15u);
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info]   follower ").size(), 15u);
    const std::vector<std::string> aims = SpawnClient::LinesAfter(run.output, "player's turret aims at ");
    ASSERT_EQ(aims.size(), 15u);
    // The drive ends facing the chaser: the turret's sheet finds it.
    EXPECT_TRUE(std::any_of(aims.begin(), aims.end(),
                            [](const std::string& a) { return a.rfind("vehicle 2, at ", 0) == 0; }))
        << run.output;
    // Everyone sees everyone: no walls between them on this drive, and allies always see each other.
    for (const std::string& line : SpawnClient::LinesAfter(run.output, "[info]   player "))
        EXPECT_NE(line.find("sees 2, 3"), std::string::npos) << line;
}

TEST(EndToEndTest, TheSameInputGivesTheSameBattle) {
    const SpawnClient::Run first = RunVehicles();
    const SpawnClient::Run second = RunVehicles();
    EXPECT_EQ(first.output, second.output);
}

} // namespace
