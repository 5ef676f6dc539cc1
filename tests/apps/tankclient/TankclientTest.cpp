#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// posix_spawn takes the environment as an argument; passing this one gives the child the test's
// own variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A running tankclient with its stdout and stderr on one pipe.
class Client {
public:
    explicit Client(std::vector<std::string> args) {
        args.insert(args.begin(), TANKCLIENT_PROGRAM);
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change until posix_spawn has
        // returned.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child: descriptors 1 and 2 both become the write end of the
        // pipe, and the read end is closed there.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to be closed. While it is open, read never
        // reports the end of the output, and Finish would block after the child has gone.
        close(pipeEnds[1]);
        out_ = pipeEnds[0];
    }
    ~Client() {
        if (out_ >= 0) close(out_);
    }

    // Reads output until `text` has appeared (or the output ends); true when it appeared.
    bool ReadUntil(const std::string& text) {
        // Searches everything read so far, so text split across two reads is found and text that
        // arrived earlier returns at once.
        while (output.find(text) == std::string::npos)
            if (!ReadSome()) return false;
        return true;
    }
    void Signal(int signal) { kill(pid_, signal); }
    // Reads the rest of the output and returns the exit code (128 + the signal when killed by one).
    int Finish() {
        // Drained before waiting: a child that fills the pipe blocks in its write and never exits,
        // so calling waitpid first could hang both sides.
        while (ReadSome()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        // A child killed by SIGKILL, number 9, gives 137, the value a shell would show.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string output;

private:
    bool ReadSome() {
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        // Zero is the end of the output and a negative value an error; both end the reading.
        if (n <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
};

class TankclientTest : public ::testing::Test {
protected:
    // A TCP socket on an ephemeral port of 127.0.0.1, listening with a backlog of 0 or only bound.
    static int Loopback(bool listening) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The braces leave sin_port at 0, which asks the system to pick a free port. Address reads
        // back the one it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && listen(fd, 0) != 0))
            return -1;
        return fd;
    }
    static sockaddr_in Address(int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return address;
    }
    // The port is stored in network byte order. Without ntohs, port 8080 (0x1F90) would read as
    // 36895 (0x901F) on a little-endian machine.
    static std::string Server(int fd) { return "127.0.0.1:" + std::to_string(ntohs(Address(fd).sin_port)); }
    // The last line of `out` that holds `text` (empty when none does).
    static std::string LastLineWith(const std::string& out, const std::string& text) {
        // Example: in "ab\ncd x\nef", the text "x" is at 6, the newline before it at 2 and the one
        // after it at 7, so the result is the 4 characters from 3, "cd x".
        const std::size_t at = out.rfind(text);
        if (at == std::string::npos) return {};
        const std::size_t newline = out.rfind('\n', at);
        const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
        return out.substr(begin, out.find('\n', at) - begin); // npos - begin still reaches the end
    }

    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    // Puts --persistent first, so the state a run saves lands in the folder TearDown deletes. The
    // caller's arguments keep their order behind it.
    std::vector<std::string> Args(std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--persistent", (dir_ / "persistent").string()});
        return extra;
    }
    std::string InputFile(const std::string& text) {
        const fs::path path = dir_ / "input.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a client is started on it. A second call overwrites the first one's text.
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path dir_ = UniqueTempDir("tankclient_test");
};

TEST_F(TankclientTest, LimitsOptionsAndExitCodes) {
    const fs::path folder = dir_ / "folder.lua";
    fs::create_directories(folder);
    const fs::path sceneFolder = dir_ / "scene-folder";
    fs::create_directories(sceneFolder / "Start.scene");
    const struct {
        std::vector<std::string> args;
        const char* input; // a recorded input file, or nullptr
        int code;
        std::string output;
    } cases[] = {
        // Time limits are exact frame counts however long the run (on the empty scene: the sample's
        // round may quit before).
        {{"--seconds", "60", "--data", "EMPTY"}, nullptr, 0, ", 3600 frames, "},
        // Ten hours of frames run on an empty start scene: the count is what is tested, not the sample.
        {{"--seconds", "36000", "--data", "EMPTY"}, nullptr, 0, ", 2160000 frames, "},
        {{"--seconds", "1", "--fps", "100"}, nullptr, 0, ", 100 frames, "},
        {{"--seconds", "0.001"}, nullptr, 0, ", 1 frames, "},
        {{"--seconds", "nan"}, nullptr, 105, "--seconds: 'nan' is not a finite number"},
        {{"--seconds", "-inf"}, nullptr, 105, "--seconds: '-inf' is not a finite number"},
        {{"--frames", "abc"}, nullptr, 105, "--frames: 'abc' is not an integer"},
        {{"--frames", std::string(300, '7')},
         nullptr,
         105,
         "--frames: '77777777777777777777777777777777...' is out of range 0 to 2147483647\n"},
        {{"--seconds", "-1"}, nullptr, 105, "--seconds: '-1' is out of range 0 to 1000000000000"},
        {{"--fixed-dt", "nan"}, nullptr, 105, "--fixed-dt: 'nan' is not a finite number"},
        {{"--fps", "0"}, nullptr, 105, "--fps: '0' is out of range 1 to 1000"},
        // A folder given to --exec is refused as --input and --data refuse theirs, before anything runs.
        {{"--exec", folder.string(), "x"},
         nullptr,
         105,
         "--exec: File is actually a directory: " + folder.string()},
        {{"--exec", (dir_ / "missing.lua").string()}, nullptr, 105, "--exec: File does not exist: "},
        {{"--data", sceneFolder.string()}, nullptr, 2, "Start.scene: is a folder, not a file"},
        // The first frame is 1.
        {{"--frames", "5"}, "0 key Escape press\n", 2, "input.txt:1: bad frame '0'"},
        // The scripts' quit code reaches the shell; one outside a byte becomes 255, never a success.
        {{}, "2 quit 7\n", 7, "exit code 7"},
        {{}, "2 quit 300\n", 255, "exit code 300 is outside 0-255; exiting with 255"},
        {{}, "2 quit -256\n", 255, "exit code -256 is outside 0-255; exiting with 255"},
        {{},
         "2 quit 0\n",
         0,
         "no --frames or --seconds limit: running until the scripts quit (Ctrl-C stops it)"},
    };
    const fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    std::ofstream(empty / "Start.scene") << R"({ "objects": [] })";
    for (const auto& c : cases) {
        std::vector<std::string> args = Args(c.args);
        std::replace(args.begin(), args.end(), std::string("EMPTY"), empty.string());
        if (c.input) {
            args.push_back("--input");
            args.push_back(InputFile(c.input));
        }
        SCOPED_TRACE(args.back());
        Client client(args);
        EXPECT_EQ(client.Finish(), c.code);
        EXPECT_NE(client.output.find(c.output), std::string::npos) << client.output;
        // A refused option comes back as a short prefix (a booted run logs its stages besides).
        if (c.code == 105) {
            EXPECT_LT(client.output.size(), 1000u) << "options come back as a short prefix";
        }
    }
}

TEST_F(TankclientTest, EveryOptionInHelpIsDocumentedAndNoOtherIs) {
    Client client({"--help"});
    EXPECT_EQ(0, client.Finish());
    // Takes in inner dashes, so "--fixed-dt" matches as one name.
    const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> help;
    std::istringstream lines(client.output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  "))
            for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
                help.insert(it->str());
    // Guards the comparison below: if the scan found nothing, two empty sets would agree.
    EXPECT_GT(help.size(), 15u) << client.output;
    const fs::path source = TANK_SOURCE_DIR;
    for (const fs::path& page : {source / "README.md", source / "docs" / "tankclient.md"}) {
        SCOPED_TRACE(page.string());
        std::stringstream text;
        text << std::ifstream(page).rdbuf();
        const std::string all = text.str();
        // The synopsis: the block that begins "tankclient [".
        const std::size_t from = all.find("tankclient [--data");
        // Has to stop the test, because substr throws when it is given npos as its start.
        ASSERT_NE(std::string::npos, from);
        // Ends at the closing code fence; without one, the block runs to the end of the page.
        const std::string synopsis = all.substr(from, all.find("```", from) - from);
        std::set<std::string> documented;
        for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), option), end; it != end; ++it)
            documented.insert(it->str());
        // Set equality catches both directions: an option missing from the page and one the page
        // names but the help does not.
        EXPECT_EQ(help, documented);
    }
    // The program's page has a row for each.
    std::stringstream page;
    page << std::ifstream(source / "docs" / "tankclient.md").rdbuf();
    for (const std::string& name : help)
        EXPECT_NE(std::string::npos, page.str().find("| `" + name)) << name;
}

TEST_F(TankclientTest, SigintAndSigtermStopTheRunCleanly) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(Args({}));
        // The signal must wait for this line. Sent before the client has its handlers in place, it
        // would kill the process by default and no summary would be written.
        ASSERT_TRUE(client.ReadUntil("running until the scripts quit")) << client.output;
        client.Signal(c.signal);
        // That is 130 for SIGINT and 143 for SIGTERM. Finish gives the same number for a client
        // that the signal killed outright, so the two output checks below are what prove an
        // orderly stop.
        EXPECT_EQ(client.Finish(), 128 + c.signal);
        EXPECT_NE(client.output.find(std::string("tankclient: stopped by ") + c.name), std::string::npos)
            << client.output;
        EXPECT_NE(client.output.find(" frames, "), std::string::npos) << "the run's summary is written";
    }
}

} // namespace

