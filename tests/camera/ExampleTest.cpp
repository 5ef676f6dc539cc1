// The camera example end to end, through the client program and the packed sample: a vehicle followed in
// orbit, snipe and watch with the battle interface, then the garage scene.
#include "battle/vehicle/SpawnClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Example(const char* name) {
    return std::string(TANK_EXAMPLES_DIR) + "/" + name;
}

SpawnClient::Run RunCamera() {
    return SpawnClient::Client(
        {"--seconds", "20", "--input", Example("camera-input.txt"), "--exec", Example("camera.lua")});
}

// The number after `key` in `line`, or -1000 when there is none.
float After(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    return at == std::string::npos ? -1000.0f : std::stof(line.substr(at + key.size()));
}

TEST(CameraExampleTest, FollowsThroughOrbitSnipeAndWatchAndEasesTheGarageCameraIn) {
    const SpawnClient::Run run = RunCamera();
    // The example's own verdict: every mode's pose rule held once a second, the own vehicle was hidden only
    // in snipe, the aim listener heard the enemy, the garage showed its vehicle and the camera arrived.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("camera.lua: ok"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("check failed"), std::string::npos) << run.output;
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "aim changed: "), std::vector<std::string>{"2001"})
        << run.output;

    const std::vector<std::string> seconds = SpawnClient::LinesAfter(run.output, "[info] t=");
    ASSERT_EQ(seconds.size(), 10u) << run.output;
    const char* modes[] = {"orbit", "orbit", "orbit", "snipe", "snipe",
                           "snipe", "watch", "watch", "watch", "watch"};
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        SCOPED_TRACE(seconds[i]);
        EXPECT_EQ(seconds[i].rfind(std::to_string(i + 1) + " s " + modes[i] + " camera (", 0), 0u);
    }
    // The field of view eases to each mode's value within a second or two.
    EXPECT_FLOAT_EQ(After(seconds[2], "fov "), 60.0f);
    EXPECT_FLOAT_EQ(After(seconds[5], "fov "), 30.0f);
    EXPECT_FLOAT_EQ(After(seconds[9], "fov "), 40.0f);
    // Watch keeps its fixed bearing and backs off to the watch distance; orbit stays at the follow distance.
    EXPECT_FLOAT_EQ(After(seconds[9], "yaw "), 225.0f);
    EXPECT_FLOAT_EQ(After(seconds[9], "distance "), 17.0f);
    EXPECT_FLOAT_EQ(After(seconds[0], "distance "), 9.0f);

    // Each report places the aim pointer, both head-up displays and the three minimap icons.
    EXPECT_EQ(
        SpawnClient::LinesAfter(run.output, "[info]   aim pointer DefaultAimPointer on vehicle 2 at ").size(),
        10u)
        << run.output;
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info]   HUD HUD_1 at ").size(), 10u);
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info]   HUD HUD_2 at ").size(), 10u);
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info]   minimap ").size(), 30u);
    // The player's icon moves up the map as it drives north, then stops.
    const std::vector<std::string> mine =
        SpawnClient::LinesAfter(run.output, "[info]   minimap Mini_1 at (0.0, ");
    ASSERT_EQ(mine.size(), 10u);
    EXPECT_LT(std::stof(mine.front()), std::stof(mine.back()));

    const std::vector<std::string> garage = SpawnClient::LinesAfter(run.output, "[info] garage t=");
    ASSERT_EQ(garage.size(), 3u) << run.output;
    EXPECT_GT(After(garage[0], "distance "), 12.1f);
    EXPECT_NEAR(After(garage[2], "distance "), 12.0f, 0.1f);
}

TEST(CameraExampleTest, TheSameInputGivesTheSameRun) {
    EXPECT_EQ(RunCamera().output, RunCamera().output);
}

} // namespace
