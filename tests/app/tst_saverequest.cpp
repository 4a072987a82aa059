// SPDX-License-Identifier: GPL-3.0-or-later
// The files the window saves: the name each save dialog suggests is the one the command line
// and the folder export write, and a name typed without an extension gets the kind's.

#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "SaveRequest.h"

#include <QSignalSpy>
#include <QTest>

// Checks SaveRequest without showing a dialog: the file name it suggests for each kind of file,
// the extension it adds to a typed name, and the URL it passes on when a choice is accepted. The
// two table-driven tests feed rows to the static functions suggestedName and withExtension. The
// last test drives one object through setKind and accept, and watches its accepted signal.
class SaveRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void suggestsTheCommandLinesName_data();
    void suggestsTheCommandLinesName();
    void addsTheExtension_data();
    void addsTheExtension();
    void acceptanceAddsTheExtension();
};

namespace {
// 09:00 UTC is 11:00 in Berlin (summer time), the zone the tests run in.
const QDateTime Start(QDate(2026, 5, 4), QTime(9, 0, 7), Qt::UTC);
} // namespace

void SaveRequestTest::suggestsTheCommandLinesName_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("recording");
    QTest::addColumn<QString>("expected");

    // recording: 0 none, 1 a field recording, 2 a voice note, 3 a field recording whose stamp
    // could not be read.
    QTest::newRow("report") << int(SaveRequest::Report) << 1
                            << QStringLiteral("20260504-110007_report.pdf");
    // Start has 7 seconds, so local time 11:00:07 on 4 May 2026 becomes 20260504-110007; the
    // ending depends on the kind.
    QTest::newRow("span") << int(SaveRequest::SpanReport) << 1
                          << QStringLiteral("20260504-110007_span.pdf");
    QTest::newRow("voice note") << int(SaveRequest::VoiceNote) << 2
                                << QStringLiteral("20260504-110007_audio.wav");
    // A survey report is not tied to one recording, so its name has no stamp and exists even with
    // a null recording.
    QTest::newRow("survey") << int(SaveRequest::SurveyReport) << 0
                            << QStringLiteral("survey_report.pdf");
    // With no valid stamp, the entry's second constructor argument, 0x1000, stands in as eight hex
    // digits, which still gives a usable name.
    QTest::newRow("unreadable stamp")
        << int(SaveRequest::Report) << 3 << QStringLiteral("invalid-00001000_report.pdf");
    // A report needs a recording to be named after; without one the suggestion is an empty string.
    QTest::newRow("report of nothing") << int(SaveRequest::Report) << 0 << QString();
}

void SaveRequestTest::suggestsTheCommandLinesName()
{
    QFETCH(int, kind);
    QFETCH(int, recording);
    QFETCH(QString, expected);

    FieldDataEntry field(Start, 0x1000, false);
    AudioDataEntry note(Start, 0x2000);
    FieldDataEntry unstamped(QDateTime(), 0x1000, false);
    // The order must match the numbers in the recording column, which index this array directly; 0
    // picks the null pointer.
    QObject* const recordings[] = {nullptr, &field, &note, &unstamped};
    QCOMPARE(SaveRequest::suggestedName(SaveRequest::Kind(kind), recordings[recording]), expected);

    // An object that was given no recording must agree with the static function called with null:
    // empty for Report, "survey_report.pdf" for SurveyReport.
    SaveRequest request;
    request.setKind(SaveRequest::Kind(kind));
    QCOMPARE(request.suggestedName(), SaveRequest::suggestedName(SaveRequest::Kind(kind), nullptr));
}

void SaveRequestTest::addsTheExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << "/tmp/report"
                          << "pdf"
                          << "/tmp/report.pdf";
    QTest::newRow("own kept") << "/tmp/report.pdf"
                              << "pdf"
                              << "/tmp/report.pdf";
    // The typed spelling stays as it is; upper case does not lead to "note.WAV.wav".
    QTest::newRow("other kept") << "/tmp/note.WAV"
                                << "wav"
                                << "/tmp/note.WAV";
    // The dot already typed is used, so the result is not "report..pdf".
    QTest::newRow("trailing dot") << "/tmp/report."
                                  << "pdf"
                                  << "/tmp/report.pdf";
    // A dot in a folder's name is not the file's extension.
    QTest::newRow("dotted folder") << "/tmp/site.v2/report"
                                   << "pdf"
                                   << "/tmp/site.v2/report.pdf";
    // Whatever follows the last dot of the file name counts as an extension, so "2" is kept and no
    // "pdf" is added.
    QTest::newRow("name with a dot") << "/tmp/hall.2"
                                     << "pdf"
                                     << "/tmp/hall.2";
    // An empty name stays empty instead of turning into a file called ".pdf".
    QTest::newRow("empty") << ""
                           << "pdf"
                           << "";
}

void SaveRequestTest::addsTheExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(SaveRequest::withExtension(typed, extension), expected);
}

void SaveRequestTest::acceptanceAddsTheExtension()
{
    SaveRequest request;
    request.setKind(SaveRequest::VoiceNote);
    QCOMPARE(request.nameFilters(), QStringList{QStringLiteral("WAV Audio Files (*.wav)")});
    // The spy has to be connected before accept is called, since it records only later emissions.
    QSignalSpy accepted(&request, &SaveRequest::accepted);
    request.accept(QUrl::fromLocalFile(QStringLiteral("/tmp/note")));
    QCOMPARE(accepted.size(), 1);
    // The signal carries the completed URL, not the one passed in, so its receiver need not add
    // the extension.
    QCOMPARE(accepted.at(0).at(0).toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/note.wav")));

    // The same object is reused for another kind, and its title must follow the change.
    request.setKind(SaveRequest::SpanReport);
    QCOMPARE(request.title(), QStringLiteral("Save PDF Report of the Span"));
    // Neither accept nor a change of kind may leave the request visible.
    QVERIFY(!request.isVisible());
}

// Runs with a QCoreApplication alone, so the code tested here must not need a GUI application.
QTEST_GUILESS_MAIN(SaveRequestTest)
#include "tst_saverequest.moc"
