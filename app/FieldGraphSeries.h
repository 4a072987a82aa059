// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "GraphSeries.h"

#include <QPointer>

class FieldDataEntry;
class FieldReading;

// A field recording as a chart series: a staircase of one quantity, in fractions of the exposure
// limit (1 is the limit), against time in milliseconds since the epoch (UTC).
//
// For readings r1..rn with values v1..vn (percent / 100) the vertices are
//   (t2, v1) (t2, v2)  (t3, v2) (t3, v3)  ...  (tn, v(n-1)) (tn, vn)
// that is 2(n-1) of them: at each reading's time a vertical step from the value before to its
// own, and a horizontal run to the next reading's time. Fewer than two readings give no line.
//
// The series follows its entry: every fieldReadingsChanged() brings the vertices up to date
// with the entry's readings. A recording that is still being written is delivered again every
// second, and the entry keeps the leading readings of its list (the same objects, unchanged)
// and replaces only the rest; so the series finds where its own readings and the entry's new
// list part, keeps the vertices of the readings before that and builds only the ones after
// it: a tick costs what is new, not the recording's length, with the same vertices as a
// rebuild from scratch. It remembers the readings it shows by address only, to compare, and
// never follows those pointers. Setting an entry always rebuilds from scratch, so a value
// written into a reading after the series drew it (through its properties) shows when the entry
// is set again.
//
// It holds the entry weakly; if the catalogue deletes the entry while it is shown, the series
// empties itself.
class FieldGraphSeries : public GraphSeries
{
    Q_OBJECT
    Q_PROPERTY(
        FieldDataEntry* fieldEntry READ fieldEntry WRITE setFieldEntry NOTIFY fieldEntryChanged)

public:
    explicit FieldGraphSeries(QObject* parent = nullptr);
    ~FieldGraphSeries() override;

    FieldDataEntry* fieldEntry() const;

    // The plotted quantity of one reading, in percent of the limit.
    virtual double readingValue(FieldReading* reading) = 0;

signals:
    void fieldEntryChanged();

public slots:
    // Stores the entry, emits fieldEntryChanged() and rebuilds the vertices (empties the series
    // for null), every time, also for the entry already held.
    void setFieldEntry(FieldDataEntry* fieldEntry);

protected slots:
    // Rebuilds from the entry held now, whichever entry sent the notification.
    void onFieldEntriesUpdated();

private slots:
    void onEntryDestroyed();

private:
    // Readings whose vertices the series keeps in mind: how many, the first, and the last few.
    // Only the last ones can be replaced while a recording grows.
    struct Shown
    {
        int count = 0;
        const FieldReading* first = nullptr;
        QVector<const FieldReading*> last; // the last min(count, RecentCount) readings
    };
    static constexpr int RecentCount = 16;

    void rebuildVertices();
    void followVertices();
    // Vertices for readings[from..] (from >= 1), each stepping up from the one before it.
    QVector<QPointF> verticesFrom(const QList<FieldReading*>& readings, int from);
    void remember(const QList<FieldReading*>& readings);
    void forget();
    void dropEntry();

    QPointer<FieldDataEntry> m_fieldEntry;
    Shown m_shown;
};
