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
// The series follows its entry: every fieldReadingsChanged() builds the vertices again from the
// whole recording. It holds the entry weakly; if the catalogue deletes the entry while it is
// shown, the series empties itself.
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
    void rebuildVertices();
    void dropEntry();

    QPointer<FieldDataEntry> m_fieldEntry;
};
