#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace tw::test {

// An HTTP server on the loopback address for one request at a time: it reads a request whole (head and
// the body its Content-Length announces), keeps it, and answers with the bytes it was given.
class LocalHttpServer {
public:
    explicit LocalHttpServer(QByteArray answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }
    // A 200 answer carrying `body`.
    static QByteArray ok(const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    quint16 port() const { return server_.serverPort(); }
    bool received() const { return !request_.isEmpty(); }
    // The request line and headers, without the blank line.
    QByteArray head() const { return request_.left(request_.indexOf("\r\n\r\n")); }
    QByteArray body() const { return request_.mid(request_.indexOf("\r\n\r\n") + 4); }

private:
    void serve(QTcpSocket* socket) {
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer->left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() - headEnd - 4 < length)
                return;
            request_ = *buffer;
            socket->write(answer_);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QByteArray answer_;
    QByteArray request_;
};

} // namespace tw::test
