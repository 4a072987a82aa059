#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class FieldDataEntry;
class FieldReading;
class LineGraph;

// The read-out under the pointer in the field pane: which reading is in force at a moment of
// the chart, and the text that the small box shows for it.
//
// A reading's value holds from its own time until the next reading's, as the staircase draws
// it: the reading in force at t is the last one taken at or before t. Before the first reading
// there is none.
class ReadingReadout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        FieldDataEntry* fieldEntry READ fieldEntry WRITE setFieldEntry NOTIFY fieldEntryChanged)
    // false: the exposure; true: E-field and H-field.
    Q_PROPERTY(bool advanced READ advanced WRITE setAdvanced NOTIFY advancedChanged)

public:
    explicit ReadingReadout(QObject* parent = nullptr);

    FieldDataEntry* fieldEntry() const;
    void setFieldEntry(FieldDataEntry* entry);
    bool advanced() const { return m_advanced; }
    void setAdvanced(bool advanced);

    // The moment (milliseconds since the epoch) at x of a chart painted width wide, its axes
    // off so that the plot fills it.
    Q_INVOKABLE static double timeAt(LineGraph* chart, double x, double width);
    // The index of the reading in force at msecs, or -1.
    Q_INVOKABLE int readingAt(double msecs) const;
    // "15:38:07  Exposure 72.6 %" or "15:38:07  E-Field 72.6 %  H-Field 11.2 %", local time;
    // empty when no reading is in force.
    Q_INVOKABLE QString textAt(double msecs) const;

signals:
    void fieldEntryChanged();
    void advancedChanged();

private:
    QPointer<FieldDataEntry> m_entry;
    bool m_advanced = false;
};
