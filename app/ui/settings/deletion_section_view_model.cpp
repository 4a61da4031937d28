/*
 * Runs the settings screen's account-deletion section. A listener on the user's request document
 * turns each snapshot into a DeletionState. fill combines that state with the stored translator
 * into the section's figures, so a snapshot and a language change both rebuild them. setUid
 * restarts the listener. request opens a dialog through the ask coroutine and writes the whole
 * request document. withdraw sends a status update without waiting for its outcome.
 */
#include "ui/settings/deletion_section_view_model.h"

#include <QDateTime>

#include "platform/registry.h"
#include "state/providers.h"
#include "state/t_provider.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

namespace {

// Collection prefix; the user's id is appended to form the document path.
const QString requests = QStringLiteral("deletion_requests/");

// Its outcome shows through the document alone.
QCoro::Task<void> updateQuietly(std::shared_ptr<platform::CloudDocuments> db, QString path,
                                platform::CloudFields fields) {
    // Failures are swallowed. A failed withdrawal leaves the document as it was, so the section
    // keeps showing it as pending.
    try {
        co_await db->updateAcknowledged(std::move(path), std::move(fields));
    } catch (const std::exception&) {
    }
}

} // namespace

QString deletionDate(platform::CloudTimestamp at) {
    // Microseconds become milliseconds by integer division, which drops any sub-millisecond part;
    // 1,500,000 µs gives 1500 ms. The time is read as UTC and then shown in local time.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(at.micros / 1000, Qt::UTC).toLocalTime();
    return local.toString(QStringLiteral("dd/MM/yyyy"));
}

DeletionState deletionState(const platform::DocumentSnapshot& snapshot) {
    DeletionState state;
    // A missing document, a non-text status, and any status other than pending or rejected all
    // show the link form. That includes "withdrawn", the status withdraw writes.
    if (!snapshot.exists)
        return state;
    const platform::CloudValue* status = snapshot.fields.find("status");
    const std::string* text = status ? status->text() : nullptr;
    if (!text)
        return state;
    if (*text == "pending") {
        state.form = DeletionState::Form::pending;
        const platform::CloudValue* created = snapshot.fields.find("created_at");
        // Any value that is not a timestamp leaves the date empty.
        if (created && created->kind() == platform::CloudValue::Kind::timestamp)
            state.date = deletionDate(created->asTimestamp());
    } else if (*text == "rejected") {
        state.form = DeletionState::Form::rejected;
        const platform::CloudValue* note = snapshot.fields.find("admin_note");
        if (const std::string* noteText = note ? note->text() : nullptr)
            state.adminNote = QString::fromStdString(*noteText);
    }
    return state;
}

platform::CloudFields deletionRequest(const QString& uid, const QString& email, const QString& reason) {
    // A reason that is blank after trimming is stored as null.
    const QString trimmed = reason.trimmed();
    // Every field is written explicitly, with nulls for decision time and admin note, and
    // created_at as a timestamp set by the service.
    return platform::CloudFields{
        {"user_id", uid.toStdString()},
        {"email", email.toStdString()},
        {"name", ""},
        {"reason",
         trimmed.isEmpty() ? platform::CloudValue(nullptr) : platform::CloudValue(trimmed.toStdString())},
        {"status", "pending"},
        {"created_at", platform::CloudValue::serverTimestamp()},
        {"decided_at", nullptr},
        {"admin_note", nullptr},
    };
}

DeletionDialogViewModel::DeletionDialogViewModel(const Translator& t, QObject* parent)
    : DialogRequest(parent), figures_{.title = translated(t, "deletionTitle"),
                                      .body = translated(t, "deletionBody"),
                                      .reasonLabel = translated(t, "deletionReason"),
                                      .cancelLabel = translated(t, "cancel"),
                                      .sendLabel = translated(t, "sendRequest")} {}

void DeletionDialogViewModel::setReason(const QString& reason) {
    // The reason is cut before comparing, so typing past the limit leaves the same stored text and
    // emits nothing. Pasting 1200 characters keeps the first 1000.
    const QString cut = reason.left(deletionReasonLimit);
    if (cut == reason_)
        return;
    reason_ = cut;
    emit reasonChanged();
}

DeletionSectionViewModel::DeletionSectionViewModel(QObject* parent) : ViewModel(parent) {
    // Only translations are followed; the request's state comes from the document listener.
    follow(tProvider);
    refresh();
}

DeletionSectionViewModel::~DeletionSectionViewModel() = default;

