#pragma once

#include <QByteArray>
#include <QObject>

class FieldDataEntry;

// Makes the PDF report of a field recording for the field pane's "PDF" button, with the
// meter's identity from the device; the screens write it with their file writer.
class ReportMaker : public QObject
{
    Q_OBJECT

public:
    explicit ReportMaker(QObject* parent = nullptr) : QObject(parent) {}

    // The document; empty without an entry. device is the session (a KorvaneDevice); without
    // one the meter's identity reads as unknown.
    Q_INVOKABLE QByteArray pdf(FieldDataEntry* entry, QObject* device) const;
};
