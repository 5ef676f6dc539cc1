// Spawn.BattleInterface and the interface templates on the packed sample: the checks live in
// spawn/InterfaceChecks.lua, which the client runs; each of its checks is reported here by name.
#include "battle/vehicle/SpawnClient.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SpawnInterfaceTest, BuildsTheBattleScreenWithItsCamerasPanelAndPieces) {
    const SpawnClient::Run run = SpawnClient::Client(
        {"--seconds", "30", "--exec", std::string(TANK_UI_CHECKS_DIR) + "/InterfaceChecks.lua"});
    for (const std::string& failed : SpawnClient::LinesAfter(run.output, "[info] FAIL "))
        ADD_FAILURE() << failed;
    // A script stops early only on an error outside a check, which prints FAIL too.
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info] ok ").size(), 13u) << run.output;
    EXPECT_NE(run.output.find("checks done"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace
