#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;

namespace Travine {

// OpenVPN's side of the management dialogue as a client sees it: opens the dialogue,
// answers credential requests and turns notifications into signals. Works on any
// connected device; accepting and vetting the connection is the runner's job.
class OpenVpnManagement : public QObject
{
    Q_OBJECT
public:
    OpenVpnManagement(QIODevice *device, const QString &username, const QString &password,
                      QObject *parent = nullptr);

    // Writes the opening commands, each in its own write.
    void start();

    // A value in double quotes with backslashes and double quotes escaped.
    static QByteArray quoted(const QString &value);
    // False for text that would break out of a management command line.
    static bool isSendable(const QString &value);
    // Reads ">BYTECOUNT:down,up"; false when the line does not split that way.
    static bool parseByteCount(const QString &line, qulonglong *down, qulonglong *up);

signals:
    void connected();
    void connecting();
    void transfer(qulonglong down, qulonglong up);
    void verificationFailed();

public slots:
    // Handles every complete line the device holds.
    void managmentReadLine();

private:
    void handleLine(const QString &line);
    void sendCredentials();
    void send(const QByteArray &command);

    QIODevice *device;
    QString username;
    QString password;
};

} // namespace Travine
