// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class GraphSeries;
class QFileDialog;
class QQuickItem;
class ScreenDriver;

// The base of the window test programs: each program starts the program's own
// KorvaneApplication with the real main document against the virtual meter (KORVANE_SIMULATOR),
// and its test functions work the screens with the mouse through a ScreenDriver. The program's
// event loop runs for real: the tests run inside it, and the last one (closeWindow()) closes the
// window, after which the loop must end by itself with exit code 0.
//
// Every program checks at its start that the window is the program's (size, frame, title) and
// that loading it raised no QML warning, and after each test function that none was raised
// meanwhile. Each test function finds the view it needs by itself (the index once the meter is
// connected), so that a run can pick any of them.
class ScreenTest : public QObject
{
    Q_OBJECT

public:
    // Bounds of the waits, in milliseconds.
    static constexpr int ConnectTimeout = 30000; // handshake and the whole index walk
    static constexpr int LoadTimeout = 15000;    // one recording read from the meter
    static constexpr int ExportTimeout = 120000; // every recording read and saved
    static constexpr int UiTimeout = 5000;       // a view change, a click's effect

    // The virtual meter's identity and versions.
    static const QString DemoBarcode;
    static const QString DemoDatabaseId;
    static const QString DemoBootloader;
    static const QString DemoFirmware;

    explicit ScreenTest(ScreenDriver* driver) : m_driver(driver) {}

    bool closedWindow() const { return m_closedWindow; }

    // The main of every window test program: starts the application, loads the main window,
    // runs the test object that make() returns and checks that the program ends with its window.
    // The meter's recordings go into the archive by themselves only where archiving says so
    // (the run's settings and archive are its own: XDG_CONFIG_HOME, KORVANE_ARCHIVE).
    static int run(int argc, char** argv, const std::function<ScreenTest*(ScreenDriver*)>& make,
                   bool archiving = false);

    // The virtual meter's setting, and the path of its option name=PATH (empty when not set).
    static QString simulatorSetting();
    static QString simulatorPath(const QString& name);

private slots:
    void initTestCase();
    void cleanup();

protected:
    QObject* device() const;
    QObject* presenter() const;
    QObject* flow() const;
    QObject* player() const;
    QObject* notification() const;
    QList<QObject*> entries() const;
    // The index of the first entry of the type at or after position from; -1 when there is none.
    int findEntry(DataEntry::EntryType type, int from) const;
    // Waits until the meter's index is shown.
    bool waitForIndex();
    // Clicks the row of the index that lists entry number index; false when it cannot.
    bool selectRow(int index);
    // Shows a field recording that no longer grows (the first after the newest), read whole;
    // its row, or -1.
    int showStoredFieldRecording();
    bool waitForView(const QString& name, int timeout);
    // Makes the window the focus window (not a dialog of it that has just closed), which the
    // shortcuts need; false when it does not become it within UiTimeout.
    bool activateWindow();
    // Writes the shown field recording's PDF report to path as the save dialog's acceptance does,
    // waits for the banner saved (the window's "Saved to file", in its language) and returns the
    // report's text as pdftotext lays it out, on one line; empty when any step fails.
    QString savedReportText(const QString& path, const QString& saved);
    // Pulls the cable of a meter with a plug file (plug-file=PATH), waits for Not Connected, puts
    // it back and waits for the fresh index; false when any step fails.
    bool replugMeter();
    bool waitForNotification(const QString& text);
    GraphSeries* series(const QString& name) const;
    // The file dialog that is open (the program's dialogs are widget windows of their own, Qt's
    // QFileDialog where the desktop offers no dialog of its own), once it shows; null when none
    // shows within UiTimeout.
    QFileDialog* waitForFileDialog() const;
    // Works the open file dialog as a person would: it browses folder, types name into the
    // dialog's name field and presses the dialog's accept button (Save, Choose). False when no
    // dialog is open.
    bool acceptFileDialog(const QString& folder, const QString& name);
    // Works the folder dialog as a person would after Export: it browses parent, types the name
    // of the folder chosen in it and presses Choose, whose acceptance runs the whole export.
    // With only given, the export saves just those recordings (set once the dialog is open);
    // meanwhile, while the dialog is open, does what it is given.
    bool chooseExportFolder(const QString& parent, const QString& chosen,
                            const QList<QObject*>& only = {},
                            const std::function<bool()>& meanwhile = {});
    // How many data views the stack holds, and how many live reloads run in them.
    int dataViewCount() const;
    int runningLiveReloads() const;
    // Clicks the close button: the session ends, and with it the window. With press given,
    // press() arranges the click itself (for one made in the middle of something) and says
    // whether it could.
    void closeWindow(const std::function<bool()>& press = {});

    ScreenDriver* m_driver;
    QTemporaryDir m_folder;

private:
    bool m_closedWindow = false;
};
