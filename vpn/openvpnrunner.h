#pragma once

#include <QObject>
#include <QString>

class QProcess;
class QTcpServer;
class QTcpSocket;
class QTemporaryFile;
class QTimer;

namespace Travine {
class OpenVpnManagement;
}

// One OpenVPN attempt: writes the configuration to a private temporary file, listens on
// loopback for the management connection, runs the OpenVPN program beside the executable
// and reports its progress. Releases itself when the process has ended.
class OpenVpnRunner : public QObject
{
    Q_OBJECT
public:
    explicit OpenVpnRunner(QObject *parent = nullptr);
    ~OpenVpnRunner() override;

    QString lastError() const { return m_lastError; }

    // The first directive of the configuration that would load code into OpenVPN, or empty.
    static QString refusedDirective(const QString &config);

    // How long OpenVPN may take to end by itself once its management connection is gone.
    static constexpr int exitGraceMs = 5000;

signals:
    void connected();
    void connecting();
    void disconnected();
    void transfer(qulonglong down, qulonglong up);

public slots:
    // True when the OpenVPN process is running.
    bool connect(QString config, QString username, QString password);
    // Ends the attempt; OpenVPN ends by itself without its management connection.
    void disconnect();

private:
    bool fail(const char *tag, const QString &text);
    void acceptManagementConnection();
    void startDialogue();
    void logProcessOutput();
    void processFinished();
    // Ends the attempt once the process has gone.
    void release();

    QString m_lastError;
    QString username;
    QString password;
    QProcess *process;
    QTcpServer *managementServer;
    QTcpSocket *managementSocket = nullptr;
    QTemporaryFile *configFile = nullptr;
    bool stopped = false;
    Travine::OpenVpnManagement *management = nullptr;
    QTimer *killTimer;
};
