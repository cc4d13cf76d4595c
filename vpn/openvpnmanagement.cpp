/*
 * Speaks the client side of OpenVPN's line-based management protocol over a device the caller has
 * already connected. The constructor ties readyRead to managmentReadLine, which splits input into
 * lines and routes each one through handleLine. Credential requests are answered from the stored
 * name and password, while state and byte-count notifications become signals. start must be called
 * once to send the opening commands.
 */
#include "vpn/openvpnmanagement.h"

#include <QIODevice>
#include <QStringList>

namespace Travine {

OpenVpnManagement::OpenVpnManagement(QIODevice *device, const QString &username, const QString &password,
                                     QObject *parent)
    : QObject(parent), device(device), username(username), password(password)
{
    QObject::connect(device, &QIODevice::readyRead, this, &OpenVpnManagement::managmentReadLine);
}

void OpenVpnManagement::start()
{
    send("state on\n");
    send("state\n");
    // bytecount 1 asks OpenVPN for a >BYTECOUNT notification every second, which handleLine turns
    // into transfer.
    send("bytecount 1\n");
    // Without this OpenVPN holds again after every restart and waits for us forever.
    send("hold off\n");
    send("hold release\n");
}

QByteArray OpenVpnManagement::quoted(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + text.toLocal8Bit() + '"';
}

bool OpenVpnManagement::isSendable(const QString &value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) &&
           !value.contains(QChar(0));
}

bool OpenVpnManagement::parseByteCount(const QString &line, qulonglong *down, qulonglong *up)
{
    // ">BYTECOUNT:10,20" gives down 10 and up 20; non-numeric counts become 0 while the parse
    // still reports success.
    const QStringList halves = line.split(QLatin1Char(':'));
    if (halves.size() != 2)
        return false;
    const QStringList counts = halves.at(1).split(QLatin1Char(','));
    if (counts.size() != 2)
        return false;
    *down = counts.at(0).toULongLong();
    *up = counts.at(1).toULongLong();
    return true;
}

void OpenVpnManagement::managmentReadLine()
{
    while (device->canReadLine()) {
        const QByteArray raw = device->readLine();
        // Text from the first NUL on is dropped, and trimming removes the CR LF ending before the
        // exact and prefix matches in handleLine.
        const int nul = raw.indexOf('\0');
        handleLine(QString::fromLatin1(nul < 0 ? raw : raw.left(nul)).trimmed());
    }
}

void OpenVpnManagement::handleLine(const QString &line)
{
    // Only this exact request is answered, so a request for any other credential type is ignored.
    if (line == QLatin1String(">PASSWORD:Need 'Auth' username/password")) {
        sendCredentials();
    } else if (line.startsWith(QLatin1String(">PASSWORD:Verification Failed:"))) {
        emit verificationFailed();
    } else if (line.startsWith(QLatin1String(">STATE:"))) {
        // The state words are matched together with their surrounding commas so they are not found
        // inside other fields of the line.
        if (line.contains(QLatin1String(",CONNECTED,SUCCESS,")))
            emit connected();
        else if (line.contains(QLatin1String(",RECONNECTING,")) ||
                 line.contains(QLatin1String(",CONNECTING,")))
            emit connecting();
    } else if (line.startsWith(QLatin1String(">BYTECOUNT:"))) {
        qulonglong down = 0;
        qulonglong up = 0;
        if (parseByteCount(line, &down, &up))
            emit transfer(down, up);
    }
}

void OpenVpnManagement::sendCredentials()
{
    // A line break would end the command early and let the rest run as a command of its own.
    if (!isSendable(username) || !isSendable(password)) {
        // A refusal here is reported like a server rejection, so the runner ends the attempt the
        // same way.
        emit verificationFailed();
        return;
    }
    send("username Auth " + quoted(username) + '\n');
    send("password Auth " + quoted(password) + '\n');
}

void OpenVpnManagement::send(const QByteArray &command)
{
    device->write(command);
}

} // namespace Travine
