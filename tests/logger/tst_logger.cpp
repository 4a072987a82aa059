// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide Logger: the line it writes for each message type, which types each level lets
// through, whole lines from many threads at once, a disk that fills, and how it hands the process
// back when it goes.

#include "FileSizeLimit.h"
#include "Logger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcOwn, "korvane.logtest")
Q_LOGGING_CATEGORY(lcForeign, "elsewhere.logtest")

namespace {

// "WARN:  [2024-05-01 09:12:00] text"
const QRegularExpression
    LinePattern(QStringLiteral("^(DEBUG: |WARN:  |CRIT:  |FATAL: |INFO:  )\\[(\\d{4}-\\d\\d-\\d\\d "
                               "\\d\\d:\\d\\d:\\d\\d)\\] (.*)$"));

// Sends one message of the given type the way the programs do: through Qt's message functions,
// except for a fatal message, which would end the test; that goes to logMessage directly.
void emitMessage(Logger* logger, QtMsgType type, const char* text)
{
    switch (type) {
    case QtDebugMsg:
        qDebug("%s", text);
        break;
    case QtInfoMsg:
        qInfo("%s", text);
        break;
    case QtWarningMsg:
        qWarning("%s", text);
        break;
    case QtCriticalMsg:
        qCritical("%s", text);
        break;
    case QtFatalMsg:
        logger->logMessage(QtFatalMsg, QMessageLogContext(), QString::fromUtf8(text));
        break;
    }
}

// Records what reaches the handler that was installed before the logger.
QStringList handedOn;
void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    handedOn.append(message);
}

// Takes over standard error (file descriptor 2) while it lives; taken() ends the capture and
// returns what was written. A pipe: up to its buffer (64 KiB) of lines.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        if (pipe(m_pipe) != 0)
            return;
        m_saved = dup(STDERR_FILENO);
        dup2(m_pipe[1], STDERR_FILENO);
        close(m_pipe[1]);
    }
    ~StandardErrorCapture() { taken(); }

    bool isActive() const { return m_saved >= 0; }

    QByteArray taken()
    {
        if (m_saved < 0)
            return m_text;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_pipe[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_text.append(buffer, int(n));
        }
        close(m_pipe[0]);
        return m_text;
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    QByteArray m_text;
};

} // namespace

class tst_Logger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineLayout_data();
    void lineLayout();
    void levelFilter_data();
    void levelFilter();
    void problemsAlsoReachStandardError_data();
    void problemsAlsoReachStandardError();
    void linesFromManyThreadsStayWhole();
    void previousHandlerRestored();
    void oldLogFileIsReplaced();
    void unopenableFileLogsNothing();
    void fullDiskKeepsWholeLines();
    void debugOfOwnCategoriesFollowsLevel();

private:
    QStringList readLines() const;
    Logger* createLogger();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QObject m_owner;
    Logger* m_logger = nullptr;
};

void tst_Logger::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Korvane.log"));
}

void tst_Logger::cleanup()
{
    delete m_logger;
    m_logger = nullptr;
    m_dir.reset();
}

Logger* tst_Logger::createLogger()
{
    m_logger = Logger::instance(m_path, &m_owner);
    return m_logger;
}

QStringList tst_Logger::readLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no log file>")};
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return {};
    if (!text.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("<last line not ended>"), text};
    return text.chopped(1).split(QLatin1Char('\n'));
}

void tst_Logger::lineLayout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG: ";
    QTest::newRow("warning") << int(QtWarningMsg) << "WARN:  ";
    QTest::newRow("critical") << int(QtCriticalMsg) << "CRIT:  ";
    QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL: ";
    QTest::newRow("info") << int(QtInfoMsg) << "INFO:  ";
}

