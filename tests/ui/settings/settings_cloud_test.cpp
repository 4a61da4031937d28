// The settings screen against the in-memory cloud: sign-out, the support
// message and the account-deletion request.
#include "settings_fixture.h"
#include "support/fake_cloud.h"
#include "ui/settings/deletion_section_view_model.h"

namespace tallowick::test {
namespace {

using platform::CloudFields;
using platform::CloudValue;

class SettingsCloudTest : public SettingsUiTest {
  protected:
    // The fake sign-in and document services are registered here, before any page is shown, so the
    // settings page is built against them.
    SettingsCloudTest() {
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = db;
        cloudReady = true;
    }

    void open(bool signedIn = true) {
        // Signing in before the page opens means the page starts with a signed-in account.
        if (signedIn)
            auth->signIn(QStringLiteral("u1"), QStringLiteral("me@example.com"));
        openPage(QStringLiteral("/settings"), QStringLiteral("settingsList"), 1200, 1600);
    }
    void sendForm(const QString& email, const QString& message, int reason = -1) {
        click(QStringLiteral("contactTile"));
        ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
        // A null email leaves the field's initial text, which a signed-in user gets prefilled. An
        // empty but non-null string would overwrite it.
        if (!email.isNull()) {
            find(QStringLiteral("supportEmail"))->setProperty("text", email);
            // Setting the property does not emit textEdited, which is only emitted for user edits,
            // so it is invoked here to make the change count as typed.
            QMetaObject::invokeMethod(find(QStringLiteral("supportEmail")), "textEdited");
        }
        // -1 keeps the default reason, which is sent as "bugreport". Otherwise the combo box's
        // activated signal picks that index as a user would; index 1 is sent as "feature".
        if (reason >= 0)
            QMetaObject::invokeMethod(find(QStringLiteral("supportReason")), "activated", Q_ARG(int, reason));
        find(QStringLiteral("supportMessage"))->setProperty("text", message);
        settle();
        click(QStringLiteral("supportSend"));
        ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));
    }
    // The support messages the service holds, in the order written.
    std::vector<CloudFields> supportMessages() {
        std::vector<CloudFields> found;
        // Only adds under support_messages are counted; the write log also holds other writes,
        // such as deletion requests.
        for (const FakeCloudDocuments::Write& w : db->writes)
            if (w.op == QStringLiteral("add") && w.path.startsWith(QStringLiteral("support_messages")))
                found.push_back(w.fields);
        return found;
    }
    std::string text(const CloudFields& fields, const char* name) {
        const CloudValue* v = fields.find(name);
        return v && v->text() ? *v->text() : std::string("<none>");
    }
    QString form() {
        QObject* pending = find(QStringLiteral("deletionPending"));
        QObject* rejected = find(QStringLiteral("deletionRejected"));
        // Pending is checked before rejected, and the link only when neither card is visible.
        // "none" means none of the three shows.
        if (pending && pending->property("visible").toBool())
            return QStringLiteral("pending");
        if (rejected && rejected->property("visible").toBool())
            return QStringLiteral("rejected");
        QObject* link = find(QStringLiteral("requestDeletion"));
        return link && link->property("visible").toBool() ? QStringLiteral("link") : QStringLiteral("none");
    }
    void request(const QString& reason) {
        click(QStringLiteral("requestDeletion"));
        ASSERT_TRUE(waitOpened(QStringLiteral("deletionDialog")));
        find(QStringLiteral("deletionReasonField"))->setProperty("text", reason);
        settle();
        click(QStringLiteral("deletionSend"));
        ASSERT_TRUE(waitGone(QStringLiteral("deletionDialog")));
    }

    // Where a multi-line field shows its label: empty when no visible text of the field says it,
    // or when it reaches down into the line where the cursor stands.
    QString labelPlace(const QString& field, const QString& label) {
        auto* area = item(field);
        if (!area)
            return QStringLiteral("no field");
        const QRectF cursor = area->mapRectToScene(area->property("cursorRectangle").toRectF());
        QQuickItem* shown = nullptr;
        // The lambda takes itself as a parameter so it can recurse without std::function.
        // Invisible or fully transparent items are skipped together with their children, and the
        // last visible match is the one kept.
        const auto visit = [&](auto& self, QQuickItem* i) -> void {
            if (!i->isVisible() || i->opacity() == 0)
                return;
            if (i->inherits("QQuickText") && i->property("text").toString() == label)
                shown = i;
            for (QQuickItem* child : i->childItems())
                self(self, child);
        };
        visit(visit, area);
        // The background is searched as well, since the label may be drawn there.
        if (auto* background = area->property("background").value<QQuickItem*>())
            visit(visit, background);
        if (!shown)
            return QString();
        const QRectF at = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        // "above" means the label's bottom is no more than half a pixel below the top of the
        // cursor line. Anything lower overlaps the text line.
        return at.bottom() <= cursor.top() + 0.5 ? QStringLiteral("above") : QStringLiteral("on the text");
    }
    // The label's place while the field is empty with the focus, and once it holds text.
    void expectLabelAbove(const QString& field, const QString& label) {
        item(field)->forceActiveFocus();
        // The label may move there.
        waitFor([&] { return labelPlace(field, label) == QStringLiteral("above"); });
        EXPECT_EQ(labelPlace(field, label), QStringLiteral("above")) << field.toStdString() << " empty";
        type(QStringLiteral("Some words"));
        EXPECT_EQ(item(field)->property("text").toString(), QStringLiteral("Some words"));
        EXPECT_EQ(labelPlace(field, label), QStringLiteral("above")) << field.toStdString() << " typed";
    }

    // db is built from service, so service must stay declared before it. All three exist before
    // the constructor body registers them.
    std::shared_ptr<FakeCloudService> service = std::make_shared<FakeCloudService>();
    std::shared_ptr<FakeCloudDocuments> db = std::make_shared<FakeCloudDocuments>(service);
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
};

TEST_F(SettingsCloudTest, TheMultiLineFieldsKeepTheirLabelAboveTheText) {
    open();
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    expectLabelAbove(QStringLiteral("supportMessage"), QStringLiteral("Message"));
    shot(QStringLiteral("support_message_label"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));

    // The deletion link is waited for rather than assumed, because it may not be visible as soon
    // as the dialog closes.
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("link"); }));
    click(QStringLiteral("requestDeletion"));
    ASSERT_TRUE(waitOpened(QStringLiteral("deletionDialog")));
    expectLabelAbove(QStringLiteral("deletionReasonField"), QStringLiteral("Reason (optional)"));
    shot(QStringLiteral("deletion_reason_label"));
    click(QStringLiteral("deletionCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("deletionDialog")));
    // Cancelling must leave no deletion request document in the service.
    EXPECT_EQ(service->document(QStringLiteral("deletion_requests/u1")), nullptr);
}

TEST_F(SettingsCloudTest, EnterInTheEmailFieldSendsTheForm) {
    open();
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    find(QStringLiteral("supportMessage"))->setProperty("text", QStringLiteral("Hello"));
    settle();
    // The email field keeps its prefilled address, and Return there sends the form as the button
    // does.
    item(QStringLiteral("supportEmail"))->forceActiveFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));
    ASSERT_TRUE(waitFor([&] { return supportMessages().size() == 1; }));
    EXPECT_EQ(text(supportMessages()[0], "message"), "Hello");
    EXPECT_EQ(text(supportMessages()[0], "email"), "me@example.com");
}

TEST_F(SettingsCloudTest, SigningOutStaysOnSettingsWithTheSignInTile) {
    open();
    EXPECT_TRUE(item(QStringLiteral("accountTile"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("accountTile"))->property("title").toString(),
              QStringLiteral("me@example.com"));
    EXPECT_TRUE(item(QStringLiteral("settingsSyncLine"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("deletionLoader"))->isVisible());
    // The write count of the stored expenses shows whether sign-out touched local data.
    const int writesBefore = prefs->writeCount(QStringLiteral("db_expenses"));

    click(QStringLiteral("signOutTile"));
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    // The router history shows the app is still on settings, one step above home.
    EXPECT_EQ(router().locations(), (QStringList{QStringLiteral("/"), QStringLiteral("/settings")}));
    EXPECT_TRUE(item(QStringLiteral("signInTile"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("signOutTile"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("deletionLoader"))->isVisible());
    EXPECT_EQ(prefs->writeCount(QStringLiteral("db_expenses")), writesBefore);
}

TEST_F(SettingsCloudTest, ASignedOutUserSendsWithAnEmptyUserIdAndTheDefaultReason) {
    open(false);
    click(QStringLiteral("contactTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("supportDialog")));
    EXPECT_EQ(find(QStringLiteral("supportEmail"))->property("text").toString(), QString());
    click(QStringLiteral("supportCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("supportDialog")));
    EXPECT_TRUE(supportMessages().empty());

    sendForm(QStringLiteral(" guest@example.com "), QStringLiteral("  Hello there  "));
    ASSERT_TRUE(waitFor([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), QStringLiteral("Message sent. We'll get back to you soon."));
    const std::vector<CloudFields> sent = supportMessages();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> names;
    // Field names are collected in iteration order and compared whole, so both which fields exist
    // and their order are checked.
    for (const auto& [name, value] : sent[0])
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"message", "email", "user_id", "reason", "platform",
                                               "app_version", "created_at", "status"}));
    EXPECT_EQ(text(sent[0], "message"), "Hello there");
    EXPECT_EQ(text(sent[0], "email"), "guest@example.com");
    EXPECT_EQ(text(sent[0], "user_id"), "");
    EXPECT_EQ(text(sent[0], "reason"), "bugreport");
    EXPECT_EQ(text(sent[0], "platform"), "Linux");
    EXPECT_EQ(text(sent[0], "app_version"), "1.4.2");
    // created_at is the fixture clock's time, formatted as a local ISO string.
    EXPECT_EQ(text(sent[0], "created_at"), localIso(clock.now()));
    EXPECT_EQ(text(sent[0], "status"), "new");
}

TEST_F(SettingsCloudTest, ASignedInUsersFormStartsWithTheEmailAndStoresTheReasonAndAWhole2000) {
    open();
    // 1999 letters plus "!" make 2000 characters. The stored text ending in "!" shows nothing was
    // cut.
    const QString message = QString(1999, QLatin1Char('m')) + QLatin1Char('!');
    sendForm(QString(), message, 1);
    ASSERT_TRUE(waitFor([&] { return !supportMessages().empty(); }));
    const CloudFields sent = supportMessages().front();
    EXPECT_EQ(text(sent, "email"), "me@example.com");
    EXPECT_EQ(text(sent, "user_id"), "u1");
    EXPECT_EQ(text(sent, "reason"), "feature");
    EXPECT_EQ(text(sent, "message"), message.toStdString());
}

TEST_F(SettingsCloudTest, BlanksWriteNothingAndARefusedWriteReportsTheFailure) {
    open();
    // Blank text in both fields is refused before any write is attempted.
    sendForm(QStringLiteral("  "), QStringLiteral("  "));
    EXPECT_EQ(snackBar(), QStringLiteral("Please fill in all fields"));
    EXPECT_TRUE(supportMessages().empty());

    // With writes failing, the send is attempted and the failure appears only in the snack bar.
    db->failWrites = QStringLiteral("permission-denied");
    sendForm(QStringLiteral("a@b.c"), QStringLiteral("Hello"));
    EXPECT_TRUE(
        waitFor([&] { return snackBar() == QStringLiteral("Failed to send message. Please try again."); }));
}

TEST_F(SettingsCloudTest, WithoutPackageInformationTheFormFails) {
    // With the package lookup failing, the form reports failure and no message is written.
    packageInfo->fail = true;
    open();
    sendForm(QStringLiteral("a@b.c"), QStringLiteral("Hello"));
    EXPECT_TRUE(
        waitFor([&] { return snackBar() == QStringLiteral("Failed to send message. Please try again."); }));
    EXPECT_TRUE(supportMessages().empty());
}

TEST_F(SettingsCloudTest, RequestingShowsThePendingCardWithTheDateOnceConfirmedAndWithdrawingShowsTheLink) {
    // Held confirmations keep the service's time unset until confirmPending, which is why the date
    // first prints empty.
    db->holdConfirmations = true;
    open();
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("link"); }));
    request(QStringLiteral("  I am leaving  "));

    // Before the service confirms, the date is empty.
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("pending"); }));
    EXPECT_EQ(find(QStringLiteral("deletionPendingText"))->property("text").toString(),
              QStringLiteral("Deletion requested on . It will be processed within 7 days."));
    // Releasing the held write fills in the service time that the date is printed from.
    db->confirmPending();
    // 2026-03-01 13:00 UTC is 14:00 in Paris, the same day.
    ASSERT_TRUE(waitFor([&] {
        return find(QStringLiteral("deletionPendingText"))->property("text").toString() ==
               QStringLiteral("Deletion requested on 01/03/2026. It will be processed within 7 days.");
    }));
    const CloudFields* stored = service->document(QStringLiteral("deletion_requests/u1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(text(*stored, "user_id"), "u1");
    EXPECT_EQ(text(*stored, "email"), "me@example.com");
    EXPECT_EQ(text(*stored, "name"), "");
    EXPECT_EQ(text(*stored, "reason"), "I am leaving");
    EXPECT_EQ(text(*stored, "status"), "pending");
    // decided_at and admin_note are present in the document with null values.
    EXPECT_TRUE(stored->find("decided_at")->isNull());
    EXPECT_TRUE(stored->find("admin_note")->isNull());

    click(QStringLiteral("withdrawButton"));
    // The withdrawal is held too, and needs its own confirmation before the link comes back.
    db->confirmPending();
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("link"); }));
    stored = service->document(QStringLiteral("deletion_requests/u1"));
    EXPECT_EQ(text(*stored, "status"), "withdrawn");
    // Withdrawing sets decided_at to a timestamp and keeps the original reason.
    EXPECT_EQ(stored->find("decided_at")->kind(), CloudValue::Kind::timestamp);
    EXPECT_EQ(text(*stored, "reason"), "I am leaving");
}

