// One frame of a battle-sized scene of render, animation and sound state (a camera running a 44-command
// blur-style list, 100 particle systems, 100 looping audio sources, 100 animators, 20 trails, a touch
// stick), against the baseline of a frame over the same objects with the camera, sources, animators, trails
// and stick disabled (the particle systems, plain components, run in both), with the heap allocations per
// frame in steady state (the target is none).
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/input/TouchControl.h"
#include "engine/loop/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace Engine;

constexpr int COUNT = 100;

std::vector<Behaviour*> BuildScene() {
    std::vector<Behaviour*> toggled;
    GameObject* eye = GameObject::Create("Eye");
    eye->SetTag("MainCamera");
    auto* cam = eye->AddComponent<Camera>();
    toggled.push_back(cam);
    auto list = std::make_shared<CommandBuffer>();
    list->name = "Blur screen";
    const int copy = Shader::PropertyToID("_ScreenCopyTexture");
    for (int i = 0; i < 4; ++i) {
        const int t1 = Shader::PropertyToID("_Grab" + std::to_string(i) + "_Temp1");
        const int t2 = Shader::PropertyToID("_Grab" + std::to_string(i) + "_Temp2");
        list->GetTemporaryRT(copy, -1, -1, 0, FilterMode::Bilinear);
        list->Blit(BuiltinRenderTextureType::CurrentActive, copy);
        list->GetTemporaryRT(t1, 640 >> i, 360 >> i, 0, FilterMode::Bilinear);
        list->GetTemporaryRT(t2, 640 >> i, 360 >> i, 0, FilterMode::Bilinear);
        list->Blit(copy, t1);
        list->ReleaseTemporaryRT(copy);
        list->SetGlobalVector("offsets", Vector4(1, 0, 0, 0));
        list->Blit(t1, t2);
        list->SetGlobalVector("offsets", Vector4(0, 1, 0, 0));
        list->Blit(t2, t1);
        list->SetGlobalTexture("_GrabBlurTexture_" + std::to_string(i), t1);
    }
    cam->AddCommandBuffer(CameraEvent::BeforeForwardAlpha, list);
    static AudioClip clip("engine", 1, 1000, 1500);
    for (int i = 0; i < COUNT; ++i) {
        GameObject* go = GameObject::Create("Unit");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->emissionRate = 30.0f;
        ps->startLifetimeMin = ps->startLifetimeMax = 1.0f;
        auto* source = go->AddComponent<AudioSource>();
        source->clip = &clip;
        source->loop = true;
        source->Play();
        auto* animator = go->AddComponent<Animator>();
        animator->AddParameter("fire_01", AnimatorControllerParameterType::Trigger);
        animator->AddState("Idle");
        animator->AddState("Fire", 0.2f, false);
        animator->AddTransition({"Idle", "Fire", "fire_01"});
        animator->AddTransition({"Fire", "Idle", ""});
        toggled.push_back(source);
        toggled.push_back(animator);
        if (i < 20) toggled.push_back(go->AddComponent<TrailRenderer>());
    }
    auto* stick = GameObject::Create("Joystick")->AddComponent<TouchStickControl>();
    stick->areaUnitType = TouchUnitType::Pixels;
    stick->activeArea = Rect(0, 0, 300, 300);
    toggled.push_back(stick);
    return toggled;
}

void RunScene(benchmark::State& state, bool enabled) {
    Player player;
    Input::Reset();
    std::vector<Behaviour*> toggled = BuildScene();
    for (Behaviour* b : toggled)
        b->SetEnabled(enabled);
    // A finger held on the stick throughout.
    Input::feed().Touch(0, TouchPhase::Began, Vector2(100, 100));
    player.RunFrames(120); // pools, trails and particle counts reach their steady state
    const long long before = g_allocations.load();
    for (auto _ : state)
        player.RunFrame();
    state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
}

void BM_SceneFrame(benchmark::State& state) {
    RunScene(state, true);
}
BENCHMARK(BM_SceneFrame);

void BM_SameObjectsDisabled(benchmark::State& state) {
    RunScene(state, false);
}
BENCHMARK(BM_SameObjectsDisabled);

} // namespace

BENCHMARK_MAIN();
