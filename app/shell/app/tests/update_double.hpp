#pragma once
// The update checker's server double: a loopback web server that answers
// every request the same way, or holds it unanswered (a check left running).
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace shell_test {

// A loopback web server that answers every request the same way.
class UpdateDouble : public QObject {
  public:
    enum class Mode { answer, stall, cutBody };
    Mode mode = Mode::answer;
    int status = 200;
    QByteArray body;
    int requests = 0;

    explicit UpdateDouble(QTcpServer* server) : server_(server) {
        server_->listen(QHostAddress::LocalHost);
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    ++requests;
                    if (mode == Mode::stall) return;
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                                      " X\r\n"
                                      "Content-Type: application/json\r\nConnection: close\r\n";
                    if (mode == Mode::cutBody) {
                        s->write(head + "Content-Length: 500\r\n\r\n" + body.left(10));
                        s->flush();
                        s->disconnectFromHost();
                        return;
                    }
                    s->write(head + "Content-Length: " + QByteArray::number(body.size()) +
                             "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return server_->serverPort(); }

  private:
    QTcpServer* server_;
};

}  // namespace shell_test
