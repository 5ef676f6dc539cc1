#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine {

class PlatformObject;

// A value crossing the platform bridge: nothing, a boolean, an integer, a number, a string or an object.
using PlatformValue =
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<PlatformObject>>;
using PlatformArgs = std::vector<PlatformValue>;

// An object of the host platform reached by member name, the way the game reaches the platform's own
// objects through its bridge: methods are called and fields read by name, never through a typed interface,
// so a missing member is an error at the call. Members are defined by the object's constructor and do not
// change afterwards, so lookups need no lock; what a member does is its own affair (thread-safety included).
class PlatformObject {
public:
    explicit PlatformObject(std::string className) : _className(std::move(className)) {}
    virtual ~PlatformObject() = default;
    PlatformObject(const PlatformObject&) = delete;
    PlatformObject& operator=(const PlatformObject&) = delete;

    const std::string& className() const { return _className; }
    bool HasMethod(std::string_view name) const { return _methods.find(name) != _methods.end(); }
    bool HasField(std::string_view name) const { return _fields.find(name) != _fields.end(); }

    // Throws std::runtime_error "CLASS has no method NAME" when absent, and what the method throws.
    PlatformValue Call(std::string_view name, PlatformArgs args = {});
    // Throws std::runtime_error "CLASS has no field NAME" when absent, "CLASS.NAME is not a boolean" when
    // it holds something else.
    PlatformValue Get(std::string_view name) const;
    bool GetBool(std::string_view name) const;

protected:
    using Method = std::function<PlatformValue(PlatformArgs& args)>;
    using Field = std::function<PlatformValue()>;
    void DefineMethod(std::string name, Method method) { _methods[std::move(name)] = std::move(method); }
    void DefineField(std::string name, Field field) { _fields[std::move(name)] = std::move(field); }

private:
    std::string _className;
    std::map<std::string, Method, std::less<>> _methods;
    std::map<std::string, Field, std::less<>> _fields;
};

// An object of ours that the platform calls back through an interface of its own, named `interfaceName`
// (the platform knows it by that name only). The platform calls Invoke on a thread of its choosing.
class PlatformProxy : public PlatformObject {
public:
    explicit PlatformProxy(std::string interfaceName)
        : PlatformObject(interfaceName), _interfaceName(std::move(interfaceName)) {}
    const std::string& interfaceName() const { return _interfaceName; }
    // Throws std::runtime_error "INTERFACE has no method NAME" for a name the interface lacks.
    virtual void Invoke(std::string_view method, const PlatformArgs& args) = 0;

private:
    std::string _interfaceName;
};

// The argument `index` of a platform call as a string; throws std::invalid_argument naming the method and
// the argument when it is missing or no string.
const std::string& PlatformString(const PlatformArgs& args, std::size_t index, std::string_view method);

// The platform's current activity: the host application object that platform services hang off. Made on
// first use by the factory a platform layer registers (the desktop's account activity, for one), and kept
// until Reset. Main thread.
class PlatformActivity {
public:
    using Factory = std::shared_ptr<PlatformObject> (*)();
    // Registering is cheap and may run from a static initialiser.
    static void SetFactory(Factory factory);
    static Factory factory();
    // Throws std::runtime_error "no current activity" when there is neither one nor a factory.
    static std::shared_ptr<PlatformObject> Current();
    static void SetCurrent(std::shared_ptr<PlatformObject> activity);
    // Drops the current activity (the next Current() makes a new one).
    static void Reset();
};

} // namespace Engine
