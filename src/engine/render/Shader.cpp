/*
 * Keeps the process-wide shader set and the global property values, all reached through static
 * methods on one shared table. Names turn into integer ids first, and the float, vector and
 * texture tables are keyed by those ids, so a value set by name and one set by id meet in the same
 * entry. Lookup by shader name tries the registered shaders, then a separate built-in set that
 * clearing the registry leaves alone. The reflection block at the end offers the by-name calls to
 * scripts.
 */
#include "engine/render/Shader.h"
#include "engine/core/Ref.h"
#include "engine/reflect/Declare.h"
#include "engine/render/RenderTypes.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>
#include <unordered_map>

namespace Engine {

std::shared_ptr<Shader> Shader::Shared(Shader* asset) {
    if (!asset) return nullptr;
    // The lock yields null instead of throwing when no shared_ptr owns the object, for example one
    // on the stack, so the error can name the shader.
    auto owner = asset->weak_from_this().lock();
    if (!owner) throw std::invalid_argument(fmt::format("Shader '{}' is not a shared asset", asset->name()));
    return owner;
}

namespace {

// ids and names mirror each other: names[ids[n]] == n. Both only grow, which keeps an id valid
// once handed out. The maps use std::less<> so a string_view can be looked up without building a
// string.
struct Globals {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
    std::map<std::string, int, std::less<>> ids;
    std::vector<std::string> names;
    std::unordered_map<int, Vector4> vectors;
    std::unordered_map<int, float> floats;
    // Handles rather than owners: an entry here does not keep its texture alive.
    std::unordered_map<int, Ref<Object>> textures;
};

// Never destroyed: archives still open at exit are unloaded by a later exit handler, and their shaders
// leave this set as they go.
Globals& G() {
    static Globals* const globals = new Globals;
    return *globals;
}

} // namespace

std::string RenderTargetIdentifier::ToString() const {
    // A built-in target wins over nameId, which is read only when builtin is None. A nameId of 0
    // or more must have come from PropertyToID, or PropertyName throws.
    switch (builtin) {
    case BuiltinRenderTextureType::CurrentActive:
        return "CurrentActive";
    case BuiltinRenderTextureType::CameraTarget:
        return "CameraTarget";
    case BuiltinRenderTextureType::None:
        break;
    }
    return nameId < 0 ? std::string("None") : Shader::PropertyName(nameId);
}

Shader::Shader(std::string name, std::vector<std::string> properties)
    : Object(std::move(name)), _properties(std::move(properties)) {}

bool Shader::HasProperty(std::string_view name) const {
    if (_properties.empty()) return true;
    for (const std::string& p : _properties)
        if (p == name) return true;
    return false;
}

const std::vector<std::string>& Shader::BuiltinNames() {
    static const std::vector<std::string> names{BUILTIN_UNLIT,
                                                "Universal Render Pipeline/Lit",
                                                "Universal Render Pipeline/Simple Lit",
                                                "Universal Render Pipeline/Particles/Unlit",
                                                "Universal Render Pipeline/Particles/Simple Lit",
                                                "Universal Render Pipeline/Particles/Lit",
                                                "Universal Render Pipeline/Terrain/Lit",
                                                "Sprites/Default",
                                                "UI/Default",
                                                "Hidden/InternalErrorShader"};
    return names;
}

namespace {

// Made once and kept for the process.
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Builtins() {
    static auto builtins = [] {
        std::map<std::string, std::shared_ptr<Shader>, std::less<>> made;
        // Built with no property list, so HasProperty answers true for whatever name is asked of a
        // built-in.
        for (const std::string& name : Shader::BuiltinNames())
            made.emplace(name, std::make_shared<Shader>(name));
        return made;
    }();
    return builtins;
}

} // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& shaders = G().shaders;
    if (const auto it = shaders.find(name); it != shaders.end()) return it->second;
    auto& builtins = Builtins();
    const auto it = builtins.find(name);
    if (it == builtins.end()) return nullptr;
    // A script may destroy one; the pipeline still has it.
    if (!Ref<Shader>(it->second.get())) it->second = std::make_shared<Shader>(it->first);
    return it->second;
}

std::shared_ptr<Shader> Shader::Register(std::shared_ptr<Shader> shader) {
    if (!shader) throw std::invalid_argument("Shader::Register: shader is null");
    // Keyed by the name at this moment. A shader replaced here loses only the set's reference; it
    // is not marked destroyed and lives on while others hold it.
    G().shaders[shader->name()] = shader;
    return shader;
}

std::shared_ptr<Shader> Shader::Register(std::string name, std::vector<std::string> properties) {
    return Register(std::make_shared<Shader>(std::move(name), std::move(properties)));
}

