/*
 * Drives the components of two scenes through a frame. An enabled component waits in _pendingStart
 * until RunStarts calls its Start, then Join puts it in the phase lists its hooks ask for, which
 * RunPhase walks. A component's _slots hold its index in each list, or -1, so leaving is a single
 * null write and Compact closes the gaps after the walk. Destroys wait as Refs until
 * DestroyPending. The current world and the destroy queue are switched together, so both name the
 * same world.
 */
#include "engine/scene/World.h"

#include "engine/core/Debug.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"
#include "engine/scene/Scene.h"

#include <stdexcept>

namespace Engine {

namespace {
// Indexed by HookPhase, so the order must match the enum's values.
constexpr std::uint32_t PHASE_HOOKS[3] = {HookFixedUpdate, HookUpdate, HookLateUpdate};
} // namespace

World::World(Clock clock) : _clock(clock) {
    _active = std::make_unique<Scene>("Main");
    _persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    _active->_world = _persistent->_world = this;
    if (!s_current) {
        s_current = this;
        IDestroyQueue::Install(this);
    }
}

World::~World() {
    {
        // Objects go while this world is current, so their hooks reach it; services after them.
        Scope scope(*this);
        // Does nothing if the player already shut the world down.
        Shutdown();
        _active.reset();
        _persistent.reset();
        // Last added goes first, so a service can still use the ones added before it.
        while (!_services.empty())
            _services.pop_back();
    }
    if (IDestroyQueue::Current() == this) IDestroyQueue::Install(nullptr);
    if (s_current == this) s_current = nullptr;
}

World::Scope::Scope(World& world) : _previous(s_current), _previousQueue(IDestroyQueue::Current()) {
    s_current = &world;
    IDestroyQueue::Install(&world);
}

World::Scope::~Scope() {
    s_current = _previous;
    IDestroyQueue::Install(_previousQueue);
}

WorldService* World::FindService(const void* key) const {
    for (const auto& [k, service] : _services)
        if (k == key) return service.get();
    return nullptr;
}

WorldService& World::AddService(const void* key, std::unique_ptr<WorldService> service) {
    _services.emplace_back(key, std::move(service));
    // The reference survives later growth of _services: the vector moves the owning pointers, not
    // the services.
    return *_services.back().second;
}

World& World::Require(const char* what) {
    if (!s_current) throw std::logic_error(std::string(what) + ": no running player");
    return *s_current;
}

Scene& World::NewActiveScene(std::string name) {
    if (_shuttingDown) throw std::logic_error("NewActiveScene: the player is shutting down");
    std::unique_ptr<Scene> old = std::move(_active);
    _active = std::make_unique<Scene>(std::move(name));
    _active->_world = this;
    // Hooks run here may call NewActiveScene again, so the return below reads _active afresh and
    // yields the newest scene. The old scene itself is freed on return.
    old->Close();
    return *_active;
}

void World::Shutdown() {
    if (_shuttingDown) return;
    // Set before the scenes close: a hook that calls Shutdown again returns at once, and one that
    // calls NewActiveScene gets an exception.
    _shuttingDown = true;
    // Objects go while the world is still current, so their hooks and coroutines can unwind.
    _active->Close();
    _persistent->Close();
    // Cleared after both scenes closed, because their hooks may still have queued work.
    _pendingStart.clear();
    _pendingDestroy.clear();
    _delayed.clear();
}

void World::QueueDestroy(Object* object, float delay) {
    // A zero or negative delay is due at the next DestroyPending. With the clock at 10.0, a delay
    // of 2.5 is stored as 12.5.
    if (delay > 0.0f)
        _delayed.push_back({Ref<Object>(object), _clock() + delay});
    else
        _pendingDestroy.emplace_back(object);
}

bool World::IsEnabled(const Component* component) {
    return component->_live;
}

void World::Enable(Component* c) {
    if (c->_started)
        Join(c);
    else
        _pendingStart.emplace_back(c);
}

void World::Disable(Component* c) {
    Leave(c);
}

void World::Join(Component* c) {
    for (int p = 0; p < 3; ++p) {
        // A slot of 0 or more means the component is already listed, so joining twice adds no
        // second entry.
        if (!(c->_hooks & PHASE_HOOKS[p]) || c->_slots[p] >= 0) continue;
        c->_slots[p] = static_cast<int>(_lists[p].size());
        _lists[p].push_back({c, c->_type});
    }
}

void World::Leave(Component* c) {
    for (int p = 0; p < 3; ++p) {
        if (c->_slots[p] < 0) continue;
        // Nulled, not erased: a phase may be walking this list, and erasing would shift entries
        // away from the slots their components remember.
        _lists[p][static_cast<std::size_t>(c->_slots[p])].component = nullptr;
        c->_slots[p] = -1;
        _dirty[p] = true;
    }
}

// Keeps the order and rewrites each moved component's slot: [A, null, B, C] becomes [A, B, C],
// with B's slot going from 2 to 1 and C's from 3 to 2.
void World::Compact(int phase) {
    if (!_dirty[phase]) return;
    auto& list = _lists[phase];
    std::size_t out = 0;
    for (const Entry& e : list) {
        if (!e.component) continue;
        e.component->_slots[phase] = static_cast<int>(out);
        list[out++] = e;
    }
    list.resize(out);
    _dirty[phase] = false;
}

void World::RunStarts() {
    // Starts may enable more components, which land in _pendingStart while the swapped-out batch
    // is walked; the loop ends once a batch queues none.
    while (!_pendingStart.empty()) {
        _startScratch.clear();
        _startScratch.swap(_pendingStart);
        for (const Ref<Component>& ref : _startScratch) {
            Component* c = ref.get();
            // Drops components that were destroyed, already started through a duplicate entry, or
            // disabled since. A disabled one keeps _started false, so Enable queues it again.
            if (!c || c->_started || !c->_live) continue;
            // Set before the call, so a component that re-enables itself inside Start joins the
            // lists and is not queued for a second Start.
            c->_started = true;
            if (c->HasHook(HookStart)) detail::CallHook(*c, "Start", [c] { c->Start(); });
            // Start may have destroyed the component, so the Ref is tested before c is read again.
            if (ref && c->_live) Join(c);
        }
    }
    _startScratch.clear();
}

void World::RunPhase(HookPhase phase) {
    // The entries that were there when the phase began; later ones wait for the next phase. Entries of
    // components that left are null until the list is compacted after the walk. Runs of one type go
    // through that type's own loop, which calls the hook without a virtual call.
    const int p = static_cast<int>(phase);
    std::vector<Entry>& list = _lists[p];
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count;) {
        const Entry e = list[i];
        if (!e.component) {
            ++i;
            continue;
        }
        // The type's loop returns the index where the walk resumes; count keeps it off entries
        // appended meanwhile.
        i = e.type->runs[p](list, i, count);
    }
    Compact(p);
}

void World::DestroyPending() {
    if (!_delayed.empty()) {
        double now = _clock();
        for (std::size_t i = 0; i < _delayed.size();) {
            if (_delayed[i].at <= now) {
                _pendingDestroy.push_back(std::move(_delayed[i].object));
                // The last entry fills the gap, so i stays put to check that one too.
                _delayed[i] = std::move(_delayed.back());
                _delayed.pop_back();
            } else {
                ++i;
            }
        }
    }
    _destroyScratch.clear();
    _destroyScratch.swap(_pendingDestroy);
    for (const Ref<Object>& ref : _destroyScratch) {
        // Null when an earlier destroy in this batch already took the object.
        if (!ref) continue;
        try {
            Object::DestroyImmediate(ref.get());
        } catch (const std::exception& e) {
            Debug::LogException(e, "Destroy");
        }
    }
    _destroyScratch.clear();
}

// Depth-first, parents before children, active scene before persistent. Pushing in reverse makes
// the stack pop in sibling order: roots A (with child A1) and B are visited as A, A1, B.
void World::CollectEnabled(std::uint32_t hook, std::vector<Ref<Component>>& out) const {
    std::vector<GameObject*> stack;
    for (const Scene* scene : {_active.get(), _persistent.get()}) {
        stack.assign(scene->roots().rbegin(), scene->roots().rend());
        while (!stack.empty()) {
            GameObject* go = stack.back();
            stack.pop_back();
            for (Component* c : go->components())
                if (c->_live && (c->_hooks & hook)) out.emplace_back(c);
            const auto& kids = go->transform()->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back((*it)->gameObject());
        }
    }
}

} // namespace Engine
