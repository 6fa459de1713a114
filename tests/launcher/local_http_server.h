// A tiny HTTP server on 127.0.0.1 for the update tests: each path answers
// with a fixed status, headers and body; the connection closes after it. An
// answer may also stall: the server then sends only the start of it (or
// nothing) and holds the connection open until the client closes it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace kvr::test {

class LocalHttpServer {
public:
    struct Answer {
        Answer(int status_ = 200, QByteArray body_ = {}, QByteArray extraHeaders_ = {}, qint64 announcedLength_ = -1)
            : status(status_), body(std::move(body_)), extraHeaders(std::move(extraHeaders_)),
              announcedLength(announcedLength_) {}
        // Accepts the request and never answers.
        static Answer silent() {
            Answer a;
            a.sendBytes = 0;
            return a;
        }
        // Sends the status, the headers and the first half of `body`, then
        // nothing more.
        static Answer halfway(QByteArray body) {
            Answer a(200, std::move(body));
            a.sendBytes = head(a).size() + a.body.size() / 2;
            return a;
        }
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;  // "Name: value\r\n" lines
        qint64 announcedLength = -1;  // Content-Length to claim; -1: the body's size
        qint64 sendBytes = -1;  // bytes of the answer sent before stalling; -1: all, then close
    };

    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    const auto held = held_.constFind(socket);
                    if (held != held_.constEnd()) closedByClient_[*held] += 1;
                    held_.remove(socket);
                    pending_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    ~LocalHttpServer() {
        // The sockets' reactions use the maps below; none may run while the
        // server and its sockets go.
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->disconnect();
    }

    QString url(const QString& path) const { return url(path, QStringLiteral("127.0.0.1")); }
    // The same server under another name of the local host (such as
    // "localhost", which the client must look up first).
    QString url(const QString& path, const QString& host) const {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(server_.serverPort()).arg(path);
    }
    void answer(const QByteArray& path, Answer a) { answers_[path] = std::move(a); }
    int requests(const QByteArray& path) const { return counts_.value(path); }
    // How many stalled requests of `path` the client gave up by closing the
    // connection.
    int closedByClient(const QByteArray& path) const { return closedByClient_.value(path); }

private:
    static QByteArray head(const Answer& a) {
        const qint64 length = a.announcedLength < 0 ? a.body.size() : a.announcedLength;
        return "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\nContent-Length: " + QByteArray::number(length) +
               "\r\nConnection: close\r\n" + a.extraHeaders + "\r\n";
    }

    void serve(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        const QByteArray path = request.split(' ').value(1);
        pending_.remove(socket);
        counts_[path] += 1;
        const auto found = answers_.constFind(path);
        const Answer a = found == answers_.constEnd() ? Answer{404, "not here", {}, -1} : *found;
        const QByteArray reply = head(a) + a.body;
        if (a.sendBytes >= 0) {
            socket->write(reply.left(a.sendBytes));
            held_[socket] = path;
            return;
        }
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> answers_;
    QMap<QByteArray, int> counts_;
    QMap<QTcpSocket*, QByteArray> pending_;
    QMap<QTcpSocket*, QByteArray> held_;  // stalled connections and their paths
    QMap<QByteArray, int> closedByClient_;
};

}  // namespace kvr::test
