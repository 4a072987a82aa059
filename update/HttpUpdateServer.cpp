// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpUpdateServer.h"

#include "UpdateLogging.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

#ifndef UPDATE_DEFAULT_SERVER_ADDRESS
#error "UPDATE_DEFAULT_SERVER_ADDRESS must be set by the build"
#endif

namespace {

// Qt's own error texts name the address in full, a password in it too; the reason of a failure
// is shown and logged, so the address in it goes without its password.
QString withoutPassword(QString text, const QUrl& address)
{
    // Without a password there is nothing to take out.
    if (address.password().isEmpty())
        return text;
    // A text may quote the address decoded or percent-encoded, a space in the password as " " or
    // "%20", so both spellings are replaced.
    for (const QUrl::ComponentFormattingOptions form : {QUrl::PrettyDecoded, QUrl::FullyEncoded}) {
        text.replace(address.toString(form), address.toDisplayString(form));
        // Also catches the pair where the rest of the address is written differently:
        // "user:secret@" becomes "user@".
        const QString userAndPassword =
            address.userName(form) + QLatin1Char(':') + address.password(form) + QLatin1Char('@');
        text.replace(userAndPassword, address.userName(form) + QLatin1Char('@'));
    }
    return text;
}

} // namespace

HttpUpdateServer::HttpUpdateServer(QObject* parent)
    : QObject(parent), m_serverAddress(defaultServerAddress()), m_deadline(this)
{
    // One shot for each fetch; fetch() starts it and onFinished() stops it.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HttpUpdateServer::onTimedOut);
}

HttpUpdateServer::~HttpUpdateServer()
{
    // The reply is a child of the network manager, a child of this: it goes with it. Its
    // finished() must not reach a half-destroyed object.
    if (m_reply)
        disconnect(m_reply, nullptr, this, nullptr);
}

QUrl HttpUpdateServer::defaultServerAddress()
{
    return QUrl(QStringLiteral(UPDATE_DEFAULT_SERVER_ADDRESS));
}

// A running fetch keeps the address it started with, since fetch() works on its own copy.
void HttpUpdateServer::setServerAddress(const QUrl& address)
{
    if (address == m_serverAddress)
        return;
    m_serverAddress = address;
    emit serverAddressChanged();
}

void HttpUpdateServer::setTimeout(int milliseconds)
{
    // Zero and negative values become 1 before the comparison, so setting 0 when the timeout is
    // already 1 emits nothing.
    milliseconds = std::max(1, milliseconds);
    if (milliseconds == m_timeout)
        return;
    m_timeout = milliseconds;
    emit timeoutChanged();
}

void HttpUpdateServer::setMaximumSize(int bytes)
{
    bytes = std::max(1, bytes);
    if (bytes == m_maximumSize)
        return;
    m_maximumSize = bytes;
    emit maximumSizeChanged();
}

// Vets the address, builds the request and starts the deadline. From then on every end, be it
// success, network error, limit or timeout, comes through onFinished(); only a refused address
// takes the way through failLater().
void HttpUpdateServer::fetch()
{
    if (isFetching())
        return;
    const QUrl address = m_serverAddress;
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        failLater(
            QStringLiteral("not an http or https address: '%1'").arg(address.toDisplayString()));
        return;
    }

    // Made at the first fetch that needs it and kept for later ones.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    // Redirects are vetted one by one in onRedirected().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaximumRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Asking for no compression also stops Qt from inflating the answer behind the size limit.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Accept", "text/plain");
    const QString agent = QCoreApplication::applicationName().isEmpty()
                              ? QStringLiteral("update-check")
                              : QCoreApplication::applicationName() + QLatin1Char('/') +
                                    QCoreApplication::applicationVersion();
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);

    // An old reason left in m_failure would make abortWith() do nothing and onFinished() report a
    // failure that belongs to an earlier fetch.
    m_content.clear();
    m_failure.clear();
    m_reply = m_network->get(request);
    // Connecting after get() is in time: the request runs from the event loop.
    connect(m_reply, &QNetworkReply::redirected, this, &HttpUpdateServer::onRedirected);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpUpdateServer::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpUpdateServer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpUpdateServer::onFinished);
    // Started once and not again on a redirect, so the time covers the whole chain.
    m_deadline.start(m_timeout);
    qCDebug(lcUpdate) << "Fetching" << address.toDisplayString();
}

