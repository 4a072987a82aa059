// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataEntry.h"

#include "DateTimeConverter.h"
#include "Device.h"
#include "RecordingRead.h"

DataEntry::DataEntry(uchar type, QDateTime dateTime, ulong absoluteAddress, QObject* parent)
    : QObject(parent), m_absoluteAddress(uint32_t(absoluteAddress)), m_dateTime(dateTime),
      m_valid(dateTime.isValid())
{
    switch (type) {
    case Field:
        m_type = Field;
        break;
    case Audio:
        m_type = Audio;
        break;
    default:
        m_type = Undefined;
        break;
    }
    qRegisterMetaType<Device*>("Device*");
}

QDateTime DataEntry::dateTime() const
{
    return m_dateTime.toLocalTime();
}

QString DataEntry::dateString() const
{
    return dateTime().toString(QStringLiteral("dd-MM-yyyy"));
}

QString DataEntry::timeString() const
{
    return dateTime().toString(QStringLiteral("HH:mm"));
}

qint64 DataEntry::sortOrder() const
{
    // A stamp the meter keeps is at most 2099 (the keys of valid stamps are negative): the
    // recordings without a valid stamp come after them, each under a key of its own, the one
    // at the higher address (the later one written) first.
    if (!m_dateTime.isValid())
        return InvalidStampKeys - qint64(m_absoluteAddress);
    return -m_dateTime.toMSecsSinceEpoch();
}

bool DataEntry::load(Device* device)
{
    return load(device, false);
}

bool DataEntry::load(Device* device, bool force)
{
    if (m_loading)
        return true;
    if (m_loaded && !force)
        return true;
    if (m_type != Field && m_type != Audio)
        return false;
    if (!device) {
        qWarning("Cannot load a data entry without a device.");
        return false;
    }
    if (!m_read)
        createRead();

    // The kept read resumes where the previous one stopped and delivers the whole recording so
    // far: a forced reload follows a recording the meter is still writing.
    m_read->setEndBound(quint32(readBound()));
    m_cancelling = false;
    m_read->start(device, 0);
    setLoading(true);
    setProgress(0, expectedBytes(), 0);
    return true;
}

void DataEntry::setReadBound(ulong endAddress)
{
    m_readBound.store(uint32_t(endAddress), std::memory_order_relaxed);
}

qint64 DataEntry::expectedBytes() const
{
    const uint32_t bound = m_readBound.load(std::memory_order_relaxed);
    return bound > m_absoluteAddress ? qint64(bound - m_absoluteAddress) : 0;
}

void DataEntry::setProgress(qint64 bytesRead, qint64 bytesExpected, int percent)
{
    if (bytesRead == m_bytesRead && bytesExpected == m_bytesExpected && percent == m_loadProgress)
        return;
    m_bytesRead = bytesRead;
    m_bytesExpected = bytesExpected;
    m_loadProgress = percent;
    emit loadProgressChanged();
}

// Reports of a read, queued from the worker thread. The bound is an estimate: the percentage
// holds at 99 until the read's last report, and never falls.
void DataEntry::onReadProgress(qint64 bytesRead, qint64 bytesExpected)
{
    if (!m_loading)
        return; // a report that arrived after the read was given up
    const qint64 read = qMax(bytesRead, m_bytesRead);
    const qint64 expected = qMax(bytesExpected, read);
    int percent = 100;
    if (read < expected)
        percent = qMin(99, int(read * 100 / expected));
    setProgress(read, expected, qMax(percent, m_loadProgress));
}

void DataEntry::createRead()
{
    auto* read = new RecordingRead(m_type, m_absoluteAddress, quint32(readBound()));
    // The read lives where the entry lives, whichever thread asked for the load.
    read->moveToThread(thread());
    read->setParent(this);
    connect(read, &RecordingRead::finished, this, &DataEntry::onReadEnded);
    connect(read, &RecordingRead::progress, this, &DataEntry::onReadProgress);
    m_read = read;
}

void DataEntry::setLoaded(bool loaded)
{
    if (loaded == m_loaded)
        return;
    m_loaded = loaded;
    emit loadedChanged();
    if (loaded)
        finishLoad();
}

void DataEntry::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
    if (loading)
        setLoaded(false);
}

void DataEntry::setValid(bool valid)
{
    m_valid = valid;
    emit validChanged();
    if (!valid && !m_loaded) {
        m_loaded = true;
        emit loadedChanged();
        finishLoad();
    }
}

// The tail of becoming loaded: the read is over, and waiters hear loaded().
void DataEntry::finishLoad()
{
    m_wasLoaded = true;
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
    emit loaded();
}

void DataEntry::rejectData(const char* warning)
{
    qWarning("%s", warning);
    setValid(false);
}

void DataEntry::onMemoryRead(Device*, QByteArray data)
{
    // Bytes delivered while a read is under way end it: they are taken as its own.
    if (m_read && m_read->isRunning()) {
        m_read->deliver(data);
        return;
    }
    acceptData(data);
}

void DataEntry::acceptData(const QByteArray& data)
{
    m_cancelling = false; // a cancel that came too late: the read had ended
    if (data.size() < HeaderSize) {
        rejectData("Data entry did not contain enough data for a header.");
        return;
    }
    if (uchar(data.at(0)) != HeaderMarker) {
        rejectData("Data entry started with an incorrect header marker, expected 0xff.");
        return;
    }
    const DeviceDateTime stamp =
        DateTimeConverter::fromBytes(reinterpret_cast<const uint8_t*>(data.constData()) + 1);
    if (DateTimeConverter::fromDevice(&stamp) != dateTime()) {
        rejectData("Data entry date did not match the one specified in its header.");
        return;
    }

    onDataAvailable(data.mid(HeaderSize), true);
    setLoaded(true);
}

void DataEntry::deliverRecording(const QByteArray& data)
{
    onMemoryRead(nullptr, data);
}

void DataEntry::cancelLoad()
{
    if (!m_loading || !m_read)
        return;
    m_cancelling = true;
    m_read->cancel();
}

// A read that failed at the link (time-out, meter gone) delivers nothing. Without this the
// entry would stay loading for ever: load() would refuse to send again, a spinner would turn
// for ever and an export waiting for isLoaded() would never return. The entry goes back to
// not loaded; loadingChanged() with loading and loaded both false is the "read failed" notice.
void DataEntry::onReadEnded()
{
    const RecordingRead::Outcome outcome = m_read->outcome();
    if (outcome == RecordingRead::Outcome::Loaded) {
        acceptData(m_read->bytes());
        return;
    }
    if (!m_loading)
        return;
    if (m_cancelling) {
        m_cancelling = false;
        qDebug("Reading the data entry at 0x%08x was cancelled; it can be loaded again.",
               unsigned(m_absoluteAddress));
        setLoading(false);
        return;
    }
    qWarning("Reading the data entry at 0x%08x failed (%s); it can be loaded again.",
             unsigned(m_absoluteAddress), qUtf8Printable(RecordingRead::reason(outcome)));
    setLoading(false);
}
