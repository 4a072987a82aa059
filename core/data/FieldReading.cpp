#include "FieldReading.h"

#include <cmath>

FieldReading::FieldReading(QObject* parent, bool isPublic) : QObject(parent), m_isPublic(isPublic)
{
}

FieldReading::FieldReading(QDateTime dateTime, double eField, double hField, QObject* parent)
    : FieldReading(dateTime, eField, hField, false, parent)
{
}

FieldReading::FieldReading(QDateTime dateTime, double eField, double hField, bool isPublic,
                           QObject* parent)
    : QObject(parent), m_dateTime(dateTime), m_eField(eField), m_hField(hField),
      m_isPublic(isPublic)
{
}

double FieldReading::valueFromCode(uint8_t code, bool isPublic)
{
    const double occupational = 200.0 * std::pow(10.0, -double(code) / 100.0);
    return isPublic ? occupational * 5.0 : occupational;
}

int FieldReading::alarmStateFor(double maxField, bool isPublic)
{
    const double caution = isPublic ? 80.0 : 50.0;
    const double severe = isPublic ? 500.0 : 200.0;
    if (maxField >= severe)
        return 3;
    if (maxField >= 100.0)
        return 2;
    if (maxField >= caution)
        return 1;
    return 0;
}

void FieldReading::loadFromData(const QDateTime& lastTime, const uint8_t* data, uint& index,
                                uint length)
{
    uint step = 0;
    if (index < length)
        step = data[index++];
    m_dateTime = lastTime.addSecs(step);

    // The first code follows the time step whatever its value; after it, a 0 where the next
    // time step would stand continues the reading with one more code.
    uint8_t codes[2] = {0, 0};
    int count = 0;
    if (index < length) {
        codes[count++] = data[index++];
        while (index < length && data[index] == 0) {
            ++index;
            if (index < length) {
                const uint8_t code = data[index++];
                if (count < 2)
                    codes[count++] = code;
            }
        }
    }

    m_eField = count > 0 ? valueFromCode(codes[0], m_isPublic) : 0.0;
    m_hField = count > 1 ? valueFromCode(codes[1], m_isPublic) : 0.0;
    setAlarmState();
    emit readingChanged();
}

void FieldReading::loadFromData(QDateTime lastTime, const uint8_t* data, uint& index)
{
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
    const bool changed = !(dateTime == m_dateTime);
    m_dateTime = dateTime;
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
