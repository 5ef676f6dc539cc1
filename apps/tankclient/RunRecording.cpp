/*
 * Turns a RunRecording into a line-based text file and back. Write emits a header, the options,
 * the seed and the digest interval, then the entries of all lists merged by frame, and an end line
 * with a checksum. Read judges the header and the end line first and only then takes the lines
 * between them through LineReader, whose errors carry the path and line number. Floats travel as
 * the hex of their bits and strings as hex text, so values come back bit for bit and a line can be
 * split at its spaces.
 */
#include "RunRecording.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view kMagic = "tank-recording";
constexpr std::uintmax_t kMaxFileBytes = 1ull << 30;

// 64-bit FNV-1a: xor a byte in, then multiply, wrapping modulo 2^64. The cast to unsigned char
// matters: where char is signed, a byte from 0x80 up would be sign-extended and the same file
// would hash differently from one platform to another.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Strings and bodies as 'x' and hex digits, so that a token never holds a space or a line break.
std::string Hex(std::string_view bytes) {
    // The leading 'x' keeps an empty string a word of its own: "" becomes `x` and "Hi" becomes
    // `x4869`. Without it the line would end in a space and LineReader would count one word too
    // few.
    std::string out = "x";
    for (const char c : bytes)
        out += fmt::format("{:02x}", static_cast<unsigned char>(c));
    return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// memcpy is the defined way to see a float's bits; 1.0f gives 3f800000. BitsFloat is the exact
// inverse.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One line's words, each read with a check that names the line.
class LineReader {
public:
    // Each single space ends a word, so `a  b` with two spaces yields three words, the middle one
    // empty, and Expect refuses the line. The words are views into the caller's line and the path
    // is kept by reference, so both must outlive the reader.
    LineReader(const std::string& path, int number, std::string_view line) : _path(path), _number(number) {
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            _words.push_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
    std::size_t size() const { return _words.size(); }
    // An index past the end gives an empty view, not an error. Number and Text refuse an empty
    // word, so a short line still ends in Fail.
    std::string_view word(std::size_t i) const { return i < _words.size() ? _words[i] : std::string_view(); }
    void Expect(std::size_t count) const {
        if (_words.size() != count)
            Fail(fmt::format("{} words where {} were expected", _words.size(), count));
    }
    // Accepts a word only when from_chars consumes all of it and the value fits T: `12a` fails on
    // the end pointer, `70000` read as int16_t on the error code. A leading `+` or `0x` is refused
    // too. The message counts words from 1.
    template <class T> T Number(std::size_t i, int base = 10) const {
        const std::string_view text = word(i);
        T value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            Fail(fmt::format("word {} is not a number", i + 1));
        return value;
    }
    // Reverses Hex. A valid word has an odd length, the 'x' plus two digits per byte, so `x`
    // decodes to an empty string while `x486` is refused before any digit is read.
    std::string Text(std::size_t i) const {
        const std::string_view text = word(i);
        if (text.empty() || text[0] != 'x' || text.size() % 2 == 0)
            Fail(fmt::format("word {} is not hex text", i + 1));
        std::string out;
        for (std::size_t at = 1; at < text.size(); at += 2) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 2, value, 16);
            if (error != std::errc() || end != text.data() + at + 2)
                Fail(fmt::format("word {} is not hex text", i + 1));
            out += static_cast<char>(value);
        }
        return out;
    }
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error(fmt::format("recording {}: line {}: {}", _path, _number, why));
    }

private:
    const std::string& _path;
    int _number;
    std::vector<std::string_view> _words;
};

} // namespace