void tst_Logger::lineLayout()
{
    QFETCH(int, type);
    QFETCH(QString, prefix);

    Logger* logger = createLogger();
    logger->setLogLevel(QtDebugMsg);
    const QDateTime before = QDateTime::currentDateTime();
    emitMessage(logger, QtMsgType(type), "Reading 58 bytes at 0xf0000000 \xc3\xa4");
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList lines = readLines();
    QCOMPARE(lines.size(), 1);
    const QString& line = lines.first();
    QCOMPARE(line.left(8), prefix + QLatin1Char('['));
    QCOMPARE(line.mid(27, 2), QStringLiteral("] "));
    QCOMPARE(line.mid(29), QString::fromUtf8("Reading 58 bytes at 0xf0000000 \xc3\xa4"));

    // The stamp is the local time of the message, to the second.
    const QDateTime stamp =
        QDateTime::fromString(line.mid(8, 19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(stamp.isValid(), qPrintable(line));
    QCOMPARE(stamp.timeSpec(), Qt::LocalTime);
    QVERIFY2(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after,
             qPrintable(line + QLatin1String(" not within ") + before.toString(Qt::ISODateWithMs) +
                        QLatin1String(" .. ") + after.toString(Qt::ISODateWithMs)));
}

void tst_Logger::levelFilter_data()
{
    // The prefixes of the lines written when one message of each type is sent, in the order
    // debug, warning, critical, fatal, info. QtInfoMsg is 4, so it passes every level.
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("0 debug") << 0
                             << QStringList{"DEBUG: ", "WARN:  ", "CRIT:  ", "FATAL: ", "INFO:  "};
    QTest::newRow("1 warning") << 1 << QStringList{"WARN:  ", "CRIT:  ", "FATAL: ", "INFO:  "};
    QTest::newRow("2 critical") << 2 << QStringList{"CRIT:  ", "FATAL: ", "INFO:  "};
    QTest::newRow("3 fatal") << 3 << QStringList{"FATAL: ", "INFO:  "};
    QTest::newRow("4 info") << 4 << QStringList{"INFO:  "};
}

void tst_Logger::levelFilter()
{
    QFETCH(int, level);
    QFETCH(QStringList, written);

    Logger* logger = createLogger();
    QCOMPARE(logger->logLevel(), QtWarningMsg);
    // Through the meta-object, as the screens reach it.
    QVERIFY(logger->setProperty("logLevel", QVariant::fromValue(QtMsgType(level))));
    QCOMPARE(int(logger->property("logLevel").value<QtMsgType>()), level);

    for (QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg})
        emitMessage(logger, type, "message");

    QStringList prefixes;
    for (const QString& line : readLines()) {
        QVERIFY2(LinePattern.match(line).hasMatch(), qPrintable(line));
        prefixes.append(line.left(7));
    }
    QCOMPARE(prefixes, written);
}

// The desktop program's warnings, critical and fatal messages reach standard error too, as the
// same lines, at any level (at level 4 the file holds none of them); the diagnostics tool logs to
// standard output only.
void tst_Logger::problemsAlsoReachStandardError_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("onStandardError");
    const QStringList problems{"WARN:  ", "CRIT:  ", "FATAL: "};
    QTest::newRow("file, level 4") << true << 4 << problems;
    QTest::newRow("file, level 0") << true << 0 << problems;
    QTest::newRow("standard output") << false << 0 << QStringList();
}

void tst_Logger::problemsAlsoReachStandardError()
{
    QFETCH(bool, toFile);
    QFETCH(int, level);
    QFETCH(QStringList, onStandardError);

    StandardErrorCapture capture;
    QVERIFY(capture.isActive());
    m_logger = toFile ? Logger::instance(m_path, &m_owner) : Logger::instance(&m_owner);
    m_logger->setLogLevel(QtMsgType(level));
    for (QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg})
        emitMessage(m_logger, type, "Cannot open the meter at /dev/hidraw0");
    delete m_logger;
    m_logger = nullptr;
    const QStringList said =
        QString::fromUtf8(capture.taken()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    QStringList prefixes;
    for (const QString& line : said) {
        QVERIFY2(LinePattern.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String("] Cannot open the meter at /dev/hidraw0")),
                 qPrintable(line));
        prefixes.append(line.left(7));
    }
    QCOMPARE(prefixes, onStandardError);
    if (toFile) {
        // The file is as the level makes it, whatever went to standard error.
        const QStringList lines = readLines();
        QCOMPARE(lines.size(), level == 4 ? 1 : 5);
        for (const QString& line : said) {
            if (level == 0)
                QVERIFY2(lines.contains(line), qPrintable(line));
        }
    }
}