void DeletionSectionViewModel::recompute() {
    // The translator is stored so fill can also run from snapshot callbacks. Before this first
    // runs, t_ is empty and fill leaves all labels blank.
    t_ = reader().read(tProvider);
    fill();
}

namespace {

QString formName(DeletionState::Form form) {
    switch (form) {
    case DeletionState::Form::pending:
        return QStringLiteral("pending");
    case DeletionState::Form::rejected:
        return QStringLiteral("rejected");
    // Falls through to the shared return, so link and any value not listed map to "link".
    case DeletionState::Form::link:
        break;
    }
    return QStringLiteral("link");
}

} // namespace

void DeletionSectionViewModel::fill() {
    DeletionSectionFigures f;
    f.form = formName(state_.form);
    f.adminNote = state_.adminNote;
    if (t_) {
        // The pending text carries the date, which stays empty until created_at holds a timestamp.
        f.pendingText = translated(*t_, "deletionPending", {{"date", state_.date.toStdString()}});
        f.withdrawLabel = translated(*t_, "withdrawRequest");
        f.rejectedTitle = translated(*t_, "deletionRejected");
        f.requestLabel = translated(*t_, "requestDeletion");
    }
    figures_ = std::move(f);
}

void DeletionSectionViewModel::setUid(const QString& uid) {
    if (uid == uid_)
        return;
    uid_ = uid;
    emit accountChanged();
    // Only a change of user id restarts listening; a new e-mail is used only by the next request.
    listen();
}

void DeletionSectionViewModel::setEmail(const QString& email) {
    if (email == email_)
        return;
    email_ = email;
    emit accountChanged();
}

void DeletionSectionViewModel::show(DeletionState state) {
    state_ = std::move(state);
    fill();
    emit changed();
}

void DeletionSectionViewModel::listen() {
    // The previous user's listener is dropped and the link form shown, so no earlier user's
    // request stays on screen while the new document is awaited.
    listener_.reset();
    show({});
    const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
    // When signed out, without the cloud service or before the cloud is ready, the section stays
    // on the link form.
    if (uid_.isEmpty() || !db || !hasState() || !reader().read(cloudReadyProvider))
        return;
    QPointer<DeletionSectionViewModel> self(this);
    listener_ = db->listenDocument(
        requests + uid_,
        [self](const platform::DocumentSnapshot& snapshot) {
            if (self)
                self->show(deletionState(snapshot));
        },
        [self](const platform::CloudError&) {
            // A listener error shows the link form.
            if (self)
                self->show({});
        });
}

void DeletionSectionViewModel::request() {
    if (hasState() && !uid_.isEmpty())
        (void)ask(QPointer<DeletionSectionViewModel>(this), reader(), uid_, email_);
}

QCoro::Task<void> DeletionSectionViewModel::ask(QPointer<DeletionSectionViewModel> self, Reader reader,
                                                QString uid, QString email) {
    const Translator t = reader.read(tProvider);
    // The dialog is owned by this coroutine; QML receives only the raw pointer through
    // dialogRequested.
    auto dialog = std::make_unique<DeletionDialogViewModel>(t);
    dialog->closeWithout(self);
    emit self->dialogRequested(dialog.get());
    const std::optional<QString> answer = co_await dialog->closed();
    // The reason is read before the dialog is destroyed on the next line.
    const QString reason = dialog->reason().trimmed();
    dialog.reset();
    // Any answer other than "send", including none, ends without a write.
    if (answer != QStringLiteral("send"))
        co_return;
    try {
        const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
        // Throwing sends a missing or unready cloud down the same path as a failed write, which is
        // a genericError snackbar.
        if (!db || !reader.read(cloudReadyProvider))
            throw std::runtime_error("the cloud is not started");
        co_await db->setAcknowledged(requests + uid, deletionRequest(uid, email, reason));
    } catch (const std::exception&) {
        // The section may have been destroyed during the dialog or the write, so the snackbar is
        // emitted only if it still exists.
        if (self)
            emit self->snackBarRequested(translated(t, "genericError"));
    }
}

void DeletionSectionViewModel::withdraw() {
    const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
    // Uses the same guards as listen; when they fail, the tap does nothing.
    if (uid_.isEmpty() || !db || !hasState() || !reader().read(cloudReadyProvider))
        return;
    platform::CloudFields withdrawal;
    // Only status and decided_at are sent. deletionState maps "withdrawn" to the link form once
    // the snapshot arrives.
    withdrawal.set("status", platform::CloudValue("withdrawn"));
    withdrawal.set("decided_at", platform::CloudValue::serverTimestamp());
    (void)updateQuietly(db, requests + uid_, std::move(withdrawal));
}

} // namespace tallowick::ui