// Called for each redirect, while the reply waits for an answer. As every step allowed keeps the
// scheme, comparing with the first address is enough for the whole chain.
void HttpUpdateServer::onRedirected(const QUrl& target)
{
    if (!m_reply)
        return;
    // The scheme of the address asked for: the reply's own url() already names the target.
    const QString from = m_reply->request().url().scheme().toLower();
    if (target.scheme().toLower() != from) {
        abortWith(QStringLiteral("refused a redirect from %1 to '%2'")
                      .arg(from, target.toDisplayString()));
        return;
    }
    qCDebug(lcUpdate) << "Following a redirect to" << target.toDisplayString();
    // Under the user-verified policy the reply goes on only after this signal; without it the
    // fetch would sit until the deadline.
    emit m_reply->redirectAllowed();
}

void HttpUpdateServer::onMetaDataChanged()
{
    if (!m_reply)
        return;
    // A redirect's own length says nothing about the file.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return;
    // Without a Content-Length header, known stays false, and the count in onReadyRead() enforces
    // the limit instead.
    bool known = false;
    const qlonglong length =
        m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_maximumSize)
        abortWith(QStringLiteral("the answer announces %1 bytes, more than %2")
                      .arg(length)
                      .arg(m_maximumSize));
}

// Collects the body as it arrives. With a limit of 4096 and 4000 bytes held, it reads at most 97
// more; if all 97 come, the total is 4097 and the fetch is aborted.
void HttpUpdateServer::onReadyRead()
{
    if (!m_reply)
        return;
    // Read one byte past the limit, to tell "exactly the limit" from "more".
    m_content += m_reply->read(m_maximumSize + 1 - m_content.size());
    if (m_content.size() > m_maximumSize)
        abortWith(QStringLiteral("the answer is longer than %1 bytes").arg(m_maximumSize));
}

void HttpUpdateServer::onTimedOut()
{
    abortWith(QStringLiteral("no complete answer within %1 ms").arg(m_timeout));
}

// The first reason wins; later calls change nothing. On return the fetch is over and m_reply is
// null, so callers must not use it afterwards.
void HttpUpdateServer::abortWith(const QString& reason)
{
    if (!m_reply || !m_failure.isEmpty())
        return;
    // Set before abort(), since onFinished() runs inside that call and would otherwise report Qt's
    // text for a cancelled operation.
    m_failure = reason;
    // Emits finished() at once, which ends the fetch in onFinished().
    m_reply->abort();
}

void HttpUpdateServer::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Cleared before any signal goes out, so isFetching() is false and a receiver may call fetch()
    // again at once.
    m_reply = nullptr;
    m_deadline.stop();
    disconnect(reply, nullptr, this, nullptr);
    // Not deleted directly, because the reply is still emitting finished() at this point.
    reply->deleteLater();

    QString failure = m_failure;
    m_failure.clear();
    // An abort also sets an error on the reply, so the reason stored by abortWith() goes first.
    // The password is removed for two addresses, as after a redirect url() differs from the
    // address asked for.
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = withoutPassword(withoutPassword(reply->errorString(), reply->url()),
                                  reply->request().url());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt counts other 2xx answers as success too, but a 204 or 206 does not carry the whole file.
    if (failure.isEmpty() && status != 200)
        failure = QStringLiteral("HTTP status %1").arg(status);
    if (failure.isEmpty()) {
        // Takes what is still buffered since the last readyRead(), under the same limit plus one
        // byte.
        m_content += reply->read(m_maximumSize + 1 - m_content.size());
        if (m_content.size() > m_maximumSize)
            failure = QStringLiteral("the answer is longer than %1 bytes").arg(m_maximumSize);
    }

    // Copied out and cleared before emitting, since a receiver that calls fetch() starts m_content
    // afresh.
    const QByteArray content = m_content;
    m_content.clear();
    if (!failure.isEmpty()) {
        qCDebug(lcUpdate) << "Fetch failed:" << failure;
        emit fetchFailed(failure);
        return;
    }
    qCDebug(lcUpdate) << "Fetched" << content.size() << "bytes";
    emit fetched(content);
}

// Reports from the event loop, after fetch() has returned. Until then m_failurePending keeps
// isFetching() true, so another fetch() joins instead of adding a second failure.
void HttpUpdateServer::failLater(const QString& reason)
{
    m_failurePending = true;
    // With this as context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this, reason] {
        m_failurePending = false;
        qCDebug(lcUpdate) << "Fetch failed:" << reason;
        emit fetchFailed(reason);
    });
}
