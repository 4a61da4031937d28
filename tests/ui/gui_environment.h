#pragma once
// The UI tests run in one QGuiApplication (offscreen) and load the App module
// from the library's own resources.

class QQmlEngine;
class QQuickWindow;
class QString;

namespace tallowick::test {

// Makes the module "App" importable in the engine.
void addAppModule(QQmlEngine& engine);

// With TALLOWICK_SHOTS naming a folder, saves a picture of the window there as
// name.png, once transitions have ended.
void saveShot(QQuickWindow& window, const QString& name);

} // namespace tallowick::test
