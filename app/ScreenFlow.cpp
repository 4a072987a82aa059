// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenFlow.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "DataEntryPresenter.h"
#include "FetchDataEntries.h"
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

ScreenFlow::ScreenFlow(QObject* parent) : QObject(parent) {}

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
                       [this] { settle(view(), depth()); });
    }
    emit partsChanged();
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
        m_exporterConnections << connect(m_exporter, &BulkFileExporter::error, this,
                                         [this] { setFolderExportFailed(true); })
                              << connect(m_exporter, &BulkFileExporter::dataSaved, this,
                                         [this] { onExportEnded(false); })
                              << connect(m_exporter, &BulkFileExporter::cancelled, this,
                                         [this] { onExportEnded(true); });
    }
    emit partsChanged();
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
