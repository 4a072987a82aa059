// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenFlow.h"

#include "ArchiveKeeper.h"
#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "DataEntryPresenter.h"
#include "FetchDataEntries.h"
#include "FieldDataExporter.h"
#include "KorvaneDevice.h"
#include "Message.h"

namespace {

void disconnectAll(QList<QMetaObject::Connection>* connections)
{
    for (const QMetaObject::Connection& connection : qAsConst(*connections))
        QObject::disconnect(connection);
    connections->clear();
}

} // namespace

ScreenFlow::ScreenFlow(QObject* parent) : QObject(parent)
{
    // The daily re-read of the meter's index, in place: new recordings join the index, the
    // selection and the view on top stay.
    m_indexRefresh.setInterval(24 * 60 * 60 * 1000);
    connect(&m_indexRefresh, &QTimer::timeout, this, [this] {
        if (m_device)
            m_device->refreshDataEntries();
    });
}

bool ScreenFlow::isConnected() const
{
    return m_device && m_device->isConnected();
}

bool ScreenFlow::isExporting() const
{
    return m_exporter && m_exporter->isRunning();
}

bool ScreenFlow::isEscapeAvailable() const
{
    switch (view()) {
    case Diagnostics:
    case ClearDevice:
        return true;
    case SavingFiles:
        return isExporting();
    default:
        return false;
    }
}

void ScreenFlow::setIndexRefreshInterval(int milliseconds)
{
    if (milliseconds == m_indexRefresh.interval())
        return;
    m_indexRefresh.setInterval(milliseconds);
    emit indexRefreshIntervalChanged();
}

void ScreenFlow::updateIndexRefresh()
{
    if (!isConnected())
        m_indexRefresh.stop();
    else if (!m_indexRefresh.isActive())
        m_indexRefresh.start();
}

bool ScreenFlow::isDiagnosticsAvailable() const
{
    return m_device && m_device->isConnected() && m_stack.size() == 2 && view() != Archive;
}

bool ScreenFlow::isArchiveAvailable() const
{
    switch (view()) {
    case NotConnected:
    case LoadingIndex:
    case Index:
    case NoHeaders:
        return true;
    default:
        return false;
    }
}

QObject* ScreenFlow::device() const
{
    return m_device.data();
}

void ScreenFlow::setDevice(QObject* device)
{
    disconnectAll(&m_deviceConnections);
    m_device = qobject_cast<KorvaneDevice*>(device);
    if (m_device) {
        m_deviceConnections
            << connect(m_device, &Device::connected, this, &ScreenFlow::onConnected)
            << connect(m_device, &Device::disconnected, this, &ScreenFlow::onDisconnected)
            << connect(m_device, &KorvaneDevice::hasAllHeadersChanged, this, &ScreenFlow::onHeaders)
            << connect(m_device, &KorvaneDevice::headersFailed, this, &ScreenFlow::onHeadersFailed)
            << connect(m_device, &Device::connectedChanged, this,
                       [this] {
                           updateIndexRefresh();
                           settle(view(), depth());
                       })
            // The session's worker has ended: what works beside it ends too, then the window.
            << connect(m_device, &QThread::finished, this, &ScreenFlow::finishClosing);
    }
    emit partsChanged();
    updateIndexRefresh();
    settle(view(), depth());
}

QObject* ScreenFlow::exporter() const
{
    return m_exporter.data();
}

void ScreenFlow::setExporter(QObject* exporter)
{
    disconnectAll(&m_exporterConnections);
    m_exporter = qobject_cast<BulkFileExporter*>(exporter);
    if (m_exporter) {
        m_exporterConnections << connect(m_exporter, &BulkFileExporter::error, this, [this] {
            setFolderExportFailed(true);
        }) << connect(m_exporter, &BulkFileExporter::dataSaved, this, [this] {
            onExportEnded(false);
        }) << connect(m_exporter, &BulkFileExporter::cancelled, this, [this] {
            onExportEnded(true);
        }) << connect(m_exporter, &BulkFileExporter::runningChanged, this, [this] {
            settle(view(), depth());
        });
    }
    emit partsChanged();
    settle(view(), depth());
}

