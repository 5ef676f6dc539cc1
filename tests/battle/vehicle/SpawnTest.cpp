// battle.Spawn and battle.VehicleConfig on the packed sample: the checks live in spawn/SpawnChecks.lua,
// which the client runs; each of its checks is reported here by name.
#include "SpawnClient.h"

#include <gtest/gtest.h>

namespace {

TEST(SpawnTest, ModulesLoadTheArchivesAndMakeVehiclesThatStandOnTheGround) {
    const SpawnClient::Run run =
        SpawnClient::Client({"--seconds", "30", "--exec", std::string(TANK_SPAWN_CHECKS_DIR) + "/SpawnChecks.lua"});
    for (const std::string& failed : SpawnClient::LinesAfter(run.output, "[info] FAIL "))
        ADD_FAILURE() << failed;
    const std::vector<std::string> passed = SpawnClient::LinesAfter(run.output, "[info] ok ");
    // Every check ran: the script stops early only on an error outside a check, which prints FAIL too.
    EXPECT_EQ(passed.size(), 15u) << run.output;
    EXPECT_NE(run.output.find("checks done"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace
