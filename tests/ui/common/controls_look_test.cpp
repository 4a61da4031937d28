// The program's own controls as the software scene graph draws them (the one
// the program picks without a GPU): drop-down lists and popups on an opaque
// surface, hover and focus highlights inside their controls, the focus ring,
// tooltips as large as their texts, and the share dialog's copy button.
// TALLOWICK_RENDERER=gl runs the same checks on OpenGL (under Xvfb with Mesa),
// and TALLOWICK_SHOTS naming a folder saves the states looked at as PNGs.

#include <algorithm>
#include <utility>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QStyleHints>

#include "main.h"
#include "settings/settings_fixture.h"
#include "share/desktop_share_sheet.h"
#include "state/settings.h"
#include "ui/common/theme.h"

namespace tallowick::test {
namespace {

// Extends the settings UI fixture with tools to grab the window as an image, compare pixels, hover
// and focus controls one by one, and open the popups of each screen. Most helpers return an empty
// string on success and a description otherwise, so a test can write EXPECT_EQ(..., "") and see
// every failure in one message.
class ControlsLookTest : public SettingsUiTest {
  protected:
    // TALLOWICK_RENDERER equal to exactly "gl" selects OpenGL; any other value, or none, selects
    // the software scene graph.
    static QSGRendererInterface::GraphicsApi api() {
        return qEnvironmentVariable("TALLOWICK_RENDERER") == QStringLiteral("gl")
                   ? QSGRendererInterface::OpenGL
                   : QSGRendererInterface::Software;
    }
    // Before the fixture's window exists: every window of this process uses that scene graph.
    // Controls take hover as on a desktop, which the offscreen platform does not say it is.
    static void SetUpTestSuite() {
        QQuickWindow::setGraphicsApi(api());
        QGuiApplication::styleHints()->setUseHoverEffects(true);
    }

    // Fails every test early when the window uses another scene graph, since the pixel checks
    // would then be judging a different renderer.
    void SetUp() override {
        ASSERT_EQ(view().rendererInterface()->graphicsApi(), api())
            << "another window of this process chose the scene graph first";
    }

    // Does nothing unless TALLOWICK_SHOTS is set. Otherwise it creates the folder if needed and
    // saves the current window as <name>.png, overwriting a file of that name.
    void shot(const QString& name) {
        const QString folder = qEnvironmentVariable("TALLOWICK_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    // Lets transitions and fades run out.
    static void pause(int ms) {
        // The condition is never true, so waitFor runs for the full ms and its false result is
        // dropped.
        waitFor([] { return false; }, ms);
    }

    // The root view as the program shows it, with its state attached, on top of the path's page.
    void showApp(const QString& path, int width, int height) {
        // The page is pushed before the view is built, so the view's stack starts with it instead
        // of animating to it.
        if (path != QStringLiteral("/"))
            router().push(path);
        QQuickItem* root = show(QStringLiteral("TallowickApp.qml"), width, height);
        new TallowickAppState(reader(), theme(), root);
        // Sets theme transitions to take no time from this point on.
        theme().setTransitionDuration(0);
        settle();
        // Waits until a stack view exists and is no longer busy, which means its opening
        // transition is over, then waits 200 ms more.
        ASSERT_TRUE(waitFor([&] {
            QObject* stack = findWhere([](QObject* o) { return o->inherits("QQuickStackView"); });
            return stack && !stack->property("busy").toBool();
        }));
        pause(200);
    }
    void useTheme(ThemeMode mode) {
        state().notifier(settingsProvider).setTheme(mode);
        settle();
    }

    // Every grab is converted to RGB32, so the pixel() values of two grabs can be compared with !=
    // directly.
    QImage grab() { return view().grabWindow().convertToFormat(QImage::Format_RGB32); }
    // Maps the item to scene space and rounds outward to whole pixels, then grows the box by
    // margin on each side. For example, a 40x20 item at (10,10) with margin 4 becomes the box at
    // (6,6), 48x28 in size.
    static QRect sceneRect(QQuickItem* item, int margin = 0) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
            .toAlignedRect()
            .adjusted(-margin, -margin, margin, margin);
    }

    // Within a rounding step of each other (a popup that ends its fade-in may still be off by one);
    // the surfaces and the backgrounds below them differ by more.
    static bool near(const QColor& a, const QColor& b) {
        // Alpha is ignored and each channel may differ by at most 2. So (30,30,30) is near
        // (32,29,30), but not near (30,30,33).
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
               qAbs(a.blue() - b.blue()) <= 2;
    }
    // The share of the popup's own area that shows the surface colour; the rest is
    // its texts, its highlighted entry and, without a surface, whatever lies below.
    double surfaceShare(QObject* popup, const QColor& surface) {
        // A missing background, or one under 8 px on either side, gives 0, which checkSurface
        // reports as off-surface.
        auto* background = popup->property("background").value<QQuickItem*>();
        if (!background || background->width() < 8 || background->height() < 8)
            return 0;
        const QImage picture = grab();
        // Inside its border and rounded corners.
        const QRect area = sceneRect(background).adjusted(4, 4, -4, -4) & picture.rect();
        qint64 same = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                same += near(QColor(picture.pixel(x, y)), surface);
        // For example, a 100x50 area with 3500 near pixels gives 0.7.
        return area.isEmpty() ? 0 : double(same) / double(area.width() * area.height());
    }
    // Returns "" when every popup passes. Otherwise it returns one "what: ..." entry per failing
    // popup, or a single message when the theme never reaches the surface colour or nothing is
    // open.
    std::string checkSurface(const char* what, const QColor& surface) {
        // A page change may start a cross-fade of the theme; what is checked is the end of it.
        if (!waitFor([&] { return theme().current().surface == surface; }))
            return std::string(what) + ": the theme never reached its surface colour";
        // Enter transitions fade and grow a popup; what is checked is the popup at rest.
        waitFor([&] {
            const QList<QObject*> open = openPopups();
            return std::all_of(open.begin(), open.end(), [](QObject* p) {
                return p->property("opacity").toDouble() == 1.0 && p->property("scale").toDouble() == 1.0;
            });
        });
        // Runs after the rest-state wait, whose result is not checked, so the checks below go
        // ahead even if that wait times out.
        pause(100);
        std::string off;
        const QList<QObject*> popups = openPopups();
        if (popups.isEmpty())
            return std::string(what) + ": nothing open";
        for (QObject* popup : popups) {
            // Snack bars are skipped for any popup whose objectName ends in "SnackBar".
            if (popup->objectName().endsWith(QStringLiteral("SnackBar")))
                continue;
            const double share = surfaceShare(popup, surface);
            // A popup fails when under 30% of its inner area is near the surface colour; for
            // example, 0.25 is reported as "25%". The failing state is saved as a picture before
            // the message is built.
            if (share < 0.3)
                shot(QStringLiteral("off-surface-") + QString::fromLatin1(what).replace(u' ', u'-'));
            if (share < 0.3)
                off += std::string(what) + ": " + popup->metaObject()->className() + " " +
                       popup->objectName().toStdString() + " shows its surface on " +
                       std::to_string(int(share * 100)) + "% of its area; ";
        }
        return off;
    }
    void closeAll() {
        // Presses Escape up to three times, stopping as soon as no popup is open, then calls
        // close() on any still open. Finally it waits until openPopups(true) lists none.
        for (int i = 0; i < 3 && !openPopups().isEmpty(); ++i)
            key(Qt::Key_Escape);
        for (QObject* popup : openPopups())
            QMetaObject::invokeMethod(popup, "close");
        ASSERT_TRUE(waitFor([&] { return openPopups(true).isEmpty(); }));
    }
    void openList(const QString& dropDown) {
        // The popup is read from the drop-down before the click, so the wait watches that exact
        // popup's opened property.
        QObject* popup = find(dropDown)->property("popup").value<QObject*>();
        ASSERT_TRUE(popup) << dropDown.toStdString();
        click(dropDown);
        ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); })) << dropDown.toStdString();
        pause(150);
    }

    // The controls a user can point at or tab to, fully in the window and outside popups.
    QList<QQuickItem*> interactiveControls() {
        QList<QQuickItem*> found;
        const QRect window(QPoint(0, 0), view().size());
        findWhere([&](QObject* o) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item &&
                (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
                 item->inherits("QQuickSpinBox")) &&
                item->isVisible() && item->isEnabled() && item->width() > 0 &&
                window.contains(sceneRect(item)) && item->opacity() > 0) {
                // When within_ is set, only its descendants qualify. Every ancestor must then be
                // visible and shown, and must not be a popup item other than within_ itself. Any
                // ancestor that clips must hold the whole control, so controls scrolled out of
                // view, or controls inside other popups, are dropped.
                bool shown = !within_ || within_->isAncestorOf(item);
                for (QQuickItem* i = item; i && shown; i = i->parentItem())
                    shown = i->isVisible() && i->opacity() > 0 &&
                            (!i->inherits("QQuickPopupItem") || i == within_) &&
                            (!i->clip() || sceneRect(i).contains(sceneRect(item)));
                if (shown)
                    found.append(item);
            }
            // Returning false never selects an object, so findWhere serves as a walk over every
            // object.
            return false;
        });
        return found;
    }
    // Set: the controls looked at are those of this popup's item alone.
    QQuickItem* within_ = nullptr;
    void lookInto(const QString& popupName) {
        QObject* popup = find(popupName);
        auto* background = popup ? popup->property("background").value<QQuickItem*>() : nullptr;
        // The popup's own item is taken as the parent of its background; a popup or background
        // that cannot be found fails the assert.
        within_ = background ? background->parentItem() : nullptr;
        ASSERT_TRUE(within_) << popupName.toStdString();
    }
    // Can return several controls when controls nest or overlap at the point, and all of them may
    // show a highlight.
    QList<QQuickItem*> controlsAt(QPointF at) {
        QList<QQuickItem*> found;
        for (QQuickItem* c : interactiveControls())
            if (sceneRect(c).contains(at.toPoint()))
                found.append(c);
        return found;
    }
    // Where the content of any flickable stands: a focus that scrolls the page changes it.
    QList<double> scrollPositions() {
        // Two values per flickable, contentX then contentY, in walk order; two equal lists mean
        // nothing was scrolled between the calls.
        QList<double> at;
        findWhere([&](QObject* o) {
            if (o->inherits("QQuickFlickable"))
                at << o->property("contentX").toDouble() << o->property("contentY").toDouble();
            return false;
        });
        return at;
    }
    // Pixels that differ between the two pictures outside `allowed`, leaving out those that
    // change by themselves and the popups (tooltips) open in `after`.
    std::string strayPixels(const QImage& before, const QImage& after, const QImage& again,
                            const QRegion& allowed, const QString& what) {
        // The boxes of popups open at the time, such as a tooltip shown by the hover, are grown by
        // 4 px and left out of the count.
        QRegion ignored;
        for (QObject* popup : openPopups(true))
            if (auto* background = popup->property("background").value<QQuickItem*>())
                ignored += sceneRect(background, 4);
        int stray = 0;
        QRect box;
        // A pixel is stray when it differs from before to after but is the same in before and
        // again, meaning it was not already moving. It must also lie outside both allowed and the
        // ignored popups. box grows to hold every stray pixel.
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y) && before.pixel(x, y) == again.pixel(x, y) &&
                    !allowed.contains(QPoint(x, y)) && !ignored.contains(QPoint(x, y))) {
                    ++stray;
                    box |= QRect(x, y, 1, 1);
                }
        if (stray == 0)
            return {};
        // With TALLOWICK_SHOTS set, the two pictures go into a "stray" subfolder. Each run of
        // characters other than letters, digits and hyphens becomes one underscore, so "home
        // settingsButton(QQuickButton) hovered" gives "home_settingsButton_QQuickButton_hovered".
        if (const QString folder = qEnvironmentVariable("TALLOWICK_SHOTS"); !folder.isEmpty()) {
            QDir().mkpath(folder + QStringLiteral("/stray"));
            QString file = what;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("_"));
            before.save(folder + QStringLiteral("/stray/") + file + QStringLiteral("-before.png"));
            after.save(folder + QStringLiteral("/stray/") + file + QStringLiteral("-after.png"));
        }
        // Gives, for example, "home x hovered: 12 pixels outside it, within (100,40 6x2); "; the
        // trailing "; " lets several reports join into one string.
        return QStringLiteral("%1: %2 pixels outside it, within (%3,%4 %5x%6); ")
            .arg(what)
            .arg(stray)
            .arg(box.x())
            .arg(box.y())
            .arg(box.width())
            .arg(box.height())
            .toStdString();
    }

    // Hovers each control, then gives it the keyboard focus, and compares the window with the
    // window before: whatever changed lies within the controls under the pointer, or the one focused.
    std::string highlightsOutsideTheirControls(const QString& screen) {
        std::string found;
        // (-20,-20) lies outside the window, so moving the pointer there leaves every control
        // unhovered.
        const QPointF away(-20, -20);
        const QList<QQuickItem*> controls = interactiveControls();
        EXPECT_FALSE(controls.isEmpty()) << screen.toStdString();
        for (QQuickItem* control : controls) {
            const QString what = screen + u' ' + nameOf(control);
            // Every control starts from the same rest state: nothing hovered, nothing focused and
            // 300 ms for fades to end.
            hoverAt(away);
            clearFocus();
            pause(300);
            const QImage before = grab();
            pause(150); // what still moves shows as a difference between these two
            const QImage again = grab();
            const QList<double> scrolled = scrollPositions();
            const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
            hoverAt(centre);
            pause(300);
            if (control->objectName() == QStringLiteral("settingsButton") ||
                control->inherits("QQuickCheckBox") || control->objectName() == QStringLiteral("themePicker"))
                shot(QStringLiteral("hover-") + screen + u'-' + control->objectName() +
                     QLatin1String(control->metaObject()->className()).left(20));
            // Everything under the pointer is allowed to change, not only the target, since a
            // nested control's hover can light up the control around it too.
            QRegion under;
            for (QQuickItem* c : controlsAt(centre))
                under += sceneRect(c, 4);
            found += strayPixels(before, grab(), again, under, what + QStringLiteral(" hovered"));

            hoverAt(away);
            pause(300);
            // Only controls that take tab focus are checked for a focus highlight, either through
            // activeFocusOnTab or through a focusPolicy that includes Qt::TabFocus.
            if (control->activeFocusOnTab() || control->property("focusPolicy").toInt() & Qt::TabFocus) {
                control->forceActiveFocus(Qt::TabFocusReason);
                pause(300);
                if (control->inherits("QQuickCheckBox") ||
                    control->objectName() == QStringLiteral("themePicker") ||
                    control->objectName() == QStringLiteral("settingsButton"))
                    shot(QStringLiteral("focus-") + screen + u'-' + control->objectName() +
                         QLatin1String(control->metaObject()->className()).left(20));
                // When focusing scrolled a flickable, the whole view has moved, so the pixel check
                // is skipped for that control.
                if (scrollPositions() == scrolled)
                    found += strayPixels(before, grab(), again, QRegion(sceneRect(control, 4)),
                                         what + QStringLiteral(" focused"));
            }
        }
        hoverAt(away);
        clearFocus();
        return found;
    }

    // Hovers one item alone and gives what changed outside it; `shotName` keeps a picture of it.
    std::string strayWhenHovered(QQuickItem* target, const QString& what, const QString& shotName = {}) {
        const QPointF away(-20, -20);
        hoverAt(away);
        pause(300);
        const QImage before = grab();
        pause(150); // what still moves shows as a difference between these two
        const QImage again = grab();
        hoverAt(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
        pause(300);
        if (!shotName.isEmpty())
            shot(shotName);
        const std::string found = strayPixels(before, grab(), again, QRegion(sceneRect(target, 4)), what);
        hoverAt(away);
        return found;
    }

    // Nothing keeps the keyboard focus, so that nothing shows it.
    void clearFocus() {
        // Each round takes focus from the current holder; the active focus can then move to
        // another item, so this repeats until no item, or only the window's content item, holds
        // it. It stops after 20 rounds at most.
        for (int i = 0; i < 20; ++i) {
            QQuickItem* focused = view().activeFocusItem();
            if (!focused || focused == view().contentItem())
                return;
            focused->setFocus(false, Qt::OtherFocusReason);
        }
    }

    // Uses the nearest non-empty objectName, walking up from the item itself, and adds the item's
    // own class. An unnamed item inside "themePicker" is therefore named "themePicker(<its
    // class>)", and an item with no named ancestor gets its class name alone.
    static QString nameOf(QQuickItem* item) {
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName() + QStringLiteral("(") +
                       QLatin1String(item->metaObject()->className()) + u')';
        return QLatin1String(item->metaObject()->className());
    }

    QQuickItem* pager() {
        return item(QStringLiteral("burnCarousel"))->property("pager").value<QQuickItem*>();
    }
    void toPage(int page) {
        // Sets the index and also moves the view to that page, then waits for the view to settle
        // and 300 ms more.
        pager()->setProperty("currentIndex", page);
        QMetaObject::invokeMethod(pager(), "positionViewAtIndex", Q_ARG(int, page), Q_ARG(int, 0));
        settle();
        pause(300);
    }
    void useShareSheet() {
        // Registers a desktop share sheet that hands the text to presentShareText, so the tests
        // can tap shareButton and wait for the popup that opens.
        platform::registry().share = std::make_shared<plugins::DesktopShareSheet>(
            [](QString text) { return presentShareText(std::move(text)); });
    }
};

