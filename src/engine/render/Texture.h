#pragma once

#include "engine/core/Object.h"
#include "engine/math/Color32.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Base of the image assets. Headless: a texture keeps its size and settings; 2D textures keep pixels.
class Texture : public Object, public std::enable_shared_from_this<Texture> {
public:
    // The shared owner of a texture handed over as a plain pointer; null for null. Throws
    // std::invalid_argument when nothing shares it.
    static std::shared_ptr<Texture> Shared(Texture* texture);
    Texture(std::string name, int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    int anisoLevel = 1;

protected:
    void DestroyNow() override { MarkDestroyed(); }
    void SetSize(int width, int height);

private:
    int _width, _height;
};

// RGBA pixels, rows from the bottom.
class Texture2D final : public Texture {
public:
    // Throws std::invalid_argument unless both sizes are positive.
    Texture2D(std::string name, int width, int height);

    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color32& color);
    const std::vector<Color32>& pixels() const { return _pixels; }

    // Decodes a PNG (or another image stb reads); throws std::runtime_error naming the source when it cannot.
    void LoadImage(const std::vector<unsigned char>& bytes, std::string_view sourceName = "image");
    static std::shared_ptr<Texture2D> LoadFile(const std::string& path);

private:
    void CheckPixel(int x, int y) const;
    std::vector<Color32> _pixels;
};

// A render target. Temporary targets come from a pool and go back to it when released.
class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height, int depth,
                  RenderTextureFormat format = RenderTextureFormat::Default);

    int depth() const { return _depth; }
    RenderTextureFormat format() const { return _format; }
    bool IsCreated() const { return _created; }
    void Create() { _created = true; }
    void Release() { _created = false; }

    // A pooled target of that description; throws std::invalid_argument unless both sizes are positive.
    static std::shared_ptr<RenderTexture>
    GetTemporary(int width, int height, int depth = 0,
                 RenderTextureFormat format = RenderTextureFormat::Default,
                 FilterMode filter = FilterMode::Bilinear);
    // Returns a target to the pool; targets that did not come from it are ignored.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    // Targets handed out and not yet released.
    static int temporariesInUse();
    // Frees the pooled targets nothing holds.
    static void ReleaseUnusedTemporaries();
    static void ClearTemporaryPool();

private:
    int _depth;
    RenderTextureFormat _format;
    bool _created = false;
    bool _temporary = false;
    bool _inUse = false;
};

} // namespace Engine
