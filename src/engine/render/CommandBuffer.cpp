/*
 * Records render commands as plain data and replays them later for a camera. Each recording method
 * appends one entry through Add and fills in just the fields its kind needs, so nothing takes
 * effect until Execute walks the list in order. During a run the temporary targets in use sit in
 * _held, keyed by name id, and later commands look them up there. ToString turns an entry into
 * text, which Execute also puts into its error message.
 */
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

namespace {

const char* FilterName(FilterMode f) {
    switch (f) {
    case FilterMode::Point:
        return "Point";
    case FilterMode::Bilinear:
        return "Bilinear";
    case FilterMode::Trilinear:
        return "Trilinear";
    }
    // Reached just for a value that matches none of the cases above.
    return "?";
}

const char* FormatName(RenderTextureFormat f) {
    // The enum's numeric value is the index into this table, so the entries have to stand in the
    // order of the enumerators.
    static const char* const names[] = {"ARGB32",    "Depth",   "ARGBHalf", "RGB565",     "ARGB4444",
                                        "ARGBFloat", "RGFloat", "RHalf",    "DefaultHDR", "Default"};
    return names[static_cast<int>(f)];
}

// Zero and positive sizes are taken as they are. With a camera 1366 wide, -1 gives 1366, -2 gives
// 683 and -4 gives 341, as the integer division drops the remainder.
int Resolve(int size, int cameraSize) {
    return size >= 0 ? size : cameraSize / -size;
}

} // namespace

// The reference points into the vector, so it holds only until the next Add, which may move the
// storage. Fields the caller leaves alone keep their defaults from Command.
CommandBuffer::Command& CommandBuffer::Add(Command::Kind kind) {
    Command& c = _commands.emplace_back();
    c.kind = kind;
    return c;
}

// The pass of a blit and the colour of a clear are not part of the text, so two commands that
// differ only there read the same. Sizes are printed as recorded: half the camera's size shows as
// -2x-2.
std::string CommandBuffer::Command::ToString() const {
    switch (kind) {
    case Kind::GetTemporaryRT:
        return fmt::format("GetTemporaryRT {} {}x{} depth {} {} {}", Shader::PropertyName(nameId), width,
                           height, depthBuffer, FilterName(filter), FormatName(format));
    case Kind::ReleaseTemporaryRT:
        return fmt::format("ReleaseTemporaryRT {}", Shader::PropertyName(nameId));
    case Kind::Blit:
        return material ? fmt::format("Blit {} -> {} material {}", source.ToString(), dest.ToString(),
                                      material->name())
                        : fmt::format("Blit {} -> {}", source.ToString(), dest.ToString());
    case Kind::SetGlobalVector:
        return fmt::format("SetGlobalVector {} ({}, {}, {}, {})", Shader::PropertyName(nameId), vector.x,
                           vector.y, vector.z, vector.w);
    case Kind::SetGlobalFloat:
        return fmt::format("SetGlobalFloat {} {}", Shader::PropertyName(nameId), value);
    case Kind::SetGlobalTexture:
        return fmt::format("SetGlobalTexture {} {}", Shader::PropertyName(nameId), source.ToString());
    case Kind::ClearRenderTarget:
        return fmt::format("ClearRenderTarget depth {} color {}", clearDepth, clearColor);
    }
    return "?";
}

void CommandBuffer::GetTemporaryRT(int nameId, int width, int height, int depthBuffer, FilterMode filter,
                                   RenderTextureFormat format) {
    Command& c = Add(Command::Kind::GetTemporaryRT);
    c.nameId = nameId;
    c.width = width;
    c.height = height;
    c.depthBuffer = depthBuffer;
    c.filter = filter;
    c.format = format;
}

void CommandBuffer::ReleaseTemporaryRT(int nameId) {
    Command& c = Add(Command::Kind::ReleaseTemporaryRT);
    c.nameId = nameId;
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& dest,
                         std::shared_ptr<Material> material, int pass) {
    Command& c = Add(Command::Kind::Blit);
    c.source = source;
    c.dest = dest;
    // The command shares ownership, so the material lives at least as long as this entry.
    c.material = std::move(material);
    c.pass = pass;
}

void CommandBuffer::SetGlobalVector(int nameId, const Vector4& value) {
    Command& c = Add(Command::Kind::SetGlobalVector);
    c.nameId = nameId;
    c.vector = value;
}

