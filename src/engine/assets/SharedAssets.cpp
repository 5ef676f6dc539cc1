// Materials, shaders, meshes and animation clips as archive entries (JSON documents). They are shared
// assets: the archive owns them through their hold, renderers, players and scripts share them.
#include "engine/anim/AnimationClip.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Engine {

namespace {

using nlohmann::json;

// Checks shared by the decoders below; each failure message starts with the document's name. It
// holds the context by reference, so it must not outlive the decode call.
struct Reader {
    const AssetContext& context;

    std::runtime_error Fail(const std::string& why) const {
        return std::runtime_error(fmt::format("{}: {}", context.document, why));
    }
    json Parse(std::string_view bytes, const char* kind) const {
        // With exceptions turned off, malformed text comes back as a discarded value and gets the
        // same error as a document whose root is a list or a number.
        json doc = json::parse(bytes, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) throw Fail(fmt::format("a {} is a JSON object", kind));
        return doc;
    }
    std::vector<float> Numbers(const json& v, std::size_t count, const std::string& what) const {
        // The count is exact: [1, 2] fails where 3 numbers are asked for, so callers may index the
        // result up to count - 1 without checking.
        if (!v.is_array() || v.size() != count)
            throw Fail(fmt::format("{}: expected a list of {} numbers", what, count));
        std::vector<float> out;
        for (const json& n : v) {
            if (!n.is_number()) throw Fail(fmt::format("{}: expected a list of {} numbers", what, count));
            out.push_back(n.get<float>());
        }
        return out;
    }
    // A whole number that fits an int: a larger one would wrap to some other, valid-looking value.
    bool IsInt(const json& v) const {
        // Unsigned values go first: read as int64, 18446744073709551615 would turn into -1 and
        // pass the range test below. 2147483647 is accepted, 2147483648 is not, and 3.0 is refused
        // because the JSON library stores it as a float.
        if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX);
        return v.is_number_integer() && v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX;
    }
    // An object member that is a map from property names to values.
    template <class F> void Each(const json& doc, const char* member, F&& f) const {
        // The const subscript below needs an existing key, so absence is settled first; a missing
        // member just means no properties.
        if (!doc.contains(member)) return;
        const json& map = doc[member];
        if (!map.is_object()) throw Fail(fmt::format("\"{}\" is not an object of properties", member));
        for (const auto& [key, value] : map.items())
            f(key, value, fmt::format("{}.{}", member, key));
    }
};

// Fails only when the name is missing or not a string. A shader made here for a name not yet
// loaded is not registered; that step belongs to DecodeShader.
std::shared_ptr<Shader> ResolveShader(const Reader& r, const json& doc) {
    if (!doc.contains("shader") || !doc["shader"].is_string())
        throw r.Fail("a material needs a \"shader\" name");
    const std::string name = doc["shader"].get<std::string>();
    if (auto loaded = Shader::Find(name)) return loaded;
    // Not loaded yet: the material keeps the name, and re-binding by name finds the shader once it is.
    return std::make_shared<Shader>(name);
}

// Builds the material in a local shared pointer and hands it to the archive hold last, so an error
// midway frees the half-filled material. Every member but "shader" is optional, and an absent one
// leaves what the Material constructor set.
Object* DecodeMaterial(std::string name, std::string_view bytes, const AssetContext& context) {
    const Reader r{context};
    const json doc = r.Parse(bytes, "material");
    auto material = std::make_shared<Material>(ResolveShader(r, doc));
    material->SetName(std::move(name));
    r.Each(doc, "floats", [&](const std::string& key, const json& v, const std::string& what) {
        if (!v.is_number()) throw r.Fail(fmt::format("{}: expected a number", what));
        material->SetFloat(key, v.get<float>());
    });
    r.Each(doc, "colors", [&](const std::string& key, const json& v, const std::string& what) {
        // Numbers is given the list's own size and so would accept a list of 7; the length limits
        // have to be tested here.
        if (!v.is_array() || v.size() < 3 || v.size() > 4)
            throw r.Fail(fmt::format("{}: expected a colour [r, g, b(, a)]", what));
        const auto c = r.Numbers(v, v.size(), what);
        // [1, 0.5, 0] becomes (1, 0.5, 0, 1): without a fourth number the colour is opaque.
        material->SetColor(key, Color(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f));
    });
    r.Each(doc, "vectors", [&](const std::string& key, const json& v, const std::string& what) {
        const auto c = r.Numbers(v, 4, what);
        material->SetVector(key, Vector4(c[0], c[1], c[2], c[3]));
    });
    r.Each(doc, "textures", [&](const std::string& key, const json& v, const std::string& what) {
        // An explicit null sets the property to no texture, unlike a name that resolves to
        // nothing, which is an error.
        if (v.is_null()) return material->SetTexture(key, nullptr);
        if (!v.is_string()) throw r.Fail(fmt::format("{}: expected an asset name or null", what));
        const std::string asset = v.get<std::string>();
        Object* texture = context.resolveAsset ? context.resolveAsset(asset) : nullptr;
        if (!texture) throw r.Fail(fmt::format("{}: no asset '{}'", what, asset));
        material->SetTexture(key, texture);
    });
    r.Each(doc, "textureOffsets", [&](const std::string& key, const json& v, const std::string& what) {
        const auto c = r.Numbers(v, 2, what);
        material->SetTextureOffset(key, Vector2(c[0], c[1]));
    });
    r.Each(doc, "textureScales", [&](const std::string& key, const json& v, const std::string& what) {
        const auto c = r.Numbers(v, 2, what);
        material->SetTextureScale(key, Vector2(c[0], c[1]));
    });
    if (doc.contains("renderQueue")) {
        if (!r.IsInt(doc["renderQueue"])) throw r.Fail("renderQueue: expected a whole number");
        material->renderQueue = doc["renderQueue"].get<int>();
    }
    if (doc.contains("keywords")) {
        if (!doc["keywords"].is_array()) throw r.Fail("keywords: expected a list of names");
        for (const json& k : doc["keywords"]) {
            if (!k.is_string()) throw r.Fail("keywords: expected a list of names");
            material->EnableKeyword(k.get<std::string>());
        }
    }
    // The asset now holds a reference to itself, so it outlives the local pointer until that hold
    // is released.
    return ArchiveHold<Material>::Own(material);
}

