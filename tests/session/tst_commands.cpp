// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTimeConverter.h"
#include "DeviceStatus.h"
#include "Erase.h"
#include "LockConfig.h"
#include "ReadIsPublic.h"
#include "ReadTime.h"
#include "Reset.h"
#include "ScriptedTransport.h"
#include "TestDevice.h"
#include "UpdateTime.h"
#include "UserTrigger.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using Meter = ScriptedTransport<TestDevice>;

// A whole 65-byte request with the given leading bytes.
QByteArray request(std::initializer_list<int> leading)
{
    // The padding only ever adds bytes, so leading bytes beyond the request size would not be cut
    // off.
    return report(leading).leftJustified(Request::Size, '\0');
}

// A user-trigger reply: @0 command, @1..4 trigger echo, @6 parameter length, @7.. parameters.
QByteArray triggerReply(quint32 trigger, int length, const QByteArray& parameters, int command = 10)
{
    // The shift binds tighter than the mask, so each term picks one byte, lowest first: trigger
    // 0x108 becomes 08 01 00 00.
    QByteArray r = report({command, int(trigger & 0xFF), int(trigger >> 8 & 0xFF),
                           int(trigger >> 16 & 0xFF), int(trigger >> 24), 0, length});
    // Replaces as many bytes as it inserts, so the report keeps its length. The length byte is
    // given separately and need not match the parameters, which lets a test claim 255 bytes while
    // supplying three.
    r.replace(7, parameters.size(), parameters);
    return r;
}

// Copies at most Response::Size bytes, so a longer array cannot run past the buffer. It serves the
// tests that call read() directly, without an exchange.
Response responseOf(const QByteArray& bytes)
{
    Response response;
    std::memcpy(response.bytes, bytes.constData(), size_t(qMin(bytes.size(), Response::Size)));
    return response;
}

// Data rows can hold a name but not a message that must not be copied, so each row names its
// command and the test builds a fresh one here. The caller owns the result; an unknown name gives
// null.
std::unique_ptr<Message> makeCommand(const QString& name)
{
    if (name == "Reset")
        return std::make_unique<Reset>();
    if (name == "Erase")
        return std::make_unique<Erase>();
    if (name == "LockConfig locked")
        return std::make_unique<LockConfig>(true);
    if (name == "LockConfig unlocked")
        return std::make_unique<LockConfig>(false);
    // The setter variants are built with the opposite value, so the expected request can only
    // appear if setLock takes effect.
    if (name == "LockConfig set locked") {
        auto m = std::make_unique<LockConfig>(false);
        m->setLock(true);
        return m;
    }
    if (name == "LockConfig set unlocked") {
        auto m = std::make_unique<LockConfig>(true);
        m->setLock(false);
        return m;
    }
    if (name == "ReadTime")
        return std::make_unique<ReadTime>();
    if (name == "UpdateTime")
        return std::make_unique<UpdateTime>();
    if (name == "DeviceStatus")
        return std::make_unique<DeviceStatus>();
    if (name == "ReadIsPublic")
        return std::make_unique<ReadIsPublic>();
    // Four different bytes make the order visible: 0x04030201 goes out as 1, 2, 3, 4.
    if (name == "UserTrigger wide number")
        return std::make_unique<UserTrigger>(0x04030201u);
    if (name == "UserTrigger without reply")
        return std::make_unique<UserTrigger>(5u, false);
    return nullptr;
}

// A trigger whose request carries `length` parameter bytes 1, 2, 3, ...
class ParameterTrigger : public UserTrigger
{
public:
    // Uses trigger number 7, which the expected request and the scripted reply in
    // triggerParameters repeat.
    explicit ParameterTrigger(uchar length) : UserTrigger(7), m_length(length) {}

    // The base class fills in the command and trigger number first, and the parameters are added
    // to that request. The result of writeParameters becomes the result of write(), which is how a
    // refused length stops the request from going out.
    Message::ErrorCode write(Request* request, Device* device) override
    {
        const ErrorCode result = UserTrigger::write(request, device);
        if (result != Success)
            return result;
        // The buffer covers the largest length a uchar can hold, so even the length of 255, which
        // is refused, never points past its end.
        uchar parameters[255];
        // The values run from 1 to 255 and are never zero, so a parameter byte that was not
        // written cannot pass for one that was.
        for (int i = 0; i < 255; ++i)
            parameters[i] = uchar(i + 1);
        return writeParameters(request, parameters, m_length);
    }

private:
    uchar m_length;
};

