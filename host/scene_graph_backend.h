#pragma once
// Which scene graph backend draws the windows, chosen once at start, before
// the first window exists. Where OpenGL is a software rasteriser (Mesa's
// llvmpipe or softpipe, or no OpenGL at all), Qt Quick's own software backend
// draws the same screens with far less memory and time, and repaints only
// what changed; with a real GPU OpenGL stays. TALLOWICK_RENDERER=gl or
// =software forces one; QT_QUICK_BACKEND or QSG_RHI_BACKEND set by the user
// are left to Qt.

#include <QString>

namespace tallowick::host {

enum class SceneGraphBackend { openGl, software, leftToQt };

// What the environment and the machine ask for. `glRenderer` is asked only
// when the answer depends on it; it gives the GL_RENDERER text, or none
// (empty) when no OpenGL context can be made.
struct BackendFacts {
    QString forced; // TALLOWICK_RENDERER
    bool userChoseQtBackend = false;
    QString platform;              // the Qt platform plugin's name
    bool forcedSoftwareGl = false; // LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER=llvmpipe|softpipe
    bool hasGpuDevice = false;     // a DRM or NVIDIA device node
};
SceneGraphBackend decideBackend(const BackendFacts& facts, QString (*glRenderer)());

// Whether a GL_RENDERER text names a software rasteriser.
bool isSoftwareRenderer(const QString& renderer);

// Reads the facts, decides and applies the choice; call after the
// application object, before any window.
SceneGraphBackend chooseSceneGraphBackend();

} // namespace tallowick::host
