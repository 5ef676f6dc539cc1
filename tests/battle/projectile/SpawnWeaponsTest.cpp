// battle.Spawn's shots, effects and scenery on the packed sample: the checks live in spawn/WeaponsChecks.lua,
// which the client runs; each of its checks is reported here by name.
#include "SpawnClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string Checks(const char* script) {
    return (std::filesystem::path(__FILE__).parent_path() / "spawn" / script).string();
}

TEST(SpawnWeaponsTest, ShotsEffectsAndSceneryAreMadeFiredPooledAndHit) {
    const SpawnClient::Run run =
        SpawnClient::Client({"--seconds", "30", "--exec", Checks("WeaponsChecks.lua")});
    for (const std::string& failed : SpawnClient::LinesAfter(run.output, "[info] FAIL "))
        ADD_FAILURE() << failed;
    // A script stops early only on an error outside a check, which prints FAIL too; every check must run.
    EXPECT_EQ(SpawnClient::LinesAfter(run.output, "[info] ok ").size(), 22u) << run.output;
    EXPECT_NE(run.output.find("checks done"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace
