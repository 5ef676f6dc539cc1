/*
 * Turns Bullet's contact manifolds into collision and trigger hooks on components. CollectPairs
 * reduces the manifolds to one record per touching collider pair, ordered by instance id, and
 * fills a shared contact buffer that the records index by offset. DeliverEvents then compares
 * those records with the previous step's to decide on enter, stay or exit, and calls the hooks. It
 * must run after CollectPairs in the same step, since the offsets in the current records fit only
 * the buffer filled with them.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsWorldNodes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace Engine {

using namespace detail;

void PhysicsWorld::CollectPairs() {
    // Kept between calls so its capacity is reused; the clear below is what stops entries of an
    // earlier call from leaking in.
    static thread_local std::vector<ManifoldEntry> entries;
    entries.clear();
    _current.clear();
    _contacts.clear();
    btCollisionDispatcher& dispatcher = _bullet->dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderNode* a = NodeOf(m->getBody0(), pt.m_index0);
            ColliderNode* b = NodeOf(m->getBody1(), pt.m_index1);
            // Without a collider on both sides the manifold cannot form a pair, so its remaining
            // points are skipped too.
            if (!a || !b) break;
            const float limit = (a->trigger || b->trigger) ? TRIGGER_OFFSET : CONTACT_OFFSET;
            // Distance is positive for a gap and negative for penetration. A gap of 0.005
            // therefore counts for two solid colliders (limit 0.01) but not when either one is a
            // trigger (limit 0).
            if (pt.getDistance() > limit) continue;
            const bool swapped = b->collider->GetInstanceID() < a->collider->GetInstanceID();
            // The lower instance id goes first whichever way Bullet ordered the bodies, so a pair
            // has the same key in every step. The swapped flag remembers the exchange for the
            // normals below. One qualifying point is enough to enter the manifold, hence the break
            // after it.
            entries.push_back(swapped ? ManifoldEntry{b, a, i, true} : ManifoldEntry{a, b, i, false});
            break;
        }
    }
    // This order serves two purposes: manifolds of the same pair become neighbours, so the loop
    // below can group them, and the records come out sorted by (idA, idB), which the merge in
    // DeliverEvents depends on. The manifold index breaks ties, so contact order within a pair is
    // well defined.
    std::sort(entries.begin(), entries.end(), [](const ManifoldEntry& x, const ManifoldEntry& y) {
        const int ax = x.a->collider->GetInstanceID(), ay = y.a->collider->GetInstanceID();
        if (ax != ay) return ax < ay;
        const int bx = x.b->collider->GetInstanceID(), by = y.b->collider->GetInstanceID();
        if (bx != by) return bx < by;
        return x.manifold < y.manifold;
    });
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i;
        while (end < entries.size() && entries[end].a == entries[i].a && entries[end].b == entries[i].b)
            ++end;
        ColliderNode* a = entries[i].a;
        ColliderNode* b = entries[i].b;
        PairRecord rec;
        rec.a = a->collider;
        rec.b = b->collider;
        rec.idA = a->collider->GetInstanceID();
        rec.idB = b->collider->GetInstanceID();
        rec.bodyA = a->body ? a->body->body : nullptr;
        rec.bodyB = b->body ? b->body->body : nullptr;
        rec.trigger = a->trigger || b->trigger;
        // A collider without a body counts as standing still.
        const btVector3 va = a->body ? a->body->startVelocity : btVector3(0, 0, 0);
        const btVector3 vb = b->body ? b->body->startVelocity : btVector3(0, 0, 0);
        rec.relativeA = FromBt(vb - va);
        if (!rec.trigger) {
            // One copy of the points per side, each with its normal pointing at the receiver.
            for (int side = 0; side < 2; ++side) {
                (side == 0 ? rec.contactsA : rec.contactsB) = static_cast<int>(_contacts.size());
                for (std::size_t e = i; e < end; ++e) {
                    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(entries[e].manifold);
                    // Bullet's normal points from body1 to body0.
                    const bool towardsA = !entries[e].swapped;
                    for (int j = 0; j < m->getNumContacts(); ++j) {
                        const btManifoldPoint& pt = m->getContactPoint(j);
                        if (pt.getDistance() > CONTACT_OFFSET) continue;
                        ContactPoint cp;
                        cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                        const Vector3 normalA = FromBt(towardsA ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
                        cp.normal = side == 0 ? normalA : -normalA;
                        cp.thisCollider = side == 0 ? a->collider : b->collider;
                        cp.otherCollider = side == 0 ? b->collider : a->collider;
                        cp.separation = pt.getDistance();
                        _contacts.push_back(cp);
                    }
                }
            }
            // Both sides stored the same number of points, so half of the growth is the count per
            // side. With 10 contacts in the buffer beforehand and 3 points, contactsA is 10,
            // contactsB is 13, the size ends at 16, and (16 - 10) / 2 gives 3.
            rec.contactCount = (static_cast<int>(_contacts.size()) - rec.contactsA) / 2;
        }
        _current.push_back(std::move(rec));
        i = end;
    }
}

namespace {

// Indexes the table by the enum's value, so the columns must keep the order Enter, Stay, Exit.
const char* HookName(PendingEvent::Kind kind, bool trigger) {
    static const char* names[2][3] = {{"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"},
                                      {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}};
    return names[trigger ? 1 : 0][kind];
}

void Gather(GameObject* go, std::vector<Ref<Component>>& out) {
    for (Component* c : go->components())
        if (c->HasHook(HookContacts)) out.emplace_back(c);
}

} // namespace

void PhysicsWorld::DeliverEvents() {
    _events.clear();
    auto key = [](const PairRecord& r) { return std::pair<int, int>(r.idA, r.idB); };
    std::size_t p = 0, c = 0;
    // A merge of two sorted lists. With previous (1,2), (3,4) and current (1,2), (2,5), it yields
    // Stay for (1,2), Enter for (2,5) and Exit for (3,4).
    while (p < _previous.size() || c < _current.size()) {
        if (c == _current.size() || (p < _previous.size() && key(_previous[p]) < key(_current[c]))) {
            _events.push_back({PendingEvent::Exit, _previous[p++], false});
        } else if (p == _previous.size() || key(_current[c]) < key(_previous[p])) {
            _events.push_back({PendingEvent::Enter, _current[c++], true});
        } else {
            // A pair that changed between solid and trigger while touching ends under its old kind
            // and begins under the new one, so each family of hooks sees a matching enter and
            // exit.
            if (_previous[p].trigger != _current[c].trigger) {
                _events.push_back({PendingEvent::Exit, _previous[p], false});
                _events.push_back({PendingEvent::Enter, _current[c], true});
            } else {
                _events.push_back({PendingEvent::Stay, _current[c], true});
            }
            ++p;
            ++c;
        }
    }
    // The events hold their own copies of the records, so the swap is free to make this step's
    // pairs the baseline for the next one before any hook runs.
    std::swap(_previous, _current);

    // Hooks may destroy or change anything: every handle is checked again before each call.
    for (std::size_t e = 0; e < _events.size(); ++e) {
        const PendingEvent& ev = _events[e];
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? ev.pair.a.get() : ev.pair.b.get();
            Collider* other = side == 0 ? ev.pair.b.get() : ev.pair.a.get();
            if (!self || !other) break;
            _targets.clear();
            // Targets are gathered before the first call on this side, so a component that a hook
            // adds meanwhile is not called for this event.
            Gather(self->gameObject(), _targets);
            Rigidbody* body = side == 0 ? ev.pair.bodyA.get() : ev.pair.bodyB.get();
            // A collider on a child object also notifies the object that holds its body. The
            // comparison keeps components from being called twice when both are the same object.
            if (body && body->gameObject() != self->gameObject()) Gather(body->gameObject(), _targets);
            const char* hook = HookName(ev.kind, ev.pair.trigger);
            std::span<const ContactPoint> contacts;
            // Exit events carry no contacts: their record comes from the previous step, and its
            // offsets would point into a buffer that has since been refilled.
            if (ev.withContacts && ev.pair.contactCount > 0)
                contacts = std::span<const ContactPoint>(_contacts).subspan(
                    static_cast<std::size_t>(side == 0 ? ev.pair.contactsA : ev.pair.contactsB),
                    static_cast<std::size_t>(ev.pair.contactCount));
            // The stored velocity is that of b relative to a, so b's side receives it negated.
            const Collision collision(other, contacts, side == 0 ? ev.pair.relativeA : -ev.pair.relativeA);
            for (std::size_t k = 0; k < _targets.size(); ++k) {
                Component* target = _targets[k].get();
                // Fetched again because the hook just called may have destroyed the other
                // collider; the remaining targets are then skipped.
                other = side == 0 ? ev.pair.b.get() : ev.pair.a.get();
                if (!other) break;
                if (!target || !target->isActiveAndEnabled()) continue;
                detail::CallHook(*target, hook, [&] {
                    if (ev.pair.trigger) {
                        if (ev.kind == PendingEvent::Enter)
                            target->OnTriggerEnter(other);
                        else if (ev.kind == PendingEvent::Stay)
                            target->OnTriggerStay(other);
                        else
                            target->OnTriggerExit(other);
                    } else {
                        if (ev.kind == PendingEvent::Enter)
                            target->OnCollisionEnter(collision);
                        else if (ev.kind == PendingEvent::Stay)
                            target->OnCollisionStay(collision);
                        else
                            target->OnCollisionExit(collision);
                    }
                });
            }
        }
    }
    _targets.clear();
}

} // namespace Engine