// Runs the same walk in the dark and then the light theme. The expected surface colour comes
// straight from buildTheme, so a theme that never took effect fails at the ASSERT_EQ below instead
// of passing on its own colour.
TEST_F(ControlsLookTest, EveryDropDownAndPopupOpensOnTheOpaqueSurfaceOfTheTheme) {
    // An expense and a saved goal exist before the walk, as the goal page's menu and dialogs need
    // them.
    seed("Rent", 900);
    runTask(state().notifier(dataProvider).saveGoal(SavingsGoal{"", "Trip", 5000, 0, 500, "USD"}));
    useShareSheet();
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        useTheme(mode);
        const QColor surface =
            ui::buildTheme(mode == ThemeMode::dark ? ui::Brightness::Dark : ui::Brightness::Light).surface;
        const char* themeName = mode == ThemeMode::dark ? "dark" : "light";
        SCOPED_TRACE(themeName);
        showApp(QStringLiteral("/"), 1280, 800);
        ASSERT_EQ(theme().current().surface, surface);

        const QString suffix = QLatin1String(themeName);
        shot(QStringLiteral("home-") + suffix);
        openList(QStringLiteral("currencyPicker"));
        shot(QStringLiteral("currency-list-") + suffix);
        EXPECT_EQ(checkSurface("currency list", surface), "");
        closeAll();

        click(QStringLiteral("addExpenseButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        pause(300);
        openList(QStringLiteral("renewalPicker"));
        shot(QStringLiteral("renewal-list-") + suffix);
        EXPECT_EQ(checkSurface("renewal list", surface), "");
        closeAll();

        click(QStringLiteral("worthItButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("worthItDialog")));
        pause(300);
        EXPECT_EQ(checkSurface("worth-it dialog", surface), "");
        closeAll();

        click(QStringLiteral("setSavingsButton"));
        ASSERT_TRUE(waitFor([&] { return !openPopups().isEmpty(); }));
        pause(300);
        EXPECT_EQ(checkSurface("savings dialog", surface), "");
        closeAll();

        toPage(5);
        click(QStringLiteral("goalMenuButton"));
        ASSERT_TRUE(waitFor([&] { return !openPopups().isEmpty(); }));
        pause(300);
        shot(QStringLiteral("goal-menu-") + suffix);
        EXPECT_EQ(checkSurface("goal menu", surface), "");
        // The menu entry is found by its visible text "Add Contribution", since the walk reaches
        // it through its text and not through a name.
        click(qobject_cast<QQuickItem*>(findWhere([](QObject* o) {
            auto* i = qobject_cast<QQuickItem*>(o);
            return i && i->inherits("QQuickMenuItem") && i->isVisible() &&
                   i->property("text").toString() == QStringLiteral("Add Contribution");
        })));
        ASSERT_TRUE(waitFor([&] { return !openPopups().isEmpty(); }));
        pause(300);
        EXPECT_EQ(checkSurface("contribution dialog", surface), "");
        closeAll();
        click(QStringLiteral("addGoalButton"));
        ASSERT_TRUE(waitFor([&] { return !openPopups().isEmpty(); }));
        pause(300);
        EXPECT_EQ(checkSurface("new goal dialog", surface), "");
        closeAll();

        toPage(8);
        click(QStringLiteral("shareButton"));
        ASSERT_TRUE(waitFor([&] { return !openPopups().isEmpty(); }));
        pause(300);
        EXPECT_EQ(checkSurface("share dialog", surface), "");
        closeAll();

        router().push(QStringLiteral("/settings"));
        ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("themePicker")) != nullptr; }));
        pause(500);
        openList(QStringLiteral("themePicker"));
        shot(QStringLiteral("theme-list-") + suffix);
        EXPECT_EQ(checkSurface("theme list", surface), "");
        closeAll();

        click(QStringLiteral("contactTile"));
        ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
        pause(300);
        EXPECT_EQ(checkSurface("contact form", surface), "");
        openList(QStringLiteral("supportReason"));
        shot(QStringLiteral("reason-list-") + suffix);
        EXPECT_EQ(checkSurface("reason list", surface), "");
        closeAll();

        click(QStringLiteral("eveningTime"));
        ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
        pause(300);
        EXPECT_EQ(checkSurface("time picker", surface), "");
        closeAll();
        // Leaves the settings page, so that the next theme's run starts from home again.
        router().pop();
        settle();
    }
}

