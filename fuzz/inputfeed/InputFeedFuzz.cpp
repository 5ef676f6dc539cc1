// Recorded input files (tankclient --input): the parser, then one sampled frame of what it queued.
#include "engine/input/Input.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

class Sink : public Engine::IApplicationEvents {
public:
    void OnPause(bool) override {}
    void OnFocus(bool) override {}
    void OnQuitRequested(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Engine::Input::Reset();
    try {
        Engine::Input::feed().LoadText(text, "fuzz.txt");
    } catch (const std::runtime_error&) {
        // A bad line is an error naming it, which is fine; a crash or a leak is not.
    }
    Sink sink;
    for (int frame = 0; frame < 4; ++frame)
        Engine::Input::Sample(frame, &sink);
    Engine::Input::Reset();
    return 0;
}
