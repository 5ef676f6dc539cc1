#include "engine/render/Texture.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>
#include <stb/stb_image.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Engine {

std::shared_ptr<Texture> Texture::Shared(Texture* asset) {
    if (!asset) return nullptr;
    auto owner = asset->weak_from_this().lock();
    if (!owner) throw std::invalid_argument(fmt::format("Texture '{}' is not a shared asset", asset->name()));
    return owner;
}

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

Texture::Texture(std::string name, int width, int height)
    : Object(std::move(name)), _width(width), _height(height) {}

void Texture::SetSize(int width, int height) {
    _width = width;
    _height = height;
}

Texture2D::Texture2D(std::string name, int width, int height) : Texture(std::move(name), width, height) {
    CheckSize("Texture2D", width, height);
    _pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                   Color32(205, 205, 205, 255));
}

void Texture2D::CheckPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        throw std::out_of_range(
            fmt::format("Texture2D '{}': pixel ({}, {}) is outside {}x{}", name(), x, y, width(), height()));
}

Color32 Texture2D::GetPixel(int x, int y) const {
    CheckPixel(x, y);
    return _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) +
                   static_cast<std::size_t>(x)];
}

void Texture2D::SetPixel(int x, int y, const Color32& color) {
    CheckPixel(x, y);
    _pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x)] =
        color;
}

void Texture2D::LoadImage(const std::vector<unsigned char>& bytes, std::string_view sourceName) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::runtime_error(fmt::format("{}: image too large", sourceName));
    int w = 0, h = 0, channels = 0;
    stbi_set_flip_vertically_on_load_thread(1);
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data)
        throw std::runtime_error(
            fmt::format("{}: cannot decode image: {}", sourceName, stbi_failure_reason()));
    SetSize(w, h);
    _pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < _pixels.size(); ++i)
        _pixels[i] = Color32(data[i * 4], data[i * 4 + 1], data[i * 4 + 2], data[i * 4 + 3]);
    stbi_image_free(data);
}

std::shared_ptr<Texture2D> Texture2D::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(fmt::format("cannot open image '{}'", path));
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    auto texture = std::make_shared<Texture2D>(name, 1, 1);
    texture->LoadImage(bytes, path);
    return texture;
}

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture("RenderTexture", width, height), _depth(depth), _format(format) {
    CheckSize("RenderTexture", width, height);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth,
                                                           RenderTextureFormat format, FilterMode filter) {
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
    Pool().push_back(t);
    return t;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (texture && texture->_temporary) texture->_inUse = false;
}

int RenderTexture::temporariesInUse() {
    int n = 0;
    for (const auto& t : Pool())
        n += t->_inUse ? 1 : 0;
    return n;
}

void RenderTexture::ReleaseUnusedTemporaries() {
    std::erase_if(Pool(), [](const std::shared_ptr<RenderTexture>& t) { return !t->_inUse; });
}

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

ENGINE_DECLARE(Texture2D) {
    R::Class<Texture2D>("Engine.Texture2D")
        .Base<Texture>()
        .NoFactory()
        .Constructor(
            [](int width, int height) { return std::make_shared<Texture2D>("Texture2D", width, height); })
        .Method<&Texture2D::GetPixel>("GetPixel", {"x", "y"})
        .Method<&Texture2D::SetPixel>("SetPixel", {"x", "y", "color"});
}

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
        .Static("ReleaseTemporary", [](RenderTexture* t) {
            if (t)
                RenderTexture::ReleaseTemporary(std::static_pointer_cast<RenderTexture>(Texture::Shared(t)));
        });
}

} // namespace Engine
