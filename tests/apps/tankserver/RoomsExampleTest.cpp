#include "RoomClient.h"
#include "TankServer.h"
#include "support/ClientRun.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// content/examples/rooms.lua as `tankclient --exec` runs it; the client's own time limit bounds the run.
ClientRun RunRooms(std::uint16_t port, std::vector<std::string> member) {
    std::vector<std::string> args = {
        "--realtime", "--seconds",         "40", "--exec", std::string(TANK_EXAMPLES_DIR) + "/rooms.lua",
        "127.0.0.1",  std::to_string(port)};
    args.insert(args.end(), member.begin(), member.end());
    // A scratch folder per vehicle: two clients run at once in this process.
    const std::string scratch = "rooms-example-" + member[1];
    return RunClient(TANKCLIENT_PROGRAM, std::move(args), scratch.c_str());
}

} // namespace

// Two clients run the example at once in one room: each prints the other's join and pose, sees the other
// leave or leaves first, and quits with 0.
TEST(RoomsExampleThreadsTest, TwoScriptClientsSeeEachOthersPoseThroughTheServer) {
    Game::Server::TankServerOptions o;
    o.rooms = true;
    Game::Server::TankServer server(o);
    server.Start();
    ClientRun first, second;
    std::thread other([&] { first = RunRooms(server.port(), {"5", "11", "KV-2", "0"}); });
    second = RunRooms(server.port(), {"5", "22", "Tiger", "1"});
    other.join();
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(second.exitCode, 0) << second.output;
    const struct {
        const ClientRun& run;
        const char* seesJoin;
        const char* seesPose;
    } rows[] = {
        {first, "vehicle 22 (Tiger, side 1) is in the room\n",
         "vehicle 22 at (22.0, 0.0, 44.0) heading 220, turret 45, speed 3.5\n"},
        {second, "vehicle 11 (KV-2, side 0) is in the room\n",
         "vehicle 11 at (11.0, 0.0, 22.0) heading 110, turret 45, speed 3.5\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seesJoin);
        const std::size_t joined = row.run.output.find("joined room 5 as vehicle ");
        const std::size_t join = row.run.output.find(row.seesJoin);
        const std::size_t pose = row.run.output.find(row.seesPose);
        const std::size_t left = row.run.output.find("left the room\n");
        ASSERT_NE(joined, std::string::npos) << row.run.output;
        ASSERT_NE(join, std::string::npos) << row.run.output;
        ASSERT_NE(pose, std::string::npos) << row.run.output;
        ASSERT_NE(left, std::string::npos) << row.run.output;
        EXPECT_LT(joined, pose);
        EXPECT_LT(join, pose);
        EXPECT_LT(pose, left);
    }
}

// A full room: the example reads the server's refusal and quits with 1, saying why.
TEST(RoomsExampleThreadsTest, AScriptClientRefusedByAFullRoomSaysWhy) {
    Game::Server::TankServerOptions o;
    o.rooms = true;
    o.roomSize = 1;
    Game::Server::TankServer server(o);
    server.Start();
    RoomTest::RoomClient occupant(server.port());
    ASSERT_TRUE(occupant.JoinAndWait(9, 1));
    const ClientRun run = RunRooms(server.port(), {"9", "2", "T-34", "0"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("rooms.lua: cmd 700 refused, code 1: room 9 is full (1 members, "
                              "server.roomSize) (while joining)"),
              std::string::npos)
        << run.output;
}
