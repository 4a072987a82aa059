// SPDX-License-Identifier: GPL-3.0-or-later
#include "Logger.h"

#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <cstring>

QtMessageHandler Logger::previousHandler = nullptr;

namespace {

// Guards the instance pointer, so that a message logged on another thread while the logger is
// being destroyed goes either to the logger or to the handler before it, never to a dead object.
QBasicMutex instanceLock;
Logger* currentInstance = nullptr;

const char* prefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG: ";
    case QtWarningMsg:
        return "WARN:  ";
    case QtCriticalMsg:
        return "CRIT:  ";
    case QtFatalMsg:
        return "FATAL: ";
    case QtInfoMsg:
        return "INFO:  ";
    }
    return "       ";
}

// The category filter that switches the debug output of our categories off while the level holds
// debug messages back. It runs after the filter it replaced, which applies Qt's own rules
// (QT_LOGGING_RULES, setFilterRules), and only ever switches debug off. It stays valid after the
// logger is gone: then it passes everything to the filter before it.
constexpr const char* OwnCategoryPrefix = "korvane.";
std::atomic<bool> debugHeldBack{false};
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void filterCategory(QLoggingCategory* category)
{
    if (previousFilter)
        previousFilter(category);
    if (debugHeldBack.load() && std::strncmp(category->categoryName(), OwnCategoryPrefix,
                                             std::strlen(OwnCategoryPrefix)) == 0)
        category->setEnabled(QtDebugMsg, false);
}

// Installing a filter runs it over every category that exists; that is the only way Qt offers to
// have the categories evaluated again. If another filter was installed on top of ours, it is put
// back at once (it runs ours through its own chain).
void reevaluateCategories()
{
    const QLoggingCategory::CategoryFilter current =
        QLoggingCategory::installFilter(&filterCategory);
    if (current != &filterCategory)
        QLoggingCategory::installFilter(current);
}

void installCategoryFilter()
{
    const QLoggingCategory::CategoryFilter replaced =
        QLoggingCategory::installFilter(&filterCategory);
    if (replaced != &filterCategory)
        previousFilter = replaced;
    // The first pass above ran before previousFilter was known; run the whole chain once more.
    reevaluateCategories();
}

void removeCategoryFilter()
{
    debugHeldBack.store(false);
    const QLoggingCategory::CategoryFilter current =
        QLoggingCategory::installFilter(previousFilter);
    if (current != &filterCategory)
        QLoggingCategory::installFilter(current);
}

} // namespace

Logger::Logger(QObject* parent) : QObject(parent)
{
    m_file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
}

Logger::Logger(const QString& fileName, QObject* parent) : QObject(parent), m_file(fileName)
{
    m_level = QtWarningMsg;
    m_ownFile = true;
    QFile::remove(fileName);
    // Not checked: without a log file the program runs as usual and logs nothing. Unbuffered, so
    // that every line reaches the file in one write whose count tells whether it arrived whole;
    // in text mode, so that each line ends as the platform's text files do (CR LF on Windows).
    m_file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered);
}

Logger::~Logger()
{
    bool wasInstance = false;
    {
        QMutexLocker locker(&instanceLock);
        wasInstance = currentInstance == this;
        if (wasInstance) {
            qInstallMessageHandler(previousHandler);
            currentInstance = nullptr;
        }
    }
    // Outside the instance lock: Qt runs the filters under a lock of its own.
    if (wasInstance)
        removeCategoryFilter();
    QMutexLocker locker(&m_lock);
    if (m_file.isOpen())
        m_file.close();
}

Logger* Logger::instance(QString fileName, QObject* parent)
{
    {
        QMutexLocker locker(&instanceLock);
        if (currentInstance)
            return currentInstance;
    }
    return install(new Logger(fileName, parent));
}

Logger* Logger::instance(QObject* parent)
{
    {
        QMutexLocker locker(&instanceLock);
        if (currentInstance)
            return currentInstance;
    }
    return install(new Logger(parent));
}

Logger* Logger::install(Logger* logger)
{
    {
        QMutexLocker locker(&instanceLock);
        currentInstance = logger;
        previousHandler = qInstallMessageHandler(&Logger::handleMessage);
    }
    debugHeldBack.store(logger->logLevel() > QtDebugMsg);
    installCategoryFilter();
    return logger;
}

void Logger::handleMessage(QtMsgType type, const QMessageLogContext& context,
                           const QString& message)
{
    QtMessageHandler fallback = nullptr;
    {
        QMutexLocker locker(&instanceLock);
        if (currentInstance) {
            currentInstance->logMessage(type, context, message);
            return;
        }
        fallback = previousHandler;
    }
    // Only between the clearing of the instance and the handler's replacement.
    if (fallback)
        fallback(type, context, message);
}

QtMsgType Logger::logLevel() const
{
    QMutexLocker locker(&m_lock);
    return QtMsgType(m_level);
}

void Logger::setLogLevel(QtMsgType level)
{
    bool wasHeldBack = false;
    bool heldBack = false;
    {
        QMutexLocker locker(&m_lock);
        wasHeldBack = m_level > QtDebugMsg;
        m_level = int(level);
        heldBack = m_level > QtDebugMsg;
    }
    {
        QMutexLocker locker(&instanceLock);
        if (currentInstance != this || wasHeldBack == heldBack)
            return;
    }
    debugHeldBack.store(heldBack);
    reevaluateCategories();
}

void Logger::logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context)
    QMutexLocker locker(&m_lock);
    // The desktop program's problems also reach standard error, whatever the level and whether
    // or not the log file could be opened: its file holds only what the level lets through.
    const bool toStandardError =
        m_ownFile && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg);
    const bool toFile = m_file.isOpen() && m_level <= int(type);
    if (!toFile && !toStandardError)
        return;
    QByteArray line(prefix(type));
    line += '[';
    line += QLocale::c()
                .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .toLatin1();
    line += "] ";
    line += message.toUtf8();
    line += '\n';
    if (toStandardError) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    if (!toFile)
        return;
    // Standard output is a stdio stream, shared with the tool's own lines: flushed at once so
    // that every line keeps its place among them.
    const qint64 written = m_file.write(line);
    if (written == line.size() && m_file.flush()) {
        // The file's position, not the count: in text mode on Windows a line feed takes two
        // bytes in the file and counts as one.
        m_written = m_file.pos();
        return;
    }
    if (!m_ownFile)
        return; // standard output that nobody reads any more: the tool's own lines fail too
    // The disk is full or the file may grow no further: the log keeps its whole lines, drops the
    // part of this one that got through, and stops. Said once on standard error, the only place
    // left to say it.
    // A short write sets no error: the rest, tried once more, tells why.
    if (written >= 0 && written < line.size())
        m_file.write(line.mid(int(written)));
    const QString reason = m_file.errorString();
    m_file.resize(m_written);
    m_file.close();
    std::fprintf(stderr, "%s: logging stopped, the file cannot be written: %s\n",
                 QFile::encodeName(m_file.fileName()).constData(),
                 reason.toLocal8Bit().constData());
    std::fflush(stderr);
}