// Page 2 is checked as well, since its check boxes are missing from the first page.
TEST_F(ControlsLookTest, HoverAndFocusHighlightsStayInsideTheirControlsOnHome) {
    seed("Rent", 900);
    seed("Phone", 30);
    showApp(QStringLiteral("/"), 1280, 800);
    EXPECT_EQ(highlightsOutsideTheirControls(QStringLiteral("home")), "");
    toPage(2); // what-if, with its check boxes
    EXPECT_EQ(highlightsOutsideTheirControls(QStringLiteral("what-if")), "");
}

TEST_F(ControlsLookTest, HoverAndFocusHighlightsStayInsideTheirControlsOnSettingsAndInDialogs) {
    seed("Rent", 900);
    useShareSheet();
    showApp(QStringLiteral("/"), 1280, 800);
    toPage(8);
    click(QStringLiteral("shareButton"));
    ASSERT_TRUE(waitFor([&] { return opened(QStringLiteral("shareDialog")) || !openPopups().isEmpty(); }));
    pause(300);
    // The dialog's own controls: the page below takes no hover while it is open.
    QList<QQuickItem*> inDialog;
    for (const char* name : {"shareClose", "copyButton"}) {
        QQuickItem* control = item(QLatin1String(name));
        ASSERT_TRUE(control) << name;
        EXPECT_EQ(strayWhenHovered(control,
                                   QStringLiteral("share dialog %1 hovered").arg(QLatin1String(name)),
                                   QStringLiteral("hover-share-") + QLatin1String(name)),
                  "");
    }
    closeAll();

    click(QStringLiteral("addExpenseButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    pause(300);
    // Limits the walk to the sheet's own controls; the page behind it stays out of the walk.
    lookInto(QStringLiteral("expenseSheet"));
    EXPECT_EQ(highlightsOutsideTheirControls(QStringLiteral("expense sheet")), "");
    within_ = nullptr;
    closeAll();

    router().push(QStringLiteral("/settings"));
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("themePicker")) != nullptr; }));
    pause(500);
    EXPECT_EQ(highlightsOutsideTheirControls(QStringLiteral("settings")), "");

    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    pause(300);
    lookInto(QStringLiteral("supportDialog"));
    EXPECT_EQ(highlightsOutsideTheirControls(QStringLiteral("contact form")), "");
    within_ = nullptr;
    closeAll();

    // The time picker's spinners show their step buttons' highlight while focused.
    click(QStringLiteral("eveningTime"));
    ASSERT_TRUE(waitOpened(QStringLiteral("timePicker")));
    pause(300);
    lookInto(QStringLiteral("timePicker"));
    EXPECT_EQ(highlightsOutsideTheirControls(QStringLiteral("time picker")), "");
    // Their step buttons, hovered one by one.
    for (const char* name : {"hourSpin", "minuteSpin"}) {
        QQuickItem* spin = item(QLatin1String(name));
        ASSERT_TRUE(spin) << name;
        for (const char* side : {"up", "down"}) {
            // The spin box's up and down properties give its step buttons, and each button's
            // indicator is the item that gets hovered.
            auto* button = qvariant_cast<QObject*>(spin->property(side));
            auto* indicator = button ? qvariant_cast<QQuickItem*>(button->property("indicator")) : nullptr;
            ASSERT_TRUE(indicator) << name << ' ' << side;
            EXPECT_EQ(strayWhenHovered(indicator, QStringLiteral("time picker %1 %2 hovered")
                                                      .arg(QLatin1String(name), QLatin1String(side))),
                      "");
        }
    }
    within_ = nullptr;
    closeAll();
}

