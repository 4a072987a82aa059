// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class ArchiveKeeper;
class BulkFileExporter;
class DataEntryPresenter;
class FetchDataEntries;
class FieldDataExporter;
class KorvaneDevice;
class Message;

// Which view the main window shows, and why. The views form a stack, as the window's StackView
// shows them: Not Connected at the bottom; above it Loading Index, the index or the malfunction
// notice (NoHeaders) while a meter is connected; and above those the views that a person opens
// (Diagnostics, the erase confirmation) or that a folder export shows while it runs. The flow
// follows the session's signals and the person's requests and says each change as one stack
// operation (pushed, poppedTo); the window only carries them out on its StackView.
//
//   session / person                 the stack afterwards
//   connected()                      Loading Index pushed on top
//   disconnected()                   Not Connected alone
//   hasAllHeadersChanged(false)      Not Connected and the index, nothing selected (while the
//                                    session is connected; otherwise Not Connected alone)
//   hasAllHeadersChanged(true)       unchanged: a refresh updates the index in place
//   headersFailed(false)             Not Connected and the malfunction notice (while connected)
//   headersFailed(true)              unchanged: a failed refresh keeps the index
//   openDiagnostics()                Diagnostics pushed, only while diagnosticsAvailable
//   openClearDevice()                the erase confirmation pushed, not while an export runs
//   closeView()                      the view on top popped (Back, Cancel, Erase, Restart)
//   exportToFolder(folder)           Saving Files pushed while the export runs, then popped
//                                    back to the view it was started from (unless a
//                                    disconnection or a fresh index has rebuilt the stack)
//   openArchive()                    the archive pushed over Not Connected or a meter's view
//
// The archive works without the meter, so the meter coming or going never takes it away: while
// it is open, the session's events only drop the views opened over it (an erase confirmation
// whose meter went) and say which of the meter's views belongs under it (meterView). Leaving the
// archive (closeView()) shows that view: the one it was opened from when nothing changed
// meanwhile, else the stack rebuilt as Not Connected and the meter's present view.
//
// Each time Diagnostics comes to the top it asks the meter for its status (statusRequest), and
// diagnosticsState says what came of this visit's request. folderExportFailed says whether the
// running (or last) folder export met an error.
//
// The window's keys and buttons ask the flow too:
//   escape()            the way back of the view on top: Back of Diagnostics, Cancel of the erase
//                       confirmation (cancelErase()), Cancel of a running folder export; nothing
//                       elsewhere (escapeAvailable says whether it does something)
//   archiveButtonShown  the header's Archive button: wherever the archive opens, except over Not
//                       Connected, whose view has a button of its own
//   restartMeter()      sends resetRequest while connected and no folder export runs; leaves
//                       the malfunction notice
//   eraseNow()          on the erase confirmation: ends the archive's reads (keeper), sends
//                       eraseRequest and closes the confirmation
//   archiveThenErase()  on the erase confirmation: the keeper archives what it lacks, then sends
//                       eraseRequest; the confirmation closes once it is sent
//   cancelErase()       calls off an erase waiting for the archive, closes the confirmation
//   closeProgram()      stops the session; once its worker has ended, the copy exporters are shut
//                       down and closeWindow() says that the window may go
// While connected, the meter's index is read again in place every indexRefreshInterval
// milliseconds (a day).
class ScreenFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(int depth READ depth NOTIFY viewChanged)
    Q_PROPERTY(
        bool diagnosticsAvailable READ isDiagnosticsAvailable NOTIFY diagnosticsAvailableChanged)
    Q_PROPERTY(
        DiagnosticsState diagnosticsState READ diagnosticsState NOTIFY diagnosticsStateChanged)
    Q_PROPERTY(bool folderExportFailed READ folderExportFailed NOTIFY folderExportFailedChanged)
    Q_PROPERTY(bool archiveAvailable READ isArchiveAvailable NOTIFY viewChanged)
    Q_PROPERTY(bool archiveButtonShown READ isArchiveButtonShown NOTIFY viewChanged)
    Q_PROPERTY(bool escapeAvailable READ isEscapeAvailable NOTIFY escapeAvailableChanged)
    Q_PROPERTY(int indexRefreshInterval READ indexRefreshInterval WRITE setIndexRefreshInterval
                   NOTIFY indexRefreshIntervalChanged)
    Q_PROPERTY(View meterView READ meterView NOTIFY meterViewChanged)
    Q_PROPERTY(QObject* device READ device WRITE setDevice NOTIFY partsChanged)
    Q_PROPERTY(QObject* exporter READ exporter WRITE setExporter NOTIFY partsChanged)
    Q_PROPERTY(QObject* presenter READ presenter WRITE setPresenter NOTIFY partsChanged)
    Q_PROPERTY(QObject* statusRequest READ statusRequest WRITE setStatusRequest NOTIFY partsChanged)
    Q_PROPERTY(QObject* resetRequest READ resetRequest WRITE setResetRequest NOTIFY partsChanged)
    Q_PROPERTY(QObject* eraseRequest READ eraseRequest WRITE setEraseRequest NOTIFY partsChanged)
    Q_PROPERTY(QObject* keeper READ keeper WRITE setKeeper NOTIFY partsChanged)
    Q_PROPERTY(
        QList<QObject*> copyExporters READ copyExporters WRITE setCopyExporters NOTIFY partsChanged)

