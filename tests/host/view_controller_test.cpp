/*
 * Checks that ViewController refuses a QML root it cannot show by throwing InterfaceLoadError, and
 * that the message names the file and line at fault. QML files are written into a temporary
 * directory and loaded by file URL.
 */
#include "view_controller.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "startup_error.h"

namespace {

using tallowick::host::InterfaceLoadError;
using tallowick::host::ViewController;

QUrl writeQml(const QTemporaryDir& dir, const char* name, const char* text) {
    QFile file(dir.filePath(QString::fromUtf8(name)));
    // EXPECT is used rather than ASSERT, because a fatal assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return QUrl::fromLocalFile(file.fileName());
}

TEST(ViewController, ALoadErrorNamesItsFileAndLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QUrl broken =
        writeQml(dir, "Broken.qml", "import QtQuick\nItem {\n    width: 10\n    nosuch: 3\n}\n");
    try {
        ViewController controller(broken);
        FAIL() << "a root with an error loaded";
    } catch (const InterfaceLoadError& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.contains(broken.toString() + QStringLiteral(":4:"))) << error.what();
        EXPECT_TRUE(text.contains(QStringLiteral("nosuch"))) << error.what();
        // The start-up window carries the same lines.
        EXPECT_TRUE(tallowick::host::interfaceErrorTexts(text).problem.contains(text));
    }

    // A root that is no visual item cannot be shown either.
    const QUrl plain = writeQml(dir, "Plain.qml", "import QtQml\nQtObject {}\n");
    // Braces make this a temporary; with parentheses the statement would declare a variable named
    // plain.
    EXPECT_THROW(ViewController{plain}, InterfaceLoadError);
}

} // namespace