QObject* ScreenFlow::presenter() const
{
    return m_presenter.data();
}

void ScreenFlow::setPresenter(QObject* presenter)
{
    m_presenter = qobject_cast<DataEntryPresenter*>(presenter);
    emit partsChanged();
}

QObject* ScreenFlow::statusRequest() const
{
    return m_statusRequest.data();
}

void ScreenFlow::setStatusRequest(QObject* request)
{
    disconnectAll(&m_requestConnections);
    m_statusRequest = qobject_cast<Message*>(request);
    if (m_statusRequest) {
        // A request of an earlier visit that is still in transfer may answer or fail first; any
        // answer that comes now is the meter's present state.
        m_requestConnections << connect(m_statusRequest, &Message::received, this,
                                        [this] { setDiagnosticsState(Answered); })
                             << connect(m_statusRequest, &Message::receiveFailed, this,
                                        &ScreenFlow::onStatusFailed)
                             << connect(m_statusRequest, &Message::sendFailed, this,
                                        &ScreenFlow::onStatusFailed);
    }
    emit partsChanged();
}

QObject* ScreenFlow::resetRequest() const
{
    return m_resetRequest.data();
}

void ScreenFlow::setResetRequest(QObject* request)
{
    m_resetRequest = qobject_cast<Message*>(request);
    emit partsChanged();
}

QObject* ScreenFlow::eraseRequest() const
{
    return m_eraseRequest.data();
}

void ScreenFlow::setEraseRequest(QObject* request)
{
    m_eraseRequest = qobject_cast<Message*>(request);
    emit partsChanged();
}

QObject* ScreenFlow::keeper() const
{
    return m_keeper.data();
}

void ScreenFlow::setKeeper(QObject* keeper)
{
    disconnectAll(&m_keeperConnections);
    m_keeper = qobject_cast<ArchiveKeeper*>(keeper);
    if (m_keeper) {
        // An erase that waited for the archive has been sent: the confirmation has done its part.
        m_keeperConnections << connect(m_keeper, &ArchiveKeeper::eraseSent, this, [this] {
            if (view() == ClearDevice)
                closeView();
        });
    }
    emit partsChanged();
}

QList<QObject*> ScreenFlow::copyExporters() const
{
    QList<QObject*> exporters;
    for (const QPointer<FieldDataExporter>& exporter : m_copyExporters) {
        if (exporter)
            exporters << exporter.data();
    }
    return exporters;
}

void ScreenFlow::setCopyExporters(const QList<QObject*>& exporters)
{
    m_copyExporters.clear();
    for (QObject* object : exporters) {
        if (auto* exporter = qobject_cast<FieldDataExporter*>(object))
            m_copyExporters << exporter;
    }
    emit partsChanged();
}

void ScreenFlow::push(View view)
{
    const View previousTop = this->view();
    const int previousDepth = depth();
    m_stack.append(view);
    emit pushed(view);
    settle(previousTop, previousDepth);
}

void ScreenFlow::popTo(int depth)
{
    if (depth < 1 || depth >= m_stack.size())
        return;
    const View previousTop = view();
    const int previousDepth = this->depth();
    m_stack.erase(m_stack.begin() + depth, m_stack.end());
    emit poppedTo(depth);
    settle(previousTop, previousDepth);
}