void tst_Logger::linesFromManyThreadsStayWhole()
{
    constexpr int ThreadCount = 4;
    constexpr int MessagesPerThread = 400;
    createLogger();

    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back(QThread::create([t] {
            // Long enough that a line written in pieces would be cut by another thread's line.
            const QString padding(200, QLatin1Char('x'));
            for (int i = 0; i < MessagesPerThread; ++i)
                qWarning("thread %d message %d %s", t, i, qPrintable(padding));
        }));
    }
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        QVERIFY(thread->wait(30000));

    const QStringList lines = readLines();
    QCOMPARE(lines.size(), ThreadCount * MessagesPerThread);
    const QRegularExpression body(QStringLiteral("^thread (\\d) message (\\d+) x{200}$"));
    QVector<int> next(ThreadCount, 0);
    for (const QString& line : lines) {
        const QRegularExpressionMatch whole = LinePattern.match(line);
        QVERIFY2(whole.hasMatch() && line.startsWith(QLatin1String("WARN:  ")), qPrintable(line));
        const QRegularExpressionMatch match = body.match(whole.captured(3));
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // Each thread's messages arrive complete and in its own order.
        const int thread = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[thread]);
        ++next[thread];
    }
}

void tst_Logger::previousHandlerRestored()
{
    handedOn.clear();
    const QtMessageHandler testHandler = qInstallMessageHandler(&recordingHandler);

    Logger* first = createLogger();
    qWarning("to the log");
    delete m_logger;
    m_logger = nullptr;
    qWarning("after the log");

    // The instance is gone with the logger: the next call makes a new one.
    Logger* second = Logger::instance(m_path, &m_owner);
    m_logger = second;
    QVERIFY(second != nullptr);
    QCOMPARE(Logger::instance(QStringLiteral("ignored.log"), nullptr), second);
    qWarning("to the second log");
    delete m_logger;
    m_logger = nullptr;

    qInstallMessageHandler(testHandler);
    Q_UNUSED(first)
    QCOMPARE(handedOn, QStringList{QStringLiteral("after the log")});
    const QStringList lines = readLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("] to the second log")));
    QVERIFY(!QFile::exists(QStringLiteral("ignored.log")));
}

void tst_Logger::oldLogFileIsReplaced()
{
    {
        QFile old(m_path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("WARN:  [2020-01-01 00:00:00] from an earlier run\n");
    }
    createLogger();
    QCOMPARE(readLines(), QStringList());
    qWarning("this run");
    const QStringList lines = readLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("] this run")));
}

