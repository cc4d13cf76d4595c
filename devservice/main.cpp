// Local development service: speaks the client's account API on 127.0.0.1 so the
// client, its tests and the local stack can run against a real HTTP peer.
//
// travine-devservice --accounts FILE --servers FILE [--port N] [--request-log FILE] [--stop-on-eof yes]
//   --port 0 (the default) lets the system choose; the first line on stdout is
//   "listening on 127.0.0.1:PORT". SIGTERM or SIGINT stops the service, and so does the end
//   of standard input with --stop-on-eof yes (a launcher that dies takes the service with it).

#include "devservice/accountbook.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVector>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Every route and isRouted join this prefix to their endpoint path, so a client must use the same
// base path for any endpoint to match.
const std::string apiBase = "/travinevpn_api/public/app-api-v1";

// Filled by parseOptions: accountsFile and serversFile must be non-empty, port runs from 0 to
// 65535 with 0 letting the system pick, and an empty requestLogFile means no log.
struct Options
{
    int port = 0;
    QString accountsFile;
    QString serversFile;
    QString requestLogFile;
    bool stopOnEof = false;
};

using Form = QVector<QPair<QString, QString>>;

// application/x-www-form-urlencoded as a browser's server reads it: "+" is a blank.
Form decodeForm(const std::string &body)
{
    // Pairs keep their order and any duplicates. "+" becomes a blank before percent-decoding, so
    // an escaped "%2B" survives as a literal plus: "a+b%2Bc=1" decodes to key "a b+c" with value
    // "1".
    Form form;
    const QByteArray text = QByteArray::fromStdString(body);
    // Splitting an empty body would give one pair with an empty name, so an empty body yields an
    // empty form instead.
    if (text.isEmpty())
        return form;
    for (QByteArray pair : text.split('&')) {
        pair.replace('+', ' ');
        const int equals = pair.indexOf('=');
        // A pair with no "=" becomes a name with an empty value, e.g. "flag" gives ("flag", "").
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        form.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return form;
}

// Returns the first pair with this name, so later duplicates are ignored; null means absent, as
// distinct from present but empty. The pointer refers into form and is valid only while form lives
// unchanged.
const QString *field(const Form &form, const QString &name)
{
    for (const auto &item : form) {
        if (item.first == name)
            return &item.second;
    }
    return nullptr;
}

// A refusal carries response_code 0 with the message; every success answer here uses response_code
// 1.
QJsonObject refusal(const QString &message)
{
    return QJsonObject{{QStringLiteral("response_code"), 0}, {QStringLiteral("message"), message}};
}

// Every answer is compact JSON sent as application/json; the HTTP status is left to the library.
void answer(httplib::Response &response, const QJsonObject &object)
{
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json");
}

// Owns the account book and the request log and answers each API call. prepare must succeed before
// route registers the handlers; httplib runs handlers on worker threads, so the book and the log
// each have their own mutex.
class DevService
{
public:
    explicit DevService(const Options &options) : options(options), book(options.accountsFile) {}

    bool prepare(QString *error)
    {
        // The book fills error when the accounts file cannot be loaded.
        if (!book.load(error))
            return false;
        // The servers file is read here only to report a missing or malformed file at start; login
        // reads it again each time, so this array is dropped.
        QJsonArray servers;
        if (!readServers(&servers, error))
            return false;
        if (!options.requestLogFile.isEmpty()) {
            requestLog.setFileName(options.requestLogFile);
            // Appending keeps the lines of earlier runs that used the same log file.
            if (!requestLog.open(QIODevice::WriteOnly | QIODevice::Append)) {
                *error = QStringLiteral("cannot open %1: %2")
                             .arg(options.requestLogFile, requestLog.errorString());
                return false;
            }
            // The log holds request bodies, credentials included.
            requestLog.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        return true;
    }

    void route(httplib::Server &server)
    {
        // Each path registered here must also appear in isRouted; one missing there would be
        // logged twice, by the pre-routing handler and by its own handler.
        postForm(server, "/login", &DevService::login);
        postForm(server, "/sign-up", &DevService::signUp);
        postForm(server, "/reset-password-token-request", &DevService::resetRequest);
        postForm(server, "/remove-user", &DevService::removeUser);
        // This GET route reads no account, so it takes no book lock; it echoes the peer's address
        // as seen by the socket.
        server.Get(apiBase + "/get_ip_details", [this](const httplib::Request &request,
                                                       httplib::Response &response) {
            logRequest(request);
            answer(response, QJsonObject{{QStringLiteral("response_code"), 1},
                                         {QStringLiteral("ip_details"),
                                          QJsonObject{{QStringLiteral("ip"),
                                                       QString::fromStdString(request.remote_addr)}}}});
        });
        // Turns error responses, such as the 404 for a path no route matches, into a refusal
        // naming the status, so the client still gets JSON.
        server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
            answer(response, refusal(QStringLiteral("No such endpoint (HTTP %1).").arg(response.status)));
        });
        // Unknown paths still reach the request log.
        server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
            // Routed requests are logged by their own handlers; logging only the others here gives
            // each request one log line.
            if (!isRouted(request))
                logRequest(request);
            // Unhandled lets routing go on to the registered handlers or, if none matches, to the
            // error handler.
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

private:
    using FormHandler = QJsonObject (DevService::*)(const Form &);

    // Mirrors route: GET counts only for get_ip_details, POST only for the four form endpoints,
    // and any other method is unrouted.
    static bool isRouted(const httplib::Request &request)
    {
        static const std::string posts[] = {"/login", "/sign-up", "/reset-password-token-request",
                                            "/remove-user"};
        if (request.method == "GET")
            return request.path == apiBase + "/get_ip_details";
        if (request.method != "POST")
            return false;
        for (const std::string &path : posts) {
            if (request.path == apiBase + path)
                return true;
        }
        return false;
    }

    void postForm(httplib::Server &server, const std::string &path, FormHandler handler)
    {
        // The handler is a member pointer called on this object, so one lambda serves all four
        // form endpoints.
        server.Post(apiBase + path,
                    [this, handler](const httplib::Request &request, httplib::Response &response) {
                        // Logging comes before taking bookMutex, so a request is logged even while
                        // another handler holds the book.
                        logRequest(request);
                        // The lock covers the whole handler, including login's read of the servers
                        // file, so requests touching the book run one at a time.
                        std::lock_guard<std::mutex> lock(bookMutex);
                        answer(response, (this->*handler)(decodeForm(request.body)));
                    });
    }

    // Every listed field must be present and not empty; the first one missing is named.
    static bool hasFields(const Form &form, std::initializer_list<const char *> names, QJsonObject *refused)
    {
        // Checks run in the listed order and stop at the first failure: for username "a" and pass
        // "", the refusal reads "The pass field is required."
        for (const char *name : names) {
            const QString *value = field(form, QLatin1String(name));
            if (!value || value->isEmpty()) {
                *refused = refusal(QStringLiteral("The %1 field is required.").arg(QLatin1String(name)));
                return false;
            }
        }
        return true;
    }

    // The "username" and "pass" fields must name an account and its password.
    bool checkPassword(const Form &form, QJsonObject *refused) const
    {
        // Both fields are dereferenced with no null check, so callers run hasFields for username
        // and pass first.
        switch (book.check(*field(form, QStringLiteral("username")), *field(form, QStringLiteral("pass")))) {
        case AccountBook::Check::UnknownUser:
            *refused = refusal(QStringLiteral("No account is registered with this e-mail address."));
            return false;
        case AccountBook::Check::WrongPassword:
            *refused = refusal(QStringLiteral("The password is incorrect."));
            return false;
        case AccountBook::Check::Accepted:
            // Only Accepted falls through to success.
            break;
        }
        return true;
    }

    QJsonObject login(const Form &form)
    {
        QJsonObject refused;
        // udid and device_type must be present and non-empty, but their values are not otherwise
        // used.
        if (!hasFields(form, {"username", "pass", "udid", "device_type"}, &refused))
            return refused;
        const QString username = *field(form, QStringLiteral("username"));
        if (!checkPassword(form, &refused))
            return refused;
        QJsonArray servers;
        QString error;
        // Because the file is read per login, a broken servers file refuses the login instead of
        // stopping the service.
        if (!readServers(&servers, &error))
            return refusal(QStringLiteral("The server list is unavailable: %1").arg(error));
        const AccountBook::Account *account = book.find(username);
        QJsonArray bundle;
        for (const QJsonValue &value : servers) {
            QJsonObject server = value.toObject();
            // Each server object from the file gets the account's bundle name, replacing any
            // bundleName the file already gives.
            server.insert(QStringLiteral("bundleName"), account->bundleName);
            bundle.append(server);
        }
        // Only the exact name "Free Bundle", which signUp gives every new account, selects 3650
        // days and user_type 1; any other bundle gets 30 days and user_type 2.
        const bool free = account->bundleName == QLatin1String("Free Bundle");
        const int days = free ? 3650 : 30;
        // Expiry counts from the current UTC time, so both date strings move from day to day;
        // validity_date keeps only the date part.
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(days);
        return QJsonObject{
            {QStringLiteral("response_code"), 1},
            {QStringLiteral("message"), QStringLiteral("Login successful.")},
            {QStringLiteral("expire_in_days"), days},
            {QStringLiteral("validity_date"), expiry.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("expired_at"), expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("user_type"), free ? 1 : 2},
            {QStringLiteral("user_status"), QStringLiteral("active")},
            {QStringLiteral("contact_email"), account->username},
            {QStringLiteral("notice_type"), 0},
            {QStringLiteral("notice"), QString()},
            {QStringLiteral("start_after"), 0},
            {QStringLiteral("end_after"), 0},
            {QStringLiteral("lock_servers_id"), QString()},
            {QStringLiteral("allow_referrence_feature"), false},
            {QStringLiteral("ip_bundle"), bundle}};
    }

    QJsonObject signUp(const Form &form)
    {
        QJsonObject refused;
        // enable_email_verification must be non-empty, so "0" passes; its value is not otherwise
        // used.
        if (!hasFields(
                form,
                {"username", "password", "password_confirmation", "country", "enable_email_verification"},
                &refused))
            return refused;
        // Exact comparison of the decoded values, with no trimming.
        if (*field(form, QStringLiteral("password")) != *field(form, QStringLiteral("password_confirmation")))
            return refusal(QStringLiteral("The password confirmation does not match."));
        QString error;
        // Every account created here gets "Free Bundle", so its logins get the free terms.
        if (!book.add(*field(form, QStringLiteral("username")), *field(form, QStringLiteral("password")),
                      QStringLiteral("Free Bundle"), &error)) {
            // An empty error from add is reported as an existing account, any other error as a
            // storage failure.
            return refusal(error.isEmpty()
                               ? QStringLiteral("An account with this e-mail address already exists.")
                               : QStringLiteral("The account could not be stored."));
        }
        return QJsonObject{{QStringLiteral("response_code"), 1},
                           {QStringLiteral("message"), QStringLiteral("Account created.")}};
    }

    QJsonObject resetRequest(const Form &form)
    {
        QJsonObject refused;
        // verification_type is only required to be present and non-empty.
        if (!hasFields(form, {"username", "verification_type"}, &refused))
            return refused;
        // The username goes to find as received, with no trimming here; nothing is stored, and the
        // answer only reports whether the account exists.
        if (!book.find(*field(form, QStringLiteral("username"))))
            return refusal(QStringLiteral("No account is registered with this e-mail address."));
        return QJsonObject{
            {QStringLiteral("response_code"), 1},
            {QStringLiteral("message"), QStringLiteral("A password reset link has been sent.")}};
    }

    QJsonObject removeUser(const Form &form)
    {
        QJsonObject refused;
        if (!hasFields(form, {"username", "pass"}, &refused))
            return refused;
        // udid is checked on its own because it only has to be present: an empty udid passes here,
        // where hasFields would refuse it.
        if (!field(form, QStringLiteral("udid")))
            return refusal(QStringLiteral("The udid field is required."));
        const QString username = *field(form, QStringLiteral("username"));
        if (!checkPassword(form, &refused))
            return refused;
        QString error;
        // Removal happens only after the password check; the error text from remove is not passed
        // on to the client.
        if (!book.remove(username, &error))
            return refusal(QStringLiteral("The account could not be removed."));
        return QJsonObject{{QStringLiteral("response_code"), 1},
                           {QStringLiteral("message"), QStringLiteral("Account removed.")}};
    }

    // Read anew for every login, so a test can change the list while the service runs.
    bool readServers(QJsonArray *servers, QString *error) const
    {
        QFile file(options.serversFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(options.serversFile, file.errorString());
            return false;
        }
        // A parse error gives a null document, which is not an array, so malformed JSON and a
        // non-array end in the same error.
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isArray()) {
            *error = QStringLiteral("%1 is not a JSON array").arg(options.serversFile);
            return false;
        }
        *servers = document.array();
        return true;
    }

    void logRequest(const httplib::Request &request)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        // Without --request-log the file is never opened, so nothing is written, though the lock
        // is still taken.
        if (!requestLog.isOpen())
            return;
        QJsonArray form;
        // The form is logged as [name, value] pairs rather than as an object, so order and
        // repeated names are kept.
        for (const auto &item : decodeForm(request.body))
            form.append(QJsonArray{item.first, item.second});
        // The body goes in as Latin-1, one character per byte, so a body that is not valid UTF-8
        // is still recorded byte for byte.
        const QJsonObject line{
            {QStringLiteral("path"), QString::fromStdString(request.path)},
            {QStringLiteral("method"), QString::fromStdString(request.method)},
            {QStringLiteral("contentType"), QString::fromStdString(request.get_header_value("Content-Type"))},
            {QStringLiteral("body"), QString::fromLatin1(QByteArray::fromStdString(request.body))},
            {QStringLiteral("form"), form}};
        requestLog.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        // Flushing each line lets a reader of the log see a request before its answer is sent.
        requestLog.flush();
    }

    Options options;
    // Guards book; each form handler holds it for its whole run.
    std::mutex bookMutex;
    AccountBook book;
    // Guards requestLog, separately from bookMutex.
    std::mutex logMutex;
    QFile requestLog;
};

