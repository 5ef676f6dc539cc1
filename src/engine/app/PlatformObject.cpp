/*
 * Looks up the members of a platform object by name at run time and holds the one current
 * activity. Call and Get search the maps that the derived constructor filled and run the stored
 * function, so a field's value is computed at each read. Current fills its slot on demand from the
 * registered factory, so a factory or an activity must be set before it is first called.
 */
#include "engine/app/PlatformObject.h"

#include <atomic>
#include <stdexcept>

namespace Engine {

PlatformValue PlatformObject::Call(std::string_view name, PlatformArgs args) {
    auto it = _methods.find(name);
    if (it == _methods.end()) throw std::runtime_error(_className + " has no method " + std::string(name));
    return it->second(args);
}

PlatformValue PlatformObject::Get(std::string_view name) const {
    auto it = _fields.find(name);
    if (it == _fields.end()) throw std::runtime_error(_className + " has no field " + std::string(name));
    return it->second();
}

bool PlatformObject::GetBool(std::string_view name) const {
    const PlatformValue v = Get(name);
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    throw std::runtime_error(_className + "." + std::string(name) + " is not a boolean");
}

const std::string& PlatformString(const PlatformArgs& args, std::size_t index, std::string_view method) {
    if (index >= args.size())
        throw std::invalid_argument(std::string(method) + ": argument " + std::to_string(index + 1) +
                                    " is missing");
    // The result refers into args, so it lives no longer than they do. Messages count from one:
    // index 0 is reported as argument 1.
    if (const std::string* s = std::get_if<std::string>(&args[index])) return *s;
    throw std::invalid_argument(std::string(method) + ": argument " + std::to_string(index + 1) +
                                " is not a string");
}

namespace {
// Constant-initialised, so a factory registered by another file's static initialiser is not
// overwritten later.
std::atomic<PlatformActivity::Factory> s_factory{nullptr};
std::shared_ptr<PlatformObject>& CurrentSlot() {
    static std::shared_ptr<PlatformObject> current;
    return current;
}
} // namespace

void PlatformActivity::SetFactory(Factory factory) {
    s_factory.store(factory);
}

PlatformActivity::Factory PlatformActivity::factory() {
    return s_factory.load();
}

std::shared_ptr<PlatformObject> PlatformActivity::Current() {
    auto& current = CurrentSlot();
    if (!current) {
        const Factory factory = s_factory.load();
        if (!factory) throw std::runtime_error("no current activity");
        current = factory();
        // A null result leaves the slot empty, so the next call asks the factory again.
        if (!current) throw std::runtime_error("no current activity");
    }
    return current;
}

void PlatformActivity::SetCurrent(std::shared_ptr<PlatformObject> activity) {
    CurrentSlot() = std::move(activity);
}

// The slot is emptied before the old activity is released, so a destructor that runs here already
// finds no current activity.
void PlatformActivity::Reset() {
    std::shared_ptr<PlatformObject> old;
    old.swap(CurrentSlot());
}

} // namespace Engine
