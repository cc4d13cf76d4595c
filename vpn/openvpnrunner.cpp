/*
 * Runs one OpenVPN attempt and reports it through signals. connect checks the credentials and the
 * configuration, writes the configuration to an owner-only temporary file and listens on a
 * system-chosen loopback port. It then starts the program with that port as its management
 * address. The one management connection accepted from that process is handed to
 * OpenVpnManagement, whose signals are forwarded or, on verification failure, end the attempt.
 * disconnect and process exit both lead to a single disconnected signal, guarded by stopped, and
 * the object deletes itself once the process has ended.
 */
#include "vpn/openvpnrunner.h"

#include "common/platform.h"
#include "vpn/openvpnmanagement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QtDebug>

namespace {

// Directives that make OpenVPN load native code whatever --script-security says, or read
// further options we cannot see.
const QStringList alwaysRefused = {QStringLiteral("plugin"), QStringLiteral("pkcs11-providers"),
                                   QStringLiteral("config")};
// Directives that load a module by file name when given anything but a plain name.
const QStringList refusedWithPath = {QStringLiteral("engine"), QStringLiteral("providers")};

// The words of one configuration line, unquoted the way OpenVPN reads them.
QStringList configWords(const QString &line)
{
    // Walks the line once, tracking whether a word is open and which quote character is active;
    // outside quotes, whitespace ends a word.
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quote.isNull() && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        // A # or ; starts a comment only before the first word; later it is ordinary text, so
        // "remote host;x" keeps ";x" in its second word.
        if (!inWord && words.isEmpty() && (c == QLatin1Char('#') || c == QLatin1Char(';')))
            break;
        inWord = true;
        // The quote character toggles quoting and is not kept: 'a b' becomes the single word a b.
        if (c == quote) {
            quote = QChar();
        } else if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            quote = c;
        } else if (c == QLatin1Char('\\') && quote != QLatin1Char('\'') && i + 1 < line.size()) {
            word += line.at(++i);
        } else {
            word += c;
        }
    }
    // A quote sets inWord by itself, so '' still yields one empty word.
    if (inWord)
        words << word;
    return words;
}

} // namespace

OpenVpnRunner::OpenVpnRunner(QObject *parent)
    : QObject(parent), process(new QProcess(this)), managementServer(new QTcpServer(this)),
      killTimer(new QTimer(this))
{
    // Merged channels let logProcessOutput read stdout and stderr as one stream.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                     &OpenVpnRunner::processFinished);
    QObject::connect(process, &QProcess::readyRead, this, &OpenVpnRunner::logProcessOutput);
    QObject::connect(managementServer, &QTcpServer::newConnection, this,
                     &OpenVpnRunner::acceptManagementConnection);
    killTimer->setSingleShot(true);
    // Started by disconnect; if OpenVPN is still running after exitGraceMs, it is killed.
    killTimer->setInterval(exitGraceMs);
    QObject::connect(killTimer, &QTimer::timeout, process, &QProcess::kill);
}

OpenVpnRunner::~OpenVpnRunner()
{
    // Signals are cut first, so processFinished and the others cannot run on a half-destroyed
    // object while the process is waited for.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    QObject::disconnect(process, nullptr, this, nullptr);
    if (managementSocket && managementSocket->isOpen())
        managementSocket->abort();
    // The process gets exitGraceMs to end by itself before it is killed; the final wait blocks
    // until it has really exited, so QProcess is not destroyed with a running child.
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(exitGraceMs))
        process->kill();
    process->waitForFinished();
}

QString OpenVpnRunner::refusedDirective(const QString &config)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // A CR LF ending becomes a line followed by an empty one, which configWords leaves without
    // words, so it is skipped.
    const QStringList lines = config.split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString &line : lines) {
        QStringList words = configWords(line);
        if (words.isEmpty())
            continue;
        QString directive = words.takeFirst();
        // A leading -- is stripped so an inline --plugin is refused just like plugin.
        if (directive.startsWith(QLatin1String("--")))
            directive.remove(0, 2);
        if (alwaysRefused.contains(directive))
            return directive;
        // Every argument must be a plain name: engine pkcs11 passes, engine ./x.so fails on the
        // dot and slash, and an engine without arguments passes.
        if (refusedWithPath.contains(directive)) {
            for (const QString &argument : qAsConst(words)) {
                if (!plainName.match(argument).hasMatch())
                    return directive;
            }
        }
    }
    return {};
}

