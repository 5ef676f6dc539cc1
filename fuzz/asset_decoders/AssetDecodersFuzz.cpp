// The asset decoders fed directly: the first byte picks the kind, the rest is the entry's bytes.
// Oracles: an image has the size its header claims and exactly that many pixel bytes; a sound has the
// format its header claims and the frames its data holds; the same bytes decode to the same asset twice;
// a fault is a std::runtime_error with a message, and leaves no object behind.
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorOverrideController.h"
#include "engine/anim/RuntimeAnimatorController.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Debug.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Sprite.h"
#include "shell/GameSetting.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The position in this table is the input format: the first input byte picks an entry, and Decode
// below ties 0 to the PNG check and 1 to the WAV check. Moving or inserting an entry changes which
// decoder a saved input reaches; a new kind belongs at the end and needs its own branch in
// Describe, which traps on a type it does not know.
constexpr const char* kExtensions[] = {".png",  ".wav",    ".atlas", ".mat",        ".mesh",
                                       ".anim", ".shader", ".asset", ".controller", ".overrideController"};
constexpr std::size_t kKinds = sizeof(kExtensions) / sizeof(kExtensions[0]);

// Its motions name the clips "idle" and "swing", so both must be in the table of named assets
// before this text is decoded.
const char* const kDoorController = R"({
    "states": [ { "name": "Closed" }, { "name": "Open", "loop": false } ],
    "parameters": [ { "name": "open", "type": "Trigger" } ],
    "transitions": [ { "from": "Closed", "to": "Open", "parameter": "open" }, { "from": "Open", "to": "Closed" } ],
    "motions": [ { "asset": "idle" }, { "asset": "swing" } ] })";

