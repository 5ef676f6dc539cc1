#pragma once

#include "engine/core/Ref.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>

namespace Engine {

// A widget's event as scripts hold it (slider.onValueChanged): the widget by handle, so using the event of
// a destroyed widget is an error naming it rather than a dangling reference. `Event` is the widget's
// UIEvent member; W::kWidgetName names the widget in errors.
template <class W, auto Event, class... Args> class WidgetEvent {
public:
    explicit WidgetEvent(W& widget) : _widget(&widget) {}
    // Each throws std::runtime_error once the widget is destroyed.
    int AddListener(std::function<void(Args...)> listener) {
        return (Require("AddListener").*Event).AddListener(std::move(listener));
    }
    void RemoveListener(int id) { (Require("RemoveListener").*Event).RemoveListener(id); }
    void RemoveAllListeners() { (Require("RemoveAllListeners").*Event).RemoveAllListeners(); }
    void Invoke(Args... args) { (Require("Invoke").*Event).Invoke(args...); }
    int listenerCount() const { return (Require("listenerCount").*Event).listenerCount(); }

private:
    W& Require(const char* what) const {
        if (!_widget)
            throw std::runtime_error(fmt::format("{}.onValueChanged.{}: the {} was destroyed", W::kWidgetName,
                                                 what, W::kWidgetName));
        return *_widget;
    }
    Ref<W> _widget;
};

// The event's declaration for scripts.
template <class E> void DeclareWidgetEvent(std::string_view fullName) {
    Reflect::Record<E>(fullName)
        .NoFactory()
        .template Method<&E::AddListener>("AddListener", {"call"})
        .template Method<&E::RemoveListener>("RemoveListener", {"id"})
        .template Method<&E::RemoveAllListeners>("RemoveAllListeners")
        .template Method<&E::Invoke>("Invoke", {"value"})
        .template Property<&E::listenerCount>("listenerCount");
}

} // namespace Engine