// The document's "name" takes precedence over the entry name, and it is the one materials look up.
// Registration comes after the last check, so a refused document never enters the loaded set.
Object* DecodeShader(std::string name, std::string_view bytes, const AssetContext& context) {
    const Reader r{context};
    const json doc = r.Parse(bytes, "shader");
    std::string shaderName = std::move(name);
    if (doc.contains("name")) {
        if (!doc["name"].is_string() || doc["name"].get<std::string>().empty())
            throw r.Fail("name: expected the shader's name");
        shaderName = doc["name"].get<std::string>();
    }
    std::vector<std::string> properties;
    if (doc.contains("properties")) {
        if (!doc["properties"].is_array()) throw r.Fail("properties: expected a list of names");
        for (const json& p : doc["properties"]) {
            if (!p.is_string()) throw r.Fail("properties: expected a list of names");
            properties.push_back(p.get<std::string>());
        }
    }
    auto shader = std::make_shared<Shader>(std::move(shaderName), std::move(properties));
    if (doc.contains("maximumLOD")) {
        if (!r.IsInt(doc["maximumLOD"])) throw r.Fail("maximumLOD: expected a whole number");
        shader->maximumLOD = doc["maximumLOD"].get<int>();
    }
    // Loading it puts it in the loaded set, where materials find it by name.
    Shader::Register(shader);
    return ArchiveHold<Shader>::Own(shader);
}

