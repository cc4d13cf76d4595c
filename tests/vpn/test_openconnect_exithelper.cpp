// openconnect_exit_helper GATEWAY USER PASSWORD [CYCLES]
// Opens and closes CYCLES - 1 OpenConnect tunnels (default: none), then opens one
// more, prints "connected" once it is up, waits for a line on standard input and
// returns from main with the tunnel still up. Several cycles make per-attempt
// leaks stand out under valgrind or LeakSanitizer.

#include "vpn/openconnectconnection.h"
#include "vpn/openconnectserver.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace {

// Status values in arrival order, consumed by waitFor().
class StatusQueue : public QObject
{
public:
    explicit StatusQueue(Travine::OpenConnectConnection *connection)
    {
        QObject::connect(
            connection, &Travine::OpenConnectConnection::statusChanged, this,
            [this](Status status) {
                pending.append(status);
                loop.quit();
            },
            Qt::QueuedConnection);
    }

    // Runs the event loop until `wanted` arrives; false when the attempt ends first.
    bool waitFor(Status wanted)
    {
        for (;;) {
            while (!pending.isEmpty()) {
                const Status status = pending.takeFirst();
                if (status == wanted)
                    return true;
                if (status == Disconnected)
                    return false;
            }
            loop.exec();
        }
    }

private:
    QList<Status> pending;
    QEventLoop loop;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 && arguments.size() != 5)
        return 2;
    const int cycles = arguments.size() == 5 ? arguments.at(4).toInt() : 1;

    auto connection = Travine::OpenConnectConnection::instance();
    connection->setUsername(arguments.at(2));
    connection->setPassword(arguments.at(3));
    connection->setType(2);
    connection->setServer(std::make_shared<Travine::OpenConnectServer>(arguments.at(1)));
    StatusQueue statuses(connection.get());
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (connection->connect() != 0 || !statuses.waitFor(Connected)) {
            std::fprintf(stderr, "%s\n", qPrintable(connection->lastError()));
            return 1;
        }
        if (cycle < cycles) {
            connection->disconnect();
            if (!statuses.waitFor(Disconnected))
                return 1;
        }
    }
    std::puts("connected");
    std::fflush(stdout);
    std::getchar();
    return 0;
}