bool parseOptions(int argc, char **argv, Options *options, QString *error)
{
    // Arguments come in name-value pairs: every option takes a value, so a name in last place is
    // refused, and a repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (i + 1 >= argc) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return false;
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (name == QLatin1String("--port")) {
            bool ok = false;
            options->port = value.toInt(&ok);
            // A value that is not wholly a number fails toInt, so "80x" is refused as well as
            // 70000.
            if (!ok || options->port < 0 || options->port > 65535) {
                *error = QStringLiteral("--port wants a number from 0 to 65535");
                return false;
            }
        } else if (name == QLatin1String("--accounts")) {
            options->accountsFile = value;
        } else if (name == QLatin1String("--servers")) {
            options->serversFile = value;
        } else if (name == QLatin1String("--request-log")) {
            options->requestLogFile = value;
        } else if (name == QLatin1String("--stop-on-eof")) {
            // Any value other than "yes" leaves stopping on end of input off.
            options->stopOnEof = value == QLatin1String("yes");
        } else {
            *error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
    }
    // Checked after all pairs, so the two files may be given in any order.
    if (options->accountsFile.isEmpty() || options->serversFile.isEmpty()) {
        *error = QStringLiteral("--accounts FILE and --servers FILE are required");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    QString error;
    if (!parseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr,
                     "travine-devservice: %s\nusage: travine-devservice --accounts FILE --servers FILE "
                     "[--port N] [--request-log FILE] [--stop-on-eof yes]\n",
                     qPrintable(error));
        // Exit code 2 for bad arguments, 1 for failures after parsing.
        return 2;
    }
    DevService service(options);
    if (!service.prepare(&error)) {
        std::fprintf(stderr, "travine-devservice: %s\n", qPrintable(error));
        return 1;
    }

    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before any thread starts; new threads inherit the mask, so no thread takes the
    // default action for these signals and they stay pending until sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    // Idle keep-alive connections are closed after one second.
    server.set_keep_alive_timeout(1);
    service.route(server);
    // bind_to_any_port returns the chosen port or -1; bind_to_port reports only success, so
    // success maps to the requested port and failure to -1.
    const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                       : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "travine-devservice: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    // Flushed at once because stdout on a pipe is fully buffered, and a launcher waiting for this
    // line would otherwise not see it.
    std::fflush(stdout);

    // Listening runs on its own thread so the main thread is free to wait for a stop signal.
    std::thread listener([&server] { server.listen_after_bind(); });
    if (options.stopOnEof) {
        // Detached because it may stay blocked in fread until the process ends.
        std::thread([] {
            char buffer[256];
            // Input is read and dropped until fread returns 0, at end of input or on a read error.
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
            // Raising SIGTERM sends end of input down the same path as an outside stop.
            kill(getpid(), SIGTERM);
        }).detach();
    }
    int received = 0;
    // Blocks until SIGTERM or SIGINT arrives; both are blocked in every thread, so only this call
    // receives them.
    sigwait(&stopSignals, &received);
    // stop makes listen_after_bind return, so the join ends.
    server.stop();
    listener.join();
    return 0;
}