// Builds the whole text in memory first, because the end line needs a checksum of everything
// before it. Each list must be sorted by frame, with frames from 0 to `frames`: the cursors only
// move forward, so an entry out of order would hold up its list and leave the rest of it
// unwritten.
void RunRecording::Write(const std::string& path) const {
    std::string text = fmt::format("{} {}\n", kMagic, kVersion);
    const Options& o = options;
    for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"data", o.data},
                                     {"streaming", o.streaming},
                                     {"persistent", o.persistent},
                                     {"lua-source", o.luaSource},
                                     {"screen", o.screen},
                                     {"input", o.input}})
        text += fmt::format("option {} {}\n", key, Hex(value));
    // The fixed step goes out as bits: the default 0.02f is written `3ca3d70a` and reads back as
    // the same float.
    text += fmt::format("option fps {}\noption fixed-dt {:x}\noption realtime {}\noption status {}\n", o.fps,
                        FloatBits(o.fixedDt), o.realtime ? 1 : 0, o.statusLines ? 1 : 0);
    for (const std::string& set : o.sets)
        text += fmt::format("option set {}\n", Hex(set));
    for (const std::string& arg : o.exec)
        text += fmt::format("option exec {}\n", Hex(arg));
    text +=
        fmt::format("seed {} {} {} {}\ndigest-every {}\n", seed[0], seed[1], seed[2], seed[3], digestEvery);
    // Frame by frame, each kind in the order it happened.
    std::size_t c = 0, d = 0, n = 0, e = 0, p = 0, s = 0;
    // Starts at 0 for the boot and includes `frames` itself. Within a frame the kinds come in a
    // fixed order, so how received and sent packets interleaved is not stored; the frame numbers
    // never fall from one line to the next, which Read insists on.
    for (long long frame = 0; frame <= frames; ++frame) {
        for (; c < clocks.size() && clocks[c].frame == frame; ++c)
            text += fmt::format("{} clock {}\n", frame, clocks[c].value);
        for (; d < frameDeltas.size() && frameDeltas[d].frame == frame; ++d)
            text += fmt::format("{} dt {:x}\n", frame, frameDeltas[d].value);
        for (; e < events.size() && events[e].frame == frame; ++e) {
            const NetEvent& ev = events[e];
            // A packet without a body is written `-` and one with an empty body `x`, so that Read
            // can tell the two apart.
            if (ev.status)
                text += fmt::format("{} status {}\n", frame, ev.type);
            else
                text += fmt::format("{} packet {} {} {}\n", frame, ev.cmd, ev.stamp,
                                    ev.body ? Hex(*ev.body) : std::string("-"));
        }
        // Sends need a body for this dereference; Read and RunSession::Sent both fill it, even
        // when it has no bytes.
        for (; s < sends.size() && sends[s].frame == frame; ++s)
            text += fmt::format("{} sent {} {}\n", frame, sends[s].cmd, Hex(*sends[s].body));
        for (; n < connected.size() && connected[n].frame == frame; ++n)
            text += fmt::format("{} connected {}\n", frame, connected[n].value);
        for (; p < poses.size() && poses[p].frame == frame; ++p)
            text += fmt::format("{} pose {} {}\n", frame, Hex(poses[p].name), poses[p].pose);
    }
    // The argument is evaluated before the append, so the checksum covers the text up to the
    // newline before this line, the same range that Read hashes.
    text += fmt::format("end {} {} {:016x}\n", frames, exitCode, Fnv1a(text));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(fmt::format("recording {}: cannot be written", path));
    out << text;
    // Closing flushes what is still buffered, so a full disk shows in the stream state tested
    // next; left to the destructor, that failure would go unnoticed.
    out.close();
    if (!out) throw std::runtime_error(fmt::format("recording {}: cannot be written", path));
}

