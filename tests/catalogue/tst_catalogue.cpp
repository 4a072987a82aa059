// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue walk against crafted header replies: flag signals and their order, the end of
// the walk, the order and de-duplication of entries, and the request lengths near the end of the
// external memory.

#include "EventLog.h"
#include "ScriptedTransport.h"
#include "TestDevice.h"

#include "DataEntry.h"
#include "FetchDataEntries.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using Scripted = ScriptedTransport<TestDevice>;

namespace {

struct Header
{
    uint32_t next;
    int kind = 0;
    uint32_t address = 0;
    QByteArray stamp = QByteArray(6, '\0');
};

QByteArray headerReply(const Header& h)
{
    QByteArray r(64, '\0');
    r[0] = 13;
    for (int i = 0; i < 4; ++i)
        r[1 + i] = char(h.next >> (8 * i));
    r[6] = char(h.kind);
    for (int i = 0; i < 4; ++i)
        r[7 + i] = char(h.address >> (8 * (3 - i))); // big-endian
    r.replace(11, 6, h.stamp);
    return r;
}

QByteArray stampAt(int hour, int minute = 0)
{
    const auto bcd = [](int v) { return char((v / 10) << 4 | v % 10); };
    return QByteArray() + bcd(15) + bcd(8) + bcd(14) + bcd(hour) + bcd(minute) + char(0x80);
}

} // namespace

class CatalogueTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Scripted> m_device;

    // Answers the walk's requests with the given replies, one per request, in order.
    void script(QList<Header> headers)
    {
        m_device = std::make_unique<Scripted>();
        m_device->details()->bytesPerPacket = 58;
        auto queue = std::make_shared<QList<Header>>(headers);
        m_device->setResponder([queue](const QByteArray&) {
            if (queue->isEmpty())
                return QList<QByteArray>();
            return QList<QByteArray>{headerReply(queue->takeFirst())};
        });
    }

    int pump(Message* message)
    {
        int exchanges = 0;
        for (Message* next = message; next; next = m_device->takePendingPacket()) {
            m_device->exchange(next);
            ++exchanges;
        }
        return exchanges;
    }

    static void watch(EventLog& log, FetchDataEntries* c)
    {
        log.watch(c, &FetchDataEntries::fieldHeadersAvailable, "fieldHeadersAvailable");
        log.watch(c, &FetchDataEntries::audioHeadersAvailable, "audioHeadersAvailable");
        log.watch(c, &FetchDataEntries::allHeadersAvailable, "allHeadersAvailable");
        log.watch(c, &FetchDataEntries::hasFieldHeadersChanged, "hasFieldHeadersChanged");
        log.watch(c, &FetchDataEntries::hasAudioHeadersChanged, "hasAudioHeadersChanged");
        log.watch(c, &FetchDataEntries::hasAllHeadersChanged, "hasAllHeadersChanged");
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("korvane.link.debug=false"); }

    void walkAnnouncesEachAreaInOrder()
    {
        script({{0xF0000100}, {0xF00FFFFF}, {0xF03FFFFF}, {0xF0400000}});
        FetchDataEntries catalogue;
        EventLog log;
        watch(log, &catalogue);
        QCOMPARE(pump(&catalogue), 3);
        QCoreApplication::processEvents();
        QCOMPARE(log.events(),
                 QStringList({"hasFieldHeadersChanged true false", "fieldHeadersAvailable false",
                              "hasAudioHeadersChanged true false", "audioHeadersAvailable false",
                              "hasAllHeadersChanged true false", "allHeadersAvailable false"}));
        QVERIFY(catalogue.hasAllHeaders());
        QCOMPARE(m_device->written().at(1).mid(2, 4), QByteArray::fromHex("000100f0"));
    }

    void oneReplyCanEndTheWalk()
    {
        script({{0xF0400000}});
        FetchDataEntries catalogue;
        EventLog log;
        watch(log, &catalogue);
        QCOMPARE(pump(&catalogue), 1);
        QCoreApplication::processEvents();
        QCOMPARE(log.count(), 6);
        QVERIFY(catalogue.hasFieldHeaders() && catalogue.hasAudioHeaders());
    }

    void entriesAreListedNewestFirstOnce()
    {
        script({{0xF0000100, 1, 0xF0000008, stampAt(10)},
                {0xF0000200, 1, 0xF0000108, stampAt(12)},
                {0xF0000300, 1, 0xF0000208, stampAt(11)},
                {0xF0000400, 2, 0xF0100008, stampAt(12)}, // a voice note of the same second
                {0xF0000500, 0},                          // empty slot
                {0xF0000600, 7, 0xF0000508, stampAt(9)},  // unknown kind
                {0xF0000700, 1, 0xF0000108, stampAt(12)}, // the same recording again
                {0xF0400000}});
        auto catalogue = std::make_unique<FetchDataEntries>();
        QSignalSpy changed(catalogue.get(), &FetchDataEntries::dataEntriesChanged);
        pump(catalogue.get());
        QCOMPARE(changed.count(), 4);
        const QList<QObject*> entries = catalogue->dataEntries();
        QStringList listed;
        for (QObject* o : entries) {
            auto entry = qobject_cast<DataEntry*>(o);
            QVERIFY(entry);
            QCOMPARE(entry->thread(), QThread::currentThread());
            listed.append(QStringLiteral("%1 %2 %3")
                              .arg(entry->dateTime().toUTC().toString("HH:mm"))
                              .arg(entry->type() == DataEntry::Field ? "field" : "audio")
                              .arg(entry->absoluteAddress(), 0, 16));
        }
        // Within one second the later written (higher address) comes first.
        QCOMPARE(listed, QStringList({"12:00 audio f0100008", "12:00 field f0000108",
                                      "11:00 field f0000208", "10:00 field f0000008"}));

        // Every entry ever found, the unlisted duplicate too, goes with the catalogue.
        QSignalSpy gone(entries.first(), &QObject::destroyed);
        catalogue.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(gone.count(), 1);
    }

    // Each entry's read is bounded by where the next recording of its area begins, or the area's
    // end; the walk finds them in any order, and a later find tightens an earlier bound.
    void readBoundsFollowTheNextRecordingOfTheArea()
    {
        script({{0xF0000100, 1, 0xF0020008, stampAt(10)},
                {0xF0000200, 1, 0xF0000008, stampAt(8)},
                {0xF0000300, 2, 0xF0100008, stampAt(9)},
                {0xF0000400, 1, 0xF0010008, stampAt(9, 30)},
                {0xF0000500, 2, 0xF0180008, stampAt(11)},
                {0xF0400000}});
        FetchDataEntries catalogue;
        pump(&catalogue);
        QMap<ulong, ulong> bounds;
        for (QObject* o : catalogue.dataEntries()) {
            auto* entry = qobject_cast<DataEntry*>(o);
            bounds.insert(entry->absoluteAddress(), entry->readBound());
        }
        const QMap<ulong, ulong> expected{{0xF0000008, 0xF0010008},
                                          {0xF0010008, 0xF0020008},
                                          {0xF0020008, 0xF0100000}, // the field area's end
                                          {0xF0100008, 0xF0180008},
                                          {0xF0180008, 0xF0400000}}; // the memory's end
        QCOMPARE(bounds, expected);
        auto* first = qobject_cast<DataEntry*>(catalogue.dataEntries().last());
        QCOMPARE(first->expectedBytes(), qint64(0x10000));
    }

    void entryOnItsWayGoesWithTheCatalogue()
    {
        // The walk runs on the worker, the catalogue lives here: a found entry reaches the list
        // through a queued call. If the catalogue goes first (the session destroyed in the
        // middle of a walk), that call never runs; the entry must go with the catalogue anyway.
        script({{0xF0400000, 1, 0xF0000008, stampAt(10)}});
        auto catalogue = std::make_unique<FetchDataEntries>();
        QPointer<DataEntry> found;
        auto* headerRead = catalogue->findChild<ReadHeader*>();
        QVERIFY(headerRead);
        connect(
            headerRead, &ReadHeader::dataEntryRead, this,
            [&found](DataEntry* entry) { found = entry; }, Qt::DirectConnection);
        std::unique_ptr<QThread> worker(
            QThread::create([&] { m_device->exchange(catalogue.get()); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QVERIFY(found);
        QVERIFY(catalogue->dataEntries().isEmpty()); // the queued call has not run

        catalogue.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!found);
    }

    void refreshKeepsTheListAndResetForgetsIt()
    {
        script({{0xF0000100, 1, 0xF0000008, stampAt(10)},
                {0xF0400000},
                {0xF0000100, 1, 0xF0000008, stampAt(10)},
                {0xF0000200, 1, 0xF0000108, stampAt(13)},
                {0xF0400000}});
        FetchDataEntries catalogue;
        pump(&catalogue);
        EventLog log;
        watch(log, &catalogue);
        catalogue.refresh();
        QVERIFY(!catalogue.hasAllHeaders());
        pump(&catalogue);
        QCoreApplication::processEvents();
        QCOMPARE(catalogue.dataEntries().size(), 2);
        QCOMPARE(log.events().mid(0, 3), QStringList({"hasFieldHeadersChanged false true",
                                                      "hasAudioHeadersChanged false true",
                                                      "hasAllHeadersChanged false true"}));
        QVERIFY(log.contains("allHeadersAvailable true"));
        QCOMPARE(m_device->written().at(2).mid(2, 4), QByteArray::fromHex("000000f0"));

        catalogue.reset();
        QVERIFY(catalogue.dataEntries().isEmpty());
    }

    // A reply that leaves the walk where it was (or sends it back) is a meter busy there: the
    // same address is asked again, a bounded number of times in a row, and then the walk
    // fails. It keeps what it found.
    void stalledWalk_data()
    {
        QTest::addColumn<int>("stalled"); // replies in a row that do not move the walk
        QTest::addColumn<uint>("stalledAt");
        QTest::addColumn<bool>("fails");
        QTest::newRow("one, then on") << 1 << 0xF0000100u << false;
        QTest::newRow("as many as are asked again")
            << FetchDataEntries::MaximumStalledReplies << 0xF0000100u << false;
        QTest::newRow("one more: the walk fails")
            << FetchDataEntries::MaximumStalledReplies + 1 << 0xF0000100u << true;
        QTest::newRow("back to the start, for ever") << 100 << 0xF0000000u << true;
    }
    void stalledWalk()
    {
        QFETCH(int, stalled);
        QFETCH(uint, stalledAt);
        QFETCH(bool, fails);
        QList<Header> replies{{0xF0000100, 1, 0xF0000008, stampAt(10)}};
        for (int i = 0; i < stalled; ++i)
            replies.append({stalledAt});
        replies.append({0xF0400000});
        script(replies);
        FetchDataEntries catalogue;
        QSignalSpy failed(&catalogue, &FetchDataEntries::headersFailed);
        if (fails)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("^Header walk did not advance past 0xf0000100"));

        const int exchanges = pump(&catalogue);
        QCOMPARE(catalogue.hasFailed(), fails);
        QCOMPARE(catalogue.hasAllHeaders(), !fails);
        QCOMPARE(failed.count(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(failed.first().first().toBool(), false);
        // Each one asked again at the address where the walk stands.
        const int asked = fails ? FetchDataEntries::MaximumStalledReplies + 1 : stalled;
        QCOMPARE(exchanges, 1 + asked + (fails ? 0 : 1));
        for (int i = 1; i <= asked; ++i)
            QCOMPARE(m_device->written().at(i).mid(2, 4), QByteArray::fromHex("000100f0"));
        QCoreApplication::processEvents();
        QCOMPARE(catalogue.dataEntries().size(), 1);
    }

    // A transfer of the walk that fails (here: no reply in time) fails the walk at once, with
    // the entries found so far. A refresh walks again from the start; as no walk before it has
    // completed (the screens show the malfunction notice, not an index), it reports as the
    // first. Once one has completed, every later walk is a refresh, failed ones included.
    void failedTransferFailsTheWalk()
    {
        script({{0xF0000100, 1, 0xF0000008, stampAt(10)}});
        m_device->setIntervals(20, 20);
        FetchDataEntries catalogue;
        QSignalSpy failed(&catalogue, &FetchDataEntries::headersFailed);
        QCOMPARE(pump(&catalogue), 2);
        QCOMPARE(failed.count(), 1);
        QVERIFY(catalogue.hasFailed() && !catalogue.hasAllHeaders());
        QCoreApplication::processEvents();
        QCOMPARE(catalogue.dataEntries().size(), 1);

        script({{0xF0000100, 1, 0xF0000008, stampAt(10)},
                {0xF0000200, 1, 0xF0000108, stampAt(11)},
                {0xF0400000}});
        QSignalSpy all(&catalogue, &FetchDataEntries::allHeadersAvailable);
        catalogue.refresh();
        QVERIFY(!catalogue.hasFailed());
        QCOMPARE(pump(&catalogue), 3);
        QCOMPARE(all.count(), 1);
        QCOMPARE(all.first().first().toBool(), false);
        QCOMPARE(failed.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(catalogue.dataEntries().size(), 2);

        script({{0xF0000100, 1, 0xF0000008, stampAt(10)}});
        catalogue.refresh();
        QCOMPARE(pump(&catalogue), 2);
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.last().first().toBool(), true);
        script({{0xF0000100, 1, 0xF0000008, stampAt(10)},
                {0xF0000200, 1, 0xF0000108, stampAt(11)},
                {0xF0400000}});
        catalogue.refresh();
        QCOMPARE(pump(&catalogue), 3);
        QCOMPARE(all.count(), 2);
        QCOMPARE(all.last().first().toBool(), true);
    }

    // Recordings whose stamps cannot be read each keep a place of their own, after all the
    // recordings with valid stamps (the later written, at the higher address, first), and are
    // not valid. A refresh finds them again under the same keys.
    void invalidStampsAreListedApart()
    {
        const QByteArray impossible = QByteArray::fromHex("2a1b1c3d4e5f");
        const QByteArray erased(6, char(0xFF));
        const QList<Header> walk{
            {0xF0000100, 1, 0xF0000008, impossible}, {0xF0000200, 1, 0xF0000108, stampAt(10)},
            {0xF0000300, 2, 0xF0000208, erased},     {0xF0000400, 1, 0xF0000308, impossible},
            {0xF0000500, 1, 0xF0000408, stampAt(9)}, {0xF0400000}};
        script(walk + walk);
        FetchDataEntries catalogue;
        pump(&catalogue);
        QCoreApplication::processEvents();
        catalogue.refresh();
        pump(&catalogue);
        QCoreApplication::processEvents();

        QStringList listed;
        for (QObject* o : catalogue.dataEntries()) {
            auto* entry = qobject_cast<DataEntry*>(o);
            QVERIFY(entry);
            QCOMPARE(entry->isValid(), entry->dateTime().isValid());
            listed << QStringLiteral("%1 %2")
                          .arg(entry->absoluteAddress(), 0, 16)
                          .arg(entry->dateTime().isValid()
                                   ? entry->dateTime().toUTC().toString("HH:mm")
                                   : QStringLiteral("invalid"));
        }
        QCOMPARE(listed, QStringList({"f0000108 10:00", "f0000408 09:00", "f0000308 invalid",
                                      "f0000208 invalid", "f0000008 invalid"}));
    }

    void requestLengthNearTheMemoryEnd_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("length");
        QTest::newRow("0xF03FFFC0") << 0xF03FFFC0u << 58;
        QTest::newRow("0xF03FFFF0") << 0xF03FFFF0u << 16;
    }
    void requestLengthNearTheMemoryEnd()
    {
        QFETCH(uint, address);
        QFETCH(int, length);
        script({{0xF0400000}});
        ReadHeader read;
        read.setAbsoluteAddress(address);
        m_device->exchange(&read);
        QCOMPARE(int(uchar(m_device->written().first().at(6))), length);
    }
};

QTEST_GUILESS_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