void Shader::DestroyNow() {
    // Whoever holds it last (the archive or the loaded set) may free it below.
    const auto keep = weak_from_this().lock();
    // Locals are destroyed in reverse order, so what the archive hold gave up goes before keep,
    // and this object outlives both that and the erase below.
    const auto hold = _archiveHold.Release();
    MarkDestroyed();
    auto& shaders = G().shaders;
    // The name alone is not enough: another shader may have been registered under it since, and
    // that one must stay.
    if (const auto it = shaders.find(name()); it != shaders.end() && it->second.get() == this)
        shaders.erase(it);
}

void Shader::Unregister(std::string_view name) {
    auto& shaders = G().shaders;
    if (const auto it = shaders.find(name); it != shaders.end()) shaders.erase(it);
}

void Shader::ClearRegistry() {
    G().shaders.clear();
}

int Shader::PropertyToID(std::string_view name) {
    Globals& g = G();
    if (const auto it = g.ids.find(name); it != g.ids.end()) return it->second;
    // The id is the index the name is about to take, so it must be read before the append: with
    // two names stored, the next gets id 2 and lands in names[2].
    const int id = static_cast<int>(g.names.size());
    g.names.emplace_back(name);
    g.ids.emplace(std::string(name), id);
    return id;
}

const std::string& Shader::PropertyName(int id) {
    const auto& names = G().names;
    if (id < 0 || id >= static_cast<int>(names.size()))
        throw std::out_of_range(fmt::format("Shader::PropertyName: no property has id {}", id));
    return names[static_cast<std::size_t>(id)];
}

void Shader::SetGlobalFloat(int id, float value) {
    G().floats[id] = value;
}
float Shader::GetGlobalFloat(std::string_view name) {
    const auto& floats = G().floats;
    // Asking for a name not seen before hands out an id for it, but adds no value. Unset reads as
    // 0, the same as a stored 0.
    const auto it = floats.find(PropertyToID(name));
    return it == floats.end() ? 0.0f : it->second;
}
void Shader::SetGlobalVector(int id, const Vector4& value) {
    G().vectors[id] = value;
}
Vector4 Shader::GetGlobalVector(std::string_view name) {
    const auto& vectors = G().vectors;
    const auto it = vectors.find(PropertyToID(name));
    return it == vectors.end() ? Vector4() : it->second;
}
void Shader::SetGlobalColor(std::string_view name, const Color& value) {
    // Colors share the vector table, so a color and a vector set under one name overwrite each
    // other. Color(1, 0.5, 0, 1) is stored as Vector4(1, 0.5, 0, 1) and reads back unchanged.
    SetGlobalVector(name, Vector4(value.r, value.g, value.b, value.a));
}
Color Shader::GetGlobalColor(std::string_view name) {
    const Vector4 v = GetGlobalVector(name);
    return Color(v.x, v.y, v.z, v.w);
}
void Shader::SetGlobalTexture(int id, Object* value) {
    // Setting null keeps an entry with an empty handle, which reads back as null just like an
    // unset id.
    G().textures[id] = Ref<Object>(value);
}
Object* Shader::GetGlobalTexture(std::string_view name) {
    return GetGlobalTexture(PropertyToID(name));
}
Object* Shader::GetGlobalTexture(int id) {
    const auto& textures = G().textures;
    const auto it = textures.find(id);
    return it == textures.end() ? nullptr : it->second.get();
}
void Shader::ClearGlobals() {
    // ids and names stay, so ids that callers have cached still point at the same properties
    // afterwards.
    Globals& g = G();
    g.vectors.clear();
    g.floats.clear();
    g.textures.clear();
}

namespace R = Reflect;

// Lambdas pick the by-name version where an overload taking an id or a shared_ptr result gets in
// the way; functions with a single signature are bound directly. Find passes on a plain pointer,
// with ownership staying in the registry or the built-in set.
ENGINE_DECLARE(Shader) {
    R::Class<Shader>("Engine.Shader")
        .Base<Object>()
        .NoFactory()
        .Field<&Shader::maximumLOD>("maximumLOD")
        .Static("Find", [](std::string_view name) { return Shader::Find(name).get(); }, {"name"})
        .Static<&Shader::PropertyToID>("PropertyToID", {"name"})
        .Static("SetGlobalFloat", [](std::string_view name, float v) { Shader::SetGlobalFloat(name, v); })
        .Static("SetGlobalVector", [](std::string_view name, Vector4 v) { Shader::SetGlobalVector(name, v); })
        .Static<&Shader::SetGlobalColor>("SetGlobalColor", {"name", "value"})
        .Static("SetGlobalTexture",
                [](std::string_view name, Object* t) { Shader::SetGlobalTexture(name, t); })
        .Static<&Shader::GetGlobalFloat>("GetGlobalFloat", {"name"})
        .Static<&Shader::GetGlobalVector>("GetGlobalVector", {"name"})
        .Static<&Shader::GetGlobalColor>("GetGlobalColor", {"name"})
        .Static("GetGlobalTexture", [](std::string_view name) { return Shader::GetGlobalTexture(name); });
}

} // namespace Engine
