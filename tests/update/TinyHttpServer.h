// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An HTTP server on 127.0.0.1 for the update check's tests: it answers each GET by its path
// with bytes set by the test (a well-formed answer, a broken one, or nothing at all), counts
// the connections it accepts and keeps the paths it was asked for.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class TinyHttpServer : public QObject
{
public:
    explicit TinyHttpServer(QObject* parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TinyHttpServer::accept);
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    int connections() const { return m_connections; }
    QList<QByteArray> requestedPaths() const { return m_paths; }

    // The bytes that answer a GET of path. Empty bytes: the server reads the request and says
    // nothing. With keepOpen the connection stays open after the bytes.
    void answer(const QByteArray& path, const QByteArray& bytes, bool keepOpen = false)
    {
        m_answers[path] = {bytes, keepOpen};
    }

    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // A body whose end is the end of the connection: its length is known only at the end.
    static QByteArray okUntilClosed(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray status(int code, const QByteArray& reason)
    {
        return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    static QByteArray redirect(const QByteArray& location)
    {
        return "HTTP/1.1 302 Found\r\nLocation: " + location +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

private:
    struct Answer
    {
        QByteArray bytes;
        bool keepOpen = false;
    };

    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void serve(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        const int headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0 || socket->property("served").toBool())
            return;
        socket->setProperty("served", true);
        // "GET /path HTTP/1.1"
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.value(1);
        m_paths.append(path);
        m_requests.remove(socket);
        const Answer answer = m_answers.value(path, Answer{status(404, "Not Found"), false});
        if (answer.bytes.isEmpty())
            return;
        socket->write(answer.bytes);
        if (!answer.keepOpen)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_requests;
    int m_connections = 0;
    QList<QByteArray> m_paths;
};
