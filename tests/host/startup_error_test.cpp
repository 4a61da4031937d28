/*
 * Checks the windows and texts shown when the program cannot start. One test builds the start-up
 * error window, reads what it displays by walking its item tree, checks that every line fits, and
 * clicks its button to close it. The other test checks the cloud cache notice texts for several
 * counts without building a window.
 */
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
    // An item without a text property gives an invalid variant and is skipped, as are hidden items
    // and empty texts. The walk visits a parent before its children, depth first.
    const QVariant text = item->property("text");
    if (item->isVisible() && text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

// Depth-first search for the first item whose class derives from Qt Quick's abstract button;
// returns null if there is none.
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
    // The shown texts must be exactly these four, in tree order, with nothing else visible.
    EXPECT_EQ(shown, QStringList({texts.title, texts.problem, texts.advice, texts.close}));
    // The problem text gains a capital first letter and a closing full stop.
    EXPECT_EQ(texts.problem,
              QStringLiteral("Could not read /home/ana/.config/Tallowick/settings.json: it is a "
                             "folder, not a file."));
    EXPECT_TRUE(texts.advice.contains(QStringLiteral("start Tallowick again")));

    // The window is laid out to show every line, and closing it ends the wait.
    for (QQuickItem* child : window->contentItem()->childItems())
        EXPECT_LE(child->y() + child->height(), window->height() + 0.5);
    QQuickItem* close = findButton(window->contentItem());
    ASSERT_NE(close, nullptr);
    // Emits clicked as a press would; in response the window must hide.
    QMetaObject::invokeMethod(close, "clicked");
    EXPECT_FALSE(window->isVisible());
}

// The cloud cache notice counts what could not be read back, in words that fit the count.
TEST(StartupError, CloudCacheNoticeCountsTheChangesLost) {
    using tallowick::host::cloudCacheTexts;
    // The path of the kept damaged copy, which the problem text must name.
    const QString kept = QStringLiteral("/home/ana/.local/share/Tallowick/cloud/account-1.sqlite.damaged-x");
    struct Case {
        std::size_t recovered;
        std::optional<std::size_t> lost;
        const char* says;
    };
    // The count picks singular or plural wording: 1 gives "change … it was" and 3 gives "changes …
    // they were". An unknown lost count (nullopt) is worded as possibly none.
    const Case cases[] = {
        {0, 1, "1 change could not be recovered: it was made on this device"},
        {5, 3, "3 changes could not be recovered: they were made on this device"},
        {5, 3, "5 changes could be read back and are sent."},
        {1, 2, "1 change could be read back and is sent."},
        {0, std::nullopt, "if there were any, could not be recovered."},
    };
    for (const Case& c : cases) {
        const auto texts = cloudCacheTexts(kept, c.recovered, c.lost);
        EXPECT_EQ(texts.title, QStringLiteral("Tallowick could not read its cloud cache"));
        EXPECT_TRUE(texts.problem.contains(kept)) << texts.problem.toStdString();
        EXPECT_TRUE(texts.advice.contains(QString::fromUtf8(c.says))) << texts.advice.toStdString();
        // The read-back sentence appears only when something was recovered, so with 0 recovered it
        // is left out.
        EXPECT_EQ(texts.advice.contains(QStringLiteral("read back")), c.recovered > 0)
            << texts.advice.toStdString();
    }
}

} // namespace
