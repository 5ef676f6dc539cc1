/*
 * Queues input events until the frame they are due, then hands them out in the order they apply.
 * Events come in two ways: code calls the small builder methods, which fill an event and pass it
 * through Push for checking, or a recording is parsed line by line and joins the queue as one
 * batch. Timed events wait in a queue sorted by frame, next-frame events in a separate list, and
 * one shared sequence counter lets TakeDue put both back into queueing order. The mutex guards
 * both queues and the counter; checking and parsing happen before it is taken.
 */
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

// NEXT_FRAME is -1, so -1 and 0 both pass and -2 is the first value refused.
void CheckFrame(int frame) {
    if (frame < InputFeed::NEXT_FRAME)
        throw std::invalid_argument(fmt::format("input feed: frame must be -1 or more (got {})", frame));
}

// Key numbers have gaps: 10 lies between Tab (9) and Clear (12), so being in range is not enough
// and the number must also have a name.
void CheckKey(KeyCode key) {
    const int number = static_cast<int>(key);
    if (key == KeyCode::None || number < 0 || number >= KEY_CODE_LIMIT || KeyCodeName(key).empty())
        throw std::invalid_argument(fmt::format("input feed: key {} is not a key", number));
}

// The words are views into the line, so the text behind it must outlive them. A carriage return
// counts as whitespace, so lines ending in CR LF split the same as plain ones.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // isspace is undefined for negative values, which bytes above 0x7f become where char is
        // signed, hence the cast.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be the number: "12x", "+5", an empty word and a value too large for T all
