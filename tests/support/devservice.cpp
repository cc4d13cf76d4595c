/*
 * Runs an external development service as a child process for tests and talks to it only through
 * files in a private temporary folder. The constructor writes the server list. start() writes the
 * accounts collected so far, launches the binary with the paths of both files and of a request
 * log, and reads the listening port from the first line the process prints. Tests then read back
 * the requests the service logged, filter them by endpoint, or look in the accounts file. stop()
 * terminates the process and kills it if it does not end in time; the destructor calls stop().
 */
#include "tests/support/devservice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Travine::Testing {

namespace {
// Limits for the launch plus the first output line, and for each wait during shutdown.
constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

// Writes to path.new, then replaces path with it; returns false if the open, the write or the
// rename fails.
bool writeJson(const QString &path, const QJsonDocument &document)
{
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document.toJson()) < 0)
        return false;
    file.close();
    // Rename so a running service never reads a half-written list.
    QFile::remove(path);
    return QFile::rename(file.fileName(), path);
}
} // namespace

const QString DevService::apiBasePath = QStringLiteral("/travinevpn_api/public/app-api-v1");

QString DevServiceRequest::field(const QString &name) const
{
    for (const auto &item : form) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

// Names in body order, with duplicates kept.
QStringList DevServiceRequest::fieldNames() const
{
    QStringList names;
    for (const auto &item : form)
        names.append(item.first);
    return names;
}

DevService::DevService(const QJsonArray &servers, const QList<DevServiceAccount> &accounts)
    : folder(QDir::temp().filePath(QStringLiteral("travine-devservice-XXXXXX"))), seedAccounts(accounts)
{
    // The server list is written at once, so servers.json exists before start() is ever called.
    setServers(servers);
}

DevService::~DevService()
{
    stop();
}

QString DevService::filePath(const QString &name) const
{
    return folder.filePath(name);
}

QString DevService::accountsFile() const
{
    return filePath(QStringLiteral("accounts.json"));
}

// Accounts are only collected in memory and start() writes them out, so adding one while the
// service runs is fatal.
void DevService::addAccount(const QString &username, const QString &password, const QString &bundleName)
{
    if (isRunning())
        qFatal("DevService::addAccount must be called before start()");
    seedAccounts.append({username, password, bundleName});
}

void DevService::setServers(const QJsonArray &servers)
{
    // Any write failure aborts the whole test run through qFatal instead of returning.
    if (!writeJson(filePath(QStringLiteral("servers.json")), QJsonDocument(servers)))
        qFatal("cannot write the development service's server list");
}

bool DevService::start()
{
    // Checked first, since every file below lives in this folder.
    if (!folder.isValid()) {
        error = QStringLiteral("no temporary folder: %1").arg(folder.errorString());
        return false;
    }
    // The accounts file is rebuilt from seedAccounts on each start, as one object holding an
    // accounts array of username, password and bundleName objects.
    QJsonArray accounts;
    for (const DevServiceAccount &account : seedAccounts) {
        accounts.append(QJsonObject{{QStringLiteral("username"), account.username},
                                    {QStringLiteral("password"), account.password},
                                    {QStringLiteral("bundleName"), account.bundleName}});
    }
    if (!writeJson(accountsFile(), QJsonDocument(QJsonObject{{QStringLiteral("accounts"), accounts}}))) {
        error = QStringLiteral("cannot write %1").arg(accountsFile());
        return false;
    }

    // The service's stderr goes straight to the test's stderr, so stdout carries only the lines
    // that start() parses.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The binary's path comes from the TRAVINE_DEVSERVICE_PATH macro; port 0 is passed and the
    // real port is learned from the output.
    process.start(QStringLiteral(TRAVINE_DEVSERVICE_PATH),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--accounts"),
                   accountsFile(), QStringLiteral("--servers"), filePath(QStringLiteral("servers.json")),
                   QStringLiteral("--request-log"), filePath(QStringLiteral("requests.jsonl")),
                   QStringLiteral("--stop-on-eof"), QStringLiteral("yes")});
    if (!process.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("cannot start %1: %2")
                    .arg(QStringLiteral(TRAVINE_DEVSERVICE_PATH), process.errorString());
        return false;
    }
    const QRegularExpression portLine(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    const QDeadlineTimer deadline(startTimeoutMs);
    // Loops until a whole line is buffered, and fails early if the process exits or the ten-second
    // deadline runs out.
    while (!process.canReadLine()) {
        if (process.state() != QProcess::Running) {
            error = QStringLiteral("the development service ended before listening (exit code %1)")
                        .arg(process.exitCode());
            return false;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("the development service did not report its port");
            stop();
            return false;
        }
        // Waits only for the time that is left, and at least 1 ms, because a timeout of -1 would
        // tell QProcess to wait without limit.
        process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
    }
    // Only the first line is read, and it is trimmed so that a trailing newline or carriage return
    // cannot defeat the anchored pattern.
    const QRegularExpressionMatch match = portLine.match(QString::fromUtf8(process.readLine()).trimmed());
    if (!match.hasMatch()) {
        error = QStringLiteral("unexpected first line from the development service");
        stop();
        return false;
    }
    // listenPort stays 0 until this point, so rootUrl() before a successful start() gives port 0.
    listenPort = quint16(match.captured(1).toUInt());
    return true;
}

void DevService::stop()
{
    // Returns at once when the process is not running, so the destructor may follow an explicit
    // stop().
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks the process to terminate and waits up to five seconds; only if it is still running is
    // it killed and waited for again.
    process.terminate();
    if (!process.waitForFinished(stopTimeoutMs)) {
        process.kill();
        process.waitForFinished(stopTimeoutMs);
    }
}

bool DevService::isRunning() const
{
    return process.state() == QProcess::Running;
}

QString DevService::rootUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(listenPort);
}

