#pragma once
// The UI tests run in one QGuiApplication (offscreen) and load the App module
// from the library's own resources.

class QQmlEngine;

namespace tallowick::test {

// Makes the module "App" importable in the engine.
void addAppModule(QQmlEngine& engine);

} // namespace tallowick::test
