#pragma once

#include <QString>
#include <QtGlobal>

// The few operating-system calls the client needs, one implementation file per platform.
namespace Travine::Platform {

// File name of the OpenVPN program expected beside the executable.
QString openVpnProgramName();

// File name of the routing script expected beside the executable.
QString routingScriptName();

// Sends one byte on a socket; on failure returns false and sets errorNumber.
bool sendByte(qintptr socket, char byte, int *errorNumber);

// Clears the socket's non-blocking flag.
bool makeSocketBlocking(qintptr socket);

void sleepMilliseconds(int milliseconds);

// True when the peer end of the connected loopback TCP socket belongs to the process pid.
bool isSocketPeerOwnedBy(qintptr socket, qint64 pid);

// Asks the TCP stack to acknowledge received data at once instead of delaying the ACK.
// The request lapses after a while, so callers renew it around every read and write.
void requestQuickAck(qintptr socket);

// Restricts a file to its owner (read and write).
bool restrictToOwner(const QString &path);

} // namespace Travine::Platform
