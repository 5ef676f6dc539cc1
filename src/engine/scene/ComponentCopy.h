#pragma once

#include <string>

namespace Engine {

class Component;
class GameObject;
class ObjectRemap;

// Instantiate's copy of one component: its authored properties, read from the original and written to the
// copy through its type's declaration in the order the declarations give them (bases first), as the
// object-tree loader writes them. A handle into the copied hierarchy is re-pointed at its copy; one outside
// stays. A setter that refuses a value until another property is set (a near clip plane beyond the default
// far one) is tried again after the others. Throws std::invalid_argument naming the type and the property
// when a value cannot be copied.
void CopyAuthoredProperties(const Component& original, Component& copy, const ObjectRemap& remap);

// The debug check after Instantiate: every handle the copy's declared properties hold (writable ones, and
// lists kept in place) must not reach into the original hierarchy. Throws std::logic_error naming the
// component, the property and the target otherwise.
void CheckNoHandleIntoOriginal(const Component& copy, const ObjectRemap& remap);

} // namespace Engine
