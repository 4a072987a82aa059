// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveMeter.h"
#include "ArchivedRecording.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVector>

#include <climits>
#include <functional>

class ArchiveChoice;

// The archive view's list: every archived recording, grouped by meter and by day, newest first,
// narrowed by a search over site, operator, note and meter. The meters come in the order of
// their newest recording, each followed by its days, newest first; the recordings without a
// valid stamp, which the archive lists last, end their meter's group.
//
// A row has the role kind, "meter", "day" or "recording", and by kind:
//   meter      barcode, barcodeText, name, calibrated ("yyyy-MM-dd" or ""), title (the name, or
//              the barcode while it has none)
//   day        barcode, day (the local date as "yyyy-MM-dd"; "" for recordings without a valid
//              stamp), title
//   recording  id, barcode, day, type (DataEntry::EntryType), time (local "HH:mm:ss"; the id
//              for a recording without a valid stamp), site, operatorName, note, chosen
//
// The recordings are kept as compact records; a row's texts are made when the view asks for
// them. A listing read again, an edited recording or meter and a new recording change only the
// rows they touch (removed, inserted or changed in place), so the view keeps its place.
class ArchiveRows : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        KindRole = Qt::UserRole + 1,
        IdRole,
        BarcodeRole,
        BarcodeTextRole,
        NameRole,
        CalibratedRole,
        TitleRole,
        DayRole,
        TypeRole,
        TimeRole,
        SiteRole,
        OperatorRole,
        NoteRole,
        ChosenRole,
    };

    // What the view keeps of an archived recording.
    struct Recording
    {
        QString id;
        QString site;
        QString operatorName;
        QString note;
        QString firmware;
        qint64 startMs = 0; // UTC milliseconds since the epoch, when timed
        qint32 day = 0;     // the local date's Julian day, when timed
        quint32 barcode = 0;
        quint8 kind = 0;    // DataEntry::EntryType
        bool timed = false; // the meter's stamp was valid
        bool isPublic = false;
        bool listed = false;  // in the archive's listing as last read
        bool matches = false; // found by the search

        bool isField() const { return kind == DataEntry::Field; }
        // Back as the archive lists it, with the fields kept here.
        ArchivedRecording toArchived() const;
    };

    explicit ArchiveRows(QObject* parent = nullptr);

    // Where the chosen role looks.
    void setChoice(const ArchiveChoice* choice) { m_choice = choice; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The archive's listing (newest first) and meters read anew: rows that stay the same stay,
    // the others are removed, inserted or changed.
    void setListing(const QVector<ArchivedRecording>& listing, const QVector<ArchiveMeter>& meters);
    // Forgets every recording (another archive is opened).
    void clear();
    // The search: the rows of the recordings whose site, operator, note or meter (name or
    // barcode) contain text, blanks around it and case aside; all of them when it is empty.
    void setSearch(const QString& text);
    QString search() const { return m_search; }
    // One listed recording as the archive holds it now: its row changes in place (or leaves or
    // joins the search's finds). A recording not listed yet waits for the next listing.
    void update(const ArchivedRecording& recording);
    // One meter as the archive holds it now.
    void updateMeter(const ArchiveMeter& meter);
    // The chosen role of one recording's row, or of every row, is asked again.
    void chosenChanged(const QString& id);
    void allChosenChanged();

    int recordingCount() const { return m_order.size(); }
    int shownCount() const { return m_shown; }
    // The recording kept under id; null when the listing has none.
    const Recording* recording(const QString& id) const;
    ArchiveMeter meter(quint32 barcode) const { return m_meters.value(barcode); }
    // The meter's name, or its barcode while it has none.
    QString titleOf(quint32 barcode) const;
    // The listed recordings, in the listing's order; only those the search finds with shownOnly.
    void forEach(const std::function<void(const Recording&)>& visit, bool shownOnly = false) const;
    // The row of the recording id; -1 when no row shows it.
    Q_INVOKABLE int rowOf(const QString& id) const;

private:
    struct Row
    {
        enum Kind : quint8
        {
            Meter,
            Day,
            Entry
        };
        Kind kind = Meter;
        qint32 day = 0; // Day: the Julian day, 0 for the untimed
        quint32 barcode = 0;
        int recording = -1; // Entry: the index in m_store

        bool operator==(const Row& other) const
        {
            return kind == other.kind && day == other.day && barcode == other.barcode &&
                   recording == other.recording;
        }
    };

    Recording compact(const ArchivedRecording& recording);
    // The Julian day of the local date at a UTC instant, from the local offset of its hour.
    qint32 localDay(qint64 utcMs);
    // The search finds the meter's name or barcode.
    bool meterFound(quint32 barcode) const;
    bool matches(const Recording& recording) const;
    // The rows of the recordings the search finds; counts them in m_shown.
    QVector<Row> buildRows();
    // Moves to rows with as few changes as it takes: the rows that differ between the common
    // start and end are removed and inserted; a wholly different list is reset.
    void apply(QVector<Row> rows);
    void rowChanged(int row, const QVector<int>& roles = {});

    const ArchiveChoice* m_choice = nullptr; // outlives the rows
    QVector<Recording> m_store;              // every recording listed since the last clear()
    QHash<QString, int> m_index;             // id to its place in m_store
    static constexpr int NoOffset = INT_MIN; // the offset changes within the hour
    QHash<qint64, int> m_hourOffsets;        // localDay(): UTC hour to local offset (s)
    QVector<int> m_order;                    // the listed ones, in the listing's order
    QHash<quint32, ArchiveMeter> m_meters;
    mutable QHash<quint32, bool> m_meterMatches; // meterFound(), as found for this search
    QString m_search;                            // trimmed
    QVector<Row> m_rows;
    int m_shown = 0;
};
