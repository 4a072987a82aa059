// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Device.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class DeviceStatus;
class DiagnosticsCommandLine;
class Erase;
class HIDDevice;
class Logger;
class QCoreApplication;
class ReadBlockMemory;
class Reset;

// The diagnostics tool: reads its command line, waits for the meter and, on every completed
// handshake, prints the meter's identity and versions and carries out the requested actions in a
// fixed order: restart or erase (either one ends the actions for that connection), then battery
// voltage, then a memory dump. The tool's own lines go to standard output, one printf each:
//   "[+]" an event or result, "[#]" an action started, "[!]" a notice, "[x]" a failure,
//   "    - " a detail of the line above.
// With --progress a dump also tells how far it has come on standard error (rewritten in place on
// a terminal, a line per report otherwise); standard output stays as it is.
//
// A meter that is attached but cannot be opened (no permission, another program has it) is
// reported as a failure line with the reason; the tool then ends with status CannotOpen, or
// with --keep-open waits on.
class DeviceDiagnostics : public QObject
{
    Q_OBJECT

public:
    enum ExitStatus
    {
        Done = 0,
        CannotOpen = 1,
        ActionFailed = 2,  // with --exit: an action failed, or the meter went before it was done
        SeveralMeters = 3, // several meters attached and none chosen with --meter
    };

    // Parses the application's arguments; help, version and command-line errors end the process.
    explicit DeviceDiagnostics(QCoreApplication* application);
    // The same with the given arguments (the first is the program name).
    DeviceDiagnostics(QCoreApplication* application, const QStringList& arguments);
    ~DeviceDiagnostics() override;

    // Starts waiting for the meter.
    void start();

protected slots:
    void onDeviceConnected();
    void onDeviceHandshaking();
    void onDeviceDisconnected();
    void onBatteryStatusAvailable();
    void onMemoryDumped(Device* device, QByteArray data);
    // With --progress: how far the dump has come, on standard error.
    void onDumpProgress(qint64 bytesRead, qint64 bytesExpected);
    void onOpenProblemChanged(const QString& problem);
    // Several meters are attached and none of them is the one to use.
    void onChoosingChanged(bool choosing);

private:
    void requestReset();
    void requestErase();
    void requestBatteryVoltage();
    void requestMemoryDump();
    // Ends the progress line on a terminal if a dump left it open (it failed or the meter went).
    void endProgressLine();
    // With --exit: one of the battery reading and the dump has ended, well or not; the tool
    // ends once none is left.
    void actionEnded(bool succeeded);
    void endAfterActions();

    QCoreApplication* m_application;
    Logger* m_logger;
    HIDDevice* m_device;
    // The most recent request of each kind; each is a child of this object and is deleted at the
    // next disconnect.
    QPointer<ReadBlockMemory> m_memoryRead;
    QPointer<DeviceStatus> m_statusRequest;
    QPointer<Erase> m_eraseRequest;
    QPointer<Reset> m_resetRequest;

    // The parser and its options (DiagnosticsCommandLine.h).
    std::unique_ptr<DiagnosticsCommandLine> m_commandLine;

    ExitStatus m_exitStatus = Done;
    // The battery reading and the dump asked of the present connection and not ended yet.
    int m_actionsUnderWay = 0;
    bool m_actionFailed = false;
    bool m_ending = false;
};
