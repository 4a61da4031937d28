#pragma once
// The account-deletion section of the settings screen: follows the signed-in
// user's request document deletion_requests/{uid}, files a request and
// withdraws it. What it shows comes from the document's snapshots alone.

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "l10n/translations.h"
#include "platform/cloud_documents.h"
#include "state/container.h"
#include "ui/common/dialog_request.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

// dd/mm/yyyy of the moment in the device's local time.
QString deletionDate(platform::CloudTimestamp at);

// What the section shows for one snapshot of the document.
struct DeletionState {
    enum class Form { link, pending, rejected };
    Form form = Form::link;
    QString date;      // pending: "" until the service has set created_at
    QString adminNote; // rejected: "" without a note
};
DeletionState deletionState(const platform::DocumentSnapshot& snapshot);

inline constexpr int deletionReasonLimit = 1000;

// The whole request document; the reason trimmed, none when blank.
platform::CloudFields deletionRequest(const QString& uid, const QString& email, const QString& reason);

// Answers: "send" or none.
class DeletionDialogViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the deletion section")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QString reasonLabel READ reasonLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString sendLabel READ sendLabel CONSTANT)
    Q_PROPERTY(int reasonLimit READ reasonLimit CONSTANT)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)

  public:
    DeletionDialogViewModel(const Translator& t, QObject* parent = nullptr);

    QString title() const { return title_; }
    QString body() const { return body_; }
    QString reasonLabel() const { return reasonLabel_; }
    QString cancelLabel() const { return cancelLabel_; }
    QString sendLabel() const { return sendLabel_; }
    int reasonLimit() const { return deletionReasonLimit; }
    QString reason() const { return reason_; }
    // Cut to the limit.
    void setReason(const QString& reason);

  signals:
    void reasonChanged();

  private:
    QString title_, body_, reasonLabel_, cancelLabel_, sendLabel_, reason_;
};

class DeletionSectionViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // Set by the settings screen: the signed-in user's id and e-mail.
    Q_PROPERTY(QString uid READ uid WRITE setUid NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY accountChanged)
    // "link", "pending" or "rejected".
    Q_PROPERTY(QString form READ form NOTIFY stateChanged)
    Q_PROPERTY(QString pendingText READ pendingText NOTIFY stateChanged)
    Q_PROPERTY(QString adminNote READ adminNote NOTIFY stateChanged)
    Q_PROPERTY(QString withdrawLabel READ withdrawLabel NOTIFY changed)
    Q_PROPERTY(QString rejectedTitle READ rejectedTitle NOTIFY changed)
    Q_PROPERTY(QString requestLabel READ requestLabel NOTIFY changed)

  public:
    explicit DeletionSectionViewModel(QObject* parent = nullptr);
    ~DeletionSectionViewModel() override;

    QString uid() const { return uid_; }
    void setUid(const QString& uid);
    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString form() const;
    QString pendingText() const { return pendingText_; }
    QString adminNote() const { return state_.adminNote; }
    QString withdrawLabel() const { return withdrawLabel_; }
    QString rejectedTitle() const { return rejectedTitle_; }
    QString requestLabel() const { return requestLabel_; }

    // The request dialog, then the write of the whole document.
    Q_INVOKABLE void request();
    // Without a question; its outcome shows only through the document.
    Q_INVOKABLE void withdraw();

  signals:
    void accountChanged();
    void stateChanged();
    void dialogRequested(tallowick::ui::DeletionDialogViewModel* dialog);
    void snackBarRequested(const QString& text);

  private:
    void recompute() override;
    void listen();
    void show(DeletionState state);
    void fillPendingText();
    static QCoro::Task<void> ask(QPointer<DeletionSectionViewModel> self, Reader reader, QString uid,
                                 QString email);

    QString uid_, email_;
    DeletionState state_;
    std::unique_ptr<platform::CloudListener> listener_;
    std::optional<Translator> t_;
    QString pendingText_, withdrawLabel_, rejectedTitle_, requestLabel_;
};

} // namespace tallowick::ui
