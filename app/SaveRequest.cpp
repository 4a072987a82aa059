// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveRequest.h"

#include "DataEntry.h"
#include "RecordingFileName.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWindow>

namespace {

// The folder the last file was saved in during this run: the next dialog starts there.
QString& lastFolder()
{
    // One folder shared by every request, whatever its kind; accept() writes it through the
    // returned reference.
    static QString folder;
    return folder;
}

QString stemOf(const QObject* recording)
{
    // Null or an object that is no DataEntry gives an empty stem, and with it no suggested name,
    // except for a survey report, which needs no recording.
    const auto* entry = qobject_cast<const DataEntry*>(recording);
    return entry ? RecordingFileName::stem(*entry) : QString();
}

} // namespace

SaveRequest::SaveRequest(QObject* parent) : QObject(parent) {}

SaveRequest::~SaveRequest()
{
    // The dialog has no parent to delete it. The pointer is null already if closing the dialog has
    // deleted it.
    delete m_dialog.data();
}

void SaveRequest::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
    // suggestedName depends on the kind too, but is announced by this signal.
    emit openedChanged();
}

QString SaveRequest::title() const
{
    switch (m_kind) {
    case Report:
        return tr("Save PDF Report");
    case SpanReport:
        return tr("Save PDF Report of the Span");
    case VoiceNote:
        return tr("Save Audio File");
    case SurveyReport:
        return tr("Save Survey Report");
    }
    return QString();
}

QStringList SaveRequest::nameFilters() const
{
    if (m_kind == VoiceNote)
        return {tr("WAV Audio Files (*.wav)")};
    return {tr("PDF Files (*.pdf)")};
}

QString SaveRequest::extension(Kind kind)
{
    return kind == VoiceNote ? QStringLiteral("wav") : QStringLiteral("pdf");
}

QString SaveRequest::suggestedName(Kind kind, const QObject* recording)
{
    const QString stem = stemOf(recording);
    switch (kind) {
    case Report:
        return stem.isEmpty() ? QString() : stem + QStringLiteral("_report.pdf");
    case SpanReport:
        return stem.isEmpty() ? QString() : stem + QStringLiteral("_span.pdf");
    case VoiceNote:
        return stem.isEmpty() ? QString() : stem + QStringLiteral("_audio.wav");
    case SurveyReport:
        return QStringLiteral("survey_report.pdf");
    }
    return QString();
}

QString SaveRequest::withExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty() || extension.isEmpty())
        return path;
    // A name ending in a dot ("report.") counts as one without an extension.
    const QString name = QFileInfo(path).fileName();
    // Only the part after the last dot counts: "scan" and "scan.." become "scan.pdf", while
    // "scan.v2" stays as it is.
    if (!QFileInfo(name).suffix().isEmpty())
        return path;
    QString chopped = path;
    while (chopped.endsWith(QLatin1Char('.')))
        chopped.chop(1);
    return chopped + QLatin1Char('.') + extension;
}

void SaveRequest::open(QObject* recording, const QVariant& detail)
{
    // A dialog still open from an earlier call goes first, since m_dialog holds just one.
    close();
    m_recording = recording;
    m_detail = detail;
    emit openedChanged();

    QString folder = lastFolder();
    // Nothing has been saved yet in this run, or the folder has gone since.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog =
        new QFileDialog(nullptr, title(), folder, nameFilters().join(QStringLiteral(";;")));
    // Closing must delete the dialog, because isVisible() only asks whether m_dialog still points
    // to one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(extension(m_kind));
    const QString suggested = suggestedName();
    if (!suggested.isEmpty())
        dialog->selectFile(suggested);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { accept(QUrl::fromLocalFile(file)); });
    // The QPointer is cleared before destroyed() is emitted, so visible already reads false when
    // this arrives.
    connect(dialog, &QObject::destroyed, this, &SaveRequest::visibleChanged);
    // Over the window that asked, as the system's dialogs are.
    if (QWindow* window = QGuiApplication::focusWindow()) {
        // A widget that has not been shown has no window handle; winId() makes the native window,
        // so that the parent can be set before the dialog appears.
        dialog->winId();
        if (QWindow* own = dialog->windowHandle())
            own->setTransientParent(window);
    }
    m_dialog = dialog;
    // Returns at once; the choice arrives later through fileSelected, and a cancelled dialog
    // accepts nothing.
    dialog->open();
    emit visibleChanged();
}

void SaveRequest::close()
{
    if (m_dialog)
        m_dialog->close();
}

void SaveRequest::accept(const QUrl& file)
{
    // A URL that is no local file is passed on unchanged, without an extension added or a folder
    // remembered.
    if (!file.isLocalFile()) {
        emit accepted(file, m_detail);
        return;
    }
    const QString path = withExtension(file.toLocalFile(), extension(m_kind));
    // Set before the signal, so a dialog opened by a receiver starts in this folder already.
    lastFolder() = QFileInfo(path).absolutePath();
    emit accepted(QUrl::fromLocalFile(path), m_detail);
}
