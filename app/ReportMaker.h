// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class ArchiveSettings;
class FieldDataEntry;

// Makes the PDF report of a field recording for the field pane's "PDF" button, with the
// meter's identity from the device and the settings' organisation and logo in its header; the
// screens write it with their file writer.
class ReportMaker : public QObject
{
    Q_OBJECT
    // Where the organisation and its logo come from; without them, settings of its own.
    Q_PROPERTY(ArchiveSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // The organisation named in the header; empty: none.
    Q_PROPERTY(QString organisation READ organisation NOTIFY headerChanged)
    // The path of the organisation's logo (PNG, JPEG, ...); empty: none. One that cannot be read
    // is left out of the report with a warning.
    Q_PROPERTY(QString logo READ logo NOTIFY headerChanged)

public:
    explicit ReportMaker(QObject* parent = nullptr);

    ArchiveSettings* settings() const { return m_settings; }
    void setSettings(ArchiveSettings* settings);
    QString organisation() const;
    QString logo() const;

    // The document; empty without an entry. device is the session (a KorvaneDevice); without
    // one the meter's identity reads as unknown.
    Q_INVOKABLE QByteArray pdf(FieldDataEntry* entry, QObject* device) const;
    // The report of the readings first..last of the entry: a span marked on its chart.
    Q_INVOKABLE QByteArray spanPdf(FieldDataEntry* entry, QObject* device, int first,
                                   int last) const;

signals:
    void settingsChanged();
    void headerChanged();

private:
    QByteArray render(FieldDataEntry* entry, QObject* device, int first, int last) const;

    QPointer<ArchiveSettings> m_settings;
    ArchiveSettings* m_ownSettings = nullptr; // a child, without settings given
};
