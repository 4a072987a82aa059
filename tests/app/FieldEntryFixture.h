// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldDataEntry.h"
#include "FieldReading.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>

// A field recording built in memory, with readings of exactly the given percentages.
//
// The readings come from the decoder (one minute apart, from bytes a meter could have written);
// their values are then set to the wanted ones, which no code of the meter's table gives exactly.
// grow() delivers the recording again, longer, as the meter's newest recording does while it is
// being written.
class FieldEntryFixture : public FieldDataEntry
{
public:
    using Fields = QList<QPair<double, double>>; // (E, H) in percent of the limit

    explicit FieldEntryFixture(const Fields& fields = {}, QObject* parent = nullptr)
        : FieldDataEntry(QDateTime(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC), 0x1000, false, parent)
    {
        if (!fields.isEmpty())
            setFieldsExactly(fields);
    }

    // Replaces the recording by one of fields.size() readings with these values.
    void setFieldsExactly(const Fields& fields)
    {
        m_bytes = recordingBytes(fields.size());
        onDataAvailable(m_bytes, true);
        const QList<FieldReading*> readings = fieldReadings();
        for (int i = 0; i < readings.size(); ++i)
            readings[i]->setFields(fields[i].first, fields[i].second);
    }

    // Appends readings (values from the meter's code table) and delivers the longer recording.
    void grow(int readings)
    {
        m_bytes += recordingBytes(readings);
        onDataAvailable(m_bytes, true);
    }

    static QByteArray recordingBytes(int readings)
    {
        QByteArray bytes;
        for (int i = 0; i < readings; ++i) {
            bytes.append(char(60));     // seconds since the previous reading
            bytes.append(char(40 + i)); // E-field code
            bytes.append('\0');         // continuation
            bytes.append(char(90 - i)); // H-field code
        }
        return bytes;
    }

private:
    QByteArray m_bytes;
};
