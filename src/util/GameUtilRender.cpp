/*
 * Helpers for rendering, sound, animation and input events, plus the registry behind ClearMemory.
 * The layer helpers turn a name into one bit of the main camera's culling mask, and FixShaders
 * walks the renderers below an object and looks their shaders up again by name. Memory collectors
 * live in one static list that AddMemoryCollector and RemoveMemoryCollector edit and ClearMemory
 * runs stage by stage. That list has no lock, so calls that touch it must not overlap between
 * threads.
 */
#include "util/GameUtil.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/scene/LayerMask.h"
#include "engine/ui/EventTrigger.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

namespace Game {

namespace {

// operation is the calling method's name and goes into the error text. An unknown layer throws
// here, before the caller has looked at the camera.
int LayerBit(std::string_view layerName, const char* operation) {
    const int layer = Engine::LayerMask::NameToLayer(layerName);
    if (layer < 0)
        throw std::invalid_argument(
            fmt::format("GameUtil.{}: layer '{}' is not defined", operation, layerName));
    // Keeps the result in 0 to 31, so that 1u << bit in the callers is a defined shift: layer 5
    // gives the mask 0x20.
    return layer & 31;
}

struct Collector {
    int id;
    GameUtil::MemoryStage stage;
    std::function<void()> run;
};

// Built on the first call, so a static initialiser in another file can register a collector at any
// time.
std::vector<Collector>& Collectors() {
    static std::vector<Collector> collectors;
    return collectors;
}

// Changes the material itself, so the new shader shows on everything that shares it. If Find
// returns nothing, the old shader stays.
void Rebind(const std::shared_ptr<Engine::Material>& material) {
    if (!material || !material->shader()) return;
    if (auto loaded = Engine::Shader::Find(material->shader()->name()))
        material->SetShader(std::move(loaded));
}

// fix is a plain function pointer, so the lambdas passed in must not capture anything.
template <class T> void EachRenderer(Engine::GameObject* go, bool includeInactive, void (*fix)(T&)) {
    std::vector<T*> found;
    go->GetComponentsInChildren<T>(includeInactive, found);
    for (T* r : found)
        fix(*r);
}

void FirstShared(Engine::Renderer& r) {
    Rebind(r.sharedMaterial());
}

void AllShared(Engine::Renderer& r) {
    for (const auto& m : r.sharedMaterials())
        Rebind(m);
}

} // namespace

// Unsigned arithmetic lets bit 31 work like the others: mask 0xFF without bit 5 becomes 0xDF.
// Without a main camera nothing changes, but an undefined name still throws.
void GameUtil::HidenLayer(std::string_view layerName) {
    const int bit = LayerBit(layerName, "HidenLayer");
    if (Engine::Camera* camera = Engine::Camera::main())
        camera->cullingMask = static_cast<int>(static_cast<unsigned>(camera->cullingMask) & ~(1u << bit));
}

void GameUtil::ShowLayer(std::string_view layerName) {
    const int bit = LayerBit(layerName, "ShowLayer");
    if (Engine::Camera* camera = Engine::Camera::main())
        camera->cullingMask = static_cast<int>(static_cast<unsigned>(camera->cullingMask) | (1u << bit));
}

// With interrupt false, a source that is already playing carries on but still takes the new loop,
// volume and pitch, because they are set before the check.
void GameUtil::PlaySound(Engine::AudioSource* source, bool loop, float volume, float pitch, bool interrupt) {
    if (!source) return;
    source->SetEnabled(true);
    source->loop = loop;
    source->SetVolume(volume);
    source->pitch = pitch;
    if (source->isPlaying()) {
        if (!interrupt) return;
        source->Stop();
    }
    source->Play();
}

// Boxes the vertices whose first bone slot is the named bone; the other slots are not consulted.
// Positions are taken as the mesh stores them, so the current pose plays no part. A null renderer,
// a missing mesh or no matching vertex gives a default Bounds.
Engine::Bounds GameUtil::GetBoundary(Engine::SkinnedMeshRenderer* meshRenderer, std::string_view boneName) {
    Engine::Bounds bounds;
    if (!meshRenderer || !meshRenderer->sharedMesh) return bounds;
    const int bone = meshRenderer->BoneIndex(boneName);
    const Engine::Mesh& mesh = *meshRenderer->sharedMesh;
    const auto& weights = mesh.boneWeights();
    const auto& vertices = mesh.vertices();
    bool any = false;
    for (std::size_t i = 0; i < weights.size() && i < vertices.size(); ++i) {
        if (weights[i].boneIndex0 != bone) continue;
        // The first match starts a zero-sized box at its own position. Growing the default box
        // instead would also take in wherever that box lies.
        if (!any)
            bounds = Engine::Bounds(vertices[i], Engine::Vector3::zero);
        else
            bounds.Encapsulate(vertices[i]);
        any = true;
    }
    return bounds;
}

void GameUtil::ClearMemory() {
    // A copy: a collector may register or remove others.
    const std::vector<Collector> collectors = Collectors();
    // Every Collect entry runs before the first Unload entry, whatever order they were added in;
    // within a stage, registration order holds. Since this walks the copy, a collector removed
    // during the run still gets its turn, and one added waits for the next call.
    for (const MemoryStage stage : {MemoryStage::Collect, MemoryStage::Unload})
        for (const Collector& c : collectors)
            if (c.stage == stage) c.run();
    Engine::RenderTexture::ReleaseUnusedTemporaries();
}

int GameUtil::AddMemoryCollector(MemoryStage stage, std::function<void()> collector) {
    if (!collector) throw std::invalid_argument("GameUtil.AddMemoryCollector: collector is empty");
    static int nextId = 1;
    Collectors().push_back(Collector{nextId, stage, std::move(collector)});
    // Ids count up from 1, so a removed id is not handed out again and a second removal with it
    // matches nothing.
    return nextId++;
}

void GameUtil::RemoveMemoryCollector(int id) {
    std::erase_if(Collectors(), [id](const Collector& c) { return c.id == id; });
}

// Particle, line and trail renderers are taken from active objects, with just their
// sharedMaterial. Mesh and skinned mesh renderers and terrains are also taken from inactive
// objects, and the two mesh kinds have all their shared materials rebound.
void GameUtil::FixShaders(Engine::GameObject* gameObject) {
    if (!gameObject) return;
    EachRenderer<Engine::ParticleSystemRenderer>(gameObject, false,
                                                 [](Engine::ParticleSystemRenderer& r) { FirstShared(r); });
    EachRenderer<Engine::LineRenderer>(gameObject, false, [](Engine::LineRenderer& r) { FirstShared(r); });
    EachRenderer<Engine::TrailRenderer>(gameObject, false, [](Engine::TrailRenderer& r) { FirstShared(r); });
    EachRenderer<Engine::MeshRenderer>(gameObject, true, [](Engine::MeshRenderer& r) { AllShared(r); });
    EachRenderer<Engine::SkinnedMeshRenderer>(gameObject, true,
                                              [](Engine::SkinnedMeshRenderer& r) { AllShared(r); });
    EachRenderer<Engine::Terrain>(gameObject, true, [](Engine::Terrain& t) { Rebind(t.materialTemplate); });
}

bool GameUtil::HasParameterOfType(const Engine::Animator* animator, std::string_view name,
                                  Engine::AnimatorControllerParameterType type) {
    if (!animator) return false;
    for (const auto& p : animator->parameters())
        if (p.type == type && p.name == name) return true;
    return false;
}

// Each call adds a new EventTrigger instead of looking for one already there. An empty callback
// throws even when gameObject is null; otherwise a null gameObject returns nullptr.
Engine::EventTrigger*
GameUtil::AddGameObjectListener(Engine::GameObject* gameObject, Engine::EventTriggerType eventTriggerType,
                                std::function<void(Engine::PointerEventData&)> callback) {
    if (!callback) throw std::invalid_argument("GameUtil.AddGameObjectListener: callback is empty");
    if (!gameObject) return nullptr;
    auto* trigger = gameObject->AddComponent<Engine::EventTrigger>();
    trigger->AddEntry(eventTriggerType).callback.AddListener(std::move(callback));
    return trigger;
}

} // namespace Game
