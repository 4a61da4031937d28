/*
 * Chooses and applies the Qt Quick scene graph backend. chooseSceneGraphBackend gathers the facts
 * from environment variables, the Qt platform name and the device nodes under /dev. It passes them
 * to decideBackend together with probeGlRenderer as a callback, so a throwaway OpenGL context is
 * only made when the earlier rules leave the choice open. The result is applied through
 * QQuickWindow::setGraphicsApi, which is why this must run before any window exists.
 */
#include "scene_graph_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tallowick::host {

namespace {

// Unset gives an empty string, and " Software " still compares equal to "software".
QString environment(const char* name) {
    return qEnvironmentVariable(name).trimmed().toLower();
}

// Entries under /dev/dri are device files, so QDir::System is needed for them to be listed. A
// match on any render or card node, or the NVIDIA control node, counts as a GPU.
bool hasGpuDevice() {
    const QDir dri(QStringLiteral("/dev/dri"));
    if (!dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System).isEmpty())
        return true;
    return QFileInfo::exists(QStringLiteral("/dev/nvidiactl"));
}

// The GL_RENDERER of a context made and dropped at once; empty without one.
QString probeGlRenderer() {
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // Either failure returns the empty text, which isSoftwareRenderer counts as software.
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = text ? QString::fromLatin1(text) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

// The match is case-insensitive and on a substring, so a renderer text that merely contains
// "LLVMpipe" among other words still counts as software.
bool isSoftwareRenderer(const QString& renderer) {
    if (renderer.trimmed().isEmpty())
        return true; // no OpenGL at all
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

// The rules run in order and the first match wins, so TALLOWICK_RENDERER overrides even
// QT_QUICK_BACKEND. glRenderer is only called when every earlier rule has passed.
SceneGraphBackend decideBackend(const BackendFacts& facts, QString (*glRenderer)()) {
    if (facts.forced == u"gl")
        return SceneGraphBackend::openGl;
    if (facts.forced == u"software")
        return SceneGraphBackend::software;
    if (facts.userChoseQtBackend)
        return SceneGraphBackend::leftToQt;
    // Only windows on a screen are in question; the offscreen and minimal platforms keep Qt's default.
    if (facts.platform != u"xcb" && !facts.platform.startsWith(u"wayland") && facts.platform != u"eglfs")
        return SceneGraphBackend::leftToQt;
    if (facts.forcedSoftwareGl || !facts.hasGpuDevice)
        return SceneGraphBackend::software; // Mesa can only rasterise on the CPU here
    return isSoftwareRenderer(glRenderer()) ? SceneGraphBackend::software : SceneGraphBackend::openGl;
}

SceneGraphBackend chooseSceneGraphBackend() {
    BackendFacts facts;
    facts.forced = environment("TALLOWICK_RENDERER");
    facts.userChoseQtBackend =
        !environment("QT_QUICK_BACKEND").isEmpty() || !environment("QSG_RHI_BACKEND").isEmpty();
    facts.platform = QGuiApplication::platformName();
    const QString always = environment("LIBGL_ALWAYS_SOFTWARE");
    const QString gallium = environment("GALLIUM_DRIVER");
    // Because environment() lower-cases, "FALSE" is treated like "false". Any other non-empty
    // value, such as "1" or "yes", counts as forced software.
    facts.forcedSoftwareGl = (!always.isEmpty() && always != u"0" && always != u"false") ||
                             gallium == u"llvmpipe" || gallium == u"softpipe";
    facts.hasGpuDevice = hasGpuDevice();

    const SceneGraphBackend backend = decideBackend(facts, probeGlRenderer);
    // leftToQt calls neither branch, so Qt's own default choice stands.
    if (backend == SceneGraphBackend::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else if (backend == SceneGraphBackend::openGl)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return backend;
}

} // namespace tallowick::host