// Takes the elements' bytes as they lie in memory, so two decodes compare bit for bit: a NaN
// matches the same NaN, and 0.0 differs from -0.0.
template <class T> std::string Raw(const std::vector<T>& items) {
    return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

// Reads a big-endian number, as PNG stores them: 00 00 01 02 gives 258. There is no bounds check,
// so the caller must know that at + 4 bytes exist. The step through unsigned char keeps a byte
// such as 0xFF from being sign-extended over the higher bits.
std::uint32_t Be32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
// Reads n bytes, at most 4, little-endian as in WAV, starting from the last: 44 AC with n = 2 goes
// from 0xAC to 0xAC44, which is 44100. The caller checks the bounds.
std::uint32_t Le(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The IHDR size of PNG bytes (after any chunks that precede it).
void CheckPng(std::string_view b, const Engine::Texture2D& t) {
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte checksum, hence the step of 12 plus the length. With IHDR first, at stays 8,
    // the width lies at 16 and the height at 20, so 24 bytes are needed.
    std::size_t at = 8;
    while (b.size() >= at + 16 && b.substr(at + 4, 4) != "IHDR")
        at += 12 + static_cast<std::size_t>(Be32(b, at));
    // The decoder accepted these bytes, so running out before a header is a failure of the oracle.
    if (b.size() < at + 16) __builtin_trap();
    if (static_cast<std::uint32_t>(t.width()) != Be32(b, at + 8) ||
        static_cast<std::uint32_t>(t.height()) != Be32(b, at + 12))
        __builtin_trap();
    // Four bytes per pixel. The factors are widened first because the product of two int sizes can
    // overflow: 65536 by 65536 does not fit in 32 bits.
    if (t.pixels().size() != static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()) * 4)
        __builtin_trap();
}

// The format chunk last seen before the data chunk, and the frames the data holds.
void CheckWav(std::string_view b, const Engine::AudioClip& clip) {
    // These stay zero until a format chunk is met, so a data chunk that comes first trips the
    // blockAlign check.
    std::uint32_t channels = 0, frequency = 0, blockAlign = 0;
    // The first 12 bytes are the RIFF tag, the size and the WAVE tag; each chunk then has an
    // 8-byte head.
    for (std::size_t at = 12; b.size() >= at + 8;) {
        const std::string_view id = b.substr(at, 4);
        // A chunk that claims more than the file holds is cut to what is left. The loop condition
        // keeps this subtraction from wrapping below zero.
        const std::size_t have = std::min<std::size_t>(Le(b, at + 4, 4), b.size() - at - 8);
        if (id == "fmt ") {
            channels = Le(b, at + 10, 2);
            // A rate beyond the largest int is expected to come out as that largest value.
            frequency = std::min<std::uint32_t>(Le(b, at + 12, 4), 0x7fffffff);
            blockAlign = Le(b, at + 20, 2);
        } else if (id == "data") {
            if (blockAlign == 0) __builtin_trap();
            // Only whole frames count: 10 data bytes with a block of 4 make 2 frames. The negated
            // comparison on the length also catches NaN.
            if (static_cast<std::uint32_t>(clip.channels()) != channels ||
                static_cast<std::uint32_t>(clip.frequency()) != frequency ||
                static_cast<std::size_t>(clip.samples()) != have / blockAlign || !(clip.length() >= 0.0f))
                __builtin_trap();
            return;
        }
        // Chunk bodies are padded to an even size: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + have + (have & 1);
    }
    __builtin_trap(); // decoded without a data chunk
}

// What a decoded asset holds, to compare two decodes of the same bytes.
std::string Describe(Engine::Object* asset, std::string_view bytes) {
    std::string out = asset->name() + "|";
    // Parsing without exceptions gives a discarded value for the binary kinds; it is not an
    // object, so members then returns no keys.
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    // Material values are looked up by the keys the document lists; an absent member, or one that
    // is not an object, lists none.
    auto members = [&](const char* member) {
        std::vector<std::string> keys;
        if (doc.is_object() && doc.contains(member) && doc[member].is_object())
            for (const auto& [key, value] : doc[member].items())
                keys.push_back(key);
        return keys;
    };
    // The first cast that fits wins, so a type derived from another in this chain has to be tested
    // before its base.
    if (auto* t = dynamic_cast<Engine::Texture2D*>(asset)) {
        out += fmt::format("{}x{}", t->width(), t->height()) + Raw(t->pixels());
    } else if (auto* a = dynamic_cast<Engine::AudioClip*>(asset)) {
        out += fmt::format("{} {} {}", a->channels(), a->frequency(), a->samples());
    } else if (auto* atlas = dynamic_cast<Engine::SpriteAtlas*>(asset)) {
        out += fmt::format("{}", atlas->spriteCount());
        for (const auto& s : doc["sprites"]) {
            const Engine::Sprite* sprite = atlas->GetSprite(s["name"].get<std::string>());
            if (!sprite) __builtin_trap(); // every listed sprite is in the atlas
            const Engine::Rect r = sprite->rect();
            out += fmt::format("|{} {} {} {} {}", s["name"].get<std::string>(), r.x, r.y, r.width, r.height);
        }
    } else if (auto* m = dynamic_cast<Engine::Material*>(asset)) {
        out += fmt::format("{} {}", m->shader() ? m->shader()->name() : "-", m->renderQueue);
        for (const auto& key : members("floats"))
            out += fmt::format("|f {} {}", key, m->GetFloat(key));
        for (const auto& key : members("colors")) {
            const Engine::Color c = m->GetColor(key);
            out += fmt::format("|c {} {} {} {} {}", key, c.r, c.g, c.b, c.a);
        }
        for (const auto& key : members("vectors")) {
            const Engine::Vector4 v = m->GetVector(key);
            out += fmt::format("|v {} {} {} {} {}", key, v.x, v.y, v.z, v.w);
        }
        for (const auto& name : m->GetTexturePropertyNames())
            out += "|t " + name;
    } else if (auto* mesh = dynamic_cast<Engine::Mesh*>(asset)) {
        out += Raw(mesh->vertices()) + "|" + Raw(mesh->uv()) + "|" + Raw(mesh->triangles()) + "|" +
               Raw(mesh->boneWeights()) + "|" + Raw(mesh->bindposes());
    } else if (auto* clip = dynamic_cast<Engine::AnimationClip*>(asset)) {
        // Written as negations so that NaN traps too.
        if (!(clip->length() >= 0.0f) || !(clip->frameRate > 0.0f)) __builtin_trap();
        out += fmt::format("{} {} {}", clip->length(), static_cast<int>(clip->wrapMode), clip->frameRate);
    } else if (auto* shader = dynamic_cast<Engine::Shader*>(asset)) {
        out += fmt::format("{} {}", shader->maximumLOD, shader->properties().size());
        for (const auto& p : shader->properties())
            out += "|" + p;
        if (Engine::Shader::Find(shader->name()).get() != shader) __builtin_trap(); // loaded by name
    } else if (auto* over = dynamic_cast<Engine::AnimatorOverrideController*>(asset)) {
        const auto* base = over->runtimeAnimatorController();
        out += fmt::format("{} {}", base ? base->name() : "-", over->overridesCount());
    } else if (auto* controller = dynamic_cast<Engine::RuntimeAnimatorController*>(asset)) {
        out += fmt::format("{} {} {} {} {}", controller->layers().size(), controller->parameters().size(),
                           controller->states().size(), controller->transitions().size(),
                           controller->motions().size());
        for (const auto& state : controller->states())
            out += "|" + state.name;
    } else if (auto* setting = dynamic_cast<Game::GameSetting*>(asset)) {
        for (const auto& item : setting->curves)
            out += "|" + item->name + Raw(item->curve.keys());
    } else {
        __builtin_trap(); // every kind decodes to its own type
    }
    return out;
}

// The asset's description, or the fault's message.
struct Outcome {
    // Empty means a fault. It is optional so that a fault stays distinct from any description, and
    // equality demands the same message as well.
    std::optional<std::string> asset;
    std::string error;
    bool operator==(const Outcome& o) const { return asset == o.asset && error == o.error; }
};

// Runs one decode and leaves the number of live objects as it found it, whether the decode
// succeeds or fails. Only std::runtime_error is caught: any other exception escapes and ends the
// run as a finding.
Outcome Decode(std::size_t kind, std::string_view bytes, const Engine::AssetContext& context) {
    const std::size_t live = Engine::Object::LiveCount();
    Engine::Object* asset = nullptr;
    try {
        asset = Engine::AssetDecoders::Decode(std::string("fuzz/entry") + kExtensions[kind], bytes, context);
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).find(context.document) == std::string::npos &&
            std::string(e.what()).find("entry") == std::string::npos)
            __builtin_trap(); // the message names what failed
        // A half-built object left behind by the failed decode would show here.
        if (Engine::Object::LiveCount() != live) __builtin_trap();
        return {std::nullopt, e.what()};
    }
    if (!asset) __builtin_trap();
    if (kind == 0) CheckPng(bytes, *dynamic_cast<Engine::Texture2D*>(asset));
    if (kind == 1) CheckWav(bytes, *dynamic_cast<Engine::AudioClip*>(asset));
    // The description copies all it needs, since the asset is destroyed on the next line.
    Outcome outcome{Describe(asset, bytes), {}};
    // Destroyed at once, so that the count below is exact and a second decode starts without this
    // asset.
    Engine::Object::DestroyImmediate(asset);
    if (Engine::Object::LiveCount() != live) __builtin_trap();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Assets that {"asset": name} fields find: clips "idle" and "swing", the controller "door" that plays
    // them, nothing for "missing" and a texture for any other name.
    static std::map<std::string, Engine::Object*, std::less<>>* named = [] {
        // The set-up runs once, on the first input, and its objects are kept for the whole run;
        // they are therefore already in the count that each Decode starts from.
        Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
        (void)Engine::Shader::Find(Engine::Shader::BUILTIN_UNLIT);
        // The transparent comparison lets the resolvers search by string_view without building a
        // string.
        auto* assets = new std::map<std::string, Engine::Object*, std::less<>>();
        (*assets)["tex"] = new Engine::Texture2D("tex", 1, 1, std::vector<std::uint8_t>(4, 255));
        (*assets)["missing"] = nullptr;
        for (const char* clip : {"idle", "swing"})
            (*assets)[clip] = Engine::ArchiveHold<Engine::AnimationClip>::Own(
                std::make_shared<Engine::AnimationClip>(clip, 1.0f));
        Engine::AssetContext setup;
        setup.document = "door.controller";
        setup.resolveAsset = [assets](std::string_view name) -> Engine::Object* {
            const auto it = assets->find(name);
            return it == assets->end() ? nullptr : it->second;
        };
        (*assets)["door"] = Engine::AssetDecoders::Decode("door.controller", kDoorController, setup);
        return assets;
    }();
    if (size == 0) return 0;
    // With ten kinds, a first byte of 23 picks entry 3, ".mat".
    const std::size_t kind = data[0] % kKinds;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Engine::AssetContext context;
    context.document = "fuzz/entry";
    context.resolveAsset = [](std::string_view name) -> Engine::Object* {
        const auto it = named->find(name);
        // "missing" is found and yields its stored null, which exercises unresolved references;
        // only names absent from the table fall back to the texture.
        return it == named->end() ? named->at("tex") : it->second;
    };
    const Outcome first = Decode(kind, bytes, context);
    // The first asset is gone by now, so a difference means that the result depends on something
    // other than the bytes, such as state left by the first decode.
    if (!(Decode(kind, bytes, context) == first)) __builtin_trap();
    return 0;
}
