/*
 * Implements the parts of a material that need more than a map lookup: ownership, the shader,
 * keywords and copying. Values live in one map per type, keyed by property name, and the shader is
 * consulted only to tell whether it declares a name. The registration at the end exposes the class
 * to scripts, which pass plain pointers; these go through Shared to become owning ones before a
 * material keeps them.
 */
#include "engine/render/Material.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Shader.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace Engine {

std::shared_ptr<Material> Material::Shared(Material* asset) {
    if (!asset) return nullptr;
    // For an object no shared_ptr owns, the weak pointer is empty and lock() gives null, which
    // leads to the exception below. Otherwise the result joins the existing owners.
    auto owner = asset->weak_from_this().lock();
    if (!owner)
        throw std::invalid_argument(fmt::format("Material '{}' is not a shared asset", asset->name()));
    return owner;
}

Material::Material(std::shared_ptr<Shader> shader) {
    // Has to come first: it rejects a null shader before the next line reads the shader's name.
    SetShader(std::move(shader));
    SetName(_shader->name());
}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    // Checked before the member is touched, so a failed call keeps the current shader.
    if (!shader) throw std::invalid_argument("Material::SetShader: shader is null");
    _shader = std::move(shader);
}

bool Material::HasProperty(std::string_view name) const {
    // Offsets, scales and keywords do not count. A texture name counts once it has been set, even
    // if the texture is null or has been freed since. The shader is asked only if it declares some
    // properties.
    return _floats.contains(name) || _colors.contains(name) || _vectors.contains(name) ||
           _textures.contains(name) || (!_shader->properties().empty() && _shader->HasProperty(name));
}

std::vector<std::string> Material::GetTexturePropertyNames() const {
    std::vector<std::string> names;
    for (const auto& [name, texture] : _textures)
        names.push_back(name);
    return names;
}

void Material::EnableKeyword(std::string_view keyword) {
    // The check keeps each keyword in the list at most once.
    if (!IsKeywordEnabled(keyword)) _keywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    std::erase(_keywords, keyword);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(_keywords.begin(), _keywords.end(), keyword) != _keywords.end();
}

// Replaces the values and does not merge them: if this material has only _A and the other only _B,
// just _B remains. The name, the shader and renderQueue stay as they are. Textures are copied as
// handles, so both materials refer to the same images.
void Material::CopyPropertiesFromMaterial(const Material& other) {
    _floats = other._floats;
    _colors = other._colors;
    _vectors = other._vectors;
    _textures = other._textures;
    _offsets = other._offsets;
    _scales = other._scales;
    _keywords = other._keywords;
}

namespace R = Reflect;

// SetColor has two overloads, so lambdas choose the one meant: the "color" property takes the
// value alone, the method takes a name as well.
ENGINE_DECLARE(Material) {
    R::Class<Material>("Engine.Material")
        .NoFactory()
        .Constructor([](Shader* shader) { return std::make_shared<Material>(Shader::Shared(shader)); })
        .Constructor([](Material* source) {
            // The copy below dereferences the pointer, so null has to be turned away here.
            if (!source) throw std::invalid_argument("Material: source is null");
            // The new material has its own value maps but shares the shader with its source.
            return std::make_shared<Material>(*source);
        })
        .Property(
            "shader", [](const Material& m) { return m.shader().get(); },
            [](Material& m, Shader* s) { m.SetShader(Shader::Shared(s)); })
        .Authored()
        .Property(
            "color", [](const Material& m) { return m.color(); }, [](Material& m, Color c) { m.SetColor(c); })
        .Authored()
        .Property(
            "mainTexture", [](const Material& m) { return m.mainTexture(); },
            [](Material& m, Object* t) { m.SetMainTexture(t); })
        .Authored()
        .Property<&Material::mainTextureOffset, &Material::SetMainTextureOffset>("mainTextureOffset")
        .Authored()
        .Property<&Material::mainTextureScale, &Material::SetMainTextureScale>("mainTextureScale")
        .Authored()
        .Field<&Material::renderQueue>("renderQueue")
        .Authored()
        .Method<&Material::HasProperty>("HasProperty", {"name"})
        .Method<&Material::SetFloat>("SetFloat", {"name", "value"})
        .Method<&Material::GetFloat>("GetFloat", {"name"})
        .Method<&Material::SetInt>("SetInt", {"name", "value"})
        .Method<&Material::GetInt>("GetInt", {"name"})
        .Method("SetColor", [](Material& m, std::string_view name, Color c) { m.SetColor(name, c); })
        .Method("GetColor", [](const Material& m, std::string_view name) { return m.GetColor(name); })
        .Method<&Material::SetVector>("SetVector", {"name", "value"})
        .Method<&Material::GetVector>("GetVector", {"name"})
        .Method("SetTexture", [](Material& m, std::string_view name, Object* t) { m.SetTexture(name, t); })
        .Method("GetTexture", [](const Material& m, std::string_view name) { return m.GetTexture(name); })
        .Method<&Material::SetTextureOffset>("SetTextureOffset", {"name", "value"})
        .Method<&Material::GetTextureOffset>("GetTextureOffset", {"name"})
        .Method<&Material::SetTextureScale>("SetTextureScale", {"name", "value"})
        .Method<&Material::GetTextureScale>("GetTextureScale", {"name"})
        .Method<&Material::EnableKeyword>("EnableKeyword", {"keyword"})
        .Method<&Material::DisableKeyword>("DisableKeyword", {"keyword"})
        .Method<&Material::IsKeywordEnabled>("IsKeywordEnabled", {"keyword"})
        .Method<&Material::CopyPropertiesFromMaterial>("CopyPropertiesFromMaterial", {"mat"});
}

} // namespace Engine
