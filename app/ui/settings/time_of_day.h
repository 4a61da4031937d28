#pragma once
// The evening reminder's time as the settings screen shows it, and the state of
// the time picker dialog that changes it.

#include <optional>

#include <QLocale>
#include <QObject>
#include <QString>
#include <QValidator>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"
#include "ui/common/dialog_request.h"

namespace tallowick::ui {

// Whether the system's locale writes times on a 24-hour clock.
bool localeUses24HourClock(const QLocale& locale);

inline const Provider<bool> use24HourClockProvider{
    [](Ref&) { return localeUses24HourClock(QLocale::system()); }};

// Minutes after midnight in the English time-of-day form: "8:00 PM", "12:05 AM";
// on a 24-hour clock "20:00", "00:05". Minutes outside 0..1439 wrap into the day.
QString timeOfDayText(int minutes, bool use24);

// The hour spinner's label ("8 PM", "20").
QString hourText(int hour, bool use24);
// A typed hour: "20", "8 pm", "8PM", "8 a.m."; a bare number as typed; none when it is no hour.
std::optional<int> readHour(const QString& text);

// A picker field's text as it is being typed: acceptable when it stands for an hour (as
// readHour reads it) or a minute 0..59, intermediate while it may still become one ("",
// "8 p"), invalid when no further typing can make it one ("99", "13 pm", "75").
QValidator::State timeFieldState(const QString& text, bool hour);

// Refuses a keystroke in the picker's hour or minute field that leaves no time to be made.
class TimeFieldValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hour READ hour WRITE setHour NOTIFY changed)

  public:
    using QValidator::QValidator;
    bool hour() const { return hour_; }
    void setHour(bool hour);
    State validate(QString& input, int& pos) const override;

  private:
    bool hour_ = true;
};

// Answers: "ok" or none. Hour 0..23 and minute 0..59 wrap around when stepped.
class TimePickerViewModel : public tallowick::ui::DialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the reminders card")
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY timeChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY timeChanged)
    Q_PROPERTY(bool use24 READ use24 CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString okLabel READ okLabel CONSTANT)

  public:
    TimePickerViewModel(int minutes, bool use24, QObject* parent = nullptr);

    int hour() const { return hour_; }
    void setHour(int hour);
    int minute() const { return minute_; }
    void setMinute(int minute);
    bool use24() const { return use24_; }
    // The toolkit's own picker says "Cancel" and "OK" in every language: its texts stay English.
    QString cancelLabel() const { return QStringLiteral("Cancel"); }
    QString okLabel() const { return QStringLiteral("OK"); }

    int minutes() const { return hour_ * 60 + minute_; }

    Q_INVOKABLE QString hourLabel(int hour) const { return hourText(hour, use24_); }
    Q_INVOKABLE QString minuteLabel(int minute) const;
    // The value a typed text stands for; the current value when it stands for none.
    Q_INVOKABLE int parseHour(const QString& text) const;
    Q_INVOKABLE int parseMinute(const QString& text) const;
    // The time that the two fields' texts stand for as they are typed; a field that stands
    // for none counts with its current value.
    Q_INVOKABLE QString previewOf(const QString& hourText, const QString& minuteText) const;

  signals:
    void timeChanged();

  private:
    int hour_ = 0;
    int minute_ = 0;
    bool use24_ = false;
};

} // namespace tallowick::ui
