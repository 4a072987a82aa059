// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveChoice.h"
#include "ArchiveRows.h"
#include "ArchiveSelection.h"
#include "ArchiveSettings.h"
#include "ArchivedRecording.h"
#include "FieldReport.h"
#include "SurveyWriter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVector>

class Archive;
class FieldDataEntry;
class ArchiveWatcher;

// What the archive view shows of the archive: every archived recording, grouped by meter and by
// day, newest first, narrowed by a search over site, operator, note and meter (rows); the
// recording selected, decoded as a read from the meter decodes it, with what users wrote about
// it (selection); the recordings chosen for a survey report (choice).
//
// The rows follow the search a short while after its text last changed, so that typing never
// waits for them; rowsChanged() says when they have.
// The archive is opened on the first reload(), where settings says (with the server's password
// it holds), and opened again there when settings changes its location. Without settings: the
// location this run is given (KORVANE_ARCHIVE), else the one the settings file names
// (archive/location), else the default file.
// What other programs write to the archive while it is open shows without a reload: the server
// tells (PostgreSQL), or the file is looked at when the window becomes active and every few
// seconds (SQLite); the listing is then read again.
// Edits are written at once; one that fails leaves the archive as it was and says why in
// errorString.
class ArchiveBrowser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ArchiveSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString location READ location NOTIFY openChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(ArchiveRows* rows READ rows CONSTANT)
    Q_PROPERTY(int recordingCount READ recordingCount NOTIFY rowsChanged)
    // How many recordings the search finds.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY rowsChanged)
    // "17 recordings"; "3 of 17 recordings" while a search narrows them.
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    Q_PROPERTY(ArchiveChoice* choice READ choice CONSTANT)
    Q_PROPERTY(ArchiveSelection* selection READ selection CONSTANT)
    Q_PROPERTY(SurveyWriter* survey READ survey CONSTANT)

public:
    explicit ArchiveBrowser(QObject* parent = nullptr);
    ~ArchiveBrowser() override;

    ArchiveSettings* settings() const { return m_settings; }
    void setSettings(ArchiveSettings* settings);
    bool isOpen() const;
    QString location() const;
    QString errorString() const { return m_error; }
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    ArchiveRows* rows() const { return m_rows; }
    int recordingCount() const { return m_rows->recordingCount(); }
    int shownCount() const { return m_rows->shownCount(); }
    ArchiveChoice* choice() const { return m_choice; }
    QString countText() const;
    ArchiveSelection* selection() const { return m_selection; }
    SurveyWriter* survey() const { return m_survey; }

    // The chosen ids, in the listing's order.
    QStringList chosen() const;

    // Opens the archive if it is not open yet and reads its listing again. False with
    // errorString on a failure.
    Q_INVOKABLE bool reload();
    // The archive may hold more than the rows show (a recording archived meanwhile): its
    // listing is read again a moment later, once for a burst of such changes, if it is open.
    Q_INVOKABLE void listingChanged();
    // Shows the recording in selection. An empty id shows nothing.
    Q_INVOKABLE bool select(const QString& id);
    // Writes one annotation of the selected recording: field is "site", "operator" or "note";
    // an empty text clears it.
    Q_INVOKABLE bool annotate(const QString& field, const QString& text);
    Q_INVOKABLE bool setMeterName(uint barcode, const QString& name);
    // date as yyyy-MM-dd; empty clears it. Anything else is refused.
    Q_INVOKABLE bool setMeterCalibrated(uint barcode, const QString& date);

    // The survey report's recordings.
    Q_INVOKABLE void setChosen(const QString& id, bool chosen);
    // Every recording of one meter's day, of one site (case aside), or all the rows show.
    Q_INVOKABLE void chooseDay(uint barcode, const QString& day);
    Q_INVOKABLE void chooseSite(const QString& site);
    Q_INVOKABLE void chooseShown();
    Q_INVOKABLE void clearChosen();

    // Starts writing the chosen field recordings as one survey report to the file at url, oldest
    // first, with the organisation and logo of the settings (report/organisation, report/logo),
    // on survey's thread. False, with errorString saying why, when none is chosen, the logo
    // cannot be read or a survey is still being written.
    Q_INVOKABLE bool writeSurvey(const QUrl& url);
    // The selected field recording's report, with its meter's name, calibration and the
    // recording's annotations.
    Q_INVOKABLE QByteArray reportPdf();
    // The report of the readings first..last of the selected recording (a span of its chart).
    Q_INVOKABLE QByteArray spanReportPdf(int first, int last);

signals:
    void settingsChanged();
    void openChanged();
    void errorStringChanged();
    void searchChanged();
    void rowsChanged();

private:
    bool ensureOpen();
    // Follows the open archive for other programs' changes (m_changeCheck runs while it does).
    void watch();
    void reopen();
    void setError(const QString& error);
    // After an edit of the meter: the archive's complaint when it failed, else its row anew.
    bool meterWritten(bool ok, quint32 barcode);
    void addChosen(const QVector<const ArchiveRows::Recording*>& recordings);
    // Where the reports' header comes from: the settings given, else settings of its own.
    ArchiveSettings* headerSettings();
    // The shown field recording's report (or that of a part of it), headed as the survey is.
    QByteArray render(const FieldDataEntry& field, const FieldReport::Part& part);

    QPointer<ArchiveSettings> m_settings;
    ArchiveSettings* m_ownSettings = nullptr; // a child, made when first needed
    QPointer<Archive> m_archive;              // the settings' shared connection, else a child
    QString m_error;
    QString m_search;
    QTimer m_searchDelay;
    QTimer m_reloadDelay;
    ArchiveRows* m_rows;           // child
    ArchiveChoice* m_choice;       // child
    ArchiveSelection* m_selection; // child
    SurveyWriter* m_survey;        // child
    ArchiveWatcher* m_watcher;     // child
    QTimer m_changeCheck;
};
