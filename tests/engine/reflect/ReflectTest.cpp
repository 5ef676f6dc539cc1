/*
 * Declares a small set of host types to the reflection registry and then uses them the way a
 * script binding would. A test looks a type up by name, finds a property or overload on it, and
 * calls it through untyped pointers to argument, result and out slots. In those slots integers
 * travel as std::int64_t and floats as double, string arguments as std::string_view, records as
 * shared_ptr<void> and script functions as shared_ptr<ScriptFunction>. The declarations and the
 * static fields of Calc are shared by all tests, so a value written there outlives the test that
 * wrote it.
 */
#include "engine/reflect/Declare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

// A small value type with no owned resources, which lets a test copy it out of raw storage byte by
// byte.
struct Pair {
    float a = 0;
    float b = 0;
    Pair() = default;
    Pair(float a_, float b_) : a(a_), b(b_) {}
    float Sum() const { return a + b; }
    void Scale(float k) {
        a *= k;
        b *= k;
    }
};

// The values leave gaps on purpose of the tests: 1 and 3 name no entry, so lookups and writes can
// be tried with them.
enum class Mode { Off = 0, Slow = 2, Fast = 5 };

// An object with a second base first, so the Object part sits at an offset.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1, 2, 3};
};
// Converting a Thing* to Object* moves the address past Padding. Code that passed the pointer
// through void* without that adjustment would read the wrong bytes.
struct Thing : Padding, Object {
    Thing() : Object("thing") {}
    int count = 0;
    Mode mode = Mode::Off;
    Thing* buddy = nullptr;
    std::string label;
    int Count() const { return count; }
    void SetCount(int c) { count = c; }
};
struct SpecialThing : Thing {
    int Extra() const { return 7; }
};
// Left out of the declarations below, so a lookup by object has to fall back to SpecialThing.
struct UndeclaredThing : SpecialThing {};

// Not derived from Object. It is declared as a record, and a constructed record is handed over in
// a shared pointer.
struct Shape {
    virtual ~Shape() = default;
    std::string tag = "shape";
    std::string Tag() const { return tag; }
};
struct Circle : Shape {
    float radius = 1;
};

// A script stand-in: doubles its int argument, remembers how often it ran.
struct FakeScript : R::ScriptFunction {
    int calls = 0;
    // Reads the argument from an std::int64_t slot and writes the result to another, although the
    // host signature says int. The checks confirm that the caller describes the call as one int in
    // and one int out.
    void Invoke(const R::FunctionSig& sig, void* const* args, void* ret) override {
        ++calls;
        EXPECT_EQ(sig.params.size(), 1u);
        EXPECT_EQ(sig.params[0].kind, R::Kind::Int);
        EXPECT_EQ(sig.result.kind, R::Kind::Int);
        *static_cast<std::int64_t*>(ret) = *static_cast<std::int64_t*>(args[0]) * 2;
    }
};

struct Listener {
    virtual ~Listener() = default;
    virtual int Heard(int x) = 0;
};
// Lets host code call a script table through the Listener interface: the virtual call is turned
// into a call by name on the table.
struct TableListener : Listener {
    explicit TableListener(std::shared_ptr<R::ScriptTable> t) : table(std::move(t)) {}
    int Heard(int x) override {
        // Built once on the first call and reused, since the signature int(int) does not change.
        static const R::FunctionSig sig{R::detail::TypeRefOf<int>(), {R::detail::TypeRefOf<int>()}};
        // Puts the int into the slot form the table reads, and stays in scope until the call has
        // returned.
        R::detail::ArgWriter<int> arg(x);
        void* args[] = {arg.Arg()};
        std::int64_t r = 0;
        table->Call("Heard", sig, args, &r);
        // The result comes back in a 64-bit slot and is narrowed to the int the interface
        // promises.
        return static_cast<int>(r);
    }
    std::shared_ptr<R::ScriptTable> table;
};
// Records the name it was called by and returns the argument plus one, so a test can tell both
// that the call arrived and that its value came through.
struct FakeTable : R::ScriptTable {
    std::string called;
    void Call(std::string_view name, const R::FunctionSig&, void* const* args, void* ret) override {
        called = std::string(name);
        *static_cast<std::int64_t*>(ret) = *static_cast<std::int64_t*>(args[0]) + 1;
    }
    bool ReadBool(std::string_view) override { return false; }
    bool Read(std::string_view, const R::TypeRef&, void*) override { return false; }
};