// fail. On a failed conversion `out` keeps its old value, but "12x" has already written 12, so
// callers must use it only on true.
template <class T> bool ParseNumber(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

InputEvent Event(InputEvent::Kind kind, int frame) {
    InputEvent event;
    event.kind = kind;
    event.frame = frame;
    return event;
}

// A word from the file as it may appear in a message: at most a short prefix, with control bytes (NUL
// among them) and non-ASCII bytes escaped, so a huge or binary token cannot swamp or cut the message.
std::string Quote(std::string_view word) {
    // The limit counts input bytes, not output: an escape takes four characters, so 32 binary
    // bytes print as 128. A 40-byte word ends with "(first 32 of 40 bytes)".
    constexpr std::size_t LIMIT = 32;
    std::string out = "'";
    for (std::size_t i = 0; i < word.size() && i < LIMIT; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        // The backslash and the quote are escaped too, so an escape in the message can't be
        // confused with the same characters typed in the file.
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'')
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    out += '\'';
    if (word.size() > LIMIT) out += fmt::format(" (first {} of {} bytes)", LIMIT, word.size());
    return out;
}

// Reads one line's words into an event; throws std::runtime_error with the bare reason.
class LineParser {
public:
    explicit LineParser(const std::vector<std::string_view>& words) : _words(words) {}

    // Takes words strictly left to right through Word, so the order of the calls below is the
    // file's grammar. Events built here don't go through Push, so every range check a recording
    // needs has to be made in this method or its helpers.
    InputEvent Parse() {
        InputEvent event;
        const std::string_view frameText = Word("the frame");
        // Starting at 1 also shuts out -1, so a recording can't use NEXT_FRAME and LoadText can
        // put its whole batch in the timed queue.
        if (!ParseNumber(frameText, event.frame) || event.frame < 1)
            Fail(fmt::format("bad frame {} (expected a number from 1, the first frame)", Quote(frameText)));
        const std::string_view kind = Word("the event kind");
        if (EqualsIgnoreCase(kind, "key")) {
            const std::string_view name = Word("the key name");
            const auto key = KeyCodeFromName(name);
            if (!key || *key == KeyCode::None) Fail(fmt::format("unknown key {}", Quote(name)));
            event.key = *key;
            const std::string_view action = Word("down, up or press");
            if (EqualsIgnoreCase(action, "down"))
                event.kind = InputEvent::Kind::KeyDown;
            else if (EqualsIgnoreCase(action, "up"))
                event.kind = InputEvent::Kind::KeyUp;
            else if (EqualsIgnoreCase(action, "press"))
                event.kind = InputEvent::Kind::KeyPress;
            else
                Fail(fmt::format("expected down, up or press, got {}", Quote(action)));
        } else if (EqualsIgnoreCase(kind, "mouse")) {
            const std::string_view buttonText = Word("the mouse button");
            int button = -1;
            if (!ParseNumber(buttonText, button) || button < 0 || button >= MOUSE_BUTTON_COUNT)
                Fail(fmt::format("bad mouse button {} (expected 0 to {})", Quote(buttonText),
                                 MOUSE_BUTTON_COUNT - 1));
            // The button is already in range here, so MouseButtonKey does not throw.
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
            // Any int is accepted, negative ones included.
            if (!ParseNumber(code, event.exitCode)) Fail(fmt::format("bad exit code {}", Quote(code)));
        } else if (EqualsIgnoreCase(kind, "stick")) {
            event.kind = InputEvent::Kind::Stick;
            event.index = Flag("left", "right") ? 0 : 1;
            // Out-of-range stick values are an error in a file, while Push clamps them.
            event.position.x = Axis(Coordinate("x"));
            event.position.y = Axis(Coordinate("y"));
        } else if (EqualsIgnoreCase(kind, "touch")) {
            event.kind = InputEvent::Kind::Touch;
            const std::string_view id = Word("the finger id");
            if (!ParseNumber(id, event.index) || event.index < 0)
                Fail(fmt::format("bad finger id {} (expected a number from 0)", Quote(id)));
            const std::string_view phase = Word("begin, move or end");
            if (EqualsIgnoreCase(phase, "begin"))
                event.phase = TouchPhase::Began;
            else if (EqualsIgnoreCase(phase, "move"))
                event.phase = TouchPhase::Moved;
            else if (EqualsIgnoreCase(phase, "end"))
                event.phase = TouchPhase::Ended;
            else
                Fail(fmt::format("expected begin, move or end, got {}", Quote(phase)));
            event.position.x = Coordinate("x");
            event.position.y = Coordinate("y");
        } else if (EqualsIgnoreCase(kind, "control")) {
            event.kind = InputEvent::Kind::Control;
            const std::string_view code = Word("the control code");
            if (!ParseNumber(code, event.index) || event.index < 1 || event.index > DEVICE_CONTROL_LAST)
                Fail(fmt::format("bad control code {} (expected 1 to {})", Quote(code), DEVICE_CONTROL_LAST));
            event.value = Coordinate("value");
        } else {
            Fail(fmt::format(
                "unknown event {} (expected key, mouse, move, pause, focus, quit, stick, touch or "
                "control)",
                Quote(kind)));
        }
        // Leftover words are refused: "5 quit 0 1" fails on '1'.
        if (_next < _words.size())
            Fail(fmt::format("unexpected {} at the end of the line", Quote(_words[_next])));
        return event;
    }

private:
    // Being noreturn lets Flag end in a call to Fail without returning a value.
    [[noreturn]] static void Fail(const std::string& reason) { throw std::runtime_error(reason); }

    // Returns the next word and moves past it; `what` is used only for the message when the line
    // has run out, such as "missing the key name".
    std::string_view Word(std::string_view what) {
        if (_next >= _words.size()) Fail(fmt::format("missing {}", what));
        return _words[_next++];
    }

    // Reads one word that must be one of two, without regard to case; true means the first. A
    // third word is an error, not false.
    bool Flag(std::string_view yes, std::string_view no) {
        const std::string_view word = Word(fmt::format("{} or {}", yes, no));
        if (EqualsIgnoreCase(word, yes)) return true;
        if (EqualsIgnoreCase(word, no)) return false;
        Fail(fmt::format("expected {} or {}, got {}", yes, no, Quote(word)));
    }

    float Coordinate(std::string_view axis) {
        const std::string_view text =
            Word(axis == "value" ? std::string("the value") : fmt::format("the {} coordinate", axis));
        float value = 0.0f;
        // from_chars accepts "inf" and "nan" as floats, so they have to be refused separately.
        // Axis relies on this, since NaN would pass both of its comparisons.
        if (!ParseNumber(text, value) || !std::isfinite(value))
            Fail(fmt::format("bad {} {}", axis == "value" ? "value" : fmt::format("{} coordinate", axis),
                             Quote(text)));
        return value;
    }

    static float Axis(float value) {
        if (value < -1.0f || value > 1.0f) Fail(fmt::format("stick values run from -1 to 1, got {}", value));
        return value;
    }

    // Held by reference: the word list must outlive the parser.
    const std::vector<std::string_view>& _words;
    // Index of the next unread word; it equals the word count once a line is fully read.
    std::size_t _next = 0;
};

} // namespace

