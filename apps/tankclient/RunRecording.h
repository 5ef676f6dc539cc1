#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What enters a tankclient run from outside, as `--record` writes it and `--replay` reads it back: the
// command line that shapes the run, the generator's seed, the input feed, and per frame the clock the
// scripts read, the frame's length (real-time runs), the connection state, the received events and, every
// few frames, the pose of every active object. The format is described in docs/tankclient.md.
struct RunRecording {
    static constexpr int kVersion = 1;

    struct Options {
        std::string data, streaming, persistent, luaSource, screen;
        int fps = 60;
        float fixedDt = 0.02f;
        bool realtime = false;
        bool statusLines = false;
        std::vector<std::string> sets;
        std::vector<std::string> exec;
        std::string input; // the input file's text
    };
    // A received event (or a sent packet): a packet (cmd, stamp, body) or a status change (type).
    struct NetEvent {
        long long frame = 0;
        bool status = false;
        std::int32_t type = 0;
        std::int16_t cmd = 0, stamp = 0;
        std::optional<std::vector<std::uint8_t>> body;
    };
    struct FrameValue {
        long long frame = 0;
        std::int64_t value = 0;
    };
    // One object's pose, as text: "x y z qx qy qz qw" with every float written exactly.
    struct Pose {
        long long frame = 0;
        std::string name, pose;
    };

    Options options;
    std::uint32_t seed[4] = {0, 0, 0, 0};
    int digestEvery = 10;
    // Frame 0 is the boot before the first frame; frames count from 1.
    std::vector<FrameValue> clocks;      // milliseconds since 1970
    std::vector<FrameValue> frameDeltas; // float bits
    std::vector<FrameValue> connected;   // state at the end of the frame
    std::vector<NetEvent> events;
    std::vector<NetEvent> sends; // packets the scripts sent: cmd and body
    std::vector<Pose> poses;
    long long frames = 0;
    int exitCode = 0;

    // Throws std::runtime_error naming the file when it cannot be written.
    void Write(const std::string& path) const;
    // Throws std::runtime_error naming the file and the fault: not a recording, another version, truncated,
    // damaged (checksum), or a bad line (its number).
    static RunRecording Read(const std::string& path);
};