void ScreenFlow::settle(View previousTop, int previousDepth)
{
    const bool stackChanged = previousTop != view() || previousDepth != depth();
    if (stackChanged) {
        // Diagnostics asks afresh each time it comes to the top: until this visit's answer
        // comes, what the request holds is an earlier visit's, perhaps another meter's.
        if (view() == Diagnostics) {
            setDiagnosticsState(Asking);
            if (m_device && m_statusRequest)
                m_device->send(m_statusRequest);
        }
        emit viewChanged();
    }
    const bool available = isDiagnosticsAvailable();
    if (available != m_diagnosticsWereAvailable) {
        m_diagnosticsWereAvailable = available;
        emit diagnosticsAvailableChanged();
    }
    const bool escapable = isEscapeAvailable();
    if (escapable != m_escapeWasAvailable) {
        m_escapeWasAvailable = escapable;
        emit escapeAvailableChanged();
    }
}

void ScreenFlow::setDiagnosticsState(DiagnosticsState state)
{
    if (m_diagnosticsState == state)
        return;
    m_diagnosticsState = state;
    emit diagnosticsStateChanged();
}

void ScreenFlow::setFolderExportFailed(bool failed)
{
    if (m_folderExportFailed == failed)
        return;
    m_folderExportFailed = failed;
    emit folderExportFailedChanged();
}

void ScreenFlow::clearSelection()
{
    if (m_presenter)
        m_presenter->setDataEntry(nullptr);
}

void ScreenFlow::setMeterView(View view)
{
    if (m_meterView == view)
        return;
    m_meterView = view;
    emit meterViewChanged();
}

bool ScreenFlow::keepArchive()
{
    const int archive = archiveIndex();
    if (archive < 0)
        return false;
    m_underArchiveStale = true;
    popTo(archive + 1);
    return true;
}

void ScreenFlow::leaveArchive()
{
    if (!m_underArchiveStale) {
        popTo(depth() - 1);
        return;
    }
    m_underArchiveStale = false;
    popTo(1);
    if (m_meterView != NotConnected)
        push(m_meterView);
}

void ScreenFlow::onConnected()
{
    qInfo("Device connected (Handshake complete)");
    setMeterView(LoadingIndex);
    if (keepArchive())
        return;
    push(LoadingIndex);
}

void ScreenFlow::onDisconnected()
{
    qInfo("Device disconnected");
    setMeterView(NotConnected);
    if (keepArchive())
        return;
    popTo(1);
}

void ScreenFlow::onHeaders(bool isRefresh)
{
    if (isRefresh)
        return;
    const bool connected = m_device && m_device->isConnected();
    setMeterView(connected ? Index : NotConnected);
    clearSelection();
    if (keepArchive())
        return;
    popTo(1);
    // The link going down empties the index too: Not Connected is the view for that.
    if (connected)
        push(Index);
}

void ScreenFlow::onHeadersFailed(bool isRefresh)
{
    // A meter that stops answering while its index is read, or never moves the walk on, never
    // completes the index: the session stays up but the walk has ended, so the malfunction
    // notice replaces the Loading Index view. A failed refresh keeps the index the user sees.
    if (isRefresh || !m_device || !m_device->isConnected())
        return;
    setMeterView(NoHeaders);
    clearSelection();
    if (keepArchive())
        return;
    popTo(1);
    push(NoHeaders);
}

void ScreenFlow::onStatusFailed()
{
    if (m_diagnosticsState == Asking)
        setDiagnosticsState(NoAnswer);
}

void ScreenFlow::openDiagnostics()
{
    if (!isDiagnosticsAvailable())
        return;
    qInfo("Opening Diagnostics page");
    push(Diagnostics);
}

void ScreenFlow::openClearDevice()
{
    if (!m_device || !m_device->isConnected() || (m_exporter && m_exporter->isRunning()))
        return;
    push(ClearDevice);
}

void ScreenFlow::openArchive()
{
    if (!isArchiveAvailable())
        return;
    qInfo("Opening the archive");
    m_underArchiveStale = false;
    push(Archive);
}

void ScreenFlow::closeView()
{
    if (view() == Archive)
        leaveArchive();
    else
        popTo(depth() - 1);
}