namespace {

TEST_F(TankclientTest, TheSampleBootsToItsMainStageWhateverThePushTestSays) {
    const struct {
        const char* push; // --set assignment
        const char* pushLine;
        bool tokenSeen; // the token reaches GlobalData only through the subscribed handlers
    } cases[] = {
        {"push.dependency=Available", "Update: push ready true", true},
        {"push.dependency=UnavailableMissing", "UnavailableMissing", false},
        {"push.failToStart=true", "push dependency test did not start", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.push);
        // Gives each case a fresh start, without what the previous run saved.
        fs::remove_all(dir_ / "persistent");
        // No frame limit: deterministic frames take no real time, so any number of them may pass before the
        // connect thread is done; the sample waits for the connection and bounds that wait itself.
        Client client(Args({"--local-server", "--status", "--set", c.push, "--set", "sample.seconds=3",
                            "--push-token", "tok-1"}));
        EXPECT_EQ(0, client.Finish());
        const std::string& out = client.output;
        for (const char* line : {"Main: waiting for push", "Main: Update", "Main: Main", "Main: sounds 2",
                                 "Main: touch controls placed", "Main: connected to 127.0.0.1:",
                                 "Main: time is up after 180 frames", c.pushLine})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        // Compares presence with expectation, so a token that shows up in the two failing cases is
        // an error too.
        EXPECT_EQ(c.tokenSeen, out.find("Main: push token tok-1") != std::string::npos) << out;
        // The order checks rely on the loop above having found the lines: a missing right-hand
        // line gives npos, the largest value, and would pass EXPECT_LT.
        EXPECT_LT(out.find("Main: waiting for push"), out.find("Main: Update"));
        EXPECT_LT(out.find("Main: Update"), out.find("Main: Main"));
        EXPECT_LT(out.find("Main: connected to"), out.find("Main: time is up")) << "the countdown waits";
        EXPECT_EQ(out.find("[error]"), std::string::npos) << out;
        // The last summary line: the run ended in the main stage, still connected, with the scripts' 0.
        EXPECT_TRUE(std::regex_search(LastLineWith(out, "tankclient: stage "),
                                      std::regex("tankclient: stage Main, connected, (latency [0-9]+ ms|no "
                                                 "pong yet), [0-9]+ frames, exit code 0$")))
            << out;
    }
}

TEST_F(TankclientTest, TheSampleQuitsWithThreeWhenItDoesNotConnect) {
    // Bound but not listening: a connect is refused at once.
    const int refusing = Loopback(false);
    // Listening with a full backlog that nobody accepts: a connect neither succeeds nor fails.
    const int stuck = Loopback(true);
    ASSERT_GE(refusing, 0);
    ASSERT_GE(stuck, 0);
    std::vector<int> fillers;
    // The sockets are non-blocking because a connect to a full queue would otherwise hang the test
    // itself. The results go unchecked, since some of these connects are expected to stay pending.
    for (int i = 0; i < 3; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = Address(stuck);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Kept open until the cases have run, so that the connects still under way are not
        // dropped.
        fillers.push_back(fd);
    }
    // The refused connect ends well inside its 15 seconds, while the stuck one has to use up its
    // 0.5. The last two rows fail on the setting itself: an address without a port, and a limit of
    // zero.
    const struct {
        std::string server;
        const char* connectSeconds;
        std::string line;
    } cases[] = {
        {Server(refusing), "15", "Main: could not connect to " + Server(refusing)},
        {Server(stuck), "0.5", "Main: not connected to " + Server(stuck) + " within 0.5 s"},
        {"no-port", "15", "Main: sample.server 'no-port' is not HOST:PORT"},
        {Server(refusing), "0", "Main: sample.connectSeconds must be a positive number of seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove_all(dir_ / "persistent");
        Client client(
            Args({"--set", "sample.server=" + c.server, "--set",
                  std::string("sample.connectSeconds=") + c.connectSeconds, "--set", "sample.seconds=3"}));
        EXPECT_EQ(3, client.Finish());
        EXPECT_NE(client.output.find(c.line + "; quitting with exit code 3"), std::string::npos)
            << client.output;
        // The countdown must not have finished in a run that never connected.
        EXPECT_EQ(client.output.find("Main: time is up"), std::string::npos) << client.output;
        EXPECT_NE(
            LastLineWith(client.output, "tankclient: stage ").find("tankclient: stage Main, not connected, "),
            std::string::npos)
            << client.output;
    }
    for (const int fd : fillers)
        close(fd);
    close(refusing);
    close(stuck);
}

TEST_F(TankclientTest, TheSampleQuitsOnEscapeFromTheInputFeed) {
    fs::remove_all(dir_ / "persistent");
    // 30 seconds would be 1800 frames, so the 100 frames in the summary show that Escape ended the
    // run and not the limit.
    std::vector<std::string> args = Args({"--seconds", "30"});
    args.push_back("--input");
    // The leading number is the frame in which the key press is fed in.
    args.push_back(InputFile("100 key Escape press\n"));
    Client client(args);
    EXPECT_EQ(0, client.Finish());
    EXPECT_NE(client.output.find("Main: Escape"), std::string::npos) << client.output;
    EXPECT_NE(client.output.find("tankclient: stage Main, "), std::string::npos) << client.output;
    EXPECT_NE(client.output.find(", 100 frames, "), std::string::npos) << "it quits in that frame";
}

} // namespace

namespace {

TEST_F(TankclientTest, AnUpdaterFromTheSourceFolderMayRestartItsOwnStage) {
    // The first pass asks for the updater stage again from inside its own Start: the VM it runs on must
    // outlive that call. The second pass quits.
    fs::create_directories(dir_ / "lua");
    // The marker file carries the state from one pass to the next. The first pass does not find
    // it, creates it and calls StartUpdate; the second finds it and quits with 4.
    std::ofstream(dir_ / "lua" / "Update.lua") << R"(
local Update = {}
function Update.Start(main)
    local marker = Application.persistentDataPath .. "/second-pass"
    local seen = io.open(marker, "r")
    if seen then
        seen:close()
        print("Update: second pass")
        Application.Quit(4)
        return
    end
    io.open(marker, "w"):close()
    main:StartUpdate()
    print("Update: first pass returns")
end
return Update
)";
    // The frame limit ends the run should the second pass never come, and the exit code check then
    // fails.
    Client client(Args({"--lua-source", (dir_ / "lua").string(), "--frames", "30"}));
    EXPECT_EQ(4, client.Finish()) << client.output;
    const std::string& out = client.output;
    // The first pass prints after calling StartUpdate, so this order shows that the call returned
    // before the restarted stage ran.
    EXPECT_LT(out.find("Update: first pass returns"), out.find("Update: second pass")) << out;
    EXPECT_NE(out.find("StartUpdate called from a script, runs at the end of the frame"), std::string::npos)
        << out;
}

TEST_F(TankclientTest, AStartSceneWithoutAFixedObjectFailsTheBoot) {
    const fs::path data = dir_ / "data";
    // Finds the sample relative to the program: for /b/bin/tankclient the two parent_path calls
    // give /b, and the copy is made from /b/content/sample.
    fs::copy(fs::path(TANKCLIENT_PROGRAM).parent_path().parent_path() / "content" / "sample", data,
             fs::copy_options::recursive);
    // Replaces the copied scene with one that has Main, GameManager, UIManager and InputManager
    // but no Pool, so Pool is the object the error must name.
    std::ofstream(data / "Start.scene", std::ios::trunc)
        << R"({ "objects": [ { "name": "Main", "components": [ { "type": "Main" } ] },
                { "name": "GameManager" }, { "name": "UIManager", "children": [ { "name": "UIRoot" } ] },
                { "name": "InputManager" } ] })";
    Client client(Args({"--data", data.string(), "--frames", "30"}));
    EXPECT_EQ(2, client.Finish());
    EXPECT_NE(client.output.find("the start scene has no object named Pool"), std::string::npos)
        << client.output;
    // The summary is still written, and "none" shows that the boot failed before any stage began.
    EXPECT_NE(client.output.find("tankclient: stage none, "), std::string::npos) << client.output;
}

} // namespace

