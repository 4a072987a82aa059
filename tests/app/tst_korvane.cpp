// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a user starts it: on an X display (a private Xvfb), with the demo virtual meter.
// It must show its window, begin a fresh log that holds only its info lines, talk to the meter,
// and end cleanly when asked to terminate.

#include "FolderFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The test runs a private X server and the program as child processes and judges the program only
// from outside: by the windows the server reports, the log file and the exit status. The set-up
// starts the server and stores its display name, which then goes both to the program's environment
// and to the helpers that query windows. Those helpers open a new connection on each call, so they
// can be polled until the window appears. The program is stopped after the test function, before
// the server it draws on.
constexpr int StartTimeout = 30000;
// Both limits are in milliseconds. The start limit applies to each start-up wait separately, not
// to their sum.
constexpr int QuitTimeout = 15000;

// This line has the same shape as a genuine info line, so the format check at the end of the test
// would accept it. Only the explicit search for it shows that the old log was replaced.
const QByteArray StaleLine = "INFO:  [2001-01-01 00:00:00] a line from an earlier run\n";

// A mapped top-level window on an X display, as the X server sees it.
struct XWindow
{
    QString name;
    // The size stays 0 x 0 when the server gives no geometry, so such a window cannot pass for the
    // expected one.
    int width = 0;
    int height = 0;
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // xcb hands over replies as malloc'ed memory that the caller must release with free(), hence
    // the custom deleter here and in the helpers below.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
        &std::free);
    // Without a reply the result is the null atom; a property request with it fails in turn and
    // ends as an empty text.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    // The limit of 1024 counts 32-bit units, so up to 4096 bytes are read. A property that is not
    // set still gets a reply, of length zero; a window that has gone gets none. Both give an empty
    // string.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr),
        &std::free);
    if (!reply)
        return QString();
    // The value is not null-terminated, so its length has to be passed along.
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

// The mapped children of the root window (there is no window manager to reparent them).
QList<XWindow> mappedWindows(const QString& display)
{
    QList<XWindow> windows;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect() returns an object even when it fails, and that object must be disconnected
    // too. The caller sees an empty list and can try again.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return windows;
    }
    // The root of the first screen is enough, since the server is started with screen 0 alone.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");

    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, children[i]), nullptr),
                &std::free);
            // A window can vanish between the tree query and this one, which leaves no attributes;
            // it is skipped like an unmapped one.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]),
                                       nullptr),
                &std::free);
            XWindow window;
            window.name = textProperty(connection, children[i], netWmName);
            // _NET_WM_NAME is preferred; the older WM_NAME serves windows that set only that.
            if (window.name.isEmpty())
                window.name = textProperty(connection, children[i], XCB_ATOM_WM_NAME);
            if (geometry) {
                window.width = geometry->width;
                window.height = geometry->height;
            }
            windows << window;
        }
    }
    xcb_disconnect(connection);
    return windows;
}

bool showsKorvane(const QString& display)
{
    for (const XWindow& window : mappedWindows(display)) {
        // The size must match exactly. It fits the 1280 x 800 screen, and no window manager is
        // there to change it.
        if (window.name == QStringLiteral("Korvane") && window.width == 1140 &&
            window.height == 667)
            return true;
    }
    return false;
}

// Gives a failed wait something to report: the name and size of each window that was there
// instead.
QString describeWindows(const QString& display)
{
    QStringList descriptions;
    for (const XWindow& window : mappedWindows(display))
        descriptions << QString("'%1' %2x%3").arg(window.name).arg(window.width).arg(window.height);
    return descriptions.isEmpty() ? QStringLiteral("no mapped window") : descriptions.join(", ");
}

} // namespace

class KorvaneProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void startsShowsLogsAndQuits();

private:
    QProcess m_xserver;
    QString m_display;
    QProcess m_korvane;
};

