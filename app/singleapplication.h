#pragma once

#include <QApplication>
#include <QLockFile>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

// A QApplication that runs once per user. The first instance holds a lock file and
// listens on a local socket only its user can reach; later instances find the lock
// held and can send the first one a message, which may bring its window to the front.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, bool gui = true);
    ~SingleApplication() override;

    // True when another instance of this user held the instance lock at construction.
    bool isRunning() const { return otherInstanceRunning; }

    // Delivers message to the running instance; false when it did not answer within timeout ms.
    bool sendMessage(const QString &message, int timeout = 5000);

    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const { return window; }

    // Folder of the lock file and the socket of this user's instance.
    static QString instanceDirectory();

public slots:
    // Restores the activation window from minimised, raises and activates it.
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private:
    void listenForMessages();
    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    QString instanceKey;
    QString directory;
    QString socketPath;
    QLockFile lock;
    bool otherInstanceRunning = false;
    QLocalServer *server = nullptr;
    QPointer<QWidget> window;
};
