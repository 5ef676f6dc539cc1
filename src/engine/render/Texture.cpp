/*
 * Stores texture sizes, runs a process-wide pool of temporary render targets, and registers the
 * types for reflection. GetTemporary reuses a free pooled target of the same description or adds a
 * new one. ReleaseTemporary only marks a target free, so the pool keeps the object until
 * ReleaseUnusedTemporaries or ClearTemporaryPool drops it. The _inUse flag, not the reference
 * count, decides whether a target may be handed out again.
 */
#include "engine/render/Texture.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Engine {

namespace {

void CheckSize(const char* where, int width, int height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(
            fmt::format("{}: width and height must be positive (got {}x{})", where, width, height));
}

std::vector<std::shared_ptr<RenderTexture>>& Pool() {
    static std::vector<std::shared_ptr<RenderTexture>> pool;
    return pool;
}

} // namespace

// The size is stored as given; RenderTexture and Texture2D check it in their own constructors.
Texture::Texture(std::string name, int width, int height)
    : Object(std::move(name)), _width(width), _height(height) {}

void Texture::SetSize(int width, int height) {
    _width = width;
    _height = height;
}

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture("RenderTexture", width, height), _depth(depth), _format(format) {
    CheckSize("RenderTexture", width, height);
}

// Takes the first free entry whose width, height, depth and format all match. The filter is not
// part of the match and is overwritten on reuse. With only a free 256x256 target of depth 0 in the
// pool, a request for 256x256 with depth 24 adds a second entry.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth,
                                                           RenderTextureFormat format, FilterMode filter) {
    // Checked before the search so that the message names GetTemporary rather than the
    // constructor.
    CheckSize("RenderTexture::GetTemporary", width, height);
    for (const auto& t : Pool())
        if (!t->_inUse && t->width() == width && t->height() == height && t->_depth == depth &&
            t->_format == format) {
            t->_inUse = true;
            t->filterMode = filter;
            return t;
        }
    auto t = std::make_shared<RenderTexture>(width, height, depth, format);
    t->_temporary = true;
    t->_inUse = true;
    t->_created = true;
    t->filterMode = filter;
    // The pool holds its own reference, so the target survives when the caller keeps only a plain
    // pointer, as with the reflected GetTemporary.
    Pool().push_back(t);
    return t;
}

// Only GetTemporary sets _temporary, so a target made directly is left alone. The pointer stays
// valid after release, but the next matching request may receive the same object.
void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    if (texture && texture->_temporary) texture->_inUse = false;
}

int RenderTexture::temporariesInUse() {
    int n = 0;
    for (const auto& t : Pool())
        n += t->_inUse ? 1 : 0;
    return n;
}

// Drops only the pool's reference; a free target that someone still holds by shared_ptr lives on.
void RenderTexture::ReleaseUnusedTemporaries() {
    std::erase_if(Pool(), [](const std::shared_ptr<RenderTexture>& t) { return !t->_inUse; });
}

// Drops entries in use as well, so temporariesInUse falls to 0 at once. Targets held elsewhere by
// shared_ptr live on outside the pool, and releasing them no longer makes them reusable.
void RenderTexture::ClearTemporaryPool() {
    Pool().clear();
}

namespace R = Reflect;

ENGINE_DECLARE(FilterMode) {
    R::Enum<FilterMode>("Engine.FilterMode")
        .Value("Point", FilterMode::Point)
        .Value("Bilinear", FilterMode::Bilinear)
        .Value("Trilinear", FilterMode::Trilinear);
}

ENGINE_DECLARE(TextureWrapMode) {
    R::Enum<TextureWrapMode>("Engine.TextureWrapMode")
        .Value("Repeat", TextureWrapMode::Repeat)
        .Value("Clamp", TextureWrapMode::Clamp)
        .Value("Mirror", TextureWrapMode::Mirror)
        .Value("MirrorOnce", TextureWrapMode::MirrorOnce);
}

ENGINE_DECLARE(RenderTextureFormat) {
    R::Enum<RenderTextureFormat>("Engine.RenderTextureFormat")
        .Value("ARGB32", RenderTextureFormat::ARGB32)
        .Value("Depth", RenderTextureFormat::Depth)
        .Value("ARGBHalf", RenderTextureFormat::ARGBHalf)
        .Value("RGB565", RenderTextureFormat::RGB565)
        .Value("ARGB4444", RenderTextureFormat::ARGB4444)
        .Value("ARGBFloat", RenderTextureFormat::ARGBFloat)
        .Value("RGFloat", RenderTextureFormat::RGFloat)
        .Value("RHalf", RenderTextureFormat::RHalf)
        .Value("DefaultHDR", RenderTextureFormat::DefaultHDR)
        .Value("Default", RenderTextureFormat::Default);
}

ENGINE_DECLARE(Texture) {
    R::Class<Texture>("Engine.Texture")
        .NoFactory()
        .Property<&Texture::width>("width")
        .Property<&Texture::height>("height")
        .Field<&Texture::filterMode>("filterMode")
        .Field<&Texture::wrapMode>("wrapMode")
        .Field<&Texture::anisoLevel>("anisoLevel");
}

// GetTemporary is registered once per argument count, because default arguments do not carry over
// to a lambda. Both forms leave format and filter at their defaults.
ENGINE_DECLARE(RenderTexture) {
    R::Class<RenderTexture>("Engine.RenderTexture")
        .Base<Texture>()
        .NoFactory()
        .Constructor([](int width, int height, int depth) {
            return std::make_shared<RenderTexture>(width, height, depth);
        })
        .Property<&RenderTexture::depth>("depth")
        .Property<&RenderTexture::format>("format")
        .Method<&RenderTexture::IsCreated>("IsCreated")
        .Method<&RenderTexture::Create>("Create")
        .Method<&RenderTexture::Release>("Release")
        .Static("GetTemporary", [](int w, int h) { return RenderTexture::GetTemporary(w, h).get(); })
        .Static("GetTemporary",
                [](int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth).get(); })
        .Static("ReleaseTemporary", [](RenderTexture* t) { RenderTexture::ReleaseTemporary(t); });
}

} // namespace Engine
