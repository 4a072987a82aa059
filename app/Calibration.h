// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QObject>
#include <QString>

// When a meter's calibration is due: a set interval (in months) after its calibration date.
// The interval is a setting, kept with QSettings under
//
//   meter/calibrationIntervalMonths   int, 1 to 120, default 12
//
// A month after 31 January is the last day of February (28 or 29 February), and a year after
// 29 February is 28 February: adding months keeps the day unless the month is shorter.
// The calibration is due from its due date on (the due date included).
class Calibration : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        int intervalMonths READ intervalMonths WRITE setIntervalMonths NOTIFY intervalMonthsChanged)

public:
    static const char* const IntervalKey;
    static constexpr int DefaultIntervalMonths = 12;
    static constexpr int MaxIntervalMonths = 120;

    // Reads the interval from the settings.
    explicit Calibration(QObject* parent = nullptr);

    // The interval the settings hold; the default where they hold none that can be used.
    static int savedIntervalMonths();

    int intervalMonths() const { return m_months; }
    // Kept when it is within 1..MaxIntervalMonths; otherwise ignored.
    void setIntervalMonths(int months);

    // The day a calibration done on calibrated falls due, months later; invalid without a date.
    static QDate dueDate(const QDate& calibrated, int months);
    // The due date when on today the calibration is due, else an invalid date.
    static QDate dueSince(const QDate& calibrated, int months, const QDate& today);
    // The due date, with this interval, when the calibration is due today.
    QDate dueSince(const QDate& calibrated) const;

    // "Calibration due since 2026-06-30" when the calibration of calibrated (yyyy-MM-dd, as the
    // archive keeps it) is due today; empty when it is not, or the text is no date.
    Q_INVOKABLE QString dueText(const QString& calibrated) const;
    static QString dueText(const QDate& dueSince);

signals:
    void intervalMonthsChanged();

private:
    int m_months = DefaultIntervalMonths;
};
