// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

// Where the version file lies, and how it is fetched: one GET of serverAddress, http or https
// only, with these limits:
// - the answer must be "200 OK" and at most maximumSize bytes (4096); a longer one is cut off
//   as soon as it is announced or received, and the fetch fails;
// - the whole fetch, redirects included, must end within timeout milliseconds (10 000);
// - at most three redirects are followed, and only to the same scheme: an https address is
//   never continued over plain http, nor the other way round;
// - no cache, no compression (so the size limit holds for what is actually read).
// The default address is the vendor's web server set when the library was built, followed by
// "/installer/VERSION".
class UPDATE_EXPORT HttpUpdateServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QUrl serverAddress READ serverAddress WRITE setServerAddress NOTIFY serverAddressChanged)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)
    Q_PROPERTY(int maximumSize READ maximumSize WRITE setMaximumSize NOTIFY maximumSizeChanged)

public:
    static constexpr int DefaultTimeout = 10000;
    static constexpr int DefaultMaximumSize = 4096;
    static constexpr int MaximumRedirects = 3;

    explicit HttpUpdateServer(QObject* parent = nullptr);
    ~HttpUpdateServer() override;

    static QUrl defaultServerAddress();

    QUrl serverAddress() const { return m_serverAddress; }
    int timeout() const { return m_timeout; }
    int maximumSize() const { return m_maximumSize; }
    void setServerAddress(const QUrl& address);
    // At least 1 ms; takes effect with the next fetch.
    void setTimeout(int milliseconds);
    // At least 1 byte; takes effect with the next fetch.
    void setMaximumSize(int bytes);

    // Starts fetching the version file; ends with exactly one of fetched() or fetchFailed(),
    // never before fetch() returns. While a fetch runs, another call joins it.
    Q_INVOKABLE void fetch();
    bool isFetching() const { return m_reply != nullptr || m_failurePending; }

signals:
    void serverAddressChanged();
    void timeoutChanged();
    void maximumSizeChanged();
    void fetched(const QByteArray& content);
    void fetchFailed(const QString& reason);

private:
    void onRedirected(const QUrl& target);
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onTimedOut();
    void abortWith(const QString& reason);
    void failLater(const QString& reason);

    QUrl m_serverAddress;
    int m_timeout = DefaultTimeout;
    int m_maximumSize = DefaultMaximumSize;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QByteArray m_content;
    // Why the running fetch was aborted; empty while nothing went wrong.
    QString m_failure;
    bool m_failurePending = false;
};
