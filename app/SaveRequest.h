// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class DataEntry;
class QFileDialog;

// One kind of file the window saves (a recording's PDF report, a span's, a voice note's WAV, a
// survey report): the save dialog's title and filter, the name it suggests (the one the command
// line writes) and the extension a typed name without one gets. Each view that saves a file
// holds a request of its own and writes the file when the request is accepted; no two views
// share a dialog, so none can write what another one asked for.
class SaveRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY kindChanged)
    // The recording given to open(): the one whose file is being saved.
    Q_PROPERTY(QObject* recording READ recording NOTIFY openedChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY openedChanged)
    // True while the dialog shows.
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    enum Kind
    {
        Report,
        SpanReport,
        VoiceNote,
        SurveyReport
    };
    Q_ENUM(Kind)

    explicit SaveRequest(QObject* parent = nullptr);
    ~SaveRequest() override;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString title() const;
    QStringList nameFilters() const;
    QObject* recording() const { return m_recording; }
    QString suggestedName() const { return suggestedName(m_kind, m_recording); }
    bool isVisible() const { return !m_dialog.isNull(); }

    // The name a file of this kind gets for the recording (or with none, a survey):
    // "yyyyMMdd-HHmmss_report.pdf", "yyyyMMdd-HHmmss_audio.wav".
    static QString suggestedName(Kind kind, const QObject* recording);
    // The extension of the kind's files, without the dot ("pdf", "wav").
    static QString extension(Kind kind);
    // The path with ".extension" added when its file name has no extension of its own.
    static QString withExtension(const QString& path, const QString& extension);

    // Opens the save dialog for the recording; detail comes back with the acceptance (a span's
    // first and last reading).
    Q_INVOKABLE void open(QObject* recording = nullptr, const QVariant& detail = QVariant());
    Q_INVOKABLE void close();
    // What the dialog's acceptance does: the file chosen, with its extension, is accepted.
    Q_INVOKABLE void accept(const QUrl& file);

signals:
    void kindChanged();
    void openedChanged();
    void visibleChanged();
    void accepted(const QUrl& file, const QVariant& detail);

private:
    Kind m_kind = Report;
    QPointer<QObject> m_recording;
    QVariant m_detail;
    QPointer<QFileDialog> m_dialog;
};
