#pragma once

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/core/ArchiveHold.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A shader by name. Headless: nothing is compiled; the registry stands for the loaded shader set, and the
// global property table for the values shaders would read.
class Shader final : public Object, public std::enable_shared_from_this<Shader> {
public:
    // The shared owner of an asset handed over as a plain pointer (by content or scripts); null for null.
    // Throws std::invalid_argument when nothing shares it (assets are made with std::make_shared).
    static std::shared_ptr<Shader> Shared(Shader* asset);
    explicit Shader(std::string name, std::vector<std::string> properties = {});

    // Property names the shader declares (may be empty: then every name counts as declared).
    const std::vector<std::string>& properties() const { return _properties; }
    bool HasProperty(std::string_view name) const;
    int maximumLOD = -1;

    // The render pipeline's own shaders, always there (content may load one of the same name over them).
    static constexpr const char* BUILTIN_UNLIT = "Universal Render Pipeline/Unlit";
    static const std::vector<std::string>& BuiltinNames();
    // The loaded shader of that name, else the built-in one, else null.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Adds a shader to the loaded set (replacing one of the same name) and returns it.
    static std::shared_ptr<Shader> Register(std::shared_ptr<Shader> shader);
    static std::shared_ptr<Shader> Register(std::string name, std::vector<std::string> properties = {});
    static void Unregister(std::string_view name);
    // Forgets the loaded shaders (not the built-in ones).
    static void ClearRegistry();

    // One id per property name for the life of the process; the same name always gives the same id.
    static int PropertyToID(std::string_view name);
    // The name of a property id; throws std::out_of_range naming the id when it was never handed out.
    static const std::string& PropertyName(int id);

    static void SetGlobalFloat(int id, float value);
    static void SetGlobalFloat(std::string_view name, float value) {
        SetGlobalFloat(PropertyToID(name), value);
    }
    static float GetGlobalFloat(std::string_view name);
    static void SetGlobalVector(int id, const Vector4& value);
    static void SetGlobalVector(std::string_view name, const Vector4& value) {
        SetGlobalVector(PropertyToID(name), value);
    }
    static Vector4 GetGlobalVector(std::string_view name);
    static void SetGlobalColor(std::string_view name, const Color& value);
    static Color GetGlobalColor(std::string_view name);
    // Any image object (an archive's 2D texture, a render target), held by a handle.
    static void SetGlobalTexture(int id, Object* value);
    static void SetGlobalTexture(std::string_view name, Object* value) {
        SetGlobalTexture(PropertyToID(name), value);
    }
    // Null when unset or freed.
    static Object* GetGlobalTexture(std::string_view name);
    static Object* GetGlobalTexture(int id);
    // Forgets every global value (not the property ids).
    static void ClearGlobals();

protected:
    // Assets are shared; destroying one makes its handles absent and takes it out of the loaded set.
    void DestroyNow() override;

private:
    friend class ArchiveHold<Shader>;
    ArchiveHold<Shader> _archiveHold;
    std::vector<std::string> _properties;
};

} // namespace Engine
