#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace Travine::Testing {

// A small HTTP/1.1 peer on 127.0.0.1 that answers each endpoint with a canned body,
// holds answers back until released, or never answers at all.
class CannedPeer : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Answer, Hold, Silent };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };

    bool listen();
    QString baseUrl() const; // root + the API base path

    void setAnswer(const QString &endpoint, const QByteArray &body, Mode mode = Mode::Answer,
                   int status = 200);
    // Answers every held request.
    void release();

    QList<Request> requests() const { return received; }
    int count(const QString &endpoint) const;

signals:
    void requestReceived(const QString &endpoint);

private:
    struct Answer
    {
        QByteArray body;
        Mode mode = Mode::Answer;
        int status = 200;
    };

    void readFrom(QTcpSocket *socket);
    static void reply(QTcpSocket *socket, const Answer &answer);
    QString endpointOf(const QByteArray &path) const;

    QHash<QString, Answer> answers;
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<QPair<QPointer<QTcpSocket>, Answer>> held;
    QList<Request> received;
    // Last: goes first, with its sockets, while the tables above still exist.
    QTcpServer server;
};

} // namespace Travine::Testing
