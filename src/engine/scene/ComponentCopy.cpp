/*
 * Copies authored property values from one component to another through their reflected type, then
 * can verify that no handle in the copy leads back to the original. Each value is built by its
 * getter in a ValueSlot, has its object handles swapped through the remap, and is passed from that
 * same slot to the setter. Copying runs in passes, because a setter may refuse a value until
 * others are set. The check walks the declarations separately and asks the remap about each handle
 * it finds.
 */
#include "engine/scene/ComponentCopy.h"

#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Engine {

namespace {

namespace R = Reflect;

// One property value as its getter hands it out, and the argument its setter takes (reflect/TypeInfo.h).
class ValueSlot {
public:
    explicit ValueSlot(const R::TypeRef& type) : _type(type) {
        // Without a known size there is no way to make room for the value. During a copy this
        // counts as a refusal like any other, so its text can end up in the final error.
        if (type.kind == R::Kind::Value && (!type.type || type.type->size == 0))
            throw std::invalid_argument("its value type is not declared");
        _size = std::max<std::size_t>(R::ResultSize(type), 1);
        _align = std::max<std::size_t>(R::ResultAlign(type), alignof(std::max_align_t));
        // Values of up to 64 bytes with ordinary alignment stay inside the slot; a 65-byte or
        // over-aligned one goes to the heap.
        _data = _size <= sizeof(_small) && _align <= alignof(std::max_align_t)
                    ? static_cast<void*>(_small)
                    : ::operator new(_size, std::align_val_t(_align));
    }
    ~ValueSlot() {
        // A getter that throws leaves the slot unfilled, and raw storage must not be destroyed as
        // if it held a value.
        if (_filled) R::DestroyResult(_type, _data);
        // Heap storage came from the aligned operator new, so it must go back with the same
        // alignment.
        if (_data != _small) ::operator delete(_data, std::align_val_t(_align));
    }
    // A copied slot would point into the other's buffer and destroy the same value twice.
    ValueSlot(const ValueSlot&) = delete;
    ValueSlot& operator=(const ValueSlot&) = delete;

    // The getter builds its result in raw storage, so call this once a slot: a second read would
    // build over the first value without destroying it.
    void Read(const R::PropertyInfo& p, void* owner) {
        p.get(owner, _data);
        _filled = true;
    }
    void* data() const { return _data; }

    // The setter's argument for the value read.
    void* Arg() {
        switch (_type.kind) {
        case R::Kind::String:
            if (_type.optional) {
                const auto& s = *static_cast<std::optional<std::string>*>(_data);
                // An absent string becomes a view whose data is null; a present but empty one has
                // length 0 and non-null data.
                _view = s ? std::string_view(*s) : std::string_view();
            } else {
                _view = *static_cast<std::string*>(_data);
            }
            return &_view;
        case R::Kind::Bytes:
            _view = *static_cast<std::string*>(_data);
            return &_view;
        // Objects and types are passed as the pointer itself; the default case passes the address
        // of the value.
        case R::Kind::Object:
            return *static_cast<Object**>(_data);
        case R::Kind::Type:
            return const_cast<R::TypeInfo*>(*static_cast<const R::TypeInfo**>(_data));
        default:
            return _data;
        }
    }

private:
    R::TypeRef _type;
    alignas(std::max_align_t) unsigned char _small[64];
    void* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _align = 0;
    bool _filled = false;
    // A member because Arg returns its address: the setter's argument stays valid only as long as
    // the slot and the string in it.
    std::string_view _view;
};

// Looks one level deep: a list whose elements are themselves lists does not count.
bool IsObjectList(const R::TypeRef& type) {
    return type.kind == R::Kind::List && type.list->element.kind == R::Kind::Object;
}

Object* Remapped(Object* was, const ObjectRemap& remap) {
    return was ? remap.Map(was) : nullptr;
}

// Edits the list where it lies and writes only the elements that change. Replacing never alters
// the length, so one count serves the whole loop.
void RemapList(const R::ListOps& ops, void* list, const ObjectRemap& remap) {
    for (std::size_t i = 0, n = ops.count(list); i < n; ++i) {
        Object* was = nullptr;
        ops.get(list, i, &was);
        Object* now = Remapped(was, remap);
        if (now != was) ops.set(list, i, now);
    }
}

void CopyOne(const R::PropertyInfo& p, void* from, void* to, const ObjectRemap& remap) {
    ValueSlot slot(p.type);
    slot.Read(p, from);
    if (p.type.kind == R::Kind::Object) {
        // A reference into the slot, so that Arg hands the setter the remapped pointer rather than
        // the one read.
        Object*& value = *static_cast<Object**>(slot.data());
        value = Remapped(value, remap);
    } else if (IsObjectList(p.type)) {
        RemapList(*p.type.list, slot.data(), remap);
    }
    p.set(to, slot.Arg());
}

// Authored, writable properties of `type` and its bases, bases first; a derived declaration of a name
// replaces the base's.
void CollectAuthored(const R::TypeInfo* type, std::vector<const R::PropertyInfo*>& out) {
    if (!type) return;
    CollectAuthored(type->base, out);
    for (const auto& p : type->properties) {
        // The copy needs both directions, so a property lacking a getter or a setter is passed
        // over without an error.
        if (!p->authored || p->readOnly || !p->get || !p->set) continue;
        // The replacement takes the derived type's place in the order, not the base's: base a, b
        // with derived c, a gives b, c, a.
        std::erase_if(out, [&](const R::PropertyInfo* q) { return q->name == p->name; });
        out.push_back(p.get());
    }
}

std::string Where(const Component& c) {
    const GameObject* go = c.gameObject();
    return go ? go->name() : c.name();
}

} // namespace

