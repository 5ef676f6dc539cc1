#include "script/LuaManager.h"

#include "engine/app/Application.h"
#include "engine/app/Settings.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/web/WebRequest.h"
#include "resources/GameUtilFiles.h"
#include "resources/IndexParser.h"
#include "script/SourceWatcher.h"
#include "shell/AppConst.h"
#include "shell/GlobalData.h"

#include "engine/lua/modules/NativeModules.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Game {

namespace {

std::string Replace(std::string text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
    return text;
}

// Gives nothing for a missing path, a folder, an unopenable file and also an empty file.
// GameLuaLoader therefore treats an empty source file as absent and goes on to the built-in
// resources.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    std::string bytes = out.str();
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// A text asset of the built-in resources.
std::optional<std::string> LoadBuiltinText(const std::string& name) {
    if (auto* asset = Engine::Resources::Load<Engine::TextAsset>(name)) return asset->bytes();
    return std::nullopt;
}

// A step-by-step routine: yields `to_yield` once, then calls back and ends.
class YieldThenCall final : public Engine::IEnumerator {
public:
    YieldThenCall(Engine::YieldInstruction wait, std::function<void()> callback)
        : _wait(wait), _callback(std::move(callback)) {}
    bool MoveNext() override {
        // The first call makes _step 1 and returns true, so the driver waits on Current. The
        // second makes it 2, runs the callback and ends. Later calls see 3 or more and end without
        // running it again.
        if (_step++ == 0) return true;
        if (_step == 2 && _callback) _callback();
        return false;
    }
    Engine::YieldInstruction Current() override { return _wait; }

private:
    Engine::YieldInstruction _wait;
    std::function<void()> _callback;
    int _step = 0;
};

bool Running(const Engine::Lua::VM& vm) {
    // Level 0 is the running function: there is one only while the host is inside a call into the VM (a
    // script's coroutine runs from a call on the main state too).
    lua_Debug frame;
    return lua_getstack(vm.state(), 0, &frame) != 0;
}

// VMs let go of while a script still ran on them and no frame loop was there to free them later; the next
// VM start frees those that are idle. Never destroyed at exit: closing a state then would outlive the
// types its objects refer to.
std::vector<std::unique_ptr<Engine::Lua::VM>>& Parked() {
    static auto* parked = new std::vector<std::unique_ptr<Engine::Lua::VM>>();
    return *parked;
}

void FreeParked() {
    std::erase_if(Parked(), [](const std::unique_ptr<Engine::Lua::VM>& vm) { return !Running(*vm); });
}

// Owns the VM until the end of a frame at which no script runs on it; the frame going frees it.
Engine::Coroutine FreeWhenIdle(std::unique_ptr<Engine::Lua::VM> vm) {
    do {
        co_await Engine::YieldInstruction::WaitForEndOfFrame();
    } while (Running(*vm));
}

// A VM whose owner is going while a script may still run on it.
void Retire(std::unique_ptr<Engine::Lua::VM> vm) {
    if (!vm) return;
    if (!Running(*vm)) return; // nothing runs on it: it goes now
    if (Engine::Player* player = Engine::Player::Current()) {
        player->scheduler().Start(nullptr, FreeWhenIdle(std::move(vm)));
        return;
    }
    Parked().push_back(std::move(vm));
}

} // namespace

const std::string& LuaManager::jitType() {
    // An 8-byte pointer gives ".gc64.bytes" and a 4-byte one ".x86.bytes". The string is a
    // function static, so the returned reference stays valid for later callers.
    static const std::string type =
        sizeof(void*) > 7 ? std::string(".gc64") + ".bytes" : std::string(".x86") + ".bytes";
    return type;
}

std::string LuaManager::SourceDir() {
    std::string dir = Engine::Settings::GetString("lua.sourceDir");
    if (dir.empty()) return AppConst::LuaSourceDir();
    if (dir.back() != '/') dir += '/';
    return dir;
}

int LuaManager::LoadLuaPbc(lua_State* L) {
    return luaopen_protobuf_c(L);
}
int LuaManager::LoadLuaBit(lua_State* L) {
    return luaopen_bit(L);
}
int LuaManager::LoadLuaStruct(lua_State* L) {
    return luaopen_struct(L);
}

std::unique_ptr<Engine::Lua::VM> LuaManager::CreateVM() {
    auto vm = std::make_unique<Engine::Lua::VM>();
    vm->AddLoader(&LuaManager::GameLuaLoader);
    vm->AddBuiltin("protobuf.c", &LuaManager::LoadLuaPbc);
    vm->AddBuiltin("bit", &LuaManager::LoadLuaBit);
    vm->AddBuiltin("struct", &LuaManager::LoadLuaStruct);
    if (SourceWatcher::Enabled()) SourceWatcher::Install(*vm);
    return vm;
}

bool LuaManager::ScriptRunning() const {
    return LuaVM && Running(*LuaVM);
}

void LuaManager::Defer(Pending what, const char* operation) {
    const bool scheduled = _pending != Pending::None;
    Engine::Player* player = Engine::Player::Current();
    if (!scheduled && !player)
        throw std::logic_error(std::string("LuaManager.") + operation +
                               ": called from a script with no frame loop to run it after the script");
    _pending = what;
    if (!scheduled) player->scheduler().Start(nullptr, RunPending(Engine::Ref<LuaManager>(this)));
}