void tst_Logger::unopenableFileLogsNothing()
{
    handedOn.clear();
    const QtMessageHandler testHandler = qInstallMessageHandler(&recordingHandler);
    // A path below a file: no folder can be made there, not even by root.
    m_path = m_dir->filePath(QStringLiteral("Korvane.log/Korvane.log"));
    QFile blocker(m_dir->filePath(QStringLiteral("Korvane.log")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Logger* logger = createLogger();
    QVERIFY(logger != nullptr);
    qWarning("dropped");
    qCritical("dropped too");
    delete m_logger;
    m_logger = nullptr;
    qInstallMessageHandler(testHandler);

    QVERIFY(!QFile::exists(m_path));
    QCOMPARE(blocker.size(), qint64(0));
    QCOMPARE(handedOn, QStringList());
}

// The disk fills while the program logs: the file keeps every line that got through whole, the
// line that met the limit leaves nothing of itself, logging stops, and standard error says why,
// once.
void tst_Logger::fullDiskKeepsWholeLines()
{
    Logger* logger = createLogger();
    qWarning("first");
    const qint64 lineSize = QFileInfo(m_path).size();
    QVERIFY(lineSize > 20);

    // Standard error goes to a pipe, which no file size limit reaches.
    int errors[2];
    QVERIFY(pipe(errors) == 0);
    const int savedStderr = dup(STDERR_FILENO);
    QVERIFY(savedStderr >= 0);
    std::fflush(stderr);
    QVERIFY(dup2(errors[1], STDERR_FILENO) >= 0);
    close(errors[1]);
    {
        // Room for the first two lines and half of the third.
        FileSizeLimit limit(2 * lineSize + lineSize / 2);
        if (limit.isActive()) {
            qWarning("second");
            qWarning("third");
            qWarning("fourth");
            qCritical("fifth");
        }
        std::fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
        QVERIFY(limit.isActive());
    }
    qWarning("after the limit is lifted"); // logging has stopped for good
    QVERIFY(logger != nullptr);

    const QStringList lines = readLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QLatin1String("] first")), qPrintable(lines.join('|')));
    QVERIFY2(lines.at(1).endsWith(QLatin1String("] second")), qPrintable(lines.join('|')));

    QByteArray said(4096, '\0');
    const ssize_t n = read(errors[0], said.data(), size_t(said.size()));
    close(errors[0]);
    said.resize(int(std::max<ssize_t>(n, 0)));
    // The warnings themselves go to standard error as well; the stop is said once among them.
    const QList<QByteArray> saidLines = said.split('\n');
    QVERIFY2(said.endsWith('\n'), said.constData());
    QByteArrayList stops;
    for (const QByteArray& line : saidLines) {
        if (line.contains("logging stopped"))
            stops.append(line);
        else if (!line.isEmpty())
            QVERIFY2(LinePattern.match(QString::fromUtf8(line)).hasMatch(), line.constData());
    }
    QCOMPARE(stops.size(), 1);
    QVERIFY2(
        stops.first().startsWith(QFile::encodeName(m_path) +
                                 ": logging stopped, the file cannot be written: File too large"),
        said.constData());
}

void tst_Logger::debugOfOwnCategoriesFollowsLevel()
{
    // Rules set before the logger still apply: its category filter runs after Qt's own.
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.silenced.warning=false"));
    QLoggingCategory silenced("korvane.silenced");

    Logger* logger = createLogger();
    QVERIFY(!lcOwn().isDebugEnabled());
    QVERIFY(lcOwn().isWarningEnabled());
    QVERIFY(lcForeign().isDebugEnabled());
    QVERIFY(!silenced.isWarningEnabled());
    // A category made while the level holds debug back starts with debug off.
    QVERIFY(!QLoggingCategory("korvane.later").isDebugEnabled());

    logger->setLogLevel(QtDebugMsg);
    QVERIFY(lcOwn().isDebugEnabled());
    QVERIFY(!silenced.isWarningEnabled());
    qCDebug(lcOwn, "traced");

    logger->setLogLevel(QtInfoMsg);
    QVERIFY(!lcOwn().isDebugEnabled());
    qCDebug(lcOwn, "not traced");

    delete m_logger;
    m_logger = nullptr;
    QVERIFY(lcOwn().isDebugEnabled());
    QVERIFY(!silenced.isWarningEnabled());
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(silenced.isWarningEnabled());

    const QStringList lines = readLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QLatin1String("DEBUG: [")));
    QVERIFY(lines.first().endsWith(QLatin1String("] traced")));
}

QTEST_GUILESS_MAIN(tst_Logger)
#include "tst_logger.moc"
