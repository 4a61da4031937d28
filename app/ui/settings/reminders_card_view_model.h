#pragma once
// The settings screen's reminders card: five switches and the evening time.
// Turning a switch on asks for permission first; the change is stored whatever
// the answer, and a refusal shows notifDenied on the page.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "services/reminder_plan.h"
#include "state/container.h"
#include "ui/common/view_model.h"
#include "ui/settings/time_of_day.h"

namespace tallowick::ui {

class RemindersCardViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // One map per row, in order: icon, title, subtitle, on; the evening row also has timeText
    // and the subtitle's texts before and after the time.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

  public:
    explicit RemindersCardViewModel(QObject* parent = nullptr);

    QVariantList rows() const { return rows_; }

    // Row 0..4 in the card's order.
    Q_INVOKABLE void toggle(int row, bool on);
    // Opens the time picker at the current evening time.
    Q_INVOKABLE void pickEveningTime();

  signals:
    void snackBarRequested(const QString& text);
    void timePickerRequested(tallowick::ui::TimePickerViewModel* picker);

  private:
    void recompute() override;
    static QCoro::Task<void> change(QPointer<RemindersCardViewModel> card, Reader reader, bool on,
                                    ReminderSettings next, QString denied);
    static QCoro::Task<void> pickTime(QPointer<RemindersCardViewModel> card, Reader reader);

    QVariantList rows_;
};

} // namespace tallowick::ui