void KorvaneProgramTest::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // A skip here, in the set-up, skips the test function as well, so a machine without Xvfb
    // reports no failure.
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (Debian: xvfb)");
    QVERIFY(QFile::exists(QStringLiteral(KORVANE_EXECUTABLE)));

    // -displayfd 1: the server picks a free display and writes its number on standard output
    // once it accepts clients.
    m_xserver.start(xvfb,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x800x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(m_xserver.waitForStarted(10000), qPrintable(m_xserver.errorString()));
    QByteArray number;
    // The number may arrive in pieces, so each poll appends what has come in and the wait ends
    // only at the newline. Output of "99\n" becomes display ":99".
    QTRY_VERIFY_WITH_TIMEOUT((number += m_xserver.readAllStandardOutput()).contains('\n'), 20000);
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    QVERIFY2(QRegularExpression(QStringLiteral("^:\\d+$")).match(m_display).hasMatch(),
             number.constData());
}

void KorvaneProgramTest::cleanup()
{
    // Runs after the test function even when a check ended it early, so a program still running
    // does not outlive the test. After a regular exit there is nothing to do.
    if (m_korvane.state() != QProcess::NotRunning) {
        m_korvane.kill();
        m_korvane.waitForFinished(5000);
    }
}

void KorvaneProgramTest::cleanupTestCase()
{
    if (m_xserver.state() != QProcess::NotRunning) {
        // The server is first asked to end, which lets it remove its lock file and socket; it is
        // killed only if it has not gone within five seconds. After a skipped set-up it is not
        // running and this does nothing.
        m_xserver.terminate();
        if (!m_xserver.waitForFinished(5000)) {
            m_xserver.kill();
            m_xserver.waitForFinished(5000);
        }
    }
}

void KorvaneProgramTest::startsShowsLogsAndQuits()
{
    QTemporaryDir workingDirectory;
    QVERIFY(workingDirectory.isValid());
    const QString log = workingDirectory.filePath(QStringLiteral("Korvane.log"));
    {
        // The inner scope closes the file, and so flushes the stale line to disk, before the
        // program starts.
        QFile earlier(log);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(StaleLine);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited, so a platform or display set by the caller has to
    // be overridden for the window to open on the private server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("KORVANE_SIMULATOR"), QStringLiteral("demo"));
    // An inherited authority file belongs to the caller's own display; the private server is
    // started without one.
    environment.remove(QStringLiteral("XAUTHORITY"));
    m_korvane.setProcessEnvironment(environment);
    // The log is looked for in this directory, so the stale file and the program's own log share
    // one path.
    m_korvane.setWorkingDirectory(workingDirectory.path());
    // The program's output goes straight to that of the test, where it helps to explain a failure.
    m_korvane.setProcessChannelMode(QProcess::ForwardedChannels);
    m_korvane.start(QStringLiteral(KORVANE_EXECUTABLE), QStringList());
    QVERIFY2(m_korvane.waitForStarted(10000), qPrintable(m_korvane.errorString()));

    // The earlier run's log is gone as soon as the program has started its own.
    QTRY_VERIFY_WITH_TIMEOUT(!readFile(log).contains(StaleLine.trimmed()), StartTimeout);

    QTRY_VERIFY2_WITH_TIMEOUT(showsKorvane(m_display), qPrintable(describeWindows(m_display)),
                              StartTimeout);
    // The leading bracket ties the text to the end of the timestamp and the newline to the end of
    // the line, so a longer message with the same words does not match.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("] Device connected (Handshake complete)\n"),
                             StartTimeout);

    // Asked to terminate (a logout, a service manager), the program ends as after its last
    // window closed: in time and with exit code 0.
    m_korvane.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(m_korvane.state() == QProcess::NotRunning, QuitTimeout);
    // Checked before the exit code, which means something only after a normal exit. A program that
    // let the termination signal kill it would count as crashed here.
    QCOMPARE(m_korvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_korvane.exitCode(), 0);

    // The program logs at info level: every line is an info line of the screens.
    const QList<QByteArray> lines = readFile(log).split('\n');
    // Splitting "a\n" gives "a" and an empty piece, so two pieces mean at least one line, and an
    // empty last piece means that the final line was written completely.
    QVERIFY(lines.size() >= 2);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression infoLine(
        QStringLiteral("^INFO:  \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\S"));
    // Stops before the empty last piece, which would not match the pattern.
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(infoLine.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
}

QTEST_GUILESS_MAIN(KorvaneProgramTest)
#include "tst_korvane.moc"