TEST_F(ControlsLookTest, TabShowsTheRingOnEveryControlOfTheSettingsScreen) {
    // The settings page is shown in a tall 1000x1400 window.
    showApp(QStringLiteral("/settings"), 1000, 1400);
    QStringList order;
    QStringList ringless;
    // Presses Tab at most 40 times and stops at the first name seen twice, which marks the end of
    // the tab cycle; every control reached must pass ringShown.
    for (int i = 0; i < 40; ++i) {
        key(Qt::Key_Tab);
        QQuickItem* focused = view().activeFocusItem();
        ASSERT_TRUE(focused);
        const QString name = nameOf(focused);
        if (order.contains(name))
            break;
        order << name;
        if (!ringShown(focused))
            ringless << name;
    }
    // Passes as long as any name in the order starts with "themePicker", so the combo box must be
    // in the tab order in some form.
    EXPECT_TRUE(order.contains(QStringLiteral("themePicker(QQuickComboBox)")) ||
                std::any_of(order.begin(), order.end(),
                            [](const QString& n) { return n.startsWith(QStringLiteral("themePicker")); }))
        << order.join(u' ').toStdString();
    EXPECT_TRUE(ringless.isEmpty()) << "no ring on: " << ringless.join(u' ').toStdString();
}

TEST_F(ControlsLookTest, TooltipsAreAsLargeAsTheirTextAndClearOfTheNeighbours) {
    struct Case {
        const char* path;
        const char* control;
        int width;
        // Items the tip must not cover, by name or by the text they show.
        std::vector<const char*> neighbours;
    };
    // Each control is checked at 1280 and at 360 px wide, so the tooltip must also fit and stay
    // clear of its neighbours in a narrow window.
    const Case cases[] = {
        {"/", "settingsButton", 1280, {"Tallowick"}},
        {"/", "settingsButton", 360, {"Tallowick"}},
        {"/settings", "settingsBack", 1280, {"ACCOUNT", "signInTile", "Settings"}},
        {"/settings", "settingsBack", 360, {"ACCOUNT", "signInTile", "Settings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.control + " at " + std::to_string(c.width));
        router().go(QStringLiteral("/"));
        showApp(QLatin1String(c.path), c.width, 800);
        QQuickItem* control = item(QLatin1String(c.control));
        ASSERT_TRUE(control);
        // The tooltip is made when the pointer first rests on its control.
        hoverAt(control->mapToScene(QPointF(control->width() / 2, control->height() / 2)));
        QObject* tip = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                // The tooltip is the "hoverTip" object whose parent property is the hovered
                // control. It is searched again each time round the wait until it exists and is
                // open, for up to 3000 ms.
                tip = findWhere([&](QObject* o) {
                    return o->objectName() == QStringLiteral("hoverTip") && o->parent() &&
                           (o->property("parent").value<QQuickItem*>() == control);
                });
                return tip && tip->property("opened").toBool();
            },
            3000));
        pause(200);
        shot(QStringLiteral("tooltip-%1-%2").arg(QLatin1String(c.control)).arg(c.width));
        auto* background = tip->property("background").value<QQuickItem*>();
        auto* text = tip->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(background && text);
        const QRect box = sceneRect(background);
        // As large as its text, with a small padding around it.
        EXPECT_LE(box.width(), text->property("implicitWidth").toDouble() + 2 * 12 + 2) << box.width();
        EXPECT_LE(box.height(), text->property("implicitHeight").toDouble() + 2 * 8 + 2) << box.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), view().size()).contains(box));
        EXPECT_FALSE(box.intersects(sceneRect(control))) << "covers its own control";
        for (const char* neighbour : c.neighbours) {
            QQuickItem* other = item(QLatin1String(neighbour));
            // When no item has that name, the neighbour is found by the text it shows, leaving out
            // popup items and tooltips so that the tip's own text is not matched.
            if (!other)
                other = qobject_cast<QQuickItem*>(findWhere([&](QObject* o) {
                    auto* i = qobject_cast<QQuickItem*>(o);
                    return i && i->isVisible() && !i->inherits("QQuickPopupItem") &&
                           i->property("text").toString() == QLatin1String(neighbour) &&
                           !o->inherits("QQuickToolTip");
                }));
            ASSERT_TRUE(other) << neighbour;
            EXPECT_FALSE(box.intersects(sceneRect(other))) << "covers " << neighbour;
        }
        // Nor any other text or control in view.
        findWhere([&](QObject* o) {
            auto* i = qobject_cast<QQuickItem*>(o);
            if (!i || i == control || control->isAncestorOf(i) || !i->isVisible() || i->opacity() <= 0)
                return false;
            bool inTip = false;
            for (QQuickItem* p = i; p && !inTip; p = p->parentItem())
                inTip = p == background->parentItem();
            const bool shows = i->inherits("QQuickText") ? !i->property("text").toString().isEmpty()
                                                         : i->inherits("QQuickAbstractButton");
            if (inTip || !shows)
                return false;
            QRect shown = sceneRect(i);
            for (QQuickItem* p = i->parentItem(); p; p = p->parentItem())
                if (p->clip())
                    shown &= sceneRect(p);
            EXPECT_FALSE(shown.intersects(box)) << "covers " << nameOf(i).toStdString() << " "
                                                << i->property("text").toString().toStdString();
            return false;
        });
        hoverAt(QPointF(-20, -20));
    }
}

