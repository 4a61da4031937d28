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

struct DeletionDialogFigures {
    Q_GADGET
    QML_VALUE_TYPE(deletionDialogFigures)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString reasonLabel MEMBER reasonLabel)
    Q_PROPERTY(QString cancelLabel MEMBER cancelLabel)
    Q_PROPERTY(QString sendLabel MEMBER sendLabel)

  public:
    QString title, body, reasonLabel, cancelLabel, sendLabel;
};

// Answers: "send" or none.
class DeletionDialogViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the deletion section")
    Q_PROPERTY(tallowick::ui::DeletionDialogFigures figures READ figures CONSTANT)
    Q_PROPERTY(int reasonLimit READ reasonLimit CONSTANT)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)

  public:
    DeletionDialogViewModel(const Translator& t, QObject* parent = nullptr);

    const DeletionDialogFigures& figures() const { return figures_; }
    int reasonLimit() const { return deletionReasonLimit; }
    QString reason() const { return reason_; }
    // Cut to the limit.
    void setReason(const QString& reason);

  signals:
    void reasonChanged();

  private:
    DeletionDialogFigures figures_;
    QString reason_;
};

// What the section shows for the request's state, in the language in force.
struct DeletionSectionFigures {
    Q_GADGET
    QML_VALUE_TYPE(deletionSectionFigures)
    // "link", "pending" or "rejected".
    Q_PROPERTY(QString form MEMBER form)
    Q_PROPERTY(QString pendingText MEMBER pendingText)
    Q_PROPERTY(QString adminNote MEMBER adminNote)
    Q_PROPERTY(QString withdrawLabel MEMBER withdrawLabel)
    Q_PROPERTY(QString rejectedTitle MEMBER rejectedTitle)
    Q_PROPERTY(QString requestLabel MEMBER requestLabel)

  public:
    QString form, pendingText, adminNote, withdrawLabel, rejectedTitle, requestLabel;
};

class DeletionSectionViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // Set by the settings screen: the signed-in user's id and e-mail.
    Q_PROPERTY(QString uid READ uid WRITE setUid NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY accountChanged)
    // Again at each snapshot of the document and each change of language.
    Q_PROPERTY(tallowick::ui::DeletionSectionFigures figures READ figures NOTIFY changed)

  public:
    explicit DeletionSectionViewModel(QObject* parent = nullptr);
    ~DeletionSectionViewModel() override;

    QString uid() const { return uid_; }
    void setUid(const QString& uid);
    QString email() const { return email_; }
    void setEmail(const QString& email);
    const DeletionSectionFigures& figures() const { return figures_; }

    // The request dialog, then the write of the whole document.
    Q_INVOKABLE void request();
    // Without a question; its outcome shows only through the document.
    Q_INVOKABLE void withdraw();

  signals:
    void accountChanged();
    void dialogRequested(tallowick::ui::DeletionDialogViewModel* dialog);
    void snackBarRequested(const QString& text);

  private:
    void recompute() override;
    void listen();
    void show(DeletionState state);
    void fill();
    static QCoro::Task<void> ask(QPointer<DeletionSectionViewModel> self, Reader reader, QString uid,
                                 QString email);

    QString uid_, email_;
    DeletionState state_;
    std::unique_ptr<platform::CloudListener> listener_;
    std::optional<Translator> t_;
    DeletionSectionFigures figures_;
};

} // namespace tallowick::ui
