#pragma once

#include "common/status.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct openconnect_info;
struct oc_auth_form;
struct oc_stats;
class OpenVpnRunner;

namespace Travine {

class OpenConnectServer;

// Opens and closes tunnels: type 1 through an OpenVPN process, type 2 in-process
// through libopenconnect on a pool thread. Progress arrives as statusChanged.
class OpenConnectConnection : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<OpenConnectConnection> instance();
    ~OpenConnectConnection() override;

    void setUsername(const QString &text);
    QString username() const;
    void setPassword(const QString &text);
    QString password() const;

    void setType(int type);
    int type() const;

    std::shared_ptr<OpenConnectServer> server() const;
    void setServer(const std::shared_ptr<OpenConnectServer> &profile);

    void setOpenVpnConfig(const QString &encodedConfig, const QString &serverAddress);
    QString openVpnConfig() const;

    // 0 started, 1 command channel still open, 2 worker still running,
    // 3 user name or password empty, 4 no server, 5 the tunnel library could
    // not be set up (lastError() says which step).
    int connect();
    void disconnect();

    QString lastError() const;
    void setLastError(const QString &text);

    // Tunnel details of the last OpenConnect attempt.
    QString tunnelIpv4() const { return ipv4; }
    QString tunnelIpv6() const { return ipv6; }
    QString tunnelDns() const { return dns; }
    QString tunnelCstpCipher() const { return cstpCipher; }
    QString tunnelDtlsCipher() const { return dtlsCipher; }

signals:
    void statusChanged(Status status);
    void statsChanged(uint64_t tx, uint64_t rx);

private:
    friend class OpenConnectCallbackTest;

    OpenConnectConnection();

    int connectOpenVpn();
    void disconnectOpenVpn();

    // Type 2 path (openconnectsession.cpp).
    int connectOpenConnect();
    void disconnectOpenConnect();
    void waitForWorker();
    static void stopWorkerAtExit();
    static void connectionWorker(OpenConnectConnection *connection);
    static void progressCallback(void *privdata, int level, const char *format, ...);
    static void statsCallback(void *privdata, const struct oc_stats *stats);

    // Gateway forms and certificate (openconnectauth.cpp).
    static int processAuthForm(void *privdata, struct oc_auth_form *form);
    static int validatePeerCert(void *privdata, const char *reason);

    // Tunnel device and routing-script log (vpnscriptlog.cpp).
    static void setupTunCallback(void *privdata);
    void captureScriptLog();

    QString m_username;
    QString m_password;
    std::shared_ptr<OpenConnectServer> m_server;
    qint64 commandSocket = -1;
    QFutureWatcher<void> watcher;
    int status = Disconnected;
    QString m_lastError;
    QString m_openVpnConfig;
    int m_type = 0;
    QPointer<OpenVpnRunner> runner;
    QString dns;
    QString ipv4;
    QString ipv6;
    QString cstpCipher;
    QString dtlsCipher;
    openconnect_info *vpninfo = nullptr;
    int groupChosen = 0;
    // Per attempt: reset by connectOpenConnect() before the worker is queued.
    bool usernameSent = false;
    bool passwordSent = false;
    bool previousFormEmpty = false;
    bool tunnelReported = false;
    std::atomic_bool workerEnding{false}; // the worker has sent its last Disconnected
};

} // namespace Travine
