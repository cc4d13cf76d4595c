#pragma once

#include "app/mainwindow.h"
#include "tests/support/devservice.h"
#include "tests/support/testhome.h"

#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace Travine::Testing {

// The real main window in a fresh settings home, logged in against the
// development service, with the AnyConnect gateway of run-with-ocserv-gateway.sh
// as the chosen server. The server list offers only OpenVPN servers, so a type 2
// tunnel is reached through the chosen-server record and the connect toggle (the
// tray's Connect action).
class GatewayWindow
{
public:
    static const QString gatewayHost; // "10.241.0.1"
    static const QString user;        // the account of the gateway and the service
    static const QString password;

    GatewayWindow();
    ~GatewayWindow();

    // Starts the service, builds and shows the window and logs in; false with a reason on failure.
    bool open(QString *error);

    MainWindow *window() const { return mainWindow.get(); }
    QStackedWidget *connectionPages() const; // 1 not connected, 2 connected
    QLabel *statusLabel() const;
    QPushButton *disconnectButton() const;

private:
    TestHome home;
    DevService service;
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace Travine::Testing
