// The program's first painted frame, from the real interface file and the
// device's store: it shows the user's data, not the loading indicator.

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/local_repository.h"
#include "interface_file.h"
#include "kv_store/json_kv_store.h"
#include "launch.h"
#include "platform/registry.h"
#include "scene_graph_backend.h"
#include "support/run_task.h"

namespace {

using namespace tallowick;

// Depth-first search for a visible item with the given object name. An invisible item hides its
// whole subtree, because its children are never searched.
QQuickItem* shownItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shownItem(child, name))
            return found;
    return nullptr;
}

TEST(FirstFrame, ShowsTheUsersExpensesAndNoLoadingIndicator) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Points the program's home at the temporary folder, so the default store opened below is the
    // test's own.
    qputenv("TALLOWICK_HOME", home.path().toUtf8());
    {
        // The store exists only inside this block, so it is destroyed before the program is
        // launched.
        auto store = plugins::JsonKeyValueStore::openDefault();
        test::runTask(
            store->setString(LocalRepository::expensesKey,
                             QStringLiteral(R"([{"id":"e1","name":"Rent","amount":900,"category":"Rent",)"
                                            R"("createdDate":"2026-01-01T10:00:00.000"}])")));
    }

    host::chooseSceneGraphBackend();
    bool painted = false;
    bool listShown = false;
    bool loadingShown = false;
    {
        // launched exists only inside this block, so its windows are gone before the registry is
        // reset below.
        host::Launched launched = host::launch(QString::fromUtf16(host::mainInterfaceFile));
        ASSERT_FALSE(launched.windows.empty());
        QQuickWindow* window = launched.windows.front().get();
        // Read while the frame is delivered: what that frame was made from.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            // Only the first swapped frame is recorded; any later frame returns at once.
            if (painted)
                return;
            painted = true;
            listShown = shownItem(window->contentItem(), QStringLiteral("expenseList")) != nullptr;
            loadingShown = shownItem(window->contentItem(), QStringLiteral("loadingIndicator")) != nullptr;
        });
        QElapsedTimer waited;
        waited.start();
        // Events are handled in slices of at most 20 ms until the first frame arrives or 20 s have
        // passed.
        while (!painted && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Resets the global platform registry and unsets the home variable, so later tests in the
    // process do not inherit them.
    platform::registry() = {};
    qunsetenv("TALLOWICK_HOME");

    ASSERT_TRUE(painted) << "no frame within 20 s";
    EXPECT_TRUE(listShown) << "the first frame does not show the expenses";
    EXPECT_FALSE(loadingShown) << "the first frame shows the loading indicator";
}

} // namespace
