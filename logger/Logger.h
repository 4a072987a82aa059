// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The process-wide message handler: every Qt log message of the process reaches logMessage(),
// which writes it as one line if the level lets it through:
//
//   "WARN:  [2024-05-01 09:12:00] text\n"
//    ^7-character prefix  ^local time
//
// The level is compared with QtMsgType as a plain number: a message is written when its type's
// number is at least the level. Since QtInfoMsg is 4, level 1 writes everything but debug
// messages, and level 4 writes only info messages.
//
// The desktop program logs to a file that is created afresh at every start (opened as text: CR LF
// line ends on Windows); its warnings, critical and fatal messages also go to standard error as
// the same lines, whatever the level, so that a user who starts it from a terminal sees its
// problems. The diagnostics tool logs to standard output. Every line is written whole or not at
// all: when the disk fills, the log file keeps the lines before and logging stops with one line on
// standard error. There is at most one Logger per process; destroying it puts the message handler
// back that was installed before it.
//
// While the level holds debug messages back, the debug output of the system's own logging
// categories (names beginning "korvane.") is switched off at the category, so that a qCDebug in a
// busy loop costs a flag test instead of a formatted string that would be dropped anyway.
class Logger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QtMsgType logLevel READ logLevel WRITE setLogLevel)

public:
    // The desktop program's logger, writing to fileName (any old file of that name is removed
    // first) at level QtWarningMsg. If the file cannot be opened, nothing is logged. Later calls
    // return the existing logger and ignore their arguments.
    static Logger* instance(QString fileName, QObject* parent);
    // The diagnostics tool's logger, writing to standard output, flushed after every line.
    static Logger* instance(QObject* parent);

    ~Logger() override;

    QtMsgType logLevel() const;

    // Writes one message if the level lets it through; the context is not used. Safe to call from
    // any thread: the level test, the formatting and the write of one line happen under one lock.
    void logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

public slots:
    void setLogLevel(QtMsgType level);

private:
    explicit Logger(QObject* parent);
    Logger(const QString& fileName, QObject* parent);

    static Logger* install(Logger* logger);
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);

    QFile m_file;
    bool m_ownFile = false; // the log file, not standard output
    qint64 m_written = 0;   // bytes of whole lines in the file (its size after the last one)
    int m_level = QtWarningMsg;
    mutable QMutex m_lock;

    // The handler that was installed before the logger's own.
    static QtMessageHandler previousHandler;
};

Q_DECLARE_METATYPE(QtMsgType)