public:
    enum View
    {
        NotConnected,
        LoadingIndex,
        Index,
        NoHeaders, // the malfunction notice: the meter did not deliver its index
        SavingFiles,
        Diagnostics,
        ClearDevice,
        Archive, // every archived recording, with or without a meter
    };
    Q_ENUM(View)

    enum DiagnosticsState
    {
        Asking,   // this visit's status request has not been answered yet
        Answered, // the meter answered: its battery and memory state are this visit's
        NoAnswer, // the request failed
    };
    Q_ENUM(DiagnosticsState)

    explicit ScreenFlow(QObject* parent = nullptr);

    View view() const { return m_stack.last(); }
    int depth() const { return m_stack.size(); }
    QList<View> stack() const { return m_stack; }
    // The footer's link to Diagnostics: while connected and a base view (Loading Index, the
    // index or the malfunction notice) is on top.
    bool isDiagnosticsAvailable() const;
    DiagnosticsState diagnosticsState() const { return m_diagnosticsState; }
    // The archive opens over Not Connected and over the meter's own views.
    bool isArchiveAvailable() const;
    bool isArchiveButtonShown() const { return isArchiveAvailable() && view() != NotConnected; }
    bool isEscapeAvailable() const;
    int indexRefreshInterval() const { return m_indexRefresh.interval(); }
    void setIndexRefreshInterval(int milliseconds);
    // The meter's view as its session stands: Not Connected (no meter), Loading Index, the index
    // or the malfunction notice.
    View meterView() const { return m_meterView; }
    bool folderExportFailed() const { return m_folderExportFailed; }

    QObject* device() const;
    void setDevice(QObject* device);
    QObject* exporter() const;
    void setExporter(QObject* exporter);
    QObject* presenter() const;
    void setPresenter(QObject* presenter);
    QObject* statusRequest() const;
    void setStatusRequest(QObject* request);
    QObject* resetRequest() const;
    void setResetRequest(QObject* request);
    QObject* eraseRequest() const;
    void setEraseRequest(QObject* request);
    QObject* keeper() const;
    void setKeeper(QObject* keeper);
    QList<QObject*> copyExporters() const;
    void setCopyExporters(const QList<QObject*>& exporters);

public slots:
    void openDiagnostics();
    void openClearDevice();
    void openArchive();
    void closeView();
    // Export was chosen: the exporter gets the meter and its recordings, and the flow remembers
    // which index they belong to.
    void beginExport();
    // The folder was chosen: saves every recording of beginExport() into it, and returns when
    // done. Refused (false, nothing written, the export counts as failed) while an export runs,
    // when the meter is not connected, or when its index was read afresh since beginExport()
    // (the recordings handed over are then another attachment's).
    bool exportToFolder(const QUrl& folder);
    void escape();
    void restartMeter();
    void eraseNow();
    void archiveThenErase();
    void cancelErase();
    void closeProgram();

signals:
    // The stack operations, in the order the window must carry them out.
    void pushed(ScreenFlow::View view);
    void poppedTo(int depth);
    void viewChanged();
    void diagnosticsAvailableChanged();
    void diagnosticsStateChanged();
    void folderExportFailedChanged();
    void meterViewChanged();
    void partsChanged();
    // A folder export was refused before it started; the reason is one sentence.
    void exportRefused(const QString& reason);
    void escapeAvailableChanged();
    void indexRefreshIntervalChanged();
    // restartMeter() has sent the reset.
    void meterRestarting();
    // closeProgram(): the session and the copy exporters have ended.
    void closeWindow();

private:
    void push(View view);
    void popTo(int depth);
    // After each change of the stack: the new top's consequences and the change signals.
    void settle(View previousTop, int previousDepth);
    void setDiagnosticsState(DiagnosticsState state);
    void setFolderExportFailed(bool failed);
    void clearSelection();
    void setMeterView(View view);
    // Where the archive stands in the stack; -1 while it is not open.
    int archiveIndex() const { return m_stack.indexOf(Archive); }
    // The session changed while the archive is open: drops the views over it, which belonged to
    // the meter's state before. False while the archive is not open.
    bool keepArchive();
    void leaveArchive();

    void onConnected();
    void onDisconnected();
    void onHeaders(bool isRefresh);
    void onHeadersFailed(bool isRefresh);
    void onStatusFailed();
    void onExportEnded(bool cancelled);
    void refuseExport(const QString& reason);
    void updateIndexRefresh();
    // The session's worker has ended: what works beside it ends too, then the window.
    void finishClosing();
    bool isExporting() const;
    bool isConnected() const;

    QList<View> m_stack{NotConnected};
    bool m_diagnosticsWereAvailable = false;
    bool m_escapeWasAvailable = false;
    DiagnosticsState m_diagnosticsState = Asking;
    bool m_folderExportFailed = false;
    View m_meterView = NotConnected;
    bool m_underArchiveStale = false; // the views under the archive are no longer the meter's
    QPointer<KorvaneDevice> m_device;
    QPointer<BulkFileExporter> m_exporter;
    QPointer<DataEntryPresenter> m_presenter;
    QPointer<Message> m_statusRequest;
    QPointer<Message> m_resetRequest;
    QPointer<Message> m_eraseRequest;
    QPointer<ArchiveKeeper> m_keeper;
    QList<QPointer<FieldDataExporter>> m_copyExporters;
    QTimer m_indexRefresh;
    QPointer<FetchDataEntries> m_exportCatalogue; // the index that beginExport() handed over
    QList<QMetaObject::Connection> m_deviceConnections;
    QList<QMetaObject::Connection> m_exporterConnections;
    QList<QMetaObject::Connection> m_requestConnections;
    QList<QMetaObject::Connection> m_keeperConnections;
};
