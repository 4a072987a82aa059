// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveMeter.h"
#include "ArchiveSettings.h"
#include "ArchivedRecording.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class Archive;
class DataEntry;

// What the archive view shows of the archive: every archived recording, grouped by meter and by
// day, newest first, narrowed by a search over site, operator, note and meter; the recording
// selected, decoded as a read from the meter decodes it, with what users wrote about it; the
// recordings chosen for a survey report.
//
// rows is the list the view draws, one map a row, in order:
//   kind "meter"      barcode, barcodeText, name, calibrated ("yyyy-MM-dd" or ""), title (the
//                     name, or the barcode while it has none)
//   kind "day"        barcode, day (the local date as "yyyy-MM-dd"; "" for recordings without a
//                     valid time stamp), title
//   kind "recording"  id, barcode, day, type (DataEntry::EntryType), time (local "HH:mm:ss";
//                     the id for a recording without a valid stamp), site, operatorName, note
//
// The archive is opened on the first reload(), where settings says (with the server's password
// it holds), and opened again there when settings changes its location. Without settings: the
// location this run is given (KORVANE_ARCHIVE), else the one the settings file names
// (archive/location), else the default file.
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
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int recordingCount READ recordingCount NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(DataEntry* entry READ entry NOTIFY selectionChanged)
    // The same meter's archived voice notes of the selected field recording's day, for its graph
    // to mark those spoken while it ran.
    Q_PROPERTY(QList<QObject*> voiceNotes READ voiceNotes NOTIFY selectionChanged)
    Q_PROPERTY(QString site READ site NOTIFY selectionChanged)
    Q_PROPERTY(QString operatorName READ operatorName NOTIFY selectionChanged)
    Q_PROPERTY(QString note READ note NOTIFY selectionChanged)
    Q_PROPERTY(QString meterTitle READ meterTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool isPublic READ isPublic NOTIFY selectionChanged)
    Q_PROPERTY(double chartScale READ chartScale NOTIFY selectionChanged)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(int chosenFieldCount READ chosenFieldCount NOTIFY chosenChanged)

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
    QVariantList rows() const { return m_rows; }
    int recordingCount() const { return m_recordings.size(); }

    QString selectedId() const { return m_selected.id; }
    DataEntry* entry() const;
    QList<QObject*> voiceNotes() const;
    QString site() const { return m_selected.site; }
    QString operatorName() const { return m_selected.operatorName; }
    QString note() const { return m_selected.note; }
    QString meterTitle() const;
    bool isPublic() const { return m_selected.isPublic; }
    double chartScale() const;

    QStringList chosen() const { return m_chosen; }
    int chosenFieldCount() const;

    // Opens the archive if it is not open yet and reads its listing again. False with
    // errorString on a failure.
    Q_INVOKABLE bool reload();
    // Shows the recording: decodes its bytes into entry. An empty id shows nothing.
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

    // The chosen field recordings as one survey report, oldest first, with the organisation
    // and logo of the settings (report/organisation, report/logo). Empty, with errorString
    // saying why, when none is chosen or one cannot be read.
    Q_INVOKABLE QByteArray surveyPdf();
    // The selected field recording's report, with its meter's name, calibration and the
    // recording's annotations, headed by the settings' organisation and logo.
    Q_INVOKABLE QByteArray reportPdf();

signals:
    void settingsChanged();
    void openChanged();
    void errorStringChanged();
    void searchChanged();
    // Before rows changes: the view keeps its place in the list across it.
    void rowsAboutToChange();
    void rowsChanged();
    void selectionChanged();
    void chosenChanged();

private:
    bool ensureOpen();
    void reopen();
    void setError(const QString& error);
    // After an edit: the archive's complaint when it failed, else the listing read again.
    bool written(bool ok);
    void rebuildRows();
    bool matches(const ArchivedRecording& recording) const;
    QString titleOf(quint32 barcode) const;
    void addChosen(const QVector<const ArchivedRecording*>& recordings);
    // Where the reports' header comes from: the settings given, else settings of its own.
    ArchiveSettings* headerSettings();

    QPointer<ArchiveSettings> m_settings;
    ArchiveSettings* m_ownSettings = nullptr; // a child, made when first needed
    QPointer<Archive> m_archive;              // the settings' shared connection, else a child
    QString m_error;
    QString m_search;
    QVector<ArchivedRecording> m_recordings; // newest first, as the archive lists them
    QHash<quint32, ArchiveMeter> m_meters;
    QVariantList m_rows;
    ArchivedRecording m_selected;
    QPointer<DataEntry> m_entry;             // child: the selected recording decoded
    QList<QPointer<DataEntry>> m_voiceNotes; // children, decoded like m_entry
    QStringList m_chosen;                    // ids, in the order chosen
};