TEST_F(ControlsLookTest, TheShareDialogsCopyButtonIsCalledCopyInTheLanguageInForce) {
    seed("Rent", 900);
    useShareSheet();
    // Runs once in English and once in French; the copy button's accessible name and its tooltip
    // must both match the word for that language.
    for (const auto& [lang, copy] : {std::pair{"en", "Copy"}, std::pair{"fr", "Copier"}}) {
        state().notifier(settingsProvider).setLang(lang);
        settle();
        showApp(QStringLiteral("/"), 1280, 800);
        toPage(8);
        click(QStringLiteral("shareButton"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("copyButton")) != nullptr; }));
        QQuickItem* button = item(QStringLiteral("copyButton"));
        ASSERT_TRUE(waitFor([&] { return button->isVisible() && !openPopups().isEmpty(); }));
        pause(400);
        QObject* accessible = nullptr;
        // The accessible name is read from the button's attached accessibility object among its
        // children; if there are several, the last one wins.
        for (QObject* child : button->children())
            if (child->inherits("QQuickAccessibleAttached"))
                accessible = child;
        ASSERT_TRUE(accessible) << lang;
        EXPECT_EQ(accessible->property("name").toString(), QString::fromUtf8(copy)) << lang;
        hoverAt(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
        QObject* tip = nullptr;
        EXPECT_TRUE(waitFor(
            [&] {
                tip = findWhere([&](QObject* o) {
                    return o->objectName() == QStringLiteral("hoverTip") &&
                           o->property("parent").value<QQuickItem*>() == button;
                });
                return tip && tip->property("opened").toBool();
            },
            3000))
            << lang;
        ASSERT_TRUE(tip) << lang;
        // The hover tooltip must carry the same word as the accessible name, so a reader and the
        // pointer get the same label.
        EXPECT_EQ(tip->property("text").toString(), QString::fromUtf8(copy)) << lang;
        pause(200);
        shot(QStringLiteral("copy-tooltip-") + QLatin1String(lang));
        hoverAt(QPointF(-20, -20));
        closeAll();
    }
}

} // namespace
} // namespace tallowick::test