void CopyAuthoredProperties(const Component& original, Component& copy, const ObjectRemap& remap) {
    auto& source = const_cast<Component&>(original);
    const R::TypeInfo* type = R::Registry::TypeOfObject(source);
    // Does nothing when the type is undeclared or the two differ, since the pointers below are
    // both read as that one type.
    if (!type || !type->fromObject || R::Registry::TypeOfObject(copy) != type) return;
    std::vector<const R::PropertyInfo*> pending;
    CollectAuthored(type, pending);
    void* from = type->fromObject(&source);
    void* to = type->fromObject(&copy);
    // A pass that sets nothing more ends it; one that set something gives the refused ones another try.
    while (!pending.empty()) {
        std::vector<const R::PropertyInfo*> refused;
        std::string firstError;
        for (const R::PropertyInfo* p : pending) {
            try {
                // An inherited property expects a pointer to the type that declared it, hence the
                // cast on each side.
                CopyOne(*p, type->Cast(from, *p->owner), type->Cast(to, *p->owner), remap);
            } catch (const std::exception& e) {
                // Kept for the first refusal only, so that the message matches refused.front()
                // below.
                if (refused.empty()) firstError = e.what();
                refused.push_back(p);
            }
        }
        // Each pass must set at least one property or the copy fails, so the loop ends. With three
        // pending and one refused, the next pass tries that one alone; refused again, 1 == 1
        // throws.
        if (refused.size() == pending.size())
            throw std::invalid_argument(fmt::format("Instantiate: {}.{} of '{}' cannot be copied: {}",
                                                    type->name, refused.front()->name, Where(original),
                                                    firstError));
        pending = std::move(refused);
    }
}

// A target that the remap sends elsewhere has a copy, so it belongs to the original hierarchy.
// Outside objects map to themselves and pass, and null handles are skipped.
void CheckNoHandleIntoOriginal(const Component& copy, const ObjectRemap& remap) {
    auto& self = const_cast<Component&>(copy);
    const R::TypeInfo* type = R::Registry::TypeOfObject(self);
    if (!type || !type->fromObject) return;
    void* at = type->fromObject(&self);
    auto fail = [&](const R::PropertyInfo& p, std::string index, Object* target) {
        throw std::logic_error(fmt::format("Instantiate: {}.{}{} of '{}' still points into the original: {}",
                                           type->name, p.name, index, Where(copy), target->ToString()));
    };
    // Covers every declared level, including properties that are not authored and base ones a
    // derived type redeclares, which the copy leaves out.
    for (const R::TypeInfo* t = type; t; t = t->base) {
        for (const auto& p : t->properties) {
            if (!p->get) continue;
            void* owner = type->Cast(at, *p->owner);
            if (!owner) continue;
            // Getters of read-only properties may make things (a renderer's own material); lists kept in
            // place are read where they lie.
            const bool inPlace = p->ref && IsObjectList(p->type);
            if (p->readOnly && !inPlace) continue;
            if (p->type.kind == R::Kind::Object) {
                Object* target = p->GetObject(owner);
                if (target && remap.Map(target) != target) fail(*p, "", target);
            } else if (IsObjectList(p->type)) {
                const R::ListOps& ops = *p->type.list;
                // Filled only for lists that must be read through the getter. It is declared out
                // here because list points into it until the loop below ends.
                std::optional<ValueSlot> slot;
                void* list = nullptr;
                if (inPlace) {
                    list = p->ref(owner);
                } else {
                    slot.emplace(p->type);
                    slot->Read(*p, owner);
                    list = slot->data();
                }
                for (std::size_t i = 0, n = ops.count(list); i < n; ++i) {
                    Object* target = nullptr;
                    ops.get(list, i, &target);
                    if (target && remap.Map(target) != target) fail(*p, fmt::format("[{}]", i), target);
                }
            }
        }
    }
}

} // namespace Engine
