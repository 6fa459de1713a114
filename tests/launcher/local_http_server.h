// A tiny HTTP server on 127.0.0.1 for the update tests: each path answers
// with a fixed status, headers and body; the connection closes after it.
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
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;  // "Name: value\r\n" lines
        qint64 announcedLength = -1;  // Content-Length to claim; -1: the body's size
    };

    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    void answer(const QByteArray& path, Answer a) { answers_[path] = std::move(a); }
    int requests(const QByteArray& path) const { return counts_.value(path); }

private:
    void serve(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        const QByteArray path = request.split(' ').value(1);
        pending_.remove(socket);
        counts_[path] += 1;
        const auto found = answers_.constFind(path);
        const Answer a = found == answers_.constEnd() ? Answer{404, "not here", {}, -1} : *found;
        const qint64 length = a.announcedLength < 0 ? a.body.size() : a.announcedLength;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\nContent-Length: " +
                           QByteArray::number(length) + "\r\nConnection: close\r\n" + a.extraHeaders + "\r\n" + a.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> answers_;
    QMap<QByteArray, int> counts_;
    QMap<QTcpSocket*, QByteArray> pending_;
};

}  // namespace kvr::test
