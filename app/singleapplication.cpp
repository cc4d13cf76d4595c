#include "app/singleapplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <limits>

namespace {

const char acknowledgement = '\x06';
const qint64 maxMessageBytes = 64 * 1024;

// Copies of the same program file share one key.
QString keyOfThisProgram()
{
    const QByteArray programPath = QCoreApplication::applicationFilePath().toUtf8();
    return QStringLiteral("travinevpn-") +
           QString::fromLatin1(
               QCryptographicHash::hash(programPath, QCryptographicHash::Sha1).toHex().left(16));
}

int remainingMilliseconds(const QDeadlineTimer &deadline)
{
    return int(qMin<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}

} // namespace

// Qt 5 applications are always GUI-enabled; the flag is kept for the familiar constructor.
SingleApplication::SingleApplication(int &argc, char **argv, bool gui)
    : QApplication(argc, argv), instanceKey(keyOfThisProgram()), directory(instanceDirectory()),
      socketPath(QDir(directory).filePath(instanceKey + QStringLiteral(".socket"))),
      lock(QDir(directory).filePath(instanceKey + QStringLiteral(".lock")))
{
    Q_UNUSED(gui)
    QDir().mkpath(directory);
    // A live instance keeps its lock however old it is; the lock of a dead one is
    // recognised by its process id and taken over.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        listenForMessages();
        return;
    }
    otherInstanceRunning = lock.error() == QLockFile::LockFailedError;
    if (!otherInstanceRunning)
        qDebug() << "instance lock unusable::::::" << directory;
}

SingleApplication::~SingleApplication()
{
    // Closing removes the socket file: do it while the lock still guards that path.
    if (server)
        server->close();
    lock.unlock();
}

QString SingleApplication::instanceDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// The socket name is a full path: on Unix a socket file in the user's own folder, on
// Windows a pipe name that is unique per user because it contains that folder.
void SingleApplication::listenForMessages()
{
    QLocalServer::removeServer(socketPath); // left behind by an instance that crashed
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        qDebug() << "instance socket::::::" << server->errorString();
        return;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleApplication::acceptConnections);
}

void SingleApplication::acceptConnections()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        readMessage(socket);
    }
}

void SingleApplication::readMessage(QLocalSocket *socket)
{
    QDataStream in(socket);
    in.startTransaction();
    QByteArray text;
    in >> text;
    if (!in.commitTransaction()) {
        if (socket->bytesAvailable() > maxMessageBytes)
            socket->abort();
        return;
    }
    socket->write(&acknowledgement, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(QString::fromUtf8(text));
}

bool SingleApplication::sendMessage(const QString &message, int timeout)
{
    if (!otherInstanceRunning)
        return false;
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(remainingMilliseconds(deadline)))
            break;
        if (deadline.hasExpired())
            return false;
        // The running instance may hold the lock but not listen yet.
        QThread::msleep(deadline.isForever() ? 50 : qMin(50, remainingMilliseconds(deadline)));
    }

    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << message.toUtf8();
    socket.write(frame);
    if (!socket.waitForBytesWritten(remainingMilliseconds(deadline)))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(remainingMilliseconds(deadline)))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == acknowledgement;
}

void SingleApplication::setActivationWindow(QWidget *widget, bool activateOnMessage)
{
    window = widget;
    disconnect(this, &SingleApplication::messageReceived, this, &SingleApplication::activateWindow);
    if (activateOnMessage)
        connect(this, &SingleApplication::messageReceived, this, &SingleApplication::activateWindow);
}

void SingleApplication::activateWindow()
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}