namespace {

// Content that cannot boot never reads as success: the run ends at once with 2 and one line that names
// the file and the fault.
TEST_F(TankclientTest, BrokenContentFailsTheBootWithTwo) {
    const fs::path sample = fs::path(TANKCLIENT_PROGRAM).parent_path().parent_path() / "content" / "sample";
    const struct {
        const char* what;
        std::function<void(const fs::path& shipped, const fs::path& download)> breakIt;
        std::string file;  // relative to the data folder, or to the persistent folder when it starts with "@"
        std::string fault; // in the same line
    } cases[] = {
        {"garbage shipped index",
         [](const fs::path& shipped, const fs::path&) {
             std::ofstream(shipped / "files", std::ios::binary | std::ios::trunc) << "12345678";
         },
         "StreamingAssets/Android/files", "LZMA: 8 bytes are too few"},
        {"no audio manager archive",
         [](const fs::path& shipped, const fs::path&) { fs::remove(shipped / "audiomanager.ab"); },
         "StreamingAssets/Android/audiomanager.ab", "no such file"},
        {"no manifest archive",
         [](const fs::path& shipped, const fs::path&) { fs::remove(shipped / "Android.ab"); },
         "StreamingAssets/Android/Android.ab", "no such file"},
        {"no script archive",
         [](const fs::path& shipped, const fs::path&) { fs::remove(shipped / "scripts.ab"); },
         "module Update", "not found"},
        {"no shipped index", [](const fs::path& shipped, const fs::path&) { fs::remove(shipped / "files"); },
         "StreamingAssets/Android/files", "No such file"},
        // The updater cannot copy over a folder; the main stage then has no index to read, and says which.
        {"download index is a folder",
         [](const fs::path&, const fs::path& download) { fs::create_directories(download / "files"); },
         "@assets/Android/files", "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir_ / "data";
        const fs::path persistent = dir_ / "persistent";
        fs::remove_all(data);
        fs::remove_all(persistent);
        fs::copy(sample, data, fs::copy_options::recursive);
        c.breakIt(data / "StreamingAssets" / "Android", persistent / "assets" / "Android");
        Client client(Args({"--data", data.string(), "--frames", "600"}));
        EXPECT_EQ(2, client.Finish());
        const std::string line = LastLineWith(client.output, "tankclient: the boot failed: ");
        const std::string file = c.file.starts_with("@")
                                     ? (persistent / c.file.substr(1)).string()
                                     : (c.file.starts_with("module") ? c.file : (data / c.file).string());
        EXPECT_NE(line.find(file), std::string::npos) << client.output;
        EXPECT_NE(line.find(c.fault), std::string::npos) << client.output;
        // It ends when the boot fails, not at the frame limit.
        EXPECT_EQ(client.output.find(", 600 frames, "), std::string::npos) << client.output;
        EXPECT_NE(client.output.find("exit code 2"), std::string::npos) << client.output;
    }
}

} // namespace

namespace {

// The scripts' GameUtil table gathers the file helpers of the resources layer with the rest; absent
// arguments that the operations allow are taken.
TEST_F(TankclientTest, ScriptsPassAbsentArgumentsTheLoaderAndFileHelpersAllow) {
    const fs::path script = dir_ / "absent.lua";
    std::ofstream(script) << R"(
local failures = 0
local function check(what, ok, detail)
    if not ok then
        failures = failures + 1
        print("FAILED " .. what .. ": " .. tostring(detail))
    end
end
local rm = Managers.ResourceManager
check("LoadAsset with nil names", pcall(function() rm:LoadAsset("none", function() end, nil) end))
local ok, err = pcall(function() rm:LoadAsset("none", function() end, "icons") end)
check("LoadAsset with a text for names is refused", not ok and tostring(err):find("assetNames must be a list"), err)
check("SaveDataToFile with nil", pcall(function() GameUtil.SaveDataToFile(nil, "data") end))
check("md5 is in the table", GameUtil.md5("abc") == "900150983cd24fb0d6963f7d28e17f72")
ok, err = pcall(function() return GameUtil.md5file(Application.persistentDataPath) end)
check("md5file of a folder", not ok and tostring(err):find("is a folder"), err)
Application.Quit(failures == 0 and 0 or 1)
)";
    Client client(Args({"--frames", "5", "--exec", script.string()}));
    EXPECT_EQ(0, client.Finish()) << client.output;
    EXPECT_EQ(client.output.find("FAILED"), std::string::npos) << client.output;
}

// A scene load replaces the active scene; under --exec, as at the normal start-up, the object carrying
// Main survives it, so the behaviour callback goes on running.
TEST_F(TankclientTest, ExecKeepsMainAndItsCallbackAcrossASceneLoad) {
    const fs::path script = dir_ / "sceneload.lua";
    std::ofstream(script) << R"(
local rm = Managers.ResourceManager
rm:LoadIndexFile(false)
rm:LoadAsset("garage", function()
    local updates = 0
    Managers.BehaviorCallback = {
        Update = function(self, dt)
            updates = updates + 1
            if updates == 3 then
                print("updates after the load: " .. updates .. ", Main " ..
                      tostring(GameObject.Find("Main") ~= nil) .. " in " .. SceneManager.GetActiveScene().name)
                Application.Quit(0)
            end
        end,
    }
end, {"Garage"})
)";
    Client client(Args({"--frames", "200", "--exec", script.string()}));
    EXPECT_EQ(0, client.Finish()) << client.output;
    EXPECT_NE(client.output.find("updates after the load: 3, Main true in Garage"), std::string::npos)
        << client.output;
}

} // namespace