struct Calc {
    // Static, so a callable left here lives on after the test; the test that uses it sets it back
    // to null at its end.
    static inline std::function<int(int)> stored;
    static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static inline int counter = 3;
    static const inline Pair origin{0, 0};
    // Cuts towards zero and returns whether a whole part is left: 3.25 gives 3, 0.25 and true,
    // while 0.5 gives 0, 0.5 and false.
    static bool Split(float value, int& whole, float& rest) {
        whole = static_cast<int>(value);
        rest = value - static_cast<float>(whole);
        return whole != 0;
    }
};

// The order of declarations matters to the tests, which pick overloads by index: index 0 is the
// one declared first under a name. Here that is Scale with one factor before Scale with two, the
// empty Pair constructor before the one with two floats, and the int Clamp before the float one.
ENGINE_DECLARE(TestTypes) {
    R::Value<Pair>("Test.Pair")
        .Constructor<>()
        .Constructor<float, float>()
        .Field<&Pair::a>("a")
        .Field<&Pair::b>("b")
        .Property<&Pair::Sum>("sum")
        .Method<&Pair::Scale>("Scale", {"k"})
        .Method("Scale",
                [](Pair& p, float ka, float kb) {
                    p.a *= ka;
                    p.b *= kb;
                })
        .Operator(R::Operator::Add, [](const Pair& x, const Pair& y) { return Pair(x.a + y.a, x.b + y.b); });
    R::Enum<Mode>("Test.Mode").Value("Off", Mode::Off).Value("Slow", Mode::Slow).Value("Fast", Mode::Fast);
    // Authored marks the property declared just before it, so count and mode carry the mark while
    // buddy, label and name do not.
    R::Class<Thing>("Test.Thing")
        .Property<&Thing::Count, &Thing::SetCount>("count")
        .Authored()
        .Field<&Thing::mode>("mode")
        .Authored()
        .Field<&Thing::buddy>("buddy")
        .Field<&Thing::label>("label")
        .Property("name", [](const Thing& t) { return t.name(); });
    // Naming the base lets lookups on SpecialThing reach the members of Thing without declaring
    // them again.
    R::Class<SpecialThing>("Test.SpecialThing").Base<Thing>().Method<&SpecialThing::Extra>("Extra");
    R::Record<Listener>("Test.Listener").ScriptAdapter<TableListener>();
    R::Record<Shape>("Test.Shape").Constructor<>().Method<&Shape::Tag>("Tag");
    R::Record<Circle>("Test.Circle").Base<Shape>().Constructor<>().Field<&Circle::radius>("radius");
    // The casts choose one of the two Clamp functions, since the bare name is ambiguous as a
    // template argument.
    R::Static<Calc>("Test.Calc")
        .Static<static_cast<int (*)(int, int, int)>(&Calc::Clamp)>("Clamp")
        .Static<static_cast<float (*)(float, float, float)>(&Calc::Clamp)>("Clamp")
        .Static<&Calc::Split>("Split")
        .Static("Join",
                [](const std::vector<std::string>& parts, std::string_view sep) {
                    // The separator is added only once out holds text, so none leads the result:
                    // a, b, c with "-" grows as a, a-b, a-b-c.
                    std::string out;
                    for (const std::string& p : parts)
                        out += (out.empty() ? "" : std::string(sep)) + p;
                    return out;
                })
        .Static("Sizes", [](int n) { return std::vector<int>(static_cast<std::size_t>(n), n); })
        .Static("Bump", [](R::InOut<int>& v) { v.value += 10; })
        .Static("Fail", [] { throw std::runtime_error("broken"); })
        .Static("Apply", [](const std::function<int(int)>& f, int x) { return f(x); })
        .StaticField<&Calc::stored>("stored")
        .StaticField<&Calc::counter>("counter")
        .StaticField<&Calc::origin>("origin");
}

// Two script types of one name in different namespaces.
struct TextA {};
struct TextB {};
ENGINE_DECLARE(TestTexts) {
    R::Value<TextA>("Test.Engine.Text");
    R::Value<TextB>("Test.Game.Text");
}

