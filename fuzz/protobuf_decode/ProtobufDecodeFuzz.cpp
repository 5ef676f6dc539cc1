// Input: one byte choosing a message type of descriptor.proto, then the bytes handed to protobuf.c's decode.
// The descriptor set is descriptor.proto itself: nested messages, enums, repeated and proto2 fields.
#include "../support/FuzzLuaState.h"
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
    static lua_State* L = [] {
        // Malformed strings make libprotobuf log a line per input; the fuzzer's own output is what counts.
        google::protobuf::SetLogHandler(nullptr);
        google::protobuf::FileDescriptorSet set;
        file->CopyTo(set.add_file());
        const std::string bytes = set.SerializeAsString();
        lua_State* state = FuzzSupport::ModuleState(luaopen_protobuf_c);
        lua_getfield(state, -1, "register");
        lua_pushlstring(state, bytes.data(), bytes.size());
        lua_call(state, 1, 0);
        lua_getfield(state, -1, "decode");
        lua_setfield(state, LUA_REGISTRYINDEX, "fuzz.decode");
        lua_pop(state, 1);
        return state;
    }();
    if (size == 0) return 0;
    const google::protobuf::Descriptor* type = file->message_type(data[0] % file->message_type_count());
    lua_getfield(L, LUA_REGISTRYINDEX, "fuzz.decode");
    lua_pushstring(L, type->full_name().c_str());
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    lua_pcall(L, 2, 0, 0);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