// Every list is optional; a bad vertex is reported with its position, as in "vertices[2]". The
// mesh belongs to a local shared pointer until the end, so a failure part way through frees it.
Object* DecodeMesh(std::string name, std::string_view bytes, const AssetContext& context) {
    const Reader r{context};
    const json doc = r.Parse(bytes, "mesh");
    // Returns a reference, so the fallback has to be static. An absent member counts as an empty
    // list and its loop runs zero times, so the subscripts of doc inside those loops only meet
    // members that exist.
    auto list = [&](const char* member) -> const json& {
        static const json empty = json::array();
        if (!doc.contains(member)) return empty;
        if (!doc[member].is_array()) throw r.Fail(fmt::format("{}: expected a list", member));
        return doc[member];
    };
    auto mesh = std::make_shared<Mesh>(std::move(name));
    std::vector<Vector3> vertices;
    for (std::size_t i = 0; i < list("vertices").size(); ++i) {
        const auto c = r.Numbers(doc["vertices"][i], 3, fmt::format("vertices[{}]", i));
        vertices.emplace_back(c[0], c[1], c[2]);
    }
    mesh->SetVertices(std::move(vertices));
    std::vector<Vector2> uv;
    for (std::size_t i = 0; i < list("uv").size(); ++i) {
        const auto c = r.Numbers(doc["uv"][i], 2, fmt::format("uv[{}]", i));
        uv.emplace_back(c[0], c[1]);
    }
    mesh->SetUV(std::move(uv));
    std::vector<BoneWeight> weights;
    for (std::size_t i = 0; i < list("boneWeights").size(); ++i) {
        // { "bones": [b0, ...], "weights": [w0, ...] }, up to four pairs.
        const json& w = doc["boneWeights"][i];
        const std::string what = fmt::format("boneWeights[{}]", i);
        // Each test guards the next: members are looked up only on an object that has them.
        // "weights" need not be a list to get past this, but Numbers then refuses it.
        if (!w.is_object() || !w.contains("bones") || !w.contains("weights") || !w["bones"].is_array() ||
            w["bones"].size() > 4 || w["bones"].size() != w["weights"].size())
            throw r.Fail(what +
                         ": expected { \"bones\": [...], \"weights\": [...] } with up to four of each");
        const auto bones = r.Numbers(w["bones"], w["bones"].size(), what + ".bones");
        const auto amounts = r.Numbers(w["weights"], w["weights"].size(), what + ".weights");
        BoneWeight bw;
        // Pointer tables let pair k reach the numbered fields. With bones [2, 5] and weights
        // [0.75, 0.25], boneIndex0 = 2, weight0 = 0.75, boneIndex1 = 5 and weight1 = 0.25; slots 2
        // and 3 keep BoneWeight's initial values.
        int* index[4] = {&bw.boneIndex0, &bw.boneIndex1, &bw.boneIndex2, &bw.boneIndex3};
        float* weight[4] = {&bw.weight0, &bw.weight1, &bw.weight2, &bw.weight3};
        // Numbers delivers the indices as floats, so -1 is caught by the range test and 2.5 by the
        // trunc test.
        for (std::size_t k = 0; k < bones.size(); ++k) {
            // Range first: a number past int's range has no index to cast to.
            if (!(bones[k] >= 0.0f && bones[k] < 2147483648.0f) || bones[k] != std::trunc(bones[k]))
                throw r.Fail(fmt::format("{}.bones[{}]: expected a bone index", what, k));
            *index[k] = static_cast<int>(bones[k]);
            *weight[k] = amounts[k];
        }
        weights.push_back(bw);
    }
    std::vector<int> triangles;
    for (const json& t : list("triangles")) {
        if (!r.IsInt(t)) throw r.Fail("triangles: expected whole numbers");
        triangles.push_back(t.get<int>());
    }
    std::vector<Matrix4x4> poses;
    for (std::size_t i = 0; i < list("bindposes").size(); ++i) {
        // Row by row, as a matrix is written.
        const auto m = r.Numbers(doc["bindposes"][i], 16, fmt::format("bindposes[{}]", i));
        // Row 1, column 2 comes from element 1 * 4 + 2 = 6 of the list.
        Matrix4x4 pose;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                pose(row, col) = m[static_cast<std::size_t>(row * 4 + col)];
        poses.push_back(pose);
    }
    // These setters can signal bad input with std::invalid_argument; it is rethrown through Fail
    // so that the message names the document.
    try {
        mesh->SetTriangles(std::move(triangles));
        mesh->SetBoneWeights(std::move(weights));
    } catch (const std::invalid_argument& e) {
        throw r.Fail(e.what());
    }
    mesh->SetBindposes(std::move(poses));
    return ArchiveHold<Mesh>::Own(mesh);
}

// Only "length" is required. It goes into the constructor along with the wrap mode, so both are
// checked before the clip exists.
Object* DecodeClip(std::string name, std::string_view bytes, const AssetContext& context) {
    const Reader r{context};
    const json doc = r.Parse(bytes, "clip");
    // The tests run left to right, so the value is read as a float only once it is known to be a
    // number; a length of 0 is accepted.
    if (!doc.contains("length") || !doc["length"].is_number() || doc["length"].get<float>() < 0.0f)
        throw r.Fail("a clip needs a \"length\" in seconds, not negative");
    WrapMode mode = WrapMode::Default;
    if (doc.contains("wrapMode")) {
        static const std::pair<const char*, WrapMode> modes[] = {{"Default", WrapMode::Default},
                                                                 {"Once", WrapMode::Once},
                                                                 {"Loop", WrapMode::Loop},
                                                                 {"PingPong", WrapMode::PingPong},
                                                                 {"ClampForever", WrapMode::ClampForever}};
        const json& w = doc["wrapMode"];
        // The type test sits inside the match, so a non-string value matches no entry and gets the
        // same error as an unknown name. Matching is case-sensitive: "Loop" is found, "loop" is
        // not.
        const auto it = std::find_if(std::begin(modes), std::end(modes), [&](const auto& m) {
            return w.is_string() && w.get<std::string>() == m.first;
        });
        if (it == std::end(modes))
            throw r.Fail("wrapMode: expected Default, Once, Loop, PingPong or ClampForever");
        mode = it->second;
    }
    auto clip = std::make_shared<AnimationClip>(std::move(name), doc["length"].get<float>(), mode);
    // An absent rate keeps the clip's own default; 0 and negative rates are refused.
    if (doc.contains("frameRate")) {
        if (!doc["frameRate"].is_number() || !(doc["frameRate"].get<float>() > 0.0f))
            throw r.Fail("frameRate: expected a positive number");
        clip->frameRate = doc["frameRate"].get<float>();
    }
    return ArchiveHold<AnimationClip>::Own(clip);
}

// Initialising this constant runs the registrations during static initialisation, without a call
// from elsewhere; its value is not read.
[[maybe_unused]] const bool registered = [] {
    AssetDecoders::Register(".mat", &DecodeMaterial);
    AssetDecoders::Register(".shader", &DecodeShader);
    AssetDecoders::Register(".mesh", &DecodeMesh);
    AssetDecoders::Register(".anim", &DecodeClip);
    return true;
}();

} // namespace

} // namespace Engine