// Throws on an unknown name, so a mistyped or undeclared type fails the test with its name instead
// of returning a null to dereference.
const R::TypeInfo& Type(const char* name) {
    const R::TypeInfo* t = R::Registry::Find(name);
    if (!t) throw std::runtime_error(std::string("no type ") + name);
    return *t;
}

TEST(ReflectTest, NamesAreNamespaceAware) {
    // The short name is enough here because only one declared type bears it; the full name is
    // needed once two types share it.
    EXPECT_EQ(R::Registry::Find("Pair"), &R::TypeOf<Pair>());
    EXPECT_EQ(R::TypeOf<Pair>().name, "Pair");
    EXPECT_EQ(R::TypeOf<Pair>().space, "Test");
    EXPECT_EQ(R::Registry::Find("Test.Engine.Text"), &R::TypeOf<TextA>());
    EXPECT_EQ(R::Registry::Find("Test.Game.Text"), &R::TypeOf<TextB>());
    EXPECT_EQ(R::Registry::Find("Text"), nullptr) << "an ambiguous script name finds nothing";
    // The engine's own Text (the interface widget) shares the script name too.
    std::size_t testTexts = 0;
    // Counts only types whose namespace begins with "Test.", so the result does not depend on how
    // many other types are called Text.
    for (const R::TypeInfo* t : R::Registry::FindAll("Text"))
        testTexts += t->space.rfind("Test.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(testTexts, 2u);
    EXPECT_EQ(R::Registry::Find(typeid(Circle)), &R::TypeOf<Circle>());
    EXPECT_EQ(R::Registry::Find("Nothing"), nullptr);
}

TEST(ReflectTest, EngineTypesAreDeclaredWhenTheLibraryIsLinked) {
    for (const char* name :
         {"Engine.Object", "Engine.Vector3", "Engine.Mathf", "Engine.Time", "Engine.Transform"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(R::Registry::Find(name), nullptr);
    }
    // A base is linked by address, so the Transform entry must point at the very entry that
    // Component is found under.
    EXPECT_EQ(R::Registry::Find("Engine.Transform")->base, R::Registry::Find("Engine.Component"));
}

TEST(ReflectTest, DeclaringTwiceIsRefused) {
    // Local types keep these trial declarations apart from the types the other tests look up.
    struct Late {};
    struct Other {};
    R::Value<Late>("Test.Late");
    EXPECT_THROW(R::Value<Late>("Test.Late2"), std::logic_error) << "same type again";
    EXPECT_THROW(R::Value<Other>("Test.Late"), std::logic_error) << "same name again";
    // Nothing follows the dot, so the type would have no short name.
    EXPECT_THROW(R::Value<Other>("Test."), std::logic_error);
    struct Dup {
        float a = 0;
    };
    // Two members of one type may not share a name, even when both refer to the same field.
    EXPECT_THROW(R::Value<Dup>("Test.Dup").Field<&Dup::a>("a").Field<&Dup::a>("a"), std::logic_error);
    // Pair was already declared above, so a new name does not make it acceptable.
    EXPECT_THROW(R::Value<Pair>("Test.Pair3"), std::logic_error);
}

TEST(ReflectTest, PropertiesReadAndWriteThroughTheirKinds) {
    Thing thing;
    const R::TypeInfo& t = Type("Test.Thing");
    // The argument arrives as an Object*, which points past Padding, and fromObject must lead back
    // to the start of the Thing. Property access expects that address.
    void* self = t.fromObject(&thing);
    ASSERT_EQ(self, static_cast<void*>(&thing));

    const R::PropertyInfo* count = t.FindProperty("count");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->authored);
    EXPECT_FALSE(count->readOnly);
    // Goes through the setter and takes a double, which must hold a whole number to fit an int
    // property.
    count->SetNumber(self, 12);
    EXPECT_EQ(thing.count, 12);
    EXPECT_EQ(count->GetInteger(self), 12);
    EXPECT_THROW(count->SetNumber(self, 1.5), std::invalid_argument) << "an int takes integral numbers";
    EXPECT_THROW(count->SetString(self, "x"), std::invalid_argument);

    const R::PropertyInfo* mode = t.FindProperty("mode");
    EXPECT_EQ(mode->type.kind, R::Kind::Enum);
    EXPECT_EQ(mode->type.type, &R::TypeOf<Mode>());
    mode->SetInteger(self, 5);
    EXPECT_EQ(thing.mode, Mode::Fast);
    // An enum property accepts only declared values, so a number from a gap is refused and not
    // stored.
    EXPECT_THROW(mode->SetInteger(self, 3), std::invalid_argument) << "3 names no Mode";

    t.FindProperty("label")->SetString(self, "hello");
    EXPECT_EQ(thing.label, "hello");
    EXPECT_EQ(t.FindProperty("label")->GetString(self), "hello");

    const R::PropertyInfo* name = t.FindProperty("name");
    EXPECT_TRUE(name->readOnly);
    EXPECT_EQ(name->GetString(self), "thing");
    // Declared with a getter alone. Since std::invalid_argument derives from std::logic_error,
    // this check would accept either of them.
    EXPECT_THROW(name->SetString(self, "x"), std::logic_error);
    EXPECT_FALSE(t.FindProperty("label")->authored);
}

TEST(ReflectTest, ObjectPropertiesCheckTheTypeAndAdjustPointers) {
    Thing a;
    SpecialThing b;
    Object plain("plain");
    const R::PropertyInfo* buddy = Type("Thing").FindProperty("buddy");
    ASSERT_EQ(buddy->type.kind, R::Kind::Object);
    // The new value is passed as an Object* but the field holds a Thing*, so the setter has to
    // check the type and move the address back before storing it.
    buddy->SetObject(&a, &b);
    EXPECT_EQ(a.buddy, &b);
    // Reading applies the opposite shift and returns the Object part again.
    EXPECT_EQ(buddy->GetObject(&a), static_cast<Object*>(&b));
    // An Object that is not a Thing must be refused, as the field could not point to it validly.
    EXPECT_THROW(buddy->SetObject(&a, &plain), std::invalid_argument);
    // Null needs no type check and clears the field.
    buddy->SetObject(&a, nullptr);
    EXPECT_EQ(a.buddy, nullptr);
}

TEST(ReflectTest, BasesCastAndShareMembers) {
    const R::TypeInfo& special = Type("SpecialThing");
    EXPECT_TRUE(special.IsA(Type("Thing")));
    EXPECT_FALSE(Type("Thing").IsA(special));
    EXPECT_NE(special.FindProperty("count"), nullptr) << "found on the base";
    // An inherited property is the base's own entry, so its owner stays Thing even when it is
    // found through SpecialThing.
    EXPECT_EQ(special.FindProperty("count")->owner, &Type("Thing"));

    Circle circle;
    const R::TypeInfo& c = Type("Circle");
    // Works on untyped pointers, so the result is compared with what the compiler's own conversion
    // gives.
    void* asShape = c.Cast(&circle, Type("Shape"));
    EXPECT_EQ(asShape, static_cast<void*>(static_cast<Shape*>(&circle)));
    // An unrelated target gives null and does not throw.
    EXPECT_EQ(c.Cast(&circle, Type("Pair")), nullptr);
    std::string tag;
    const R::Overload& tagFn = c.FindMethod("Tag")->overloads[0];
    // The four arguments are the object, the argument slots, the result slot and the out slots.
    // Tag belongs to Shape, so it gets the pointer already cast to Shape.
    tagFn.call(asShape, nullptr, &tag, nullptr);
    EXPECT_EQ(tag, "shape");
}

TEST(ReflectTest, TypeOfObjectFindsTheDeepestDeclaredType) {
    Thing thing;
    SpecialThing special;
    UndeclaredThing undeclared;
    Object plain;
    EXPECT_EQ(R::Registry::TypeOfObject(thing), &Type("Thing"));
    EXPECT_EQ(R::Registry::TypeOfObject(special), &Type("SpecialThing"));
    // The dynamic type is unknown to the registry, so the answer is its closest declared ancestor.
    EXPECT_EQ(R::Registry::TypeOfObject(undeclared), &Type("SpecialThing"));
    EXPECT_EQ(R::Registry::TypeOfObject(plain), &R::TypeOf<Object>()) << "the engine's own root type";
}

TEST(ReflectTest, OverloadsDescribeTheirParameters) {
    const R::MethodInfo* clamp = Type("Calc").FindStaticMethod("Clamp");
    ASSERT_NE(clamp, nullptr);
    ASSERT_EQ(clamp->overloads.size(), 2u);
    EXPECT_EQ(clamp->overloads[0].In(0).type.kind, R::Kind::Int);
    EXPECT_EQ(clamp->overloads[1].In(0).type.kind, R::Kind::Float);
    EXPECT_EQ(clamp->overloads[0].result.kind, R::Kind::Int);

    const R::MethodInfo* scale = Type("Pair").FindMethod("Scale");
    ASSERT_EQ(scale->overloads.size(), 2u);
    // Counts the factor only; the Pair being scaled is passed separately as the object.
    EXPECT_EQ(scale->overloads[0].inCount, 1);
    EXPECT_EQ(scale->overloads[0].paramNames, std::vector<std::string>{"k"});
    EXPECT_EQ(scale->overloads[1].inCount, 2);
    EXPECT_FALSE(scale->overloads[0].isStatic);
}

TEST(ReflectTest, CallsFollowTheSlotLayout) {
    const R::TypeInfo& calc = Type("Calc");
    struct Case {
        const char* what;
        double value;
        double expected;
        int overload;
    };
    const Case cases[] = {{"int in range", 5, 5, 0},
                          {"int clamped", 12, 10, 0},
                          {"float clamped", -0.5, 0, 1},
                          {"float kept", 2.5, 2.5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const R::Overload& o =
            calc.FindStaticMethod("Clamp")->overloads[static_cast<std::size_t>(c.overload)];
        // Both sets of slots are filled, and the overload decides which one is passed. For the
        // float cases the cut-off integers here go unused.
        std::int64_t i[3] = {static_cast<std::int64_t>(c.value), 0, 10};
        double d[3] = {c.value, 0, 10};
        void* args[3];
        for (int k = 0; k < 3; ++k)
            args[k] = c.overload == 0 ? static_cast<void*>(&i[k]) : &d[k];
        if (c.overload == 0) {
            // Starts at a value no case expects, so a call that writes nothing is noticed.
            std::int64_t r = -1;
            o.call(nullptr, args, &r, nullptr);
            EXPECT_EQ(static_cast<double>(r), c.expected);
        } else {
            double r = -1;
            o.call(nullptr, args, &r, nullptr);
            EXPECT_EQ(r, c.expected);
        }
    }
}

TEST(ReflectTest, OutParametersComeBackInOrder) {
    const R::Overload& split = Type("Calc").FindStaticMethod("Split")->overloads[0];
    // Split takes three parameters, but the two non-const references count as outputs. The bool it
    // returns is neither and has a slot of its own.
    ASSERT_EQ(split.inCount, 1);
    ASSERT_EQ(split.outCount, 2);
    EXPECT_EQ(split.Out(0).type.kind, R::Kind::Int);
    EXPECT_EQ(split.Out(1).type.kind, R::Kind::Float);
    double value = 3.25;
    void* args[] = {&value};
    std::int64_t whole = 0;
    double rest = 0;
    // The order follows the parameter list: whole comes first, then rest.
    void* outs[] = {&whole, &rest};
    bool result = false;
    split.call(nullptr, args, &result, outs);
    EXPECT_TRUE(result);
    EXPECT_EQ(whole, 3);
    EXPECT_DOUBLE_EQ(rest, 0.25);

    const R::Overload& bump = Type("Calc").FindStaticMethod("Bump")->overloads[0];
    // An InOut parameter counts on both sides, so it needs an input slot and an output slot. The 5
    // goes in through one and 15 comes back through the other.
    ASSERT_EQ(bump.inCount, 1);
    ASSERT_EQ(bump.outCount, 1);
    std::int64_t in = 5, out = 0;
    void* bumpArgs[] = {&in};
    void* bumpOuts[] = {&out};
    bump.call(nullptr, bumpArgs, nullptr, bumpOuts);
    EXPECT_EQ(out, 15) << "an InOut parameter is read and handed back";
}

TEST(ReflectTest, ValuesAreBuiltInPlaceAndOperatorsFound) {
    const R::TypeInfo& pair = Type("Pair");
    EXPECT_TRUE(pair.trivial);
    EXPECT_EQ(pair.size, sizeof(Pair));
    ASSERT_EQ(pair.constructors.overloads.size(), 2u);
    // Raw bytes with the size and alignment of a Pair, so the constructor call has to create the
    // value in place.
    alignas(Pair) unsigned char storage[sizeof(Pair)];
    double a = 1.5, b = 2;
    void* args[] = {&a, &b};
    // Index 1 is the constructor with two floats. It reads them from double slots and narrows
    // them.
    pair.constructors.overloads[1].call(nullptr, args, storage, nullptr);
    Pair p;
    // Copying the bytes is valid because the type is trivially copyable, which the check on
    // trivial above stands for.
    std::memcpy(&p, storage, sizeof p);
    EXPECT_FLOAT_EQ(p.a, 1.5f);
    EXPECT_FLOAT_EQ(p.b, 2.0f);

    double sum = 0;
    // 1.5 + 2 = 3.5, widened from float to the double slot.
    pair.FindProperty("sum")->get(&p, &sum);
    EXPECT_DOUBLE_EQ(sum, 3.5);

    const R::MethodInfo* add = pair.FindOperator(R::Operator::Add);
    ASSERT_NE(add, nullptr);
    // An operator takes both operands as arguments and has no object, hence the null in the call.
    void* addArgs[] = {&p, &p};
    Pair twice;
    add->overloads[0].call(nullptr, addArgs, &twice, nullptr);
    EXPECT_FLOAT_EQ(twice.a, 3.0f);
    EXPECT_EQ(pair.FindOperator(R::Operator::Mul), nullptr);

    double k = 2;
    void* kArgs[] = {&k};
    // Changes p itself, as p is passed as the object: b goes from 2 to 4.
    pair.FindMethod("Scale")->overloads[0].call(&p, kArgs, nullptr, nullptr);
    EXPECT_FLOAT_EQ(p.b, 4.0f);
}

TEST(ReflectTest, RecordsListsAndStringsCross) {
    const R::TypeInfo& circle = Type("Circle");
    // A record constructor fills a shared pointer instead of raw storage, so the object is freed
    // when this goes out of scope.
    std::shared_ptr<void> made;
    circle.constructors.overloads[0].call(nullptr, nullptr, &made, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(circle.constructors.overloads[0].result.kind, R::Kind::Record);
    EXPECT_FLOAT_EQ(static_cast<Circle*>(made.get())->radius, 1.0f);

    const R::Overload& join = Type("Calc").FindStaticMethod("Join")->overloads[0];
    const R::TypeRef& listType = join.In(0).type;
    ASSERT_EQ(listType.kind, R::Kind::List);
    ASSERT_EQ(listType.list->element.kind, R::Kind::String);
    // The list type is known only through its description, so it is built in a buffer aligned for
    // any ordinary type. The size check below must pass before anything is constructed in it.
    alignas(std::max_align_t) unsigned char list[64];
    ASSERT_LE(listType.list->size, sizeof list);
    // Raw bytes hold no list until this runs, so it has to come before the first append.
    listType.list->construct(list);
    for (std::string_view part : {"a", "b", "c"})
        listType.list->append(list, &part);
    std::string_view sep = "-";
    void* args[] = {list, &sep};
    std::string joined;
    join.call(nullptr, args, &joined, nullptr);
    // The buffer has no destructor of its own, so the list must be destroyed by hand, and only
    // after the call that reads it.
    listType.list->destroy(list);
    EXPECT_EQ(joined, "a-b-c");

    const R::Overload& sizes = Type("Calc").FindStaticMethod("Sizes")->overloads[0];
    std::vector<int> result;
    std::int64_t n = 3;
    void* sizeArgs[] = {&n};
    sizes.call(nullptr, sizeArgs, &result, nullptr);
    // Sizes(3) returns three elements of value 3, and the list description reads them without
    // knowing the vector type.
    ASSERT_EQ(sizes.result.list->count(&result), 3u);
    std::int64_t element = 0;
    sizes.result.list->get(&result, 2, &element);
    EXPECT_EQ(element, 3);
}

TEST(ReflectTest, StaticFieldsAndErrors) {
    const R::TypeInfo& calc = Type("Calc");
    const R::PropertyInfo* counter = calc.FindStaticProperty("counter");
    ASSERT_NE(counter, nullptr);
    // A static field has no object, so null is passed in its place. The counter keeps the 9
    // afterwards.
    counter->SetNumber(nullptr, 9);
    EXPECT_EQ(Calc::counter, 9);
    // The field is const, so it is declared without a way to write it.
    EXPECT_TRUE(calc.FindStaticProperty("origin")->readOnly);
    EXPECT_EQ(calc.FindStaticProperty("origin")->type.type, &Type("Pair"));
    EXPECT_THROW(calc.FindStaticMethod("Fail")->overloads[0].call(nullptr, nullptr, nullptr, nullptr),
                 std::runtime_error)
        << "host errors reach the caller, which turns them into script errors";
}

TEST(ReflectTest, ScriptFunctionsBecomeHostCallablesAndBack) {
    const R::Overload& apply = Type("Calc").FindStaticMethod("Apply")->overloads[0];
    ASSERT_EQ(apply.In(0).type.kind, R::Kind::Function);
    auto script = std::make_shared<FakeScript>();
    // The slot must point at a shared_ptr to ScriptFunction. Passing the address of the FakeScript
    // pointer would give the call a pointer to another type, since nothing converts it behind
    // void*.
    std::shared_ptr<R::ScriptFunction> handle = script;
    std::int64_t x = 21, r = 0;
    void* args[] = {&handle, &x};
    apply.call(nullptr, args, &r, nullptr);
    // Apply calls what looks to it like a std::function<int(int)>, which runs the script: 21 * 2 =
    // 42.
    EXPECT_EQ(r, 42);
    EXPECT_EQ(script->calls, 1);

    // Stored into a host field and read back, the script sees its own function.
    const R::PropertyInfo* stored = Type("Calc").FindStaticProperty("stored");
    stored->set(nullptr, &handle);
    ASSERT_TRUE(Calc::stored);
    EXPECT_EQ(Calc::stored(5), 10);
    std::shared_ptr<R::ScriptFunction> back;
    stored->get(nullptr, &back);
    // The same function object must come back, not a new wrapper around the wrapper, or a script
    // could not compare it with its own.
    EXPECT_EQ(back, handle);
    // Replaces the script function with a plain lambda, for which reading back can only give null.
    Calc::stored = [](int v) { return v; };
    std::shared_ptr<R::ScriptFunction> hostMade;
    stored->get(nullptr, &hostMade);
    EXPECT_EQ(hostMade, nullptr) << "a host-made function has no script behind it";
    // The field outlives the test, so it is emptied here.
    Calc::stored = nullptr;
}

TEST(ReflectTest, InterfacesAdaptScriptTables) {
    const R::TypeInfo& listener = Type("Listener");
    ASSERT_NE(listener.adaptTable, nullptr);
    auto table = std::make_shared<FakeTable>();
    // The table is wrapped in a TableListener, and the shared pointer returned owns that wrapper.
    // The untyped pointer inside must be the address of its Listener part for the cast below to
    // hold.
    std::shared_ptr<void> adapted = listener.adaptTable(table);
    EXPECT_EQ(static_cast<Listener*>(adapted.get())->Heard(4), 5);
    EXPECT_EQ(table->called, "Heard");
    // Shape was declared without a script adapter, so it offers none.
    EXPECT_EQ(Type("Shape").adaptTable, nullptr);
}

TEST(ReflectTest, EnumsListTheirNames) {
    const R::TypeInfo& mode = Type("Mode");
    EXPECT_EQ(mode.category, R::Category::Enum);
    ASSERT_NE(mode.FindEnumValue("Slow"), nullptr);
    EXPECT_EQ(mode.FindEnumValue("Slow")->value, 2);
    EXPECT_EQ(mode.FindEnumName(5)->name, "Fast");
    // 1 lies between Off = 0 and Slow = 2 and is not rounded to a neighbour.
    EXPECT_EQ(mode.FindEnumName(1), nullptr);
}

} // namespace
