// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldReading.h"

#include "LimitBasis.h"

#include <array>
#include <cmath>

namespace {

// The values of the 256 codes, computed once with the formula itself: the same doubles as
// computing each reading's values, without two powers per reading.
struct CodeTable
{
    std::array<double, 256> occupational;
    std::array<double, 256> publicLimit;

    CodeTable()
    {
        for (int code = 0; code < 256; ++code) {
            // Each 100 codes divide the value by ten: code 0 gives 200, code 100 gives 20 and code
            // 200 gives 2. The public value is five times that, so code 100 gives 100 there.
            occupational[size_t(code)] = 200.0 * std::pow(10.0, -double(code) / 100.0);
            publicLimit[size_t(code)] = occupational[size_t(code)] * 5.0;
        }
    }
};

const CodeTable& codeTable()
{
    // Built on the first call; C++ guarantees that concurrent first calls wait for one
    // construction.
    static const CodeTable table;
    return table;
}

} // namespace

FieldReading::FieldReading(QObject* parent, bool isPublic) : QObject(parent), m_isPublic(isPublic)
{
}

FieldReading::FieldReading(QDateTime dateTime, double eField, double hField, QObject* parent)
    : FieldReading(dateTime, eField, hField, false, parent)
{
}

FieldReading::FieldReading(QDateTime dateTime, double eField, double hField, bool isPublic,
                           QObject* parent)
    : QObject(parent), m_eField(eField), m_hField(hField), m_isPublic(isPublic)
{
    setDateTime(dateTime);
}

QDateTime FieldReading::dateTime() const
{
    // A Local time is held in UTC and converted on each call, so decoding a long recording pays
    // for no time-zone conversion.
    switch (m_time) {
    case Time::Local:
        return QDateTime::fromMSecsSinceEpoch(m_dateTime.toMSecsSinceEpoch(), Qt::LocalTime);
    case Time::Explicit:
        return m_dateTime;
    case Time::Invalid:
        break;
    }
    return QDateTime();
}

qint64 FieldReading::msecsSinceEpoch() const
{
    // 0 is also the epoch itself, so callers tell an invalid time apart with hasValidTime().
    return m_time == Time::Invalid ? 0 : m_dateTime.toMSecsSinceEpoch();
}

void FieldReading::setDateTime(QDateTime dateTime)
{
    m_time = dateTime.isValid() ? Time::Explicit : Time::Invalid;
    m_dateTime = dateTime;
}

void FieldReading::setMSecsSinceEpoch(qint64 msecs)
{
    m_dateTime = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    m_time = Time::Local;
}

double FieldReading::valueFromCode(uint8_t code, bool isPublic)
{
    // A uint8_t cannot exceed 255, so every code has its entry in the table.
    return isPublic ? codeTable().publicLimit[code] : codeTable().occupational[code];
}

int FieldReading::alarmStateFor(double maxField, bool isPublic)
{
    return LimitBasis::alarmStateFor(maxField, isPublic);
}

void FieldReading::loadFromData(const QDateTime& lastTime, const uint8_t* data, uint& index,
                                uint length)
{
    uint step = 0;
    if (index < length)
        step = data[index++];
    // Any other time specification is kept by addSecs(), and an invalid lastTime stays invalid.
    if (lastTime.isValid() && lastTime.timeSpec() == Qt::LocalTime)
        setMSecsSinceEpoch(lastTime.toMSecsSinceEpoch() + qint64(step) * 1000);
    else
        setDateTime(lastTime.addSecs(step));
    decodeValues(data, index, length);
    emit readingChanged();
}

// Unlike loadFromData(), emits no readingChanged(). The caller adds the same step to its own
// running time to place the next reading.
void FieldReading::decode(qint64 lastMsecs, const uint8_t* data, uint& index, uint length)
{
    uint step = 0;
    if (index < length)
        step = data[index++];
    setMSecsSinceEpoch(lastMsecs + qint64(step) * 1000);
    decodeValues(data, index, length);
}

void FieldReading::decodeValues(const uint8_t* data, uint& index, uint length)
{
    // The first code follows the time step whatever its value; after it, a 0 where the next
    // time step would stand continues the reading with one more code.
    uint8_t codes[2] = {0, 0};
    int count = 0;
    if (index < length) {
        codes[count++] = data[index++];
        // The bytes 5, 100, 0, 200, 3 give step 5 and codes 100 and 200, and index stops at the 3,
        // the next reading's step. Codes past the second are consumed but dropped, so that index
        // still ends on a step. A 0 at the end of the data is consumed without adding a code.
        while (index < length && data[index] == 0) {
            ++index;
            if (index < length) {
                const uint8_t code = data[index++];
                if (count < 2)
                    codes[count++] = code;
            }
        }
    }

    // A missing code gives 0.0, not the value of code 0, which is the largest in the table.
    m_eField = count > 0 ? valueFromCode(codes[0], m_isPublic) : 0.0;
    m_hField = count > 1 ? valueFromCode(codes[1], m_isPublic) : 0.0;
    // Judged from MaxField(), so both fields must be set first.
    setAlarmState();
}

void FieldReading::loadFromData(QDateTime lastTime, const uint8_t* data, uint& index)
{
    // The end is computed before index advances; the caller must have ChunkSize readable bytes
    // from index on.
    loadFromData(lastTime, data, index, index + ChunkSize);
}

void FieldReading::setAlarmState()
{
    m_alarmState = alarmStateFor(MaxField(), m_isPublic);
}

void FieldReading::setFields(double eField, double hField)
{
    m_eField = eField;
    m_hField = hField;
}

void FieldReading::writeDateTime(const QDateTime& dateTime)
{
    // Compared before the store. Equality is of instants, so the same instant in another time zone
    // is stored without a signal.
    const bool changed = !(dateTime == this->dateTime());
    setDateTime(dateTime);
    if (changed)
        emit readingChanged();
}

void FieldReading::writeEField(double eField)
{
    const bool changed = !(eField == m_eField);
    m_eField = eField;
    if (changed)
        emit readingChanged();
}

void FieldReading::writeHField(double hField)
{
    const bool changed = !(hField == m_hField);
    m_hField = hField;
    if (changed)
        emit readingChanged();
}
