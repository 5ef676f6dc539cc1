#include "engine/render/Material.h"
#include "engine/render/Shader.h"

#include <algorithm>
#include <stdexcept>

namespace Engine {

Material::Material(std::shared_ptr<Shader> shader) {
    SetShader(std::move(shader));
    SetName(_shader->name());
}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    if (!shader) throw std::invalid_argument("Material::SetShader: shader is null");
    _shader = std::move(shader);
}

bool Material::HasProperty(std::string_view name) const {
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
    if (!IsKeywordEnabled(keyword)) _keywords.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
    std::erase(_keywords, keyword);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::find(_keywords.begin(), _keywords.end(), keyword) != _keywords.end();
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
    _floats = other._floats;
    _colors = other._colors;
    _vectors = other._vectors;
    _textures = other._textures;
    _offsets = other._offsets;
    _scales = other._scales;
    _keywords = other._keywords;
}

} // namespace Engine
