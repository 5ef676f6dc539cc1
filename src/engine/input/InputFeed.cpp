#include "engine/input/InputFeed.h"
#include "engine/core/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Engine {

namespace {

void CheckFrame(int frame) {
    if (frame < InputFeed::NEXT_FRAME)
        throw std::invalid_argument(fmt::format("input feed: frame must be -1 or more (got {})", frame));
}

void CheckKey(KeyCode key) {
    const int number = static_cast<int>(key);
    if (key == KeyCode::None || number < 0 || number >= KEY_CODE_LIMIT || KeyCodeName(key).empty())
        throw std::invalid_argument(fmt::format("input feed: key {} is not a key", number));
}

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

template <class T> bool ParseNumber(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Reads one line's words into an event; throws std::runtime_error with the bare reason.
class LineParser {
public:
    explicit LineParser(const std::vector<std::string_view>& words) : _words(words) {}

    InputEvent Parse() {
        InputEvent event;
        const std::string_view frameText = Word("the frame");
        if (!ParseNumber(frameText, event.frame) || event.frame < 0)
            Fail(fmt::format("bad frame '{}' (expected a number from 0)", frameText));
        const std::string_view kind = Word("the event kind");
        if (EqualsIgnoreCase(kind, "key")) {
            const std::string_view name = Word("the key name");
            const auto key = KeyCodeFromName(name);
            if (!key || *key == KeyCode::None) Fail(fmt::format("unknown key '{}'", name));
            event.key = *key;
            const std::string_view action = Word("down, up or press");
            if (EqualsIgnoreCase(action, "down"))
                event.kind = InputEvent::Kind::KeyDown;
            else if (EqualsIgnoreCase(action, "up"))
                event.kind = InputEvent::Kind::KeyUp;
            else if (EqualsIgnoreCase(action, "press"))
                event.kind = InputEvent::Kind::KeyPress;
            else
                Fail(fmt::format("expected down, up or press, got '{}'", action));
        } else if (EqualsIgnoreCase(kind, "mouse")) {
            const std::string_view buttonText = Word("the mouse button");
            int button = -1;
            if (!ParseNumber(buttonText, button) || button < 0 || button >= MOUSE_BUTTON_COUNT)
                Fail(fmt::format("bad mouse button '{}' (expected 0 to {})", buttonText,
                                 MOUSE_BUTTON_COUNT - 1));
            event.key = MouseButtonKey(button);
            event.kind = Flag("down", "up") ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        } else if (EqualsIgnoreCase(kind, "move")) {
            event.kind = InputEvent::Kind::MouseMove;
            event.position.x = Coordinate("x");
            event.position.y = Coordinate("y");
        } else if (EqualsIgnoreCase(kind, "pause")) {
            event.kind = InputEvent::Kind::Pause;
            event.flag = Flag("true", "false");
        } else if (EqualsIgnoreCase(kind, "focus")) {
            event.kind = InputEvent::Kind::Focus;
            event.flag = Flag("true", "false");
        } else if (EqualsIgnoreCase(kind, "quit")) {
            event.kind = InputEvent::Kind::Quit;
            const std::string_view code = Word("the exit code");
            if (!ParseNumber(code, event.exitCode)) Fail(fmt::format("bad exit code '{}'", code));
        } else {
            Fail(fmt::format("unknown event '{}' (expected key, mouse, move, pause, focus or quit)", kind));
        }
        if (_next < _words.size()) Fail(fmt::format("unexpected '{}' at the end of the line", _words[_next]));
        return event;
    }

private:
    [[noreturn]] static void Fail(const std::string& reason) { throw std::runtime_error(reason); }

    std::string_view Word(std::string_view what) {
        if (_next >= _words.size()) Fail(fmt::format("missing {}", what));
        return _words[_next++];
    }

    bool Flag(std::string_view yes, std::string_view no) {
        const std::string_view word = Word(fmt::format("{} or {}", yes, no));
        if (EqualsIgnoreCase(word, yes)) return true;
        if (EqualsIgnoreCase(word, no)) return false;
        Fail(fmt::format("expected {} or {}, got '{}'", yes, no, word));
    }

    float Coordinate(std::string_view axis) {
        const std::string_view text = Word(fmt::format("the {} coordinate", axis));
        float value = 0.0f;
        if (!ParseNumber(text, value)) Fail(fmt::format("bad {} coordinate '{}'", axis, text));
        return value;
    }

    const std::vector<std::string_view>& _words;
    std::size_t _next = 0;
};

} // namespace

void InputFeed::Push(InputEvent event) {
    CheckFrame(event.frame);
    if (event.kind == InputEvent::Kind::KeyDown || event.kind == InputEvent::Kind::KeyUp ||
        event.kind == InputEvent::Kind::KeyPress)
        CheckKey(event.key);
    std::lock_guard lock(_mutex);
    _queue.push_back(Queued{event, _nextSequence++});
}

void InputFeed::KeyDown(KeyCode key, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::KeyDown;
    event.frame = frame;
    event.key = key;
    Push(event);
}

void InputFeed::KeyUp(KeyCode key, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::KeyUp;
    event.frame = frame;
    event.key = key;
    Push(event);
}

void InputFeed::Press(KeyCode key, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::KeyPress;
    event.frame = frame;
    event.key = key;
    Push(event);
}

void InputFeed::MouseButton(int button, bool down, int frame) {
    InputEvent event;
    event.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    event.frame = frame;
    event.key = MouseButtonKey(button);
    Push(event);
}

void InputFeed::MoveMouse(Vector2 position, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::MouseMove;
    event.frame = frame;
    event.position = position;
    Push(event);
}

void InputFeed::Pause(bool paused, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::Pause;
    event.frame = frame;
    event.flag = paused;
    Push(event);
}

void InputFeed::Focus(bool focused, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::Focus;
    event.frame = frame;
    event.flag = focused;
    Push(event);
}

void InputFeed::Quit(int exitCode, int frame) {
    InputEvent event;
    event.kind = InputEvent::Kind::Quit;
    event.frame = frame;
    event.exitCode = exitCode;
    Push(event);
}

void InputFeed::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(fmt::format("cannot open input file '{}'", path));
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw std::runtime_error(fmt::format("cannot read input file '{}'", path));
    LoadText(text.str(), path);
}

void InputFeed::LoadText(std::string_view text, std::string_view sourceName) {
    std::vector<InputEvent> events;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty()) continue;
        try {
            events.push_back(LineParser(words).Parse());
        } catch (const std::exception& error) {
            throw std::runtime_error(fmt::format("{}:{}: {}", sourceName, lineNumber, error.what()));
        }
    }
    std::lock_guard lock(_mutex);
    for (const InputEvent& event : events)
        _queue.push_back(Queued{event, _nextSequence++});
}

int InputFeed::pending() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_queue.size());
}

void InputFeed::Clear() {
    std::lock_guard lock(_mutex);
    _queue.clear();
}

void InputFeed::TakeDue(int frame, std::vector<InputEvent>& out) {
    out.clear();
    std::lock_guard lock(_mutex);
    // Sequence order is queue order; a stable sort on the due frame keeps it among ties.
    std::size_t kept = 0;
    for (Queued& queued : _queue) {
        if (queued.event.frame <= frame) {
            out.push_back(queued.event);
            if (queued.event.frame == NEXT_FRAME) out.back().frame = frame;
        } else {
            _queue[kept++] = queued;
        }
    }
    _queue.resize(kept);
    const auto earlier = [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; };
    if (!std::is_sorted(out.begin(), out.end(), earlier)) std::stable_sort(out.begin(), out.end(), earlier);
}

} // namespace Engine
