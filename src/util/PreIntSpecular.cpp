/*
 * Fills a static texture shared by all instances when it is empty, and binds it as a global shader
 * texture on each Awake.
 */
#include "util/PreIntSpecular.h"

#include "engine/app/Application.h"
#include "engine/render/Shader.h"

namespace Game {

int PreIntSpecular::_PreintegratedLUT() {
    static const int id = Engine::Shader::PropertyToID("_PreintegratedLUT");
    return id;
}

void PreIntSpecular::Awake() {
    // A texture already set here bypasses both the loader and the file.
    if (!preintIBL) {
        preintIBL =
            resourceLoader
                ? resourceLoader("PreIntIBL")
                : Engine::Texture2D::LoadFile(Engine::Application::dataPath() + "/Resources/PreIntIBL.png");
    }
    Engine::Shader::SetGlobalTexture(_PreintegratedLUT(), preintIBL);
}

} // namespace Game
