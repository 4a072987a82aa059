// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class FieldDataEntry;

// Makes the PDF report of a field recording for the field pane's "PDF" button, with the
// meter's identity from the device (and its name and calibration where MeterNames finds them in
// the archive) and the organisation's name and logo in its header; the
// screens write it with their file writer.
class ReportMaker : public QObject
{
    Q_OBJECT
    // The organisation named in the header; empty: none.
    Q_PROPERTY(QString organisation MEMBER m_organisation NOTIFY organisationChanged)
    // The path of the organisation's logo (PNG, JPEG, ...); empty: none. One that cannot be read
    // is left out of the report with a warning.
    Q_PROPERTY(QString logo MEMBER m_logo NOTIFY logoChanged)

public:
    explicit ReportMaker(QObject* parent = nullptr) : QObject(parent) {}

    // The document; empty without an entry. device is the session (a KorvaneDevice); without
    // one the meter's identity reads as unknown.
    Q_INVOKABLE QByteArray pdf(FieldDataEntry* entry, QObject* device) const;

signals:
    void organisationChanged();
    void logoChanged();

private:
    QString m_organisation;
    QString m_logo;
};