// Takes its own copy, so clamping doesn't reach the caller's event. All checks come before the
// lock and Enqueue, so a throw leaves the queue as it was.
void InputFeed::Push(InputEvent event) {
    CheckFrame(event.frame);
    switch (event.kind) {
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
    case InputEvent::Kind::KeyPress:
        CheckKey(event.key);
        break;
    case InputEvent::Kind::Stick:
        if (event.index != 0 && event.index != 1)
            throw std::out_of_range(
                fmt::format("input feed: stick must be 0 (left) or 1 (right), got {}", event.index));
        // Each axis is clamped alone: (1.5, -0.2) becomes (1, -0.2), and a full diagonal (1, 1) is
        // kept.
        event.position.x = std::clamp(event.position.x, -1.0f, 1.0f);
        event.position.y = std::clamp(event.position.y, -1.0f, 1.0f);
        break;
    case InputEvent::Kind::Touch:
        if (event.index < 0)
            throw std::invalid_argument(
                fmt::format("input feed: finger id must not be negative, got {}", event.index));
        if (event.phase == TouchPhase::Stationary)
            throw std::invalid_argument("input feed: a touch event is Began, Moved, Ended or Canceled");
        break;
    case InputEvent::Kind::Control:
        if (event.index < 1 || event.index > DEVICE_CONTROL_LAST)
            throw std::out_of_range(fmt::format("input feed: control code must be 1 to {}, got {}",
                                                DEVICE_CONTROL_LAST, event.index));
        break;
    default:
        break;
    }
    std::lock_guard lock(_mutex);
    Enqueue(event);
}

// The caller must hold the mutex. Both queues draw from the same counter, which is what makes
// their events comparable in TakeDue.
void InputFeed::Enqueue(const InputEvent& event) {
    Queued queued{event, _nextSequence++};
    if (event.frame == NEXT_FRAME) {
        _next.push_back(queued);
        return;
    }
    // Later sequence numbers sort after equal frames, so the insertion point is the upper bound.
    if (_timed.empty() || _timed.back().event.frame <= event.frame) {
        _timed.push_back(queued);
        return;
    }
    // With frames 2, 5, 5, 9 queued, a new event for 5 goes just before the 9.
    const auto at = std::upper_bound(_timed.begin(), _timed.end(), event.frame,
                                     [](int frame, const Queued& q) { return frame < q.event.frame; });
    _timed.insert(at, queued);
}

void InputFeed::SetStick(int stick, Vector2 value, int frame) {
    InputEvent event = Event(InputEvent::Kind::Stick, frame);
    event.index = stick;
    event.position = value;
    Push(event);
}

void InputFeed::Touch(int fingerId, TouchPhase phase, Vector2 position, int frame) {
    InputEvent event = Event(InputEvent::Kind::Touch, frame);
    event.index = fingerId;
    // Events queued here carry Ended for a canceled touch, so both finish the finger the same way.
    event.phase = phase == TouchPhase::Canceled ? TouchPhase::Ended : phase;
    event.position = position;
    Push(event);
}

// Push checks the code's range only; the value is queued as given.
void InputFeed::SetControl(int code, float value, int frame) {
    InputEvent event = Event(InputEvent::Kind::Control, frame);
    event.index = code;
    event.value = value;
    Push(event);
}

void InputFeed::KeyDown(KeyCode key, int frame) {
    InputEvent event = Event(InputEvent::Kind::KeyDown, frame);
    event.key = key;
    Push(event);
}

void InputFeed::KeyUp(KeyCode key, int frame) {
    InputEvent event = Event(InputEvent::Kind::KeyUp, frame);
    event.key = key;
    Push(event);
}

// Queues a single KeyPress event, not a down and an up, so pending() grows by one.
void InputFeed::Press(KeyCode key, int frame) {
    InputEvent event = Event(InputEvent::Kind::KeyPress, frame);
    event.key = key;
    Push(event);
}

void InputFeed::MouseButton(int button, bool down, int frame) {
    InputEvent event = Event(down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, frame);
    // Throws for a bad button before Push runs, so that error comes first even if the frame is bad
    // too.
    event.key = MouseButtonKey(button);
    Push(event);
}

void InputFeed::MoveMouse(Vector2 position, int frame) {
    InputEvent event = Event(InputEvent::Kind::MouseMove, frame);
    event.position = position;
    Push(event);
}

