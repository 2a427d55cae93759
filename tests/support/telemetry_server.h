// A telemetry server on loopback written for the tests: it answers each
// request as scripted (a status with a body or a Location, a dropped
// connection, a delay) and keeps what it was sent. Runs in the test's event loop.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

namespace tarvik::testing {

struct TelemetryServer {
    struct Answer {
        int status;  // -1: drop the connection without an answer
        int delayMs = 0;
        QByteArray body = {};
        QByteArray location = {};  // a Location header when not empty
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray head;
        QByteArray body;
    };
    QTcpServer server;
    std::deque<Answer> script;  // then 200 for every request
    std::vector<Request> requests;

    explicit TelemetryServer(quint16 port = 0) {
        if (!server.listen(QHostAddress::LocalHost, port)) return;
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // Owned by the connections, which go with the socket.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < end + 4 + length) return;
                    const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
                    requests.push_back(
                        {first.value(0), first.value(1), head, buffer->mid(end + 4, length)});
                    buffer->clear();
                    const Answer a = script.empty() ? Answer{200} : script.front();
                    if (!script.empty()) script.pop_front();
                    QTimer::singleShot(a.delayMs, s, [s, a] {
                        if (a.status < 0) {
                            s->abort();
                            return;
                        }
                        QByteArray answer = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
                        if (!a.location.isEmpty()) answer += "Location: " + a.location + "\r\n";
                        answer += "Content-Length: " + QByteArray::number(a.body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + a.body;
                        s->write(answer);
                        s->disconnectFromHost();
                    });
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    QString url(const char* path = "/api/telemetry") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(path));
    }
    std::vector<QByteArray> bodies() const {
        std::vector<QByteArray> out;
        for (const Request& r : requests) out.push_back(r.body);
        return out;
    }
};

// A loopback port with nobody listening: a server that is down.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace tarvik::testing
