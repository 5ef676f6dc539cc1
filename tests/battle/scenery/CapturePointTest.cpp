// A capture point recolours its circle and its lines through their own material instances.
#include "SceneryFixture.h"

#include "battle/scenery/CapturePoint.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

#include <gtest/gtest.h>

using namespace SceneryTest;
using Engine::Color;
using Engine::GameObject;

namespace {

// Builds zones in code, colours them and checks that the tint lands on material instances held by
// the zone and not on the material the renderers were given. The table test gets its zones from a
// helper that runs one frame, so the parts are already gathered when the colour is set. The other
// test colours a zone before any frame has run, then runs one to see that the tint survives the
// start. The shared material outlives both tests, so a tint that leaked into it would still be
// there for later rows.
class CapturePointTest : public SceneryFixture {
protected:
    std::shared_ptr<Engine::Material> Shared() {
        // Created on the first call and then reused for the life of the process, so restarting the
        // player does not give a fresh material.
        static const auto shared =
            std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>("Zone"));
        return shared;
    }
    GameObject* Child(GameObject* parent, const std::string& name) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    // A zone with a circle mesh and `lines` line renderers below "Line Renderers", all on one shared
    // material, as an archive's prefab would have them.
    Game::CapturePoint* Zone(bool circle, int lines) {
        GameObject* zone = GameObject::Create("Zone");
        if (circle) Child(zone, "circle")->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(Shared());
        // -1 leaves the holder out altogether, while 0 makes a holder without children; the two
        // are separate cases for the search.
        if (lines >= 0) {
            GameObject* holder = Child(zone, "Line Renderers");
            for (int i = 0; i < lines; ++i) {
                GameObject* line = Child(holder, "Line" + std::to_string(i));
                line->AddComponent<Engine::LineRenderer>()->SetSharedMaterial(Shared());
                if (i == 1) line->SetActive(false); // hidden lines are recoloured too
            }
        }
        // Added after the children exist, and followed by a frame, so that its start finds them
        // and callers get a zone with its parts gathered.
        auto* point = zone->AddComponent<Game::CapturePoint>();
        player->RunFrames(1);
        return point;
    }
};

TEST_F(CapturePointTest, SetColorTintsTheCircleAndEveryLineAndLeavesTheSharedMaterialAlone) {
    struct Case {
        const char* name;
        bool circle;
        int lines; // -1: no "Line Renderers" child
    };
    const Case cases[] = {{"circle and three lines", true, 3},
                          {"circle only, empty line holder", true, 0},
                          {"circle only, no line holder", true, -1},
                          {"lines only", false, 2}};
    const Color red{1, 0, 0, 0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Game::CapturePoint* point = Zone(c.circle, c.lines);
        EXPECT_EQ(point->Circle != nullptr, c.circle);
        EXPECT_EQ(point->CircleMaterial != nullptr, c.circle);
        // The -1 is turned into 0 before the cast, which would otherwise make it a huge unsigned
        // count.
        const std::size_t lines = c.lines < 0 ? 0u : static_cast<std::size_t>(c.lines);
        // Both sizes are asserted because the loop below indexes the two lists with the same i.
        ASSERT_EQ(point->LineRenderers.size(), lines);
        ASSERT_EQ(point->LineRendererMaterials.size(), lines);

        point->SetColor(red);
        if (c.circle) {
            EXPECT_EQ(point->CircleMaterial->GetColor("_TintColor"), red);
            // A tinted instance that no renderer draws with would pass the check above, so the
            // renderer must hold this very instance.
            EXPECT_EQ(point->Circle->GetComponent<Engine::MeshRenderer>()->sharedMaterial(),
                      point->CircleMaterial);
        }
        for (std::size_t i = 0; i < lines; ++i) {
            Engine::LineRenderer* line = point->LineRenderers[i].get();
            EXPECT_EQ(line->startColor, red);
            EXPECT_EQ(line->endColor, red);
            EXPECT_EQ(point->LineRendererMaterials[i]->GetColor("_TintColor"), red);
            EXPECT_EQ(line->sharedMaterial(), point->LineRendererMaterials[i])
                << "not the line's own material";
        }
        EXPECT_NE(Shared()->GetColor("_TintColor"), red) << "the archive's shared material was changed";
    }
}

TEST_F(CapturePointTest, SetPositionPlacesItAndAColourBeforeStartFindsItsParts) {
    GameObject* zone = GameObject::Create("Zone");
    Child(zone, "circle")->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(Shared());
    auto* point = zone->AddComponent<Game::CapturePoint>();
    // No frame has run, so this call itself has to find the circle and take its material instance.
    point->SetColor(Color{0, 0, 1, 1});
    ASSERT_TRUE(point->CircleMaterial);
    EXPECT_EQ(point->CircleMaterial->GetColor("_TintColor"), (Color{0, 0, 1, 1}));
    point->SetPosition(4, 0.5f, -7);
    EXPECT_EQ(zone->transform()->position(), (Engine::Vector3{4, 0.5f, -7}));
    player->RunFrames(1);
    // The component starts in that frame. Gathering the parts again there would replace the
    // instance already tinted.
    EXPECT_EQ(point->CircleMaterial->GetColor("_TintColor"), (Color{0, 0, 1, 1}))
        << "Start took a new instance";
}

} // namespace