void InputFeed::Pause(bool paused, int frame) {
    InputEvent event = Event(InputEvent::Kind::Pause, frame);
    event.flag = paused;
    Push(event);
}

void InputFeed::Focus(bool focused, int frame) {
    InputEvent event = Event(InputEvent::Kind::Focus, frame);
    event.flag = focused;
    Push(event);
}

void InputFeed::Quit(int exitCode, int frame) {
    InputEvent event = Event(InputEvent::Kind::Quit, frame);
    event.exitCode = exitCode;
    Push(event);
}

void InputFeed::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(fmt::format("cannot open input file '{}'", path));
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file sets the fail state on `text`, not on `file`, so it loads as a recording with
    // no events.
    if (file.bad()) throw std::runtime_error(fmt::format("cannot read input file '{}'", path));
    LoadText(text.str(), path);
}

// Parses every line into a local batch before touching the queues, so one bad line leaves them
// unchanged. The lock is taken only for the final append or merge, and other threads can queue
// events while a long recording is parsed.
void InputFeed::LoadText(std::string_view text, std::string_view sourceName) {
    std::vector<InputEvent> events;
    int lineNumber = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The '#' cuts the line even inside a word: "5 quit 0#end" reads as "5 quit 0".
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty()) continue;
        try {
            events.push_back(LineParser(words).Parse());
        } catch (const std::exception& error) {
            // Puts the source name and line in front of the parser's bare reason.
            throw std::runtime_error(fmt::format("{}:{}: {}", sourceName, lineNumber, error.what()));
        }
    }
    // A recording lists its frames in order, mostly: sort the batch once, then append or merge it.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    std::lock_guard lock(_mutex);
    if (events.empty()) return;
    // Equal frames may be appended, as the batch gets later sequence numbers. Stable sorting has
    // kept file order within a frame, so numbering from front to back keeps it in the sequence as
    // well.
    if (_timed.empty() || _timed.back().event.frame <= events.front().frame) {
        for (const InputEvent& event : events)
            _timed.push_back(Queued{event, _nextSequence++});
        return;
    }
    // A linear merge, instead of one insertion into the middle for each event. With frames 2, 5
    // queued and a batch of 3, 5, 7 the result is 2, 3, 5 (queued), 5 (batch), 7.
    _merge.clear();
    _merge.reserve(_timed.size() + events.size());
    std::size_t i = 0;
    for (const Queued& queued : _timed) {
        // Existing events come first among equal frames: they were queued earlier.
        while (i < events.size() && events[i].frame < queued.event.frame)
            _merge.push_back(Queued{events[i++], _nextSequence++});
        _merge.push_back(queued);
    }
    while (i < events.size())
        _merge.push_back(Queued{events[i++], _nextSequence++});
    _timed.assign(_merge.begin(), _merge.end());
    // Clearing keeps the capacity for the next out-of-order batch.
    _merge.clear();
}

int InputFeed::pending() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_timed.size() + _next.size());
}

// The sequence counter runs on, so events queued later still get higher numbers.
void InputFeed::Clear() {
    std::lock_guard lock(_mutex);
    _timed.clear();
    _next.clear();
}

// Timed events whose frame has already passed are delivered too, ahead of this frame's, and keep
// their own frame number. Example for frame 5: timed events (frame 3, sequence 7), (5, 2), (5, 9)
// and a next-frame event with sequence 4 come out as 7, 2, 4, 9.
void InputFeed::TakeDue(int frame, std::vector<InputEvent>& out) {
    out.clear();
    std::lock_guard lock(_mutex);
    // Earlier frames first; within this frame, timed and next-frame events in the order they were queued.
    std::size_t next = 0;
    while (!_timed.empty() && _timed.front().event.frame <= frame) {
        const Queued& queued = _timed.front();
        // Next-frame events belong to the frame being sampled, so they are not slotted in among
        // overdue ones, whatever their sequence.
        if (queued.event.frame == frame)
            while (next < _next.size() && _next[next].sequence < queued.sequence) {
                out.push_back(_next[next++].event);
                // Replaces NEXT_FRAME with the real frame, so the receiver sees when the event was
                // applied.
                out.back().frame = frame;
            }
        out.push_back(queued.event);
        _timed.pop_front();
    }
    // What remains was queued after this frame's last timed event, or there was none.
    for (; next < _next.size(); ++next) {
        out.push_back(_next[next].event);
        out.back().frame = frame;
    }
    _next.clear();
}

} // namespace Engine