void ScreenFlow::beginExport()
{
    if (!m_exporter || !m_device || m_exporter->isRunning())
        return;
    m_exporter->setDevice(m_device);
    m_exporter->setDataEntries(m_device->dataEntries());
    m_exportCatalogue = m_device->catalogue();
}

void ScreenFlow::refuseExport(const QString& reason)
{
    qWarning("The folder export did not start: %s", qUtf8Printable(reason));
    setFolderExportFailed(true);
    emit exportRefused(reason);
}

bool ScreenFlow::exportToFolder(const QUrl& folder)
{
    // One export at a time: a second one would share the running one's failure flag.
    if (!m_exporter || m_exporter->isRunning())
        return false;
    if (!m_device || !m_device->isConnected()) {
        refuseExport(QStringLiteral("the meter is not connected; nothing was saved."));
        return false;
    }
    if (!m_exportCatalogue || m_exportCatalogue != m_device->catalogue()) {
        refuseExport(QStringLiteral("the meter's index was read again while the folder was "
                                    "chosen; nothing was saved. Choose Export again."));
        return false;
    }
    setFolderExportFailed(false);
    push(SavingFiles);
    m_exporter->setFolder(folder);
    return m_exporter->writeAll();
}

void ScreenFlow::escape()
{
    switch (view()) {
    case Diagnostics:
        closeView();
        break;
    case ClearDevice:
        cancelErase();
        break;
    case SavingFiles:
        if (isExporting())
            m_exporter->cancel();
        break;
    default:
        break;
    }
}

void ScreenFlow::restartMeter()
{
    if (!isConnected() || isExporting() || !m_resetRequest)
        return;
    m_device->send(m_resetRequest);
    emit meterRestarting();
    // The malfunction notice has done its part: the meter comes back with a fresh session.
    if (view() == NoHeaders)
        closeView();
}

void ScreenFlow::eraseNow()
{
    if (view() != ClearDevice)
        return;
    if (m_keeper && m_keeper->device()) {
        // The keeper first stores what the meter wrote on since its recordings were archived,
        // ends its reads and sends the erase (the view closes on eraseSent), or says why not.
        m_keeper->erase(m_eraseRequest);
        return;
    }
    // The archive's reads end before the meter forgets what they read.
    if (m_keeper)
        m_keeper->cancel();
    if (m_device && m_eraseRequest)
        m_device->send(m_eraseRequest);
    closeView();
}

void ScreenFlow::archiveThenErase()
{
    if (view() != ClearDevice || !m_keeper || !m_eraseRequest)
        return;
    m_keeper->archiveThenErase(m_eraseRequest);
}

void ScreenFlow::cancelErase()
{
    if (view() != ClearDevice)
        return;
    if (m_keeper && m_keeper->isErasing())
        m_keeper->cancel();
    closeView();
}

void ScreenFlow::closeProgram()
{
    // The window goes once the session's worker has ended (see setDevice()); a session that is
    // not running has nothing to wait for.
    if (m_device && m_device->isRunning()) {
        m_device->stop();
        return;
    }
    finishClosing();
}

void ScreenFlow::finishClosing()
{
    for (const QPointer<FieldDataExporter>& exporter : qAsConst(m_copyExporters)) {
        if (exporter)
            exporter->shutdown();
    }
    emit closeWindow();
}

void ScreenFlow::onExportEnded(bool cancelled)
{
    // Back to the view the export was started from. A disconnection or a fresh index meanwhile
    // has rebuilt the stack, which then already shows the meter's state.
    const int saving = m_stack.lastIndexOf(SavingFiles);
    if (saving > 0)
        popTo(saving);
    // A cancelled read leaves its recording neither loaded nor loading; the one shown is read
    // again, so that its pane does not wait for ever.
    if (cancelled && m_presenter && m_device) {
        DataEntry* shown = m_presenter->dataEntry();
        if (shown && !shown->isLoaded() && !shown->isLoading())
            shown->load(m_device, false);
    }
}
