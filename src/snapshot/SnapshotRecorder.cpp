/*
 * Draws the running world into pairs of PNG files, a map and a screen view. The constructor checks
 * the path and sets the first due time; AfterFrame compares game time with it, and Finish takes
 * the closing pair. Both go through Take, which gathers the scene, draws both pictures, drops the
 * scene and only then writes. A failure in the numbered series sets _failed, which stops both
 * AfterFrame and Finish.
 */
#include "snapshot/SnapshotRecorder.h"

#include "engine/app/Screen.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace Game {

SnapshotRecorder::SnapshotRecorder(std::string path, double everySeconds, Written written)
    : _every(everySeconds), _written(std::move(written)) {
    CheckPath(path);
    if (!std::isfinite(everySeconds) || everySeconds < 0)
        throw std::invalid_argument(fmt::format("snapshot interval: {} is not a finite number of seconds "
                                                "at least 0",
                                                everySeconds));
    std::filesystem::path p(path);
    // Only these two spellings are cut off: run.png gives run-map.png, while run.jpg stays whole
    // and gives run.jpg-map.png.
    if (p.extension() == ".png" || p.extension() == ".PNG") p.replace_extension();
    _stem = p.string();
    _next = Engine::Time::timeAsDouble() + _every;
}

void SnapshotRecorder::CheckPath(const std::string& path) {
    namespace fs = std::filesystem;
    // With an error code is_directory returns false instead of throwing, so a folder that cannot
    // be examined also ends in std::invalid_argument.
    std::error_code ec;
    if (path.empty()) throw std::invalid_argument("snapshot path: empty");
    const fs::path p(path);
    if (fs::is_directory(p, ec) || !p.has_filename())
        throw std::invalid_argument("snapshot path '" + path + "': is a folder, not a file");
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    if (!fs::is_directory(folder, ec))
        throw std::invalid_argument("snapshot path '" + path + "': the folder '" + folder.string() +
                                    "' does not exist");
    if (::access(folder.c_str(), W_OK) != 0)
        throw std::invalid_argument("snapshot path '" + path + "': the folder '" + folder.string() +
                                    "' is not writable");
}

std::string SnapshotRecorder::PathOf(int number, const char* view) const {
    return number > 0 ? fmt::format("{}-{:04}-{}.png", _stem, number, view)
                      : fmt::format("{}-{}.png", _stem, view);
}

void SnapshotRecorder::Take(const std::string& mapPath, const std::string& screenPath) {
    // Both pictures are drawn before anything is written or reported: the callback may touch the world.
    _scene.Gather();
    _map.Draw(_scene, _mapImage);
    _screen.Draw(_scene, Engine::Camera::main(), Engine::Screen::width(), Engine::Screen::height(),
                 _screenImage);
    _scene.Clear(); // it points into the world, which goes on without it
    _mapImage.WritePng(mapPath);
    if (_written) _written(mapPath);
    _screenImage.WritePng(screenPath);
    if (_written) _written(screenPath);
}

void SnapshotRecorder::TakeNumbered() {
    ++_number;
    try {
        Take(PathOf(_number, "map"), PathOf(_number, "screen"));
    } catch (...) {
        _failed = true;
        throw;
    }
}

void SnapshotRecorder::AfterFrame() {
    // Cleared before the early return, so Finish finds it set only if the last frame itself took a
    // pair.
    _takenThisFrame = false;
    // With an interval of 10 and _next at 20, a frame at 47 takes one pair and moves _next to 50,
    // so the due times stay on their grid.
    if (_every <= 0 || _failed || Engine::Time::timeAsDouble() < _next) return;
    // One picture however many intervals a long frame spans.
    while (_next <= Engine::Time::timeAsDouble())
        _next += _every;
    _takenThisFrame = true;
    TakeNumbered();
}

void SnapshotRecorder::Finish() {
    if (_failed || _finished) return;
    // Set before Take, so a second call does nothing even if this one throws.
    _finished = true;
    if (_every <= 0) {
        Take(PathOf(0, "map"), PathOf(0, "screen"));
    } else if (!_takenThisFrame) {
        _takenThisFrame = true;
        TakeNumbered();
    }
}

} // namespace Game