QString DevService::baseUrl() const
{
    return rootUrl() + apiBasePath;
}

// Rereads the whole log on each call, one JSON object per line; blank or unparsable lines give an
// empty object and are skipped.
QList<DevServiceRequest> DevService::requests() const
{
    QList<DevServiceRequest> list;
    QFile log(filePath(QStringLiteral("requests.jsonl")));
    if (!log.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.isEmpty())
            continue;
        DevServiceRequest request;
        request.path = entry.value(QStringLiteral("path")).toString();
        // The endpoint keeps its leading slash, so the API base followed by /login gives /login;
        // other paths, including the bare base, leave endpoint empty.
        if (request.path.startsWith(apiBasePath + QLatin1Char('/')))
            request.endpoint = request.path.mid(apiBasePath.size());
        request.method = entry.value(QStringLiteral("method")).toString();
        request.contentType = entry.value(QStringLiteral("contentType")).toString();
        // The body arrives as JSON text and is turned back into bytes with toLatin1, one byte per
        // character.
        request.body = entry.value(QStringLiteral("body")).toString().toLatin1();
        // form is an array of two-element name and value arrays, kept in order.
        for (const QJsonValue &pair : entry.value(QStringLiteral("form")).toArray())
            request.form.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        list.append(request);
    }
    return list;
}

QList<DevServiceRequest> DevService::requests(const QString &endpoint) const
{
    QList<DevServiceRequest> list;
    for (const DevServiceRequest &request : requests()) {
        // Exact match, so the endpoint must include its leading slash, as in /login.
        if (request.endpoint == endpoint)
            list.append(request);
    }
    return list;
}

void DevService::clearRequests()
{
    // The service appends (O_APPEND), so truncating in place is safe.
    QFile log(filePath(QStringLiteral("requests.jsonl")));
    // Nothing to do when the service has not logged a request yet.
    if (log.exists())
        log.resize(0);
}

bool DevService::hasAccount(const QString &username) const
{
    // Reads the file at call time rather than seedAccounts and ignores case in usernames; a
    // missing or unreadable file means false.
    QFile file(accountsFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QJsonValue &entry :
         QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toArray()) {
        if (entry.toObject()
                .value(QStringLiteral("username"))
                .toString()
                .compare(username, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace Travine::Testing
