// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QQmlApplicationEngine>

class Logger;
class QQmlContext;

// The desktop program: its identity, its log, the QML types of the screens and the main window.
//
// Construction sets everything that needs no window: the log "Korvane.log" in the working
// directory (a fresh file at every start, info messages only), the version, the names and the
// window icon. loadMainWindow() then registers the types, sets the context properties and loads
// the main document.
//
// It is a widgets application, so that the file and folder dialogs of the screens are the
// desktop's own (GTK, KDE or the XDG portal, where the platform theme offers them) and Qt's full
// file dialog elsewhere, never Qt Quick's small stand-in drawn inside the window.
class KorvaneApplication : public QApplication
{
    Q_OBJECT

public:
    // The level the program logs at: QtInfoMsg, so the file holds the screens' console.info
    // lines and nothing else.
    static constexpr QtMsgType LogLevel = QtInfoMsg;

    KorvaneApplication(int& argc, char** argv);
    ~KorvaneApplication() override;

    // Makes every type the screens use known to QML, in one table.
    virtual void registerTypes();
    // The root-context properties: version (the application version) and gitTag (the 40-digit
    // source revision of the build).
    virtual void setContextProperties(QQmlContext* context);
    // registerTypes(), setContextProperties() on the engine's root context, then the main
    // document. A document that fails to load leaves no window; the event loop still runs.
    void loadMainWindow();

    QQmlApplicationEngine& engine() { return m_engine; }

private:
    QQmlApplicationEngine m_engine; // destroyed before the application base
    Logger* m_logger = nullptr;     // a child: deleted with the application
};