bool OpenVpnRunner::connect(QString config, QString username, QString password)
{
    emit connecting();
    this->username = username;
    this->password = password;

    // Checked here so bad credentials fail before any file, listener or process exists.
    if (!Travine::OpenVpnManagement::isSendable(username) ||
        !Travine::OpenVpnManagement::isSendable(password))
        return fail("OpenVPN Credentials Error:",
                    QStringLiteral("The user name or password contains a line break or NUL character."));
    const QString directive = refusedDirective(config);
    if (!directive.isEmpty())
        return fail(
            "OpenVPN Config Refused:",
            QStringLiteral("The server configuration uses \"%1\", which is not allowed.").arg(directive));

    // Parented to this, so the file goes with the runner if the dialogue never starts.
    configFile = new QTemporaryFile(this);
    if (!configFile->open())
        return fail("Config File Write Error:", configFile->errorString());
    // The permissions are narrowed to the owner before any configuration text is written.
    if (!configFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail("Config File Permissions Error:", configFile->errorString());
    const QByteArray bytes = config.toLocal8Bit();
    // A partial write counts as failure, so OpenVPN never reads a truncated configuration.
    if (configFile->write(bytes) != bytes.size())
        return fail("Config File Write Error:", QStringLiteral("Short write."));
    // Closing flushes the data; a QTemporaryFile stays on disk until the object is deleted in
    // startDialogue.
    configFile->close();

    // Port 0 lets the system pick a free port, which serverPort reads back for the arguments.
    if (!managementServer->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return fail("Management Listener Error:", managementServer->errorString());

    // --management-client makes OpenVPN connect to our listener, --management-query-passwords
    // sends the credential request through that dialogue, and --management-hold keeps it waiting
    // until start sends hold release.
    const QStringList arguments = {
        QStringLiteral("--config"),
        QDir::toNativeSeparators(configFile->fileName()),
        QStringLiteral("--verb"),
        QStringLiteral("3"),
        QStringLiteral("--management"),
        QStringLiteral("127.0.0.1"),
        QString::number(managementServer->serverPort()),
        QStringLiteral("--management-client"),
        QStringLiteral("--management-query-passwords"),
        QStringLiteral("--management-hold"),
        QStringLiteral("--suppress-timestamps"),
        // After --config, so that it overrides whatever the file says.
        QStringLiteral("--script-security"),
        QStringLiteral("1"),
    };
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(Travine::Platform::openVpnProgramName());
    // Checked before start so a missing program produces a readable message naming the path.
    if (!QFileInfo(program).isExecutable())
        return fail("OpenVPN Process Error:",
                    QStringLiteral("The OpenVPN program is missing: %1").arg(program));
    process->start(program, arguments, QIODevice::ReadOnly);
    // -1 waits with no time limit.
    if (!process->waitForStarted(-1))
        return fail("OpenVPN Process Error:", process->errorString());
    return true;
}

void OpenVpnRunner::disconnect()
{
    // The listener is closed first so no connection is accepted while the attempt ends.
    if (managementServer->isListening())
        managementServer->close();
    if (managementSocket && managementSocket->isOpen())
        managementSocket->abort();
    // stopped keeps disconnected to one emission, whichever of disconnect, fail or release comes
    // first.
    if (!stopped) {
        stopped = true;
        emit disconnected();
    }
    // With the process gone the object can go now; otherwise processFinished releases it on exit,
    // and the timer kills a process that does not end.
    if (process->state() == QProcess::NotRunning)
        deleteLater();
    else if (!killTimer->isActive())
        killTimer->start();
}

bool OpenVpnRunner::fail(const char *tag, const QString &text)
{
    // Every early return of connect passes through here, so a failed connect also emits
    // disconnected and schedules cleanup.
    qCritical().noquote() << tag << text;
    m_lastError = text;
    disconnect();
    return false;
}

void OpenVpnRunner::acceptManagementConnection()
{
    // A second connection, one arriving after stop, or one from any process but ours is aborted.
    while (QTcpSocket *candidate = managementServer->nextPendingConnection()) {
        // The dialogue carries the password: only the process we started may have it.
        if (managementSocket || stopped ||
            !Travine::Platform::isSocketPeerOwnedBy(candidate->socketDescriptor(), process->processId())) {
            qWarning().noquote() << "Management Connection Refused:" << candidate->peerAddress().toString()
                                 << candidate->peerPort();
            candidate->abort();
            candidate->deleteLater();
            continue;
        }
        managementSocket = candidate;
        // Once the right peer has connected, the listener closes so no further connections arrive.
        managementServer->close();
        startDialogue();
    }
}

void OpenVpnRunner::startDialogue()
{
    // OpenVPN has read its configuration before it calls us.
    delete configFile;
    configFile = nullptr;

    // OpenVPN answers in small separate segments; delayed ACKs would stall each exchange.
    managementSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The descriptor is captured by value so the lambda does not touch the socket pointer; a quick
    // ACK is requested again after every read and write.
    const qintptr descriptor = managementSocket->socketDescriptor();
    auto quickAck = [descriptor] { Travine::Platform::requestQuickAck(descriptor); };
    quickAck();
    QObject::connect(managementSocket, &QTcpSocket::readyRead, this, quickAck);
    QObject::connect(managementSocket, &QTcpSocket::bytesWritten, this, quickAck);

    // The runner owns the management object, which talks over the accepted socket.
    management = new Travine::OpenVpnManagement(managementSocket, username, password, this);
    QObject::connect(management, &Travine::OpenVpnManagement::connected, this, &OpenVpnRunner::connected);
    QObject::connect(management, &Travine::OpenVpnManagement::connecting, this, &OpenVpnRunner::connecting);
    QObject::connect(management, &Travine::OpenVpnManagement::transfer, this, &OpenVpnRunner::transfer);
    // A refused login ends the attempt with a message the user can act on.
    QObject::connect(management, &Travine::OpenVpnManagement::verificationFailed, this, [this] {
        m_lastError = QStringLiteral("Server connection error. Try another server.");
        disconnect();
    });
    management->start();
}

void OpenVpnRunner::logProcessOutput()
{
    // Only complete lines are logged; a partial line waits for the next readyRead.
    while (process->canReadLine())
        qInfo().noquote() << "OpenVPN >" << QString::fromUtf8(process->readLine()).trimmed();
}

void OpenVpnRunner::processFinished()
{
    // OpenVPN's last words (an authentication failure) may still be on their way.
    if (managementSocket && managementSocket->state() != QAbstractSocket::UnconnectedState) {
        QObject::connect(managementSocket, &QTcpSocket::disconnected, this, &OpenVpnRunner::release);
        return;
    }
    release();
}

void OpenVpnRunner::release()
{
    // Unlike disconnect, this deletes the object without a condition, since the process has
    // already ended.
    if (!stopped) {
        stopped = true;
        emit disconnected();
    }
    deleteLater();
}
