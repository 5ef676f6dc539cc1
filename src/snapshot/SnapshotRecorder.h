#pragma once

#include "engine/raster/RasterImage.h"
#include "snapshot/MapPicture.h"
#include "snapshot/ScreenPicture.h"
#include "snapshot/SnapshotScene.h"

#include <functional>
#include <string>

namespace Game {

// Takes the pictures of a run. For FILE.png (or FILE) a single snapshot is FILE-map.png and
// FILE-screen.png; a series, one every `everySeconds` of game time, numbers them FILE-0001-map.png,
// FILE-0001-screen.png, ... and adds one of the last frame at the end. Between snapshots a frame costs one
// comparison: the pictures and their scratch are kept and reused.
class SnapshotRecorder {
public:
    using Written = std::function<void(const std::string& path)>;
    // Throws std::invalid_argument naming the path when it is a folder, its folder does not exist or is
    // not writable, or everySeconds is negative or not finite (0: one snapshot at the end).
    SnapshotRecorder(std::string path, double everySeconds, Written written);
    static void CheckPath(const std::string& path);

    // After each frame: a series' snapshot once its time has come. Throws std::runtime_error naming the
    // file when one cannot be written; no further snapshot is taken then.
    void AfterFrame();
    // At the end of the run (once): the single snapshot, or the series' last one.
    void Finish();
    // Both pictures of the current world now, into these files.
    void Take(const std::string& mapPath, const std::string& screenPath);

    std::string PathOf(int number, const char* view) const;
    const MapPicture& map() const { return _map; }
    const ScreenPicture& screen() const { return _screen; }
    const Engine::RasterImage& mapImage() const { return _mapImage; }
    const Engine::RasterImage& screenImage() const { return _screenImage; }
    int taken() const { return _number; }

private:
    void TakeNumbered();

    std::string _stem;
    double _every;
    double _next;
    Written _written;
    bool _failed = false;
    bool _finished = false;
    bool _takenThisFrame = false;
    int _number = 0;
    SnapshotScene _scene;
    MapPicture _map;
    ScreenPicture _screen;
    Engine::RasterImage _mapImage, _screenImage;
};

} // namespace Game