void CommandBuffer::SetGlobalVector(std::string_view propertyName, const Vector4& value) {
    // The name becomes an id while recording, so a run works with ids alone.
    SetGlobalVector(Shader::PropertyToID(propertyName), value);
}

void CommandBuffer::SetGlobalFloat(int nameId, float value) {
    Command& c = Add(Command::Kind::SetGlobalFloat);
    c.nameId = nameId;
    c.value = value;
}

void CommandBuffer::SetGlobalTexture(int nameId, const RenderTargetIdentifier& value) {
    Command& c = Add(Command::Kind::SetGlobalTexture);
    c.nameId = nameId;
    // The texture travels in the source field, the same one a blit reads from.
    c.source = value;
}

void CommandBuffer::SetGlobalTexture(std::string_view propertyName, const RenderTargetIdentifier& value) {
    SetGlobalTexture(Shader::PropertyToID(propertyName), value);
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const Color& backgroundColor) {
    Command& c = Add(Command::Kind::ClearRenderTarget);
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.color = backgroundColor;
}

// The list itself is unchanged by a run and can be run again, but _held is shared by the runs of
// one buffer, so they must not overlap.
void CommandBuffer::Execute(int cameraWidth, int cameraHeight) const {
    // Reused between runs, so a list run every frame allocates nothing once warm.
    auto& held = _held;
    held.clear();
    const auto find = [&](int id) {
        return std::find_if(held.begin(), held.end(), [id](const auto& h) { return h.first == id; });
    };
    const auto release = [&] {
        for (auto& [id, texture] : held)
            RenderTexture::ReleaseTemporary(texture);
        held.clear();
    };
    // Looks up the texture behind a target. Built-in targets and negative ids have no entry in
    // held and give null instead of an error.
    const auto need = [&](const RenderTargetIdentifier& target,
                          std::size_t index) -> std::shared_ptr<RenderTexture> {
        if (target.builtin != BuiltinRenderTextureType::None || target.nameId < 0) return nullptr;
        const auto it = find(target.nameId);
        if (it == held.end()) {
            // The exception ends the run early, so the targets taken so far go back to the pool
            // first.
            release();
            throw std::runtime_error(
                fmt::format("command list '{}': command {} ({}) uses '{}', which is not a held "
                            "temporary target",
                            name, index, _commands[index].ToString(), target.ToString()));
        }
        return it->second;
    };
    for (std::size_t i = 0; i < _commands.size(); ++i) {
        const Command& c = _commands[i];
        switch (c.kind) {
        case Command::Kind::GetTemporaryRT: {
            // An id has at most one entry. Asking again for a held name gives the old texture back
            // and reuses its slot, so later commands see the new one.
            auto it = find(c.nameId);
            if (it == held.end())
                it = held.insert(held.end(), {c.nameId, nullptr});
            else
                RenderTexture::ReleaseTemporary(it->second);
            // At least one pixel: a camera 3 wide with size -8 resolves to 0 and is raised to 1.
            const int w = std::max(1, Resolve(c.width, cameraWidth));
            const int h = std::max(1, Resolve(c.height, cameraHeight));
            it->second = RenderTexture::GetTemporary(w, h, c.depthBuffer, c.format, c.filter);
            break;
        }
        case Command::Kind::ReleaseTemporaryRT:
            // Releasing an id that is not held does nothing.
            if (const auto it = find(c.nameId); it != held.end()) {
                RenderTexture::ReleaseTemporary(it->second);
                held.erase(it);
            }
            break;
        case Command::Kind::Blit:
            // Called for the check alone, the result is dropped. The source goes first, so it is
            // the one named when both are absent.
            need(c.source, i);
            need(c.dest, i);
            break;
        case Command::Kind::SetGlobalVector:
            Shader::SetGlobalVector(c.nameId, c.vector);
            break;
        case Command::Kind::SetGlobalFloat:
            Shader::SetGlobalFloat(c.nameId, c.value);
            break;
        case Command::Kind::SetGlobalTexture:
            // For a built-in target the global is set to null.
            Shader::SetGlobalTexture(c.nameId, need(c.source, i).get());
            break;
        case Command::Kind::ClearRenderTarget:
            // Kept in the list for commands() and ToString; a run has nothing to do for it.
            break;
        }
    }
    // Temporaries still held go back to the pool once the list has run.
    release();
}

} // namespace Engine