Engine::Coroutine LuaManager::RunPending(Engine::Ref<LuaManager> self) {
    do {
        co_await Engine::YieldInstruction::WaitForEndOfFrame();
    } while (self && self->ScriptRunning());
    // A manager destroyed meanwhile took its VM with it: nothing is left to start or stop.
    if (!self) co_return;
    switch (std::exchange(self->_pending, Pending::None)) {
    case Pending::Start:
        self->StartLuaVM();
        break;
    case Pending::Stop:
        self->StopLuaVM();
        break;
    case Pending::None:
        break;
    }
}

void LuaManager::StopLuaVM() {
    if (ScriptRunning()) return Defer(Pending::Stop, "StopLuaVM");
    _pending = Pending::None;
    LuaVM.reset();
}

void LuaManager::StartLuaVM() {
    if (ScriptRunning()) return Defer(Pending::Start, "StartLuaVM");
    StopLuaVM();
    FreeParked();
    LoadScriptBundle();
    LuaVM = CreateVM();
}

void LuaManager::LoadScriptBundle() {
    if (!AppConst::LuaBundleMode) return;
    if (Engine::AssetBundle* open = ScriptsBundle.get()) open->Unload(true);
    ScriptsBundle = nullptr;
    if (GameUtilFiles::FileInDownloadFolder("files")) {
        ScriptsBundle = LoadScriptBundleEx(GameUtilFiles::GetAssetDownloadPath("files"));
        if (ScriptsBundle) return;
    }
    ScriptsBundle = LoadScriptBundleEx(GameUtilFiles::GetStreamingAssetsPath("files"));
}

Engine::AssetBundle* LuaManager::LoadScriptBundleEx(const std::string& indexFilePath) {
    auto request = Engine::WebRequest::Get(GameUtilFiles::GetWWWPath(indexFilePath));
    request->Wait();
    if (request->failed()) {
        Engine::Debug::LogError("load index file error:" + request->error());
        return nullptr;
    }
    const auto index = ParseIndexText(GameUtilFiles::DecompressLZMABytesToString(request->bytes()));
    const auto entry = index.find(AppConst::ScriptBundle);
    if (entry == index.end()) return nullptr;
    const std::string& file = entry->second->h;
    // The name comes from a downloadable file: it must stay inside the asset folders.
    if (!GameUtilFiles::IsSafeAssetFileName(file)) return nullptr;
    const std::string path = GameUtilFiles::FileInDownloadFolder(file)
                                 ? AppConst::AssetDownloadPath() + file
                                 : AppConst::StreamingAssetsPath() + file;
    return Engine::AssetBundle::LoadFromFile(path,
                                             static_cast<std::uint64_t>(GlobalData::ASSETBUNDLE_OFFSET));
}

std::optional<std::string> LuaManager::GameLuaLoader(std::string& name) {
    if (name.empty() || name.find("emmy_core") != std::string::npos) return std::nullopt;
    // Keeps the requested name, because `name` is overwritten with the chunk name below.
    const std::string moduleName = name;
    if (!AppConst::LuaBundleMode) {
        name = Replace(moduleName, '.', '/') + ".lua";
        if (auto bytes = ReadWholeFile(std::filesystem::path(SourceDir()) / name)) return bytes;
    } else if (Engine::AssetBundle* bundle = ScriptsBundle.get()) {
        // The asset is named by the module's last non-empty piece: a..b loads b.
        std::string last;
        std::size_t start = 0;
        while (start <= moduleName.size()) {
            std::size_t dot = moduleName.find('.', start);
            if (dot == std::string::npos) dot = moduleName.size();
            // For "ui.main", the first pass takes "ui" and the second "main"; start then becomes
            // 8, past the length of 7, and the loop ends. Empty pieces leave `last` alone, so "a."
            // still gives "a".
            if (dot > start) last = moduleName.substr(start, dot - start);
            start = dot + 1;
        }
        // Only the last piece selects the asset, so "ui.main" and "hud.main" load the same one.
        // With 64-bit pointers that is "main.gc64.bytes", while the chunk name keeps the folder:
        // "ui/main.gc64.bytes".
        const std::string asset = last + jitType();
        name = Replace(moduleName, '.', '/') + jitType();
        auto* text = bundle->LoadAsset<Engine::TextAsset>(asset);
        // With an archive open, a missing module is an error and does not fall through to the
        // built-in resources.
        if (!text)
            throw std::runtime_error("module '" + moduleName + "' is not in the script archive (no " + asset +
                                     ")");
        return text->bytes();
    }
    // Reached in source mode when no file was read, or in bundle mode when no archive is open.
    name = Replace(moduleName, '.', '/') + ".lua";
    return LoadBuiltinText(name);
}

std::shared_ptr<Engine::IEnumerator> LuaManager::LoadCoroutine(Engine::YieldInstruction to_yield,
                                                               std::function<void()> callback) {
    return std::make_shared<YieldThenCall>(to_yield, std::move(callback));
}

void LuaManager::Update() {
    const float now = Engine::Time::time();
    // The test is strict: after a tick at 5.0, time 6.0 does not tick but 6.1 does. LastGCTime
    // then moves to `now`, so a long frame causes one tick and not several to catch up.
    if (now - LastGCTime > GCInterval) {
        if (LuaVM) LuaVM->Tick();
        LastGCTime = now;
    }
}

void LuaManager::OnDestroy() {
    // The component is freed right after this hook, maybe from inside a script call on its own VM: the VM
    // then lives on until that script has returned.
    _pending = Pending::None;
    Retire(std::move(LuaVM));
    Engine::Debug::Log("~LuaManager was destroyed");
}

} // namespace Game
