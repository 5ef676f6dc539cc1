#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/scene/ComponentType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class Component;
class GameObject;
class Scene;

// A service that belongs to one world and that the scene layer does not know (physics): its owner makes
// it on first use and the world keeps it, destroying it after the world's objects.
class WorldService {
public:
    virtual ~WorldService() = default;
};

// The three per-frame hook lists, in the order a frame runs them.
enum class HookPhase : std::uint8_t { FixedUpdate = 0, Update = 1, LateUpdate = 2 };

// The scene side of a running game: the scenes, the per-frame hook lists and the start and destroy queues.
// The player owns one and sequences its phases; scene operations reach it through World::Current(). A world
// made while another is current (a replay, a simulation beside the game) stays aside until a Scope makes it
// current.
//
// Lists are walked as they were when a phase began: a component enabled, re-enabled or added during a phase
// joins at the next one, and one that leaves is skipped from then on. Nothing here allocates per frame once
// the lists have grown.
class World final : public IDestroyQueue {
public:
    // Game time source for delayed destroys.
    using Clock = double (*)();

    explicit World(Clock clock);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Makes `world` current until the scope ends, then the one before again.
    class Scope {
    public:
        explicit Scope(World& world);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        World* _previous;
        IDestroyQueue* _previousQueue;
    };

    static World* Current() { return s_current; }
    // The current world; throws std::logic_error naming `what` when no player runs.
    static World& Require(const char* what);

    Scene& activeScene() { return *_active; }
    Scene& persistentScene() { return *_persistent; }
    // Replaces the active scene by a new empty one and destroys the old one's objects. Safe from any hook,
    // this one included: the new scene is active before the first old object goes.
    Scene& NewActiveScene(std::string name);

    // Start for every component enabled since the last call, then entry into the lists; Starts run for
    // components enabled by other Starts in the same pass.
    void RunStarts();
    void RunPhase(HookPhase phase);
    // The destroys due now, as queued when the call began; those queued meanwhile wait for the next frame.
    void DestroyPending();
    // Destroys every object of both scenes; later creation is refused. The player calls it at shutdown.
    void Shutdown();
    bool shuttingDown() const { return _shuttingDown; }

    void QueueDestroy(Object* object, float delay) override;

    // Calls f(component) for each enabled component whose hooks include `hook`, as found when the call began.
    template <class F> void ForEachEnabled(std::uint32_t hook, F&& f);

    // Kept in step by the components.
    void Enable(Component* component);  // it became enabled: queue its Start or join the lists
    void Disable(Component* component); // it stopped being enabled: leave the lists
    void Join(Component* component);
    void Leave(Component* component);

    std::size_t listSize(HookPhase phase) const { return _lists[static_cast<int>(phase)].size(); }

    // The service kept under `key` (the address of a static that names the service's kind), or null.
    WorldService* FindService(const void* key) const;
    // Keeps `service` under `key` until the world goes; returns it.
    WorldService& AddService(const void* key, std::unique_ptr<WorldService> service);

private:
    struct Delayed {
        Ref<Object> object;
        double at;
    };
    void Compact(int phase);
    static bool IsEnabled(const Component* component);
    void CollectEnabled(std::uint32_t hook, std::vector<Ref<Component>>& out) const;

    static inline World* s_current = nullptr;
    Clock _clock;
    std::unique_ptr<Scene> _active, _persistent;
    using Entry = HookEntry;
    std::vector<Entry> _lists[3];
    bool _dirty[3] = {false, false, false};
    std::vector<Ref<Component>> _pendingStart, _startScratch;
    std::vector<Ref<Object>> _pendingDestroy, _destroyScratch;
    std::vector<Delayed> _delayed;
    std::vector<std::pair<const void*, std::unique_ptr<WorldService>>> _services;
    bool _shuttingDown = false;
};

template <class F> void World::ForEachEnabled(std::uint32_t hook, F&& f) {
    std::vector<Ref<Component>> targets;
    CollectEnabled(hook, targets);
    for (const Ref<Component>& ref : targets)
        if (Component* c = ref.get(); c && IsEnabled(c)) f(*c);
}

} // namespace Engine
