#pragma once

namespace Engine {

// Implemented by types whose serialized form differs from their live form: the serializer calls
// OnBeforeSerialize before it reads the fields and OnAfterDeserialize after it has written them.
class ISerializationCallbackReceiver {
public:
    virtual ~ISerializationCallbackReceiver() = default;
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};

} // namespace Engine