// Spies on every signal a message declares beyond QObject's.
std::vector<std::unique_ptr<QSignalSpy>> spyOnAllSignals(QObject* object)
{
    // The spies are held by pointer because a QSignalSpy cannot be copied into a vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = object->metaObject();
    // Inherited methods have the lowest indexes in a meta-object, so starting at QObject's method
    // count skips destroyed and objectNameChanged but keeps the signals of Message and of the
    // concrete command.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // The leading "2" is what the SIGNAL() macro puts before a signature, and the string form
        // of QSignalSpy expects it.
        if (method.methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(
                object, QByteArray("2" + method.methodSignature()).constData()));
    }
    return spies;
}

// Zero means that no spy saw anything, which is how foreignReplyIgnored checks silence without
// knowing the signals of each command.
int totalCount(const std::vector<std::unique_ptr<QSignalSpy>>& spies)
{
    int n = 0;
    for (const auto& spy : spies)
        n += spy->count();
    return n;
}

// Records, in arrival order, the signals a running device and one message emit on the worker
// thread. Queued connections: the log is only touched on the test's thread.
class SessionLog : public QObject
{
public:
    // The log is the context object of each connection, so the calls are queued to the thread that
    // created it and run only while that thread's event loop turns. Nothing emitted before
    // construction is recorded.
    SessionLog(Device* device, Message* message)
    {
        const auto q = Qt::QueuedConnection;
        connect(
            device, &Device::handshakeStarted, this, [this] { add("handshakeStarted"); }, q);
        connect(
            device, &Device::connectedChanged, this,
            [this](bool c) { add(c ? "connectedChanged true" : "connectedChanged false"); }, q);
        connect(
            device, &Device::connected, this, [this] { add("connected"); }, q);
        connect(
            device, &Device::disconnected, this, [this] { add("disconnected"); }, q);
        // Device and message both report a sent or failed request, so the device's entries carry a
        // prefix. The message pointer is ignored, so a late queued call never touches the message
        // itself.
        connect(
            device, &Device::sent, this, [this](Message*) { add("device sent"); }, q);
        connect(
            device, &Device::sendFailed, this,
            [this](Message*, uchar e) { add(QString("device sendFailed %1").arg(e)); }, q);
        connect(
            device, &Device::received, this, [this](Message*) { add("device received"); }, q);
        connect(
            device, &Device::receiveFailed, this,
            [this](Message*, uchar e) { add(QString("device receiveFailed %1").arg(e)); }, q);
        connect(
            message, &Message::sent, this, [this] { add("sent"); }, q);
        connect(
            message, &Message::sendFailed, this,
            [this](uchar e) { add(QString("sendFailed %1").arg(e)); }, q);
    }

    QStringList events;

private:
    void add(const QString& event) { events << event; }
};

} // namespace

class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Only commandEndsSession starts the meter's worker thread. The other tests call exchange() or
    // read() directly and look at the result right after the call returns.
    void requestBytes_data();
    void requestBytes();
    void updateTimeSetsClockAhead();
    void triggerParameters_data();
    void triggerParameters();
    void foreignReplyIgnored_data();
    void foreignReplyIgnored();
    void deviceStatus_data();
    void deviceStatus();
    void readTime_data();
    void readTime();
    void readIsPublic_data();
    void readIsPublic();
    void commandEndsSession_data();
    void commandEndsSession();
};

// The expected bytes are a zero, the command and its payload. For command 10 that is the trigger
// number in four bytes, lowest first, a zero and the parameter length. UpdateTime has no row
// because its request depends on the current time; updateTimeSetsClockAhead covers it.
void CommandsTest::requestBytes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("expectsResponse");

    QTest::newRow("Reset") << "Reset" << request({0, 8}) << false;
    QTest::newRow("Erase") << "Erase" << request({0, 10, 1, 0, 0, 0, 0, 0}) << false;
    QTest::newRow("LockConfig locked") << "LockConfig locked" << request({0, 3, 1}) << false;
    QTest::newRow("LockConfig unlocked") << "LockConfig unlocked" << request({0, 3, 0}) << false;
    QTest::newRow("LockConfig set locked")
        << "LockConfig set locked" << request({0, 3, 1}) << false;
    QTest::newRow("LockConfig set unlocked")
        << "LockConfig set unlocked" << request({0, 3, 0}) << false;
    QTest::newRow("ReadTime") << "ReadTime" << request({0, 10, 2, 0, 0, 0, 0, 0}) << true;
    QTest::newRow("DeviceStatus") << "DeviceStatus" << request({0, 10, 3, 0, 0, 0, 0, 0}) << true;
    QTest::newRow("ReadIsPublic") << "ReadIsPublic" << request({0, 10, 8, 0, 0, 0, 0, 0}) << true;
    QTest::newRow("UserTrigger wide number")
        << "UserTrigger wide number" << request({0, 10, 1, 2, 3, 4, 0, 0}) << true;
    QTest::newRow("UserTrigger without reply")
        << "UserTrigger without reply" << request({0, 10, 5, 0, 0, 0, 0, 0}) << false;
}

void CommandsTest::requestBytes()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, expected);
    QFETCH(bool, expectsResponse);

    const std::unique_ptr<Message> message = makeCommand(command);
    QVERIFY(message);
    QCOMPARE(message->expectsResponse(), expectsResponse);

    Meter meter;
    // Whatever is asked, the meter echoes it with a valid clock reading as parameters.
    meter.setResponder([](const QByteArray& written) {
        // The request has a leading zero that the reply lacks, so every byte moves down by one:
        // the command goes from index 1 to 0 and the trigger from 2..5 to 1..4. The uchar casts
        // keep bytes of 0x80 and above from turning negative.
        QByteArray r = report({uchar(written.at(1)), uchar(written.at(2)), uchar(written.at(3)),
                               uchar(written.at(4)), uchar(written.at(5)), 0, 6});
        // One canned reply has to satisfy every command that waits for an answer. ReadTime is the
        // strict one: it takes six bytes and fails with five or seven, hence the length of 6.
        r.replace(7, 6, QByteArray::fromHex("150814140630"));
        return QList<QByteArray>{r};
    });
    QCOMPARE(meter.exchange(message.get()), Device::Success);
    // Each command is a single write, whether or not a reply follows.
    QCOMPARE(meter.written().size(), 1);
    // Compared as hex so that a mismatch prints readable bytes.
    QCOMPARE(meter.written().at(0).toHex(), expected.toHex());
}

void CommandsTest::updateTimeSetsClockAhead()
{
    Meter meter;
    UpdateTime update;
    QSignalSpy updated(&update, &UpdateTime::timeUpdated);
    // A reply that echoes trigger 2 with no parameters is enough for the update to count as done.
    meter.setResponder([](const QByteArray&) { return QList<QByteArray>{triggerReply(2, 0, {})}; });

    // The stamp carries whole seconds, so the lower bound drops the milliseconds.
    QDateTime before = QDateTime::currentDateTimeUtc();
    before = before.addMSecs(-before.time().msec());
    // The request is built somewhere between the two clock readings, so the stamp must lie between
    // them once both are moved by 3 s. With 12:00:10.700 before and the write at 10.750, the stamp
    // is 12:00:13; the bound cut to 10.000 allows it, while 13.700 would not.
    QCOMPARE(meter.exchange(&update), Device::Success);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(updated.count(), 1);

    const QByteArray written = meter.written().value(0);
    QCOMPARE(written.size(), Request::Size);
    // @1 10, @2..5 trigger 2, @6 0, @7 six parameter bytes, @8..13 the stamp, the rest zero.
    QCOMPARE(written.left(8).toHex(), request({0, 10, 2, 0, 0, 0, 0, 6}).left(8).toHex());
    // The stamp ends at index 13, so from 14 on nothing may be left over.
    QCOMPARE(written.mid(14), QByteArray(Request::Size - 14, '\0'));
    QVERIFY2(uchar(written.at(13)) & 0x80, "the meter wants bit 7 of the seconds set");

    // The stamp is read from index 8 of the written request, just behind the length byte, and
    // turned back into a date so that the check does not depend on its byte encoding.
    const DeviceDateTime stamp =
        DateTimeConverter::fromBytes(reinterpret_cast<const uint8_t*>(written.constData() + 8));
    const QDateTime sent = DateTimeConverter::fromDevice(&stamp);
    QVERIFY2(
        sent >= before.addSecs(3) && sent <= after.addSecs(3),
        qPrintable(sent.toString(Qt::ISODate) + " not 3 s after " + before.toString(Qt::ISODate)));
}

// The limit lies between 18 and 19 parameter bytes. 255 is the largest length that fits the length
// argument and guards against a sum that wraps round in a uchar.
void CommandsTest::triggerParameters_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("none") << 0 << true;
    QTest::newRow("a time stamp") << 6 << true;
    QTest::newRow("all the room there is") << 18 << true;
    QTest::newRow("one too many") << 19 << false;
    QTest::newRow("far too many") << 255 << false;
}

// Sends a trigger of each length and checks either the exact request or a refusal that leaves the
// wire untouched.
void CommandsTest::triggerParameters()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);

    Meter meter;
    meter.setResponder([](const QByteArray&) { return QList<QByteArray>{triggerReply(7, 0, {})}; });
    ParameterTrigger trigger{uchar(length)};
    QSignalSpy deviceFailed(&meter, &Device::sendFailed);
    QSignalSpy failed(&trigger, &Message::sendFailed);

    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, "Parameters for user trigger required more space than "
                                           "was allocated in the bootloader.");
    const Device::ErrorCode result = meter.exchange(&trigger);

    if (!accepted) {
        // The refusal comes while the request is being built, so nothing is written and the
        // scripted reply is never asked for.
        QCOMPARE(result, Device::Failed);
        QVERIFY(meter.written().isEmpty());
        QCOMPARE(deviceFailed.count(), 1);
        QCOMPARE(deviceFailed.at(0).at(0).value<Message*>(), &trigger);
        // Code 255 marks a request that could not be built. It reaches listeners twice, from the
        // device together with the message and from the message itself, and differs from the 1
        // reported when a write does not go through.
        QCOMPARE(deviceFailed.at(0).at(1).value<uchar>(), uchar(255));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<uchar>(), uchar(255));
        return;
    }
    QCOMPARE(result, Device::Success);
    QCOMPARE(deviceFailed.count() + failed.count(), 0);
    // The length stands at index 7 and the parameters start at 8, so the longest accepted set
    // fills 8 to 25.
    QByteArray expected = request({0, 10, 7, 0, 0, 0, 0, length});
    for (int i = 0; i < length; ++i)
        expected[8 + i] = char(i + 1);
    QCOMPARE(meter.written().value(0).toHex(), expected.toHex());
}

void CommandsTest::foreignReplyIgnored_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("ReadTime") << "ReadTime";
    QTest::newRow("UpdateTime") << "UpdateTime";
    QTest::newRow("DeviceStatus") << "DeviceStatus";
    QTest::newRow("ReadIsPublic") << "ReadIsPublic";
}

void CommandsTest::foreignReplyIgnored()
{
    QFETCH(QString, command);

    Meter meter;
    const std::unique_ptr<Message> message = makeCommand(command);
    // The spies are attached before the reply is read, since an earlier emission would go unseen.
    const auto spies = spyOnAllSignals(message.get());
    QVERIFY(spies.size() >= 4); // at least the four of every message

    // A reply to another command with a plausible trigger payload.
    const Response reply = responseOf(triggerReply(8, 6, QByteArray::fromHex("0103ff010630"), 12));
    // The reply is a well-formed trigger reply except for command 12 in place of 10. Its length of
    // 6 is the one ReadTime accepts and more than DeviceStatus needs, so the length alone gives
    // these two no reason to refuse it.
    QTest::ignoreMessage(QtWarningMsg, "Received incorrect response type.");
    QCOMPARE(message->read(&reply, &meter), Message::IncorrectCommand);
    QCOMPARE(totalCount(spies), 0);
}

void CommandsTest::deviceStatus_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<bool>("memoryDisabled");
    QTest::addColumn<int>("voltageSignals");
    QTest::addColumn<int>("memorySignals");

    // Each row starts from a status that read raw 100 (0.3935... V) with the memory disabled.
    const double primed = 0.39354838709677414;
    const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    // The voltage is raw * 4.026 / 1023, so 1023 gives the full 4.026. With only two parameter
    // bytes there is no memory byte: the flag keeps its earlier value and its signal stays silent.
    QTest::newRow("raw 1023, voltage only") << 2 << hex("03ff") << true << 4.026 << true << 1 << 0;
    QTest::newRow("raw 0") << 2 << hex("0000") << true << 0.0 << true << 1 << 0;
    // 01 00 is read as 256, which gives about 1.007 V. Read the other way round it would be 1, or
    // about 0.004 V.
    QTest::newRow("high byte first")
        << 2 << hex("0100") << true << 1.007483870967742 << true << 1 << 0;
    QTest::newRow("memory enabled") << 3 << hex("03ff00") << true << 4.026 << false << 1 << 1;
    // The memory was already disabled, yet one signal is expected: it follows the arrival of the
    // byte, not a change of its value.
    QTest::newRow("memory disabled")
        << 3 << hex("020001") << true << 2.014967741935484 << true << 1 << 1;
    QTest::newRow("any non-zero byte disables")
        << 3 << hex("000080") << true << 0.0 << true << 1 << 1;
    // A length beyond the report is not refused, because only a minimum is required; the bytes
    // used are the same three as in the row for enabled memory.
    QTest::newRow("length past the report")
        << 255 << hex("03ff00") << true << 4.026 << false << 1 << 1;
    // Two bytes are the minimum, since the voltage needs both. A shorter reply fails as a whole
    // and leaves the voltage and the flag as they were, without a signal.
    QTest::newRow("length 1") << 1 << hex("03ff00") << false << primed << true << 0 << 0;
    QTest::newRow("length 0") << 0 << hex("03ff00") << false << primed << true << 0 << 0;
}

void CommandsTest::deviceStatus()
{
    QFETCH(int, length);
    QFETCH(QByteArray, parameters);
    QFETCH(bool, accepted);
    QFETCH(double, voltage);
    QFETCH(bool, memoryDisabled);
    QFETCH(int, voltageSignals);
    QFETCH(int, memorySignals);

    Meter meter;
    DeviceStatus status;
    QCOMPARE(status.batteryVoltage(), 0.0);
    QCOMPARE(status.isMemoryDisabled(), false);
    // Sets the starting state with a real reply: 00 64 is raw 100 and the third byte disables the
    // memory. Both differ from the initial 0.0 and false, so a refused reply that resets them is
    // noticed.
    meter.queueReport(triggerReply(3, 3, QByteArray::fromHex("006401")));
    QCOMPARE(meter.exchange(&status), Device::Success);
    QVERIFY(status.isMemoryDisabled());

    // Attached after the first reply, so the counts cover only the second one.
    QSignalSpy voltageSpy(&status, &DeviceStatus::batteryVoltageChanged);
    QSignalSpy memorySpy(&status, &DeviceStatus::memoryDisabledChanged);
    QSignalSpy receiveFailed(&status, &Message::receiveFailed);
    meter.queueReport(triggerReply(3, length, parameters));
    QCOMPARE(meter.exchange(&status), accepted ? Device::Success : Device::Failed);

    QCOMPARE(status.batteryVoltage(), voltage);
    // The properties are compared as well as the getters, because bindings read the values through
    // them.
    QCOMPARE(status.property("batteryVoltage").toDouble(), voltage);
    QCOMPARE(status.isMemoryDisabled(), memoryDisabled);
    QCOMPARE(status.property("memoryDisabled").toBool(), memoryDisabled);
    QCOMPARE(voltageSpy.count(), voltageSignals);
    QCOMPARE(memorySpy.count(), memorySignals);
    QCOMPARE(receiveFailed.count(), accepted ? 0 : 1);
}

void CommandsTest::readTime_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("validTime");

    // Taken from the computer's clock when the table is filled, so the row gives a difference of
    // nearly an hour with a positive sign, while the fixed stamp of the first row gives whatever
    // the current date makes of it.
    const QDateTime hourAhead = QDateTime::currentDateTimeUtc().addSecs(3600);
    const DeviceDateTime ahead = DateTimeConverter::fromQDateTime(&hourAhead);
    // Copies the six bytes, so the row does not depend on the local structure.
    const QByteArray aheadBytes(reinterpret_cast<const char*>(&ahead), 6);

    QTest::newRow("clock") << 6 << QByteArray::fromHex("150814140630") << true << true;
    QTest::newRow("clock an hour ahead") << 6 << aheadBytes << true << true;
    // The length must be exactly 6. The stamp in these rows is valid, so the length byte alone
    // causes the failure.
    QTest::newRow("length 5") << 5 << QByteArray::fromHex("150814140630") << false << false;
    QTest::newRow("length 7") << 7 << QByteArray::fromHex("150814140630") << false << false;
    QTest::newRow("length past the report")
        << 255 << QByteArray::fromHex("150814140630") << false << false;
    // Differs from the first row only in its second byte, 13 instead of 08. The reply is well
    // formed, so the exchange succeeds; only the time in it is unusable.
    QTest::newRow("clock not set to a valid time")
        << 6 << QByteArray::fromHex("151314140630") << true << false;
}

void CommandsTest::readTime()
{
    QFETCH(int, length);
    QFETCH(QByteArray, stamp);
    QFETCH(bool, accepted);
    QFETCH(bool, validTime);

    Meter meter;
    ReadTime readTime;
    QSignalSpy available(&readTime, &ReadTime::timeAvailable);
    QSignalSpy differenceChanged(&readTime, &ReadTime::timeDifferenceChanged);

    meter.queueReport(triggerReply(2, length, stamp));
    if (accepted && !validTime)
        QTest::ignoreMessage(QtWarningMsg, "The meter's clock does not hold a valid time.");
    // The two clock readings enclose the moment at which the query compares the meter's time with
    // the computer's.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(meter.exchange(&readTime), accepted ? Device::Success : Device::Failed);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // A refused reply leaves the query as it was created: no signal and a difference of 0.
    if (!accepted) {
        QCOMPARE(available.count() + differenceChanged.count(), 0);
        QCOMPARE(readTime.timeDifference(), 0);
        return;
    }
    const DeviceDateTime s =
        DateTimeConverter::fromBytes(reinterpret_cast<const uint8_t*>(stamp.constData()));
    const QDateTime meterTime = DateTimeConverter::fromDevice(&s);
    // The time is announced even when it is invalid, so a receiver has to check it before use.
    QCOMPARE(available.count(), 1);
    QCOMPARE(available.at(0).at(0).toDateTime(), meterTime);

    // No difference can be worked out from an invalid time, so the value stays 0 and its signal is
    // not emitted.
    if (!validTime) {
        QCOMPARE(differenceChanged.count(), 0);
        QCOMPARE(readTime.timeDifference(), 0);
        return;
    }
    // Positive when the meter is ahead of the computer.
    QCOMPARE(differenceChanged.count(), 1);
    const qint64 difference = readTime.timeDifference();
    // The difference is in milliseconds, meter minus computer. A later computer reading makes it
    // smaller, so the lower bound uses after: a meter at 5000 read between 1000 and 1010 must give
    // 3990 to 4000.
    QVERIFY2(difference >= meterTime.toMSecsSinceEpoch() - after &&
                 difference <= meterTime.toMSecsSinceEpoch() - before,
             qPrintable(QString::number(difference)));
    QCOMPARE(readTime.property("timeDifference").toLongLong(), difference);
}

void CommandsTest::readIsPublic_data()
{
    QTest::addColumn<quint32>("echo");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("isPublic");

    // Each row starts from a query that last read "public".
    QTest::newRow("public") << 8u << 1 << 1 << true;
    QTest::newRow("occupational") << 8u << 1 << 0 << false;
    QTest::newRow("any non-zero value") << 8u << 1 << 0x80 << true;
    // The value byte is 1 here, but the echo names trigger 3, so the flag is cleared instead of
    // being kept.
    QTest::newRow("another trigger echoed") << 3u << 1 << 1 << false;
    // The low byte of 0x108 is 8, so comparing only that byte would wrongly take this echo as a
    // match.
    QTest::newRow("echo read as 32 bits") << 0x108u << 1 << 1 << false;
    // In this row and the two below, the value byte is 0 and would clear the flag if it were read.
    // A length other than 1 means that it is not, and the earlier "public" remains.
    QTest::newRow("length 0 keeps the flag") << 8u << 0 << 0 << true;
    QTest::newRow("length 2 keeps the flag") << 8u << 2 << 0 << true;
    QTest::newRow("length past the report keeps the flag") << 8u << 255 << 0 << true;
}