// The order of the checks decides which error is reported. The version comes before the end line,
// so a file of another version is named as such and not as truncated, and the checksum comes
// before the lines between, so a damaged file is not blamed on whichever line happens to fail to
// parse.
RunRecording RunRecording::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("recording {}: cannot be read", path));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.size() > kMaxFileBytes) throw std::runtime_error(fmt::format("recording {}: too large", path));
    const std::size_t firstEnd = text.find('\n');
    const std::string_view first = std::string_view(text).substr(0, firstEnd);
    // The space is part of the comparison: `tank-recordings 1` is refused, and the version text
    // starts right behind it.
    if (first.substr(0, kMagic.size() + 1) != std::string(kMagic) + " ")
        throw std::runtime_error(fmt::format("recording {}: not a tankclient recording", path));
    const std::string_view version = first.substr(kMagic.size() + 1);
    // Compared as text, so `01` or a line ending in a carriage return is refused as well.
    if (version != std::to_string(kVersion))
        throw std::runtime_error(fmt::format("recording {}: version '{}' (this client reads version {})",
                                             path, version.substr(0, 16), kVersion));
    // The end line carries the frames, the exit code and the checksum of everything before it.
    if (text.empty() || text.back() != '\n')
        throw std::runtime_error(fmt::format("recording {}: truncated (no end line)", path));
    // The search begins before the final newline and so finds the one that closes the previous
    // line. For "ab\nend\n", 7 characters, it starts at 5, finds 2, and the last line is the 3
    // characters from 3. With a header alone nothing is found, npos + 1 wraps to 0, and the header
    // fails the `end ` test.
    const std::size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
    const std::string_view last = std::string_view(text).substr(lastStart, text.size() - 1 - lastStart);
    if (last.substr(0, 4) != "end ")
        throw std::runtime_error(fmt::format("recording {}: truncated (no end line)", path));
    RunRecording r;
    int lineCount = 0;
    for (std::size_t i = 0; i < lastStart; ++i)
        lineCount += text[i] == '\n';
    {
        const LineReader end(path, lineCount + 1, last);
        end.Expect(4);
        r.frames = end.Number<long long>(1);
        r.exitCode = end.Number<int>(2);
        if (end.Number<std::uint64_t>(3, 16) != Fnv1a(std::string_view(text).substr(0, lastStart)))
            throw std::runtime_error(fmt::format("recording {}: damaged (checksum mismatch)", path));
        if (r.frames < 0) end.Fail("negative frame count");
    }
    std::istringstream lines(text.substr(firstEnd + 1, lastStart - firstEnd - 1));
    std::string line;
    long long lastFrame = 0;
    for (int number = 2; std::getline(lines, line); ++number) {
        const LineReader w(path, number, line);
        const std::string_view head = w.word(0);
        if (head == "option") {
            w.Expect(3);
            const std::string_view key = w.word(1);
            Options& o = r.options;
            // A key given twice keeps its last value, while `set` and `exec` append and so restore
            // their order. An unknown key fails, so a new option needs a branch here as well as a
            // line in Write.
            if (key == "data")
                o.data = w.Text(2);
            else if (key == "streaming")
                o.streaming = w.Text(2);
            else if (key == "persistent")
                o.persistent = w.Text(2);
            else if (key == "lua-source")
                o.luaSource = w.Text(2);
            else if (key == "screen")
                o.screen = w.Text(2);
            else if (key == "input")
                o.input = w.Text(2);
            else if (key == "set")
                o.sets.push_back(w.Text(2));
            else if (key == "exec")
                o.exec.push_back(w.Text(2));
            else if (key == "fps")
                o.fps = w.Number<int>(2);
            else if (key == "fixed-dt")
                o.fixedDt = BitsFloat(w.Number<std::uint32_t>(2, 16));
            else if (key == "realtime")
                o.realtime = w.Number<int>(2) != 0;
            else if (key == "status")
                o.statusLines = w.Number<int>(2) != 0;
            else
                w.Fail("unknown option");
            continue;
        }
        if (head == "seed") {
            w.Expect(5);
            for (int i = 0; i < 4; ++i)
                r.seed[i] = w.Number<std::uint32_t>(i + 1);
            continue;
        }
        if (head == "digest-every") {
            w.Expect(2);
            r.digestEvery = w.Number<int>(1);
            if (r.digestEvery < 0) w.Fail("negative digest interval");
            continue;
        }
        const long long frame = w.Number<long long>(0);
        // Equal frames are fine, since one frame can have many lines. The order is checked across
        // all kinds because the cursors of a replay only advance, and with `lastFrame` starting at
        // 0 a negative frame fails here too.
        if (frame < lastFrame || frame > r.frames) w.Fail("frame out of order");
        lastFrame = frame;
        const std::string_view kind = w.word(1);
        if (kind == "clock") {
            w.Expect(3);
            r.clocks.push_back({frame, w.Number<std::int64_t>(2)});
        } else if (kind == "dt") {
            w.Expect(3);
            const float dt = BitsFloat(w.Number<std::uint32_t>(2, 16));
            // Phrased as a negation so that NaN fails as well: `dt <= 0` is false for NaN and
            // would let it through. Infinity falls to the upper bound.
            if (!(dt > 0.0f) || dt > 3600.0f) w.Fail("frame length out of range");
            r.frameDeltas.push_back({frame, w.Number<std::uint32_t>(2, 16)});
        } else if (kind == "connected") {
            w.Expect(3);
            r.connected.push_back({frame, w.Number<int>(2)});
        } else if (kind == "status") {
            w.Expect(3);
            r.events.push_back({frame, true, w.Number<std::int32_t>(2), 0, 0, std::nullopt});
        } else if (kind == "packet") {
            w.Expect(5);
            NetEvent ev{frame, false, 0, w.Number<std::int16_t>(2), w.Number<std::int16_t>(3), std::nullopt};
            if (w.word(4) != "-") {
                const std::string body = w.Text(4);
                ev.body.emplace(body.begin(), body.end());
            }
            r.events.push_back(std::move(ev));
        } else if (kind == "sent") {
            w.Expect(4);
            const std::string body = w.Text(3);
            r.sends.push_back({frame, false, 0, w.Number<std::int16_t>(2), 0,
                               std::vector<std::uint8_t>(body.begin(), body.end())});
        } else if (kind == "pose") {
            w.Expect(10);
            std::string pose;
            for (std::size_t i = 3; i < 10; ++i) {
                // Parsed only to check that the word is a 32-bit hex number; the text itself is
                // kept, because a replay compares poses as strings. The spelling therefore has to
                // stay that of CollectPoses: lower case, no leading zeros.
                w.Number<std::uint32_t>(i, 16);
                pose += (i > 3 ? " " : "") + std::string(w.word(i));
            }
            r.poses.push_back({frame, w.Text(2), pose});
        } else {
            w.Fail("unknown line");
        }
    }
    return r;
}
