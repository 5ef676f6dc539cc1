#pragma once

#include "engine/core/Object.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Base of the images and render targets. Headless: a texture keeps its size and settings; a Texture2D
// keeps its pixels too.
class Texture : public Object {
public:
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
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
        ReleaseTemporary(texture.get());
    }
    static void ReleaseTemporary(RenderTexture* texture);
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