TEST_F(SettingsCloudTest, ADeclinedRequestShowsTheNoteAndARequestAgainReplacesIt) {
    // The page finds a request that was already rejected with a note when it opens.
    service->set(QStringLiteral("deletion_requests/u1"),
                 CloudFields{{"user_id", "u1"},
                             {"status", "rejected"},
                             {"admin_note", "Open invoices first"},
                             {"decided_at", platform::CloudTimestamp{1}}});
    open();
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("rejected"); }));
    EXPECT_EQ(find(QStringLiteral("deletionNote"))->property("text").toString(),
              QStringLiteral("Open invoices first"));
    // The request link stays visible under the rejected card, so a new request can be made.
    EXPECT_TRUE(item(QStringLiteral("requestDeletion"))->isVisible());

    // A reason of only spaces and a newline is stored as null. The new request also clears the
    // earlier note and decision.
    request(QStringLiteral(" \n  "));
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("pending"); }));
    // Waiting until no writes are pending means the document read below is the final one.
    ASSERT_TRUE(waitFor([&] { return db->pendingWrites() == 0; }));
    const CloudFields* stored = service->document(QStringLiteral("deletion_requests/u1"));
    EXPECT_TRUE(stored->find("reason")->isNull());
    EXPECT_TRUE(stored->find("admin_note")->isNull());
    EXPECT_TRUE(stored->find("decided_at")->isNull());
    EXPECT_EQ(stored->find("created_at")->kind(), CloudValue::Kind::timestamp);
}

TEST_F(SettingsCloudTest, ARejectionWithoutANoteAndAFailingStreamShowTheLink) {
    service->set(QStringLiteral("deletion_requests/u1"), CloudFields{{"status", "rejected"}});
    open();
    ASSERT_TRUE(waitFor([&] { return form() == QStringLiteral("rejected"); }));
    EXPECT_EQ(find(QStringLiteral("deletionNote"))->property("text").toString(), QString());
    // When the listener on the requests stream fails, the section falls back to the link.
    db->failListeners(QStringLiteral("deletion_requests"), QStringLiteral("permission-denied"));
    EXPECT_TRUE(waitFor([&] { return form() == QStringLiteral("link"); }));
}

TEST_F(SettingsCloudTest, ARequestThatCannotBeWrittenShowsTheGenericError) {
    open();
    db->failWrites = QStringLiteral("unavailable");
    // A null reason is still sent; the failing write alone causes the error.
    request(QString());
    EXPECT_TRUE(waitFor([&] {
        return snackBar() == QStringLiteral("Something went wrong. Check your connection and try again.");
    }));
    // After the failed write the section stays on the link and does not show as pending.
    EXPECT_EQ(form(), QStringLiteral("link"));
}

TEST_F(SettingsCloudTest, CancellingTheRequestDialogWritesNothing) {
    open();
    click(QStringLiteral("requestDeletion"));
    ASSERT_TRUE(waitOpened(QStringLiteral("deletionDialog")));
    // 1200 characters are set, but the field holds 1000, so its length limit also applies to text
    // set from code.
    find(QStringLiteral("deletionReasonField"))->setProperty("text", QString(1200, QLatin1Char('r')));
    settle();
    EXPECT_EQ(find(QStringLiteral("deletionReasonField"))->property("length").toInt(), 1000);
    click(QStringLiteral("deletionCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("deletionDialog")));
    EXPECT_EQ(service->document(QStringLiteral("deletion_requests/u1")), nullptr);
}

TEST(DeletionDate, DayMonthYearInLocalTime) {
    // 1 March 2026 at 23:30 UTC is already 2 March in Paris (the tests' zone).
    const std::int64_t at = (1772323200LL + 23 * 3600 + 1800) * 1'000'000;
    EXPECT_EQ(ui::deletionDate(platform::CloudTimestamp{at}), QStringLiteral("02/03/2026"));
}

} // namespace
} // namespace tallowick::test
