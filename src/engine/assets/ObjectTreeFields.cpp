/*
 * Makes components from the nodes that the tree pass collected and sets their fields through the
 * type descriptions of the reflection registry. BuildComponents must run first: it stores each new
 * component in its Pending entry, which SetComponentFields then reads. For each JSON member
 * SetField looks up the property, Convert checks the value and fills a Slot, and the property's
 * setter receives the slot's argument. Convert and ConvertValue call each other for nested values
 * and lists, extending the field name as they go down, so an error names the exact spot.
 * SetAssetField sends a single field of an asset down the same route.
 */
#include "engine/assets/ObjectTreeFields.h"

#include "engine/assets/ObjectTree.h"

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Sprite.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace Engine {

namespace {

using nlohmann::json;
namespace R = Reflect;

// Storage for one converted value in the argument form the reflection takes (see reflect/TypeInfo.h).
class Slot {
public:
    explicit Slot(const R::TypeRef& type) : _type(type) {}
    ~Slot() {
        // _constructed is set only once the type's constructor has returned, so if that throws,
        // the bytes are freed without destroying a value that never existed. Memory from an
        // aligned new must be freed with the same alignment.
        if (_constructed && _type.type->destruct) _type.type->destruct(_value);
        if (_value) ::operator delete(_value, std::align_val_t(_align));
        if (_list) {
            _type.list->destroy(_list);
            ::operator delete(_list, std::align_val_t(_type.list->align));
        }
    }
    // A copy would free _value and _list twice, and its _view would still point into the other
    // slot's _string.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Scalars and texts are passed as the address of the slot's member, in a wide form: Float as a
    // double, and Int, UInt, Int64 and Enum as a 64-bit integer through the default case. Objects,
    // values and lists are passed as the pointer itself, so a null reference is a null argument.
    // What is returned must not be used after the slot is gone.
    void* arg() {
        switch (_type.kind) {
        case R::Kind::Bool:
            return &_bool;
        case R::Kind::UInt64:
            return &_u64;
        case R::Kind::Float:
        case R::Kind::Double:
            return &_double;
        case R::Kind::String:
        case R::Kind::Bytes:
            return &_view;
        case R::Kind::Object:
            return _object;
        case R::Kind::Value:
            return _value;
        case R::Kind::List:
            return _list;
        default:
            return &_int;
        }
    }

    R::TypeRef _type;
    bool _bool = false;
    std::int64_t _int = 0;
    std::uint64_t _u64 = 0;
    double _double = 0;
    std::string _string;
    // Looks into _string, which must not change once this is set.
    std::string_view _view;
    // Borrowed: the destructor frees _value and _list but never this.
    Object* _object = nullptr;
    void* _value = nullptr;
    bool _constructed = false; // by the type's own constructor (else trivially destructible)
    // Set before _value is allocated, because the destructor needs the same number to free it.
    std::size_t _align = alignof(std::max_align_t);
    void* _list = nullptr;
};

// The spot in the document being converted, for error messages. It holds references to the build
// and the path, so it must not outlive either. Fail never returns, which lets callers go on
// without a return after it.
struct Where {
    const TreeBuild& build;
    const std::string& path;
    std::string field;
    [[noreturn]] void Fail(const std::string& problem) const { throw build.Error(path, field, problem); }
};

std::vector<float> Numbers(const json& v, std::size_t min, std::size_t max, const Where& at,
                           const char* what) {
    // Once this has passed, callers may index up to min - 1 without a check; only entries beyond
    // that, such as a colour's alpha, need a look at the size.
    if (!v.is_array() || v.size() < min || v.size() > max)
        at.Fail(fmt::format("expected {} ({} to {} numbers)", what, min, max));
    std::vector<float> out;
    for (const json& n : v) {
        if (!n.is_number()) at.Fail(fmt::format("expected {} ({} to {} numbers)", what, min, max));
        out.push_back(n.get<float>());
    }
    return out;
}

template <class T> void Put(Slot& slot, const T& value) {
    *static_cast<T*>(slot._value) = value;
}

// Looks the path up among the objects of the same document, then optionally picks one of that
// object's components. The caller must have checked that v is an object with a "ref" member.
Object* FindRef(const json& v, const R::TypeRef& type, const Where& at) {
    if (!v["ref"].is_string()) at.Fail("\"ref\" takes an object path");
    for (const auto& [key, value] : v.items())
        if (key != "ref" && key != "component") at.Fail(fmt::format("unknown reference member \"{}\"", key));
    const std::string target = v["ref"].get<std::string>();
    auto it = at.build.paths.find(target);
    if (it == at.build.paths.end()) at.Fail(fmt::format("dangling reference to '{}'", target));
    GameObject* go = it->second;
    Object* found = go;
    if (v.contains("component")) {
        if (!v["component"].is_string()) at.Fail("\"component\" takes a type name");
        const std::string name = v["component"].get<std::string>();
        // Both names give the object's one transform, whichever kind it is; the type test at the
        // end decides whether it suits the field.
        if (name == "Transform" || name == "RectTransform") {
            found = go->transform();
        } else {
            const R::TypeInfo* wanted = R::Registry::Find(name);
            if (!wanted || !wanted->isInstance) at.Fail(fmt::format("unknown component type '{}'", name));
            found = nullptr;
            // With several matching components the first in the object's order is taken.
            for (Component* c : go->components())
                if (wanted->isInstance(c)) {
                    found = c;
                    break;
                }
            if (!found) at.Fail(fmt::format("'{}' has no {}", target, name));
        }
    }
    // The setter gets an untyped pointer, so an object of the wrong type has to be stopped here.
    if (type.type && type.type->isInstance && !type.type->isInstance(found))
        at.Fail(fmt::format("'{}' is not a {}", target, type.type->name));
    return found;
}

// Declared ahead because ConvertValue and Convert call each other.
void Convert(const json& v, const R::TypeRef& type, Slot& slot, const Where& at);

// Sized by the C++ type: an undeclared maths type has no size in its description.
template <class T> void Make(Slot& slot, const T& value) {
    // Make leaves _constructed false, so the slot frees these bytes without running a destructor;
    // T must not need one.
    static_assert(std::is_trivially_destructible_v<T>);
    slot._align = alignof(T);
    slot._value = ::operator new(sizeof(T), std::align_val_t(slot._align));
    new (slot._value) T(value);
}

void ConvertValue(const json& v, const R::TypeInfo& t, Slot& slot, const Where& at) {
    const std::type_info& cpp = *t.cppType;
    // The engine's maths types are written as number lists, declared or not.
    if (cpp == typeid(Vector2)) {
        auto n = Numbers(v, 2, 2, at, "[x, y]");
        Make(slot, Vector2(n[0], n[1]));
    } else if (cpp == typeid(Vector3)) {
        auto n = Numbers(v, 3, 3, at, "[x, y, z]");
        Make(slot, Vector3(n[0], n[1], n[2]));
    } else if (cpp == typeid(Vector4)) {
        auto n = Numbers(v, 4, 4, at, "[x, y, z, w]");
        Make(slot, Vector4(n[0], n[1], n[2], n[3]));
    } else if (cpp == typeid(Quaternion)) {
        auto n = Numbers(v, 3, 3, at, "Euler degrees [x, y, z]");
        // Rotations are written as three angles; a list of four quaternion components is refused.
        Make(slot, Quaternion::Euler(n[0], n[1], n[2]));
    } else if (cpp == typeid(Color)) {
        auto n = Numbers(v, 3, 4, at, "a colour [r, g, b(, a)]");
        // Alpha is 1 when left out: [1, 0, 0] becomes (1, 0, 0, 1).
        Make(slot, Color(n[0], n[1], n[2], n.size() > 3 ? n[3] : 1.0f));
    } else if (cpp == typeid(Rect)) {
        auto n = Numbers(v, 4, 4, at, "a rectangle [x, y, width, height]");
        Make(slot, Rect(n[0], n[1], n[2], n[3]));
    } else if (!t.construct || !v.is_object() || t.size == 0) {
        at.Fail(t.construct ? fmt::format("expected a {} value", t.name)
                            : fmt::format("{} values cannot be authored", t.name));
    } else {
        // An alignment of 0 is not valid for an aligned new, so it is raised to 1.
        slot._align = std::max<std::size_t>(t.align, 1);
        slot._value = ::operator new(t.size, std::align_val_t(slot._align));
        // The value starts as its constructor leaves it, and members the document does not name
        // keep that state.
        t.construct(slot._value);
        slot._constructed = true;
        // Any other declared value: its fields by name.
        for (const auto& [key, member] : v.items()) {
            const R::PropertyInfo* p = t.FindProperty(key);
            // A member "rate" inside the field "emission" is reported as "emission.rate".
            const Where inner{at.build, at.path, at.field + "." + key};
            if (!p || p->readOnly) inner.Fail(fmt::format("{} has no writable field '{}'", t.name, key));
            Slot field(p->type);
            Convert(member, p->type, field, inner);
            // The setter works on the type that owns the property, which need not be t, and a void
            // pointer does not adjust itself, hence the Cast. The slot ends with this iteration.
            p->set(t.Cast(slot._value, *p->owner), field.arg());
        }
    }
}

// Expects a fresh slot made for the same type. A value that does not fit throws, and the slot's
// destructor then frees what was already allocated.
void Convert(const json& v, const R::TypeRef& type, Slot& slot, const Where& at) {
    switch (type.kind) {
    case R::Kind::Bool:
        if (!v.is_boolean()) at.Fail("expected true or false");
        slot._bool = v.get<bool>();
        return;
    case R::Kind::Float:
    case R::Kind::Double:
        if (!v.is_number()) at.Fail("expected a number");
        slot._double = v.get<double>();
        return;
    case R::Kind::Int:
    case R::Kind::UInt:
    case R::Kind::Int64:
    case R::Kind::UInt64: {
        // 2.0 is refused as well: the JSON library keeps it as a floating-point number.
        if (!v.is_number_integer()) at.Fail("expected an integer");
        // Handled apart because the upper half of its range does not fit the signed 64-bit path
        // below. The parser stores non-negative integers as unsigned, but json made in code may
        // hold them signed, so both forms are read.
        if (type.kind == R::Kind::UInt64) {
            if (v.is_number_unsigned())
                slot._u64 = v.get<std::uint64_t>();
            else if (v.get<std::int64_t>() >= 0)
                slot._u64 = static_cast<std::uint64_t>(v.get<std::int64_t>());
            else
                at.Fail("expected an unsigned integer");
            return;
        }
        // Tested before the signed read: 9223372036854775808 would turn negative there and could
        // pass as another number.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            at.Fail("the integer is too large");
        const std::int64_t n = v.get<std::int64_t>();
        // 4294967295 fits UInt but not Int, and -1 fits Int but not UInt. Int64 needs no further
        // test.
        const bool fits = type.kind == R::Kind::Int    ? n >= INT32_MIN && n <= INT32_MAX
                          : type.kind == R::Kind::UInt ? n >= 0 && n <= static_cast<std::int64_t>(UINT32_MAX)
                                                       : true;
        if (!fits) at.Fail(fmt::format("{} does not fit the field", n));
        slot._int = n;
        return;
    }
    case R::Kind::Enum: {
        const R::TypeInfo* e = type.type;
        if (v.is_string()) {
            const R::EnumValue* value = e ? e->FindEnumValue(v.get<std::string>()) : nullptr;
            if (!value) at.Fail(fmt::format("'{}' is not a {}", v.get<std::string>(), e ? e->name : "value"));
            slot._int = value->value;
        } else if (v.is_number_integer()) {
            slot._int = v.get<std::int64_t>();
            // A number is checked against the named values only when the enumeration is declared;
            // a name always has to be found.
            if (e && e->declared && !e->FindEnumName(slot._int))
                at.Fail(fmt::format("{} is not a {}", slot._int, e->name));
        } else {
            at.Fail("expected an enumeration name or number");
        }
        return;
    }
    case R::Kind::String:
    case R::Kind::Bytes:
        if (!v.is_string()) at.Fail("expected a text");
        slot._string = v.get<std::string>();
        // The view is taken from the slot's own copy, so it does not depend on the json staying
        // alive.
        slot._view = slot._string;
        return;
    case R::Kind::Object:
        if (v.is_null()) {
            slot._object = nullptr;
            return;
        }
        if (v.is_object() && v.contains("ref")) {
            slot._object = FindRef(v, type, at);
            return;
        }
        if (v.is_object() && v.contains("asset")) {
            // {"asset": "icons.atlas", "sprite": "aim"} names a sprite of an atlas.
            const bool sprite = v.contains("sprite");
            // The exact member count refuses extras: {"asset": "a", "x": 1} has two members but no
            // "sprite", so one was expected and it fails.
            if (!v["asset"].is_string() || v.size() != (sprite ? 2u : 1u) ||
                (sprite && !v["sprite"].is_string()))
                at.Fail("\"asset\" takes an asset name alone, or with a \"sprite\" name of an atlas");
            const std::string name = v["asset"].get<std::string>();
            // Without a resolver every name ends in the "no asset" error below.
            Object* asset = at.build.context.resolveAsset ? at.build.context.resolveAsset(name) : nullptr;
            if (!asset) at.Fail(fmt::format("no asset '{}' in this archive or the loaded ones", name));
            if (sprite) {
                const auto* atlas = dynamic_cast<const SpriteAtlas*>(asset);
                if (!atlas) at.Fail(fmt::format("asset '{}' is not a sprite atlas", name));
                const std::string spriteName = v["sprite"].get<std::string>();
                // From here on asset is the sprite, so the type test below checks the sprite and
                // not its atlas.
                asset = atlas->GetSprite(spriteName);
                if (!asset) at.Fail(fmt::format("sprite atlas '{}' has no sprite '{}'", name, spriteName));
            }
            if (type.type && type.type->isInstance && !type.type->isInstance(asset))
                at.Fail(fmt::format("asset '{}' is not a {}", name, type.type->name));
            slot._object = asset;
            return;
        }
        // Fail throws, so control never runs on into the next case.
        at.Fail("expected {\"ref\": path} or {\"asset\": name}");
    case R::Kind::Value:
        if (!type.type) at.Fail("the field's type is not declared");
        ConvertValue(v, *type.type, slot, at);
        return;
    case R::Kind::List: {
        if (!v.is_array()) at.Fail("expected a list");
        const R::ListOps& ops = *type.list;
        slot._list = ::operator new(ops.size, std::align_val_t(ops.align));
        ops.construct(slot._list);
        std::size_t i = 0;
        for (const json& item : v) {
            // The third item of "points" is reported as "points[2]". The increment means that i is
            // a count from here on, one more than the item's index.
            const Where inner{at.build, at.path, fmt::format("{}[{}]", at.field, i++)};
            Slot element(ops.element);
            Convert(item, ops.element, element, inner);
            // A fixed array is filled in place. With 3 elements, the third item has i = 3 and goes
            // to index 2, while a fourth has i = 4 and fails. A shorter list leaves the rest as
            // constructed.
            if (!ops.fixed)
                ops.append(slot._list, element.arg());
            else if (i <= ops.count(slot._list))
                ops.set(slot._list, i - 1, element.arg());
            else
                inner.Fail(fmt::format("the array holds {} elements", ops.count(slot._list)));
        }
        return;
    }
    default:
        at.Fail(fmt::format("a field of kind {} cannot be authored", R::KindName(type.kind)));
    }
}

// Null in gives null out, so the caller needs one test for a missing component and an unknown
// type.
const R::TypeInfo* TypeOfComponent(Component* c) {
    return c ? R::Registry::TypeOfObject(*c) : nullptr;
}

} // namespace

void BuildComponents(TreeBuild& build) {
    for (TreeBuild::Pending& p : build.pending) {
        // A rect entry already has its component: BuildObject put the object's own transform
        // there.
        if (p.rect) continue;
        const nlohmann::json& node = *p.node;
        if (!node.is_object() || !node.contains("type") || !node["type"].is_string())
            throw build.Error(p.path, "components", "a component needs a \"type\" name");
        const std::string name = node["type"].get<std::string>();
        const R::TypeInfo* type = R::Registry::Find(name);
        if (!type || type->category != R::Category::Object || !type->isInstance)
            throw build.Error(p.path, "type", fmt::format("unknown component type '{}'", name));
        if (!type->create)
            throw build.Error(p.path, "type", fmt::format("{} cannot be made by content", name));
        // A factory may refuse the object (a second transform, say): that is the document's fault.
        Object* made = nullptr;
        try {
            made = type->toObject(type->create(p.go));
        } catch (const std::exception& e) {
            throw build.Error(p.path, "type", e.what());
        }
        auto* component = dynamic_cast<Component*>(made);
        // A component that sits on a different game object is refused too but not deleted here,
        // since it belongs to that object.
        if (!component || component->gameObject() != p.go) {
            // A factory that does not attach to the game object it is given cannot serve content.
            if (made && !component) delete made;
            // Never attached, so no game object will free it.
            if (component && !component->gameObject()) delete static_cast<Object*>(component);
            throw build.Error(p.path, "type", fmt::format("{} is not a component content can add", name));
        }
        // Ties the node to the very component made from it, so two components of one type on an
        // object each get their own fields.
        p.component = component;
    }
}

namespace {

// key is the property's name, while field is what errors show; for a rect these are "pivot" and
// "rect.pivot". Only authored properties are accepted here, a stricter test than for the members
// of a nested value.
void SetField(const TreeBuild& build, const std::string& path, const std::string& field,
              const R::TypeInfo& type, Object* object, const std::string& key, const json& value) {
    const R::PropertyInfo* prop = type.FindProperty(key);
    if (!prop || !prop->authored || prop->readOnly)
        throw build.Error(path, field, fmt::format("{} has no authored field '{}'", type.name, key));
    const Where at{build, path, field};
    Slot slot(prop->type);
    Convert(value, prop->type, slot, at);
    // Goes in two steps, from the Object base to the component's own type and then to the type
    // that owns the property, because each may lie at a different address.
    void* self = type.Cast(type.fromObject(object), *prop->owner);
    // Covers the setter alone: errors from Convert already carry their place, while a setter's
    // exception knows nothing of the document and is given the path and field here.
    try {
        prop->set(self, slot.arg());
    } catch (const std::exception& e) {
        at.Fail(e.what());
    }
}

} // namespace

void SetComponentFields(TreeBuild& build) {
    for (TreeBuild::Pending& p : build.pending) {
        // A component's errors read "Root/Child/AudioSource" with the plain field name; a rect
        // keeps the object's path and prefixes the field. Reading "type" unchecked relies on
        // BuildComponents having verified it.
        const std::string path = p.rect ? p.path : p.path + "/" + (*p.node)["type"].get<std::string>();
        const std::string prefix = p.rect ? "rect." : "";
        const R::TypeInfo* type = TypeOfComponent(p.component);
        if (!type) throw build.Error(path, "type", "the component lost its type");
        // The JSON library keeps members sorted by name, so setters run in alphabetical order and
        // not in the order written.
        for (const auto& [key, value] : p.node->items()) {
            // In a component "type" chose the class and is no field; in a rect it is looked up
            // like any other member.
            if (key == "type" && !p.rect) continue;
            SetField(build, path, prefix + key, *type, p.component, key, value);
        }
    }
}

void SetAssetField(const AssetContext& context, Object& asset, const std::string& field, const json& value) {
    // This build holds no objects, so a {"ref": ...} value fails as dangling, while {"asset": ...}
    // still works through the context.
    const TreeBuild build(context);
    const R::TypeInfo* type = R::Registry::TypeOfObject(asset);
    if (!type) throw build.Error({}, field, "the asset's type is not declared");
    SetField(build, {}, field, *type, &asset, field, value);
}

} // namespace Engine
