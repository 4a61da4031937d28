/*
 * Formats and reads times of day for the evening reminder's picker. timeOfDayText and hourText
 * render minutes or hours on a 12- or 24-hour clock; readHour reads a typed hour, and
 * timeFieldState also grades partial input for TimeFieldValidator. TimePickerViewModel keeps its
 * hour and minute wrapped into range and uses these helpers for its labels, its parsing and the
 * preview.
 */
#include "ui/settings/time_of_day.h"

#include <QRegularExpression>

namespace tallowick::ui {

namespace {

// The remainder keeps the sign of value, so -1 % 60 is -1; adding the modulus gives 59.
int wrapped(int value, int modulus) {
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

bool localeUses24HourClock(const QLocale& locale) {
    // A 12-hour format carries an AM/PM marker ("a" or "A"; "ap" in Qt's older patterns).
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // Text between single quotes is literal, so an 'a' inside quotes is not taken as a marker.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return false;
    }
    // No unquoted marker was found, so the format is treated as 24-hour.
    return true;
}

QString timeOfDayText(int minutes, bool use24) {
    // Values outside the day wrap, e.g. 1445 becomes 5, giving "12:05 AM", and -60 becomes 1380,
    // giving "23:00".
    const int m = wrapped(minutes, 24 * 60);
    const int hour = m / 60;
    const int minute = m % 60;
    if (use24)
        return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
    // Hours 0 and 12 both show as 12.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(shown) + QLatin1Char(':') + twoDigits(minute) +
           (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString hourText(int hour, bool use24) {
    const int h = wrapped(hour, 24);
    if (use24)
        return twoDigits(h);
    return QString::number(h % 12 == 0 ? 12 : h % 12) +
           (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

std::optional<int> readHour(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\s*([AaPp]\\.?[Mm]?\\.?)?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int number = match.captured(1).toInt();
    const QString marker = match.captured(2);
    if (marker.isEmpty()) {
        // A bare number is read as a 24-hour hour, 0..23.
        if (number > 23)
            return std::nullopt;
        return number;
    }
    if (number < 1 || number > 12)
        return std::nullopt;
    const bool pm = marker.front().toLower() == QLatin1Char('p');
    // 12 AM gives 0, 12 PM gives 12 and 8 pm gives 20.
    return number % 12 + (pm ? 12 : 0);
}

QValidator::State timeFieldState(const QString& text, bool hour) {
    if (!hour) {
        static const QRegularExpression minuteForm(QStringLiteral("^\\s*(\\d{0,2})\\s*$"));
        const QRegularExpressionMatch match = minuteForm.match(text);
        if (!match.hasMatch())
            return QValidator::Invalid;
        if (match.captured(1).isEmpty())
            return QValidator::Intermediate;
        return match.captured(1).toInt() <= 59 ? QValidator::Acceptable : QValidator::Invalid;
    }
    // What readHour takes, and every beginning of it.
    static const QRegularExpression hourForm(
        QStringLiteral("^\\s*(\\d{0,2})\\s*([AaPp]\\.?(?:[Mm]\\.?)?)?\\s*$"));
    const QRegularExpressionMatch match = hourForm.match(text);
    if (!match.hasMatch())
        return QValidator::Invalid;
    const QString digits = match.captured(1);
    const bool marked = !match.captured(2).isEmpty();
    if (digits.isEmpty())
        return marked ? QValidator::Invalid : QValidator::Intermediate;
    const int number = digits.toInt();
    if (marked ? number < 1 || number > 12 : number > 23)
        return QValidator::Invalid;
    return readHour(text) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TimeFieldValidator::setHour(bool hour) {
    if (hour == hour_)
        return;
    hour_ = hour;
    emit changed();
}

// The cursor position is neither read nor moved.
QValidator::State TimeFieldValidator::validate(QString& input, int& /*pos*/) const {
    return timeFieldState(input, hour_);
}

TimePickerViewModel::TimePickerViewModel(int minutes, bool use24, QObject* parent)
    : DialogRequest(parent), use24_(use24) {
    // Wrapped like timeOfDayText, e.g. 1230 gives hour 20 and minute 30.
    const int m = wrapped(minutes, 24 * 60);
    hour_ = m / 60;
    minute_ = m % 60;
}

void TimePickerViewModel::setHour(int hour) {
    // Stepping past 23 gives 0, and stepping below 0 gives 23.
    const int h = wrapped(hour, 24);
    if (h == hour_)
        return;
    hour_ = h;
    emit timeChanged();
}

void TimePickerViewModel::setMinute(int minute) {
    const int m = wrapped(minute, 60);
    if (m == minute_)
        return;
    minute_ = m;
    emit timeChanged();
}

QString TimePickerViewModel::minuteLabel(int minute) const {
    return twoDigits(wrapped(minute, 60));
}

int TimePickerViewModel::parseHour(const QString& text) const {
    // Text that readHour cannot read keeps the current hour.
    const std::optional<int> read = readHour(text);
    if (!read)
        return hour_;
    // "8" typed on a 12-hour clock showing a PM hour means 8 PM.
    if (!use24_ && *read >= 1 && *read <= 12 && !text.contains(QRegularExpression(QStringLiteral("[AaPp]"))))
        return *read % 12 + (hour_ >= 12 ? 12 : 0);
    return *read;
}

int TimePickerViewModel::parseMinute(const QString& text) const {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // A non-number or a value outside 0..59, such as "75", keeps the current minute.
    return ok && value >= 0 && value <= 59 ? value : minute_;
}

QString TimePickerViewModel::previewOf(const QString& hourText, const QString& minuteText) const {
    // Each field falls back on its own, e.g. hour text "9" on a 12-hour clock whose hour is 20
    // reads as 21, so the preview shows a PM time.
    return timeOfDayText(parseHour(hourText) * 60 + parseMinute(minuteText), use24_);
}

} // namespace tallowick::ui
