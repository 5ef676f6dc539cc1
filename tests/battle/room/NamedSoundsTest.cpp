// The sounds the battle objects play by clip name: what a set-up enters and where a clash stops it, what
// playing and stopping do to the other sounds, and a copy's table pointing at the copy's own sources.
#include "battle/room/NamedSounds.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Engine::AudioSource;
using Engine::GameObject;
using Game::NamedSounds;

namespace {

// A clip name of "-" means a source without a clip.
constexpr const char* NO_CLIP = "-";

// Checks the table that maps clip names to audio sources, using real sources in a running player.
// A test makes its sources through Source or Sources, passes them to SetUp with a function that
// words a clash, then calls Play, Stop, StopAll or Copy and reads the state of the sources back.
// The fixture owns the clips the sources point at, so clips must outlive the objects that use
// them.
class NamedSoundsTest : public PlayerFixture {
protected:
    // The player goes down first: its sources hold plain pointers to the clips, which would dangle
    // if the clips were freed earlier.
    void TearDown() override {
        PlayerFixture::TearDown();
        clips.clear();
    }
    // Gives each row of a table test an empty scene; the clips are cleared after the restart for
    // the same reason as in TearDown.
    void Fresh() {
        Restart(options);
        clips.clear();
    }

    // Each call adds another component and a clip of its own, so two sources asked for the same
    // name share only the name, which is enough for a clash.
    AudioSource* Source(GameObject* go, const std::string& clipName) {
        auto* source = go->AddComponent<AudioSource>();
        source->playOnAwake = false;
        // NO_CLIP leaves the clip pointer unset, while an empty string still makes a clip, one
        // whose name is empty. SetUp has to pass over both.
        if (clipName != NO_CLIP) {
            clips.push_back(std::make_unique<Engine::AudioClip>(clipName, 1, 1000, 10000));
            // The vector may move its unique_ptrs as it grows, but the clips themselves stay put,
            // so pointers handed out earlier remain valid.
            source->clip = clips.back().get();
        }
        return source;
    }
    // Keeps the order of the names, so an index in a reported clash is also an index into the list
    // a test wrote.
    std::vector<AudioSource*> Sources(GameObject* go, const std::vector<std::string>& clipNames) {
        std::vector<AudioSource*> sources;
        for (const std::string& clipName : clipNames)
            sources.push_back(Source(go, clipName));
        return sources;
    }
    // The names and indices a clash reports, as one line.
    static std::string Indices(const NamedSounds::Clash& clash) {
        return fmt::format("{} at {} and {}", clash.clip, clash.firstIndex, clash.secondIndex);
    }

    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};

TEST_F(NamedSoundsTest, SetUpEntersNamedClipsAndStopsAtTheFirstClash) {
    struct Row {
        const char* what;
        std::vector<std::string> clips;
        // Written in source order; the test sorts a copy before comparing it with the table.
        std::vector<std::string> entered;
        // Which of the sources end up disabled.
        std::vector<bool> disabled;
        // Empty when SetUp must not throw, otherwise the exact text of the exception.
        std::optional<std::string> error;
    };
    // In the last row the sources at 0 and 2 are passed over, "fire" at 1 is entered and "fire" at
    // 3 clashes, so the report says 1 and 3, not the places among the named clips.
    const Row rows[] = {
        {"every named clip is entered and disabled",
         {"fire", "reload"},
         {"fire", "reload"},
         {true, true},
         {}},
        {"no clip or an empty name is passed over and left enabled",
         {NO_CLIP, "", "fire"},
         {"fire"},
         {false, false, true},
         {}},
        {"nothing to enter", {}, {}, {}, {}},
        {"a clash throws; what came before stays entered, what follows is not touched",
         {"fire", "reload", "fire", "idle"},
         {"fire", "reload"},
         {true, true, false, false},
         "fire at 0 and 2"},
        {"indices count the sources passed over too",
         {NO_CLIP, "fire", "", "fire"},
         {"fire"},
         {false, true, false, false},
         "fire at 1 and 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fresh();
        GameObject* go = GameObject::Create("holder");
        const std::vector<AudioSource*> sources = Sources(go, row.clips);
        NamedSounds::Map sounds;
        // A table left from an earlier set-up is emptied first.
        sounds.emplace("stale", Source(go, "stale"));
        std::optional<std::string> error;
        try {
            // The text this function returns becomes the message of the runtime_error, so the
            // catch below can compare it whole.
            NamedSounds::SetUp(sounds, sources,
                               [](const NamedSounds::Clash& clash) { return Indices(clash); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // Comparing the optionals catches both a clash that went unnoticed and an exception nobody
        // expected.
        EXPECT_EQ(error, row.error);
        std::vector<std::string> entered;
        for (const auto& [name, source] : sounds) {
            entered.push_back(name);
            // Guards against a name entered with another sound's source.
            EXPECT_EQ(source->clip->name(), name);
        }
        // The table is ordered by name.
        std::vector<std::string> expected = row.entered;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entered, expected);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE(i);
            // Checked after a clash as well: the sources entered before it stay disabled, the
            // clashing one and those behind it stay enabled.
            EXPECT_EQ(!sources[i]->enabled(), row.disabled[i]);
        }
    }
}

TEST_F(NamedSoundsTest, AClashOnOneObjectNamesTheOwnerTheClipAndBothComponentPlaces) {
    GameObject* go = GameObject::Create("shell");
    auto* owner = go->AddComponent<AudioSource>(); // any component of the object names it
    const std::vector<AudioSource*> sources = Sources(go, {"boom", "whistle", "boom"});
    // Places count every component: the transform is 0, the owner 1, the sources 2 to 4. The clash
    // is between list indices 0 and 2, so ClashOnObject has to turn them into 2 and 4.
    const std::vector<Engine::Component*>& all = go->components();
    ASSERT_EQ(all.size(), 5u) << "the transform, the owner and three sources";
    NamedSounds::Map sounds;
    try {
        NamedSounds::SetUp(sounds, sources, [&](const NamedSounds::Clash& clash) {
            return NamedSounds::ClashOnObject("Shell.Init", *owner, clash);
        });
        // Reached only if SetUp returns without throwing.
        ADD_FAILURE() << "the clash was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Shell.Init: two sound sources of 'shell' play the clip 'boom' (components 2 and 4)");
    }
}

TEST_F(NamedSoundsTest, PlayAndStopFollowTheRulesOfEachCall) {
    // Before each call "fire" is as a set-up leaves it (stopped, disabled); "idle" and "horn" play, "idle"
    // half a second in.
    struct State {
        bool playing, enabled;
        bool operator==(const State&) const = default;
    };
    // Every row expects one of these two: after a call a source is both playing and enabled, or
    // neither.
    constexpr State OFF{false, false}, ON{true, true};
    enum class Op { Play, Stop, StopAll };
    struct Row {
        const char* what;
        Op op;
        const char* name;
        bool interrupt, stopOther;
        State fire, idle, horn;
        float idleTime; // where "idle" stands after the call
    };
    // `idleTime` tells a sound left alone from one started again, which look the same in `State`:
    // 0.5 means untouched, 0 means stopped or restarted.
    const Row rows[] = {
        {"a name with no source plays nothing, even with stopOther", Op::Play, "absent", false, true, OFF, ON,
         ON, 0.5f},
        {"play enables and starts the source; the others play on", Op::Play, "fire", false, false, ON, ON, ON,
         0.5f},
        {"stopOther stops and disables the others first", Op::Play, "fire", false, true, ON, OFF, OFF, 0.0f},
        {"a playing sound without interrupt plays on where it was", Op::Play, "idle", false, false, OFF, ON,
         ON, 0.5f},
        {"a playing sound with interrupt starts again", Op::Play, "idle", true, false, OFF, ON, ON, 0.0f},
        {"stopOther restarts the named sound too, the only one left", Op::Play, "idle", false, true, OFF, ON,
         OFF, 0.0f},
        {"stop stops and disables the named source only", Op::Stop, "idle", false, false, OFF, OFF, ON, 0.0f},
        {"stopping a name with no source does nothing", Op::Stop, "absent", false, false, OFF, ON, ON, 0.5f},
        {"stop all stops and disables every source", Op::StopAll, "", false, false, OFF, OFF, OFF, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fresh();
        NamedSounds::Map sounds;
        NamedSounds::SetUp(sounds, Sources(GameObject::Create("holder"), {"fire", "idle", "horn"}),
                           [](const NamedSounds::Clash& clash) { return Indices(clash); });
        AudioSource* fire = NamedSounds::Get(sounds, "fire");
        AudioSource* idle = NamedSounds::Get(sounds, "idle");
        AudioSource* horn = NamedSounds::Get(sounds, "horn");
        // The lines below use all three pointers, so a missing entry ends the test here.
        ASSERT_TRUE(fire && idle && horn);
        for (AudioSource* playing : {idle, horn}) {
            // SetUp disabled these sources, so they are enabled again before they are started.
            playing->SetEnabled(true);
            playing->Play();
        }
        // No frame runs between here and the checks, so only the call under test can change this
        // time.
        idle->SetTime(0.5f);
        switch (row.op) {
        case Op::Play:
            // Volume, pitch and loop come after the name, and are the same for all rows; the
            // checks on `fire` below look for them.
            NamedSounds::Play(sounds, row.name, 0.5f, 1.5f, true, row.interrupt, row.stopOther);
            break;
        case Op::Stop:
            NamedSounds::Stop(sounds, row.name);
            break;
        case Op::StopAll:
            NamedSounds::StopAll(sounds);
            break;
        }
        const auto state = [](const AudioSource* s) { return State{s->isPlaying(), s->enabled()}; };
        EXPECT_TRUE(state(fire) == row.fire) << "fire";
        EXPECT_TRUE(state(idle) == row.idle) << "idle";
        EXPECT_TRUE(state(horn) == row.horn) << "horn";
        EXPECT_FLOAT_EQ(idle->time(), row.idleTime);
        // Rows that never start `fire` give it no settings, so there is nothing to compare.
        if (fire->isPlaying()) {
            EXPECT_FLOAT_EQ(fire->volume(), 0.5f);
            EXPECT_FLOAT_EQ(fire->pitch, 1.5f);
            EXPECT_TRUE(fire->loop);
        }
    }
}

TEST_F(NamedSoundsTest, ADestroyedSourceReadsAbsentAndIsPassedOver) {
    NamedSounds::Map sounds;
    NamedSounds::SetUp(sounds, Sources(GameObject::Create("holder"), {"fire", "idle"}),
                       [](const NamedSounds::Clash& clash) { return Indices(clash); });
    AudioSource* idle = NamedSounds::Get(sounds, "idle");
    // Only the component is destroyed; the table is not told and keeps its entry, which from now
    // on reads as null.
    Engine::Object::DestroyImmediate(NamedSounds::Get(sounds, "fire"));
    idle->SetEnabled(true);
    idle->Play();
    EXPECT_EQ(NamedSounds::Get(sounds, "fire"), nullptr);
    // Nothing to play: the other sound is not stopped either.
    NamedSounds::Play(sounds, "fire", 1.0f, 1.0f, false, false, true);
    EXPECT_TRUE(idle->isPlaying());
    // Both calls meet the dead entry. "fire" sorts before "idle", so a StopAll that gave up at it
    // would leave `idle` playing.
    NamedSounds::Stop(sounds, "fire");
    NamedSounds::StopAll(sounds);
    EXPECT_FALSE(idle->isPlaying());
    EXPECT_FALSE(idle->enabled());
}

// Maps each original to the copy made for it; anything else to itself.
class Remap : public Engine::ObjectRemap {
public:
    std::map<Engine::Object*, Engine::Object*> copies;
    Engine::Object* Map(Engine::Object* original) const override {
        // A null original has no entry in `copies`, so it comes back as null.
        const auto it = copies.find(original);
        return it == copies.end() ? original : it->second;
    }
};

TEST_F(NamedSoundsTest, ACopysTableHasTheOriginalsNamesOnTheCopysSources) {
    NamedSounds::Map original;
    NamedSounds::SetUp(original, Sources(GameObject::Create("original"), {"fire", "idle", "gone"}),
                       [](const NamedSounds::Clash& clash) { return Indices(clash); });
    // Destroyed before the copy is made, so Copy meets an entry whose source no longer exists.
    Engine::Object::DestroyImmediate(NamedSounds::Get(original, "gone"));
    GameObject* copyObject = GameObject::Create("copy");
    Remap remap;
    AudioSource* fireCopy = Source(copyObject, "fire");
    // The only pair given to the remap; `idle` has none and therefore maps to itself.
    remap.copies[NamedSounds::Get(original, "fire")] = fireCopy;
    AudioSource* outside = NamedSounds::Get(original, "idle"); // not part of the copied hierarchy
    NamedSounds::Map copy;
    copy.emplace("stale", Source(copyObject, "stale"));
    NamedSounds::Copy(copy, original, remap);
    // The dead "gone" still counts: its name is carried over with an empty source, while "stale"
    // is emptied out.
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_FALSE(copy.contains("stale"));
    EXPECT_EQ(copy.at("fire").get(), fireCopy);
    // A source outside the copied hierarchy is shared, so both tables now point at the same one.
    EXPECT_EQ(copy.at("idle").get(), outside);
    EXPECT_EQ(copy.at("gone").get(), nullptr);
}

} // namespace
