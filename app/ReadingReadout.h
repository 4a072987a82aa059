// SPDX-License-Identifier: GPL-3.0-or-later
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
//
// text is the read-out at the pointer: where pointerX lies on the chart (painted chartWidth
// wide) while pointerInside. It follows the pointer, the recording (a live one grows while the
// pointer rests, which also moves the chart's range under it) and the chart's series.
class ReadingReadout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        FieldDataEntry* fieldEntry READ fieldEntry WRITE setFieldEntry NOTIFY fieldEntryChanged)
    // false: the exposure; true: E-field and H-field.
    Q_PROPERTY(bool advanced READ advanced WRITE setAdvanced NOTIFY advancedChanged)
    Q_PROPERTY(LineGraph* chart READ chart WRITE setChart NOTIFY pointerChanged)
    Q_PROPERTY(double pointerX READ pointerX WRITE setPointerX NOTIFY pointerChanged)
    Q_PROPERTY(double chartWidth READ chartWidth WRITE setChartWidth NOTIFY pointerChanged)
    Q_PROPERTY(bool pointerInside READ pointerInside WRITE setPointerInside NOTIFY pointerChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit ReadingReadout(QObject* parent = nullptr);

    FieldDataEntry* fieldEntry() const;
    void setFieldEntry(FieldDataEntry* entry);
    bool advanced() const { return m_advanced; }
    void setAdvanced(bool advanced);
    LineGraph* chart() const;
    void setChart(LineGraph* chart);
    double pointerX() const { return m_pointerX; }
    void setPointerX(double x);
    double chartWidth() const { return m_chartWidth; }
    void setChartWidth(double width);
    bool pointerInside() const { return m_pointerInside; }
    void setPointerInside(bool inside);
    QString text() const { return m_text; }

    // The moment (milliseconds since the epoch) at x of a chart painted width wide, showing its
    // view: across the whole width with its axes off, inside their labels with them on.
    Q_INVOKABLE static double timeAt(LineGraph* chart, double x, double width);
    // The index of the reading in force at msecs, or -1.
    Q_INVOKABLE int readingAt(double msecs) const;
    // "15:38:07  Exposure 72.6 %" or "15:38:07  E-Field 72.6 %  H-Field 11.2 %", local time;
    // empty when no reading is in force.
    Q_INVOKABLE QString textAt(double msecs) const;

signals:
    void fieldEntryChanged();
    void advancedChanged();
    void pointerChanged();
    void textChanged();

private:
    void updateText();

    QPointer<FieldDataEntry> m_entry;
    QMetaObject::Connection m_entryConnection;
    QPointer<LineGraph> m_chart;
    QMetaObject::Connection m_chartConnection;
    bool m_advanced = false;
    double m_pointerX = 0;
    double m_chartWidth = 0;
    bool m_pointerInside = false;
    QString m_text;
};
