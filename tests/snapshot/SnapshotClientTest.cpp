// tankclient --snapshot on the vehicles example: the log lines, the series' names, the same bytes on every
// run, and bad paths refused or reported with a non-zero exit.
#include "PngRead.h"

#include "support/ClientRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Example(const char* name) {
    return std::string(TANK_EXAMPLES_DIR) + "/" + name;
}

ClientRun Snapshots(std::vector<std::string> snapshotArgs, const char* script = "vehicles.lua") {
    std::vector<std::string> args = {"--seconds", "2.5", "--input", Example("vehicles-input.txt")};
    args.insert(args.end(), snapshotArgs.begin(), snapshotArgs.end());
    args.insert(args.end(), {"--exec", Example(script), "15"});
    return RunClient(TANKCLIENT_PROGRAM, args, "snapshot-client");
}

class SnapshotClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = UniqueTempDir("snapshot-client-files");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SnapshotClientTest, ASeriesIsNumberedLoggedAndTheSameOnEveryRun) {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const ClientRun a = Snapshots({"--snapshot", (dir / "a" / "run.png").string(), "--snapshot-every", "1"});
    const ClientRun b = Snapshots({"--snapshot", (dir / "b" / "run.png").string(), "--snapshot-every", "1"});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    ASSERT_EQ(b.exitCode, 0) << b.output;
    // At 1 s and 2 s of game time, and the last frame at 2.5 s.
    for (const char* name : {"run-0001-map.png", "run-0001-screen.png", "run-0002-map.png",
                             "run-0002-screen.png", "run-0003-map.png", "run-0003-screen.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / "a" / name).string();
        EXPECT_NE(a.output.find("tankclient: snapshot " + path + "\n"), std::string::npos) << a.output;
        const std::string bytes = FileText(path);
        EXPECT_TRUE(ReadPng(path).ok());
        EXPECT_EQ(bytes, FileText((dir / "b" / name).string()));
    }
    EXPECT_FALSE(fs::exists(dir / "a" / "run-0004-map.png"));
    // The vehicles move: the series is not one picture three times.
    EXPECT_NE(FileText((dir / "a" / "run-0001-map.png").string()),
              FileText((dir / "a" / "run-0003-map.png").string()));
}

TEST_F(SnapshotClientTest, OneSnapshotAtTheEndWithoutAnIntervalShowsTheInterface) {
    // The interface example: a head-up bar at the bottom centre with its health in green.
    const ClientRun run = Snapshots({"--snapshot", (dir / "end.png").string()}, "snapshot.lua");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* name : {"end-map.png", "end-screen.png"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(run.output.find("tankclient: snapshot " + (dir / name).string()), std::string::npos);
        EXPECT_EQ(ReadPng((dir / name).string()).width, 512);
    }
    EXPECT_FALSE(fs::exists(dir / "end-0001-map.png"));
    // The health bar's centre lies at screen pixel (602, 60) of 1280 x 720: (240.8, 264) in the picture.
    const PngPixels screen = ReadPng((dir / "end-screen.png").string());
    ASSERT_EQ(screen.height, 288);
    EXPECT_TRUE(Same(screen.At(240, 264), Engine::Color32(51, 217, 77, 255)));
    EXPECT_FALSE(Same(screen.At(240, 250), Engine::Color32(51, 217, 77, 255)));
}

TEST_F(SnapshotClientTest, BadPathsEndTheRunWithAnErrorNotACrash) {
    fs::create_directories(dir / "folder.png");
    fs::create_directories(dir / "taken-map.png"); // the map's file name is a folder
    struct Case {
        std::vector<std::string> args;
        const char* says;
        bool refusedUpFront;
    };
    const Case cases[] = {
        {{"--snapshot", (dir / "folder.png").string()}, "is a folder", true},
        {{"--snapshot", (dir / "missing" / "x.png").string()}, "does not exist", true},
        {{"--snapshot-every", "1"}, "--snapshot", true},
        {{"--snapshot", (dir / "x.png").string(), "--snapshot-every", "-1"}, "--snapshot-every", true},
        {{"--snapshot", (dir / "taken.png").string()}, "snapshot failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ClientRun run = Snapshots(c.args);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_LT(run.exitCode, 128) << run.output; // no signal
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // Refused before the boot, or reported when the picture is due, once the run has gone on.
        EXPECT_EQ(run.output.find("t=1 s") == std::string::npos, c.refusedUpFront) << run.output;
    }
}

} // namespace
