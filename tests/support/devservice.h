#pragma once

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace Travine::Testing {

struct DevServiceAccount
{
    QString username;
    QString password;
    QString bundleName = QStringLiteral("Free Bundle");
};

// One request as the development service received it (its request log).
struct DevServiceRequest
{
    QString path;                          // full request path
    QString endpoint;                      // path below the API base ("/login"); empty for other paths
    QString method;                        // "POST", "GET"
    QString contentType;                   // Content-Type header as sent
    QByteArray body;                       // raw body bytes
    QVector<QPair<QString, QString>> form; // the body decoded as a form, in order

    // Decoded value of the first field of that name; null when absent.
    QString field(const QString &name) const;
    QStringList fieldNames() const;
};

// Runs the travine-devservice binary on a free loopback port in a temporary folder,
// with the given server list ("ip_bundle") and accounts; stops it on destruction.
class DevService
{
public:
    static const QString apiBasePath; // "/travinevpn_api/public/app-api-v1"

    explicit DevService(const QJsonArray &servers = QJsonArray(),
                        const QList<DevServiceAccount> &accounts = {});
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Before start() only.
    void addAccount(const QString &username, const QString &password,
                    const QString &bundleName = QStringLiteral("Free Bundle"));
    // Any time: the service reads the list anew for every login.
    void setServers(const QJsonArray &servers);

    // Starts the service and waits for its port; false (see errorString()) on failure.
    bool start();
    // SIGTERM and wait; also done by the destructor.
    void stop();
    bool isRunning() const;
    QString errorString() const { return error; }

    quint16 port() const { return listenPort; }
    QString rootUrl() const; // "http://127.0.0.1:PORT"
    QString baseUrl() const; // rootUrl() + apiBasePath

    QList<DevServiceRequest> requests() const;
    QList<DevServiceRequest> requests(const QString &endpoint) const;
    void clearRequests();

    // Whether the service's accounts file holds that user now.
    bool hasAccount(const QString &username) const;
    QString accountsFile() const;

private:
    QString filePath(const QString &name) const;

    QTemporaryDir folder;
    QList<DevServiceAccount> seedAccounts;
    QProcess process;
    quint16 listenPort = 0;
    QString error;
};

} // namespace Travine::Testing