void CommandsTest::readIsPublic()
{
    QFETCH(quint32, echo);
    QFETCH(int, length);
    QFETCH(int, value);
    QFETCH(bool, isPublic);

    Meter meter;
    ReadIsPublic query;
    QCOMPARE(query.readIsPublic(), false);
    // The flag starts as false, so it is first set to true; otherwise the rows that keep it could
    // not be told from those that clear it.
    meter.queueReport(triggerReply(8, 1, QByteArray(1, '\1')));
    QCOMPARE(meter.exchange(&query), Device::Success);
    QCOMPARE(query.readIsPublic(), true);

    meter.queueReport(triggerReply(echo, length, QByteArray(1, char(value))));
    // An unexpected echo or length does not fail the exchange, so a caller cannot tell from the
    // result whether the flag was updated.
    QCOMPARE(meter.exchange(&query), Device::Success);
    QCOMPARE(query.readIsPublic(), isPublic);
}

// Each list is the complete sequence expected after the command is sent. The device's own signal
// comes before the message's in both the sent and the failed case.
void CommandsTest::commandEndsSession_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QStringList>("events");

    // Once written, the session goes down at once without waiting for a reply; the worker then
    // closes the link and, the meter still being there, connects again.
    const QStringList endsSession{"device sent",
                                  "sent",
                                  "connectedChanged false",
                                  "disconnected",
                                  "handshakeStarted",
                                  "connectedChanged true",
                                  "connected"};
    // A request that never goes out leaves the session up.
    const QStringList timesOut{"device sendFailed 1", "sendFailed 1"};

    QTest::newRow("Erase") << "Erase" << false << endsSession;
    QTest::newRow("Reset") << "Reset" << false << endsSession;
    QTest::newRow("Erase not written") << "Erase" << true << timesOut;
    QTest::newRow("Reset not written") << "Reset" << true << timesOut;
}

void CommandsTest::commandEndsSession()
{
    QFETCH(QString, command);
    QFETCH(bool, stall);
    QFETCH(QStringList, events);

    // Declared before the meter so that it is destroyed after it; the worker thread uses the
    // message through a plain pointer.
    const std::unique_ptr<Message> message = makeCommand(command);
    Meter meter;
    meter.setIntervals(20, 10);
    // connected() comes from the worker thread: counted here through a queued call.
    int connected = 0;
    QObject::connect(
        &meter, &Device::connected, this, [&connected] { ++connected; }, Qt::QueuedConnection);
    // Started only after the connection above is made, or the first connected() could be missed.
    meter.start();
    // Runs the event loop while it waits, which is what delivers the queued call and raises the
    // counter.
    QTRY_COMPARE_WITH_TIMEOUT(connected, 1, 2000);

    // Created once the session is up, so the first handshake is not in the log and the events
    // begin with the command's own.
    SessionLog log(&meter, message.get());
    // The write result is changed only now, so the first connection is made under normal
    // conditions and just the command fails to go out.
    if (stall)
        meter.setWriteResult(0);
    meter.send(message.get());
    // Waits for the number of events and then compares the lists, so that a wrong order or name is
    // shown in full instead of ending as a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), events.size(), 2000);
    QCOMPARE(log.events, events);
    // True in both cases for different reasons: a stalled command never dropped the session, and a
    // written one led to a new connection. The connect count below tells them apart, 2 meaning the
    // link was opened again.
    QCOMPARE(meter.isConnected(), true);
    if (!stall)
        QCOMPARE(meter.connectCount(), 2);

    // The worker has to finish before the log, the meter and the message go out of scope.
    meter.stop();
    QVERIFY(meter.wait(2000));
}

QTEST_GUILESS_MAIN(CommandsTest)
#include "tst_commands.moc"
