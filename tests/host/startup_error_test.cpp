#include "startup_error.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// What the window shows: every text of its items, in the order of the tree.
void collectTexts(QQuickItem* item, QStringList& texts) {
    const QVariant text = item->property("text");
    if (item->isVisible() && text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

QQuickItem* findButton(QQuickItem* item) {
    if (item->inherits("QQuickAbstractButton"))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findButton(child))
            return found;
    }
    return nullptr;
}

TEST(StartupError, WindowSaysWhatIsWrongWhereAndWhatToDo) {
    const QString problem = QStringLiteral(
        "could not read /home/ana/.config/Tallowick/settings.json: it is a folder, not a file");
    QQmlEngine engine;
    const auto window = tallowick::host::makeStartupErrorWindow(engine, problem);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Tallowick cannot open its settings"));

    QStringList shown;
    collectTexts(window->contentItem(), shown);
    shown.removeDuplicates(); // the button and its label hold one text
    const auto texts = tallowick::host::startupErrorTexts(problem);
    EXPECT_EQ(shown, QStringList({texts.title, texts.problem, texts.advice, texts.close}));
    EXPECT_EQ(texts.problem,
              QStringLiteral("Could not read /home/ana/.config/Tallowick/settings.json: it is a "
                             "folder, not a file."));
    EXPECT_TRUE(texts.advice.contains(QStringLiteral("start Tallowick again")));

    // The window is laid out to show every line, and closing it ends the wait.
    for (QQuickItem* child : window->contentItem()->childItems())
        EXPECT_LE(child->y() + child->height(), window->height() + 0.5);
    QQuickItem* close = findButton(window->contentItem());
    ASSERT_NE(close, nullptr);
    QMetaObject::invokeMethod(close, "clicked");
    EXPECT_FALSE(window->isVisible());
}

} // namespace
