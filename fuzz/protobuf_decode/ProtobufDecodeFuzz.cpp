// Input: one byte choosing a message type of descriptor.proto, then the bytes handed to protobuf.c's decode.
// The descriptor set is descriptor.proto itself: nested messages, enums, repeated and proto2 fields.
#include "../support/LeakCount.h"
#include "engine/lua/modules/NativeModules.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const google::protobuf::FileDescriptor* file =
        google::protobuf::FileDescriptorSet::descriptor()->file();
    static FuzzSupport::LuaHeap heap;
    static lua_State* L = [] {
        // Malformed strings make libprotobuf log a line per input; the fuzzer's own output is what counts.
        google::protobuf::SetLogHandler(nullptr);
        google::protobuf::FileDescriptorSet set;
        file->CopyTo(set.add_file());
        const std::string bytes = set.SerializeAsString();
        lua_State* state = FuzzSupport::ModuleState(luaopen_protobuf_c, heap);
        lua_getfield(state, -1, "register");
        lua_pushlstring(state, bytes.data(), bytes.size());
        lua_call(state, 1, 0);
        lua_getfield(state, -1, "decode");
        // The module makes a type's prototype on its first use and keeps it: make them all now, before
        // the leak count takes its baseline.
        for (int i = 0; i < file->message_type_count(); ++i) {
            lua_pushvalue(state, -1);
            lua_pushstring(state, file->message_type(i)->full_name().c_str());
            lua_pushliteral(state, "");
            lua_pcall(state, 2, 0, 0);
        }
        lua_setfield(state, LUA_REGISTRYINDEX, "fuzz.decode");
        lua_pop(state, 1);
        return state;
    }();
    static FuzzSupport::LeakCount leaks(L, heap);
    if (size == 0) return 0;
    leaks.Check([&] {
        const google::protobuf::Descriptor* type = file->message_type(data[0] % file->message_type_count());
        lua_getfield(L, LUA_REGISTRYINDEX, "fuzz.decode");
        lua_pushstring(L, type->full_name().c_str());
        lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
        lua_pcall(L, 2, 0, 0);
        lua_settop(L, 0);
    });
    return 0;
}
