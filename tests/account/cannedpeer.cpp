/*
 * Serves scripted HTTP/1.1 replies on the loopback interface for tests. listen wires each accepted
 * socket to readFrom, which buffers bytes per socket, cuts out each complete request by its
 * Content-Length and records it. It then replies, holds or stays silent according to the answer
 * set for the request's endpoint, which is the path with the API base path stripped. Held answers
 * wait with guarded socket pointers until release sends them.
 */
#include "tests/account/cannedpeer.h"

#include "tests/support/devservice.h"

#include <QTcpSocket>

namespace Travine::Testing {

bool CannedPeer::listen()
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // deleteLater because the socket emits this signal itself; its buffer goes first
                // so no entry stays keyed by a freed pointer.
                buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
    return server.listen(QHostAddress::LocalHost);
}

QString CannedPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(DevService::apiBasePath);
}

void CannedPeer::setAnswer(const QString &endpoint, const QByteArray &body, Mode mode, int status)
{
    answers.insert(endpoint, Answer{body, mode, status});
}

void CannedPeer::release()
{
    const auto waiting = held;
    held.clear();
    for (const auto &entry : waiting) {
        // A held socket deleted since reads as null through QPointer and is skipped.
        if (entry.first)
            reply(entry.first, entry.second);
    }
}

int CannedPeer::count(const QString &endpoint) const
{
    int n = 0;
    for (const Request &request : received)
        n += endpointOf(request.path) == endpoint ? 1 : 0;
    return n;
}

QString CannedPeer::endpointOf(const QByteArray &path) const
{
    const QString text = QString::fromLatin1(path);
    // A path under the base path loses it, so the base plus "/login" gives "/login"; any other
    // path is returned whole.
    return text.startsWith(DevService::apiBasePath) ? text.mid(DevService::apiBasePath.size()) : text;
}

void CannedPeer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        int length = 0;
        for (const QByteArray &line : lines) {
            // The match ignores case, and mid(15) skips the 15 characters of "content-length:";
            // with no such header the body length is 0.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const Request request{requestLine.value(0), requestLine.value(1), buffer.mid(headerEnd + 4, length)};
        // Only the consumed request is removed, so a second request already in the buffer is
        // parsed on the next turn of the loop.
        buffer.remove(0, headerEnd + 4 + length);
        received.append(request);

        const QString endpoint = endpointOf(request.path);
        // An endpoint with no answer set gets an empty 404; Silent answers are recorded but never
        // sent.
        const Answer answer = answers.value(endpoint, Answer{QByteArray(), Mode::Answer, 404});
        if (answer.mode == Mode::Hold)
            held.append({QPointer<QTcpSocket>(socket), answer});
        else if (answer.mode == Mode::Answer)
            reply(socket, answer);
        emit requestReceived(endpoint);
    }
}

void CannedPeer::reply(QTcpSocket *socket, const Answer &answer)
{
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                  " Canned\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
}

} // namespace Travine::Testing
