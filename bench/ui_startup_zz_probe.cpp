/*
 * Prints a tagged mark to stderr with the epoch milliseconds modulo 100000 at main, after the
 * application and after launch, then at every synchronisation and swap of the first window, and
 * quits on the eighth swap.
 */
#include <chrono>
#include <cstdio>
#include <QDateTime>
#include <QGuiApplication>
#include <QQuickWindow>
#include "interface_file.h"
#include "launch.h"
#include "platform/registry.h"
#define T(x) std::fprintf(stderr, "T %s %lld\n", x, (long long)QDateTime::currentMSecsSinceEpoch() % 100000)
int main(int argc, char* argv[]) {
    T("main");
    QGuiApplication application(argc, argv);
    T("app");
    tallowick::host::Launched launched = tallowick::host::launch(QString::fromUtf16(tallowick::host::mainInterfaceFile));
    T("launched");
    QQuickWindow* w = launched.windows.front().get();
    int n = 0;
    QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { T("swap"); if (++n == 8) qApp->quit(); }, Qt::DirectConnection);
    QObject::connect(w, &QQuickWindow::beforeSynchronizing, w, [&] { T("sync"); }, Qt::DirectConnection);
    QGuiApplication::exec();
    tallowick::platform::registry() = {};
}
