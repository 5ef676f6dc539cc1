// battle.Spawn and battle.VehicleConfig on the packed sample: the checks live in spawn/*.lua, which the
// client runs; each of their checks is reported here by name.
#include "SpawnClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a check script and reports each check that failed; every check must have run.
void RunChecks(const char* script, std::size_t checks) {
    const SpawnClient::Run run = SpawnClient::Client(
        {"--seconds", "30", "--exec", std::string(TANK_SPAWN_CHECKS_DIR) + "/" + script});
    for (const std::string& failed : SpawnClient::LinesAfter(run.output, "[info] FAIL "))
        ADD_FAILURE() << failed;
    // A script stops early only on an error outside a check, which prints FAIL too.
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info] ok ").size(), checks) << run.output;
    EXPECT_NE(run.output.find("checks done"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(SpawnTest, ModulesLoadTheArchivesAndMakeVehiclesThatStandOnTheGround) {
    RunChecks("SpawnChecks.lua", 15);
}

TEST(SpawnTest, TheProvingGroundSceneLoadsAsTheActiveSceneWithItsNavigationMesh) {
    RunChecks("SceneChecks.lua", 4);
}

} // namespace
