#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/core/ArchiveHold.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Shader;

// A shader with named property values. Copying a material copies its values (a material instance).
class Material final : public Object, public std::enable_shared_from_this<Material> {
public:
    // The shared owner of an asset handed over as a plain pointer (by content or scripts); null for null.
    // Throws std::invalid_argument when nothing shares it (assets are made with std::make_shared).
    static std::shared_ptr<Material> Shared(Material* asset);
    // Throws std::invalid_argument when the shader is null.
    explicit Material(std::shared_ptr<Shader> shader);
    Material(const Material& other) = default;

    const std::shared_ptr<Shader>& shader() const { return _shader; }
    // Throws std::invalid_argument when the shader is null.
    void SetShader(std::shared_ptr<Shader> shader);

    // Set on this material, or declared by its shader.
    bool HasProperty(std::string_view name) const;

    void SetFloat(std::string_view name, float value) { Set(_floats, name, value); }
    float GetFloat(std::string_view name) const { return Get(_floats, name, 0.0f); }
    void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
    int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
    void SetColor(std::string_view name, const Color& value) { Set(_colors, name, value); }
    Color GetColor(std::string_view name) const { return Get(_colors, name, Color(0, 0, 0, 0)); }
    void SetVector(std::string_view name, const Vector4& value) { Set(_vectors, name, value); }
    Vector4 GetVector(std::string_view name) const { return Get(_vectors, name, Vector4()); }
    // A texture is any image object: a 2D texture from an archive or a render target. Held by a handle, so
    // it reads as absent once its owner frees it.
    void SetTexture(std::string_view name, Object* value) { Set(_textures, name, Ref<Object>(value)); }
    // Null when unset or freed.
    Object* GetTexture(std::string_view name) const { return Get(_textures, name, Ref<Object>()).get(); }
    void SetTextureOffset(std::string_view name, const Vector2& value) { Set(_offsets, name, value); }
    Vector2 GetTextureOffset(std::string_view name) const { return Get(_offsets, name, Vector2()); }
    void SetTextureScale(std::string_view name, const Vector2& value) { Set(_scales, name, value); }
    Vector2 GetTextureScale(std::string_view name) const { return Get(_scales, name, Vector2(1, 1)); }
    // Names of the textures set on this material, in name order.
    std::vector<std::string> GetTexturePropertyNames() const;

    // "_Color", "_MainTex" and its offset and scale.
    Color color() const { return GetColor("_Color"); }
    void SetColor(const Color& value) { SetColor("_Color", value); }
    Object* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(Object* value) { SetTexture("_MainTex", value); }
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureOffset(const Vector2& value) { SetTextureOffset("_MainTex", value); }
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void SetMainTextureScale(const Vector2& value) { SetTextureScale("_MainTex", value); }

    int renderQueue = -1;
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    // Copies every property value of `other` (not the shader).
    void CopyPropertiesFromMaterial(const Material& other);

protected:
    void DestroyNow() override {
        const auto hold = _archiveHold.Release(); // frees the archive's asset after marking it
        MarkDestroyed();
    }

private:
    template <class T> using Map = std::map<std::string, T, std::less<>>;
    // Allocates only when the name is new, so per-frame sets of known names are free.
    template <class M, class T> static void Set(M& map, std::string_view name, T&& value) {
        if (const auto it = map.find(name); it != map.end())
            it->second = std::forward<T>(value);
        else
            map.emplace(std::string(name), std::forward<T>(value));
    }
    template <class M, class T> static T Get(const M& map, std::string_view name, T fallback) {
        const auto it = map.find(name);
        return it == map.end() ? fallback : it->second;
    }

    friend class ArchiveHold<Material>;
    ArchiveHold<Material> _archiveHold;
    std::shared_ptr<Shader> _shader;
    Map<float> _floats;
    Map<Color> _colors;
    Map<Vector4> _vectors;
    Map<Ref<Object>> _textures;
    Map<Vector2> _offsets;
    Map<Vector2> _scales;
    std::vector<std::string> _keywords;
};

} // namespace Engine
