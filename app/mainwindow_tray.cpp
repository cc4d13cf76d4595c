/*
 * Puts a tray icon with Connect and Quit actions next to the window, where one is available; Quit
 * waits for an active connection to close first.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "account/config.h"
#include "vpn/openconnectconnection.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QtDebug>

void MainWindow::loadTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray, trayConnectAction is never made, which is why statusHandler checks it
        // before use.
        trayIcon = nullptr;
        return;
    }
    trayIcon = new QSystemTrayIcon(this);

    auto *menu = new QMenu(this);
    trayConnectAction = new QAction(tr("Connect"), this);
    connect(trayConnectAction, &QAction::triggered, this, &MainWindow::trayConnectTriggered);
    menu->addAction(trayConnectAction);
    auto *quitAction = new QAction(tr("Quit"), this);
    connect(quitAction, &QAction::triggered, this, &MainWindow::trayQuitTriggered);
    menu->addAction(quitAction);
    trayIcon->setContextMenu(menu);

    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayIconActivated);

    QIcon icon(QStringLiteral(":/logo/resources/travine_vpn_final_logo.png"));
    icon.setIsMask(true);
    trayIcon->setIcon(icon);
    trayIcon->show();
}

void MainWindow::trayConnectTriggered()
{
    qDebug() << "Connect Tray Pressed";
    // Works only for an account whose auto-login flag is set, that is after a login and before a
    // logout.
    if (Travine::Config::instance()->autoLogin())
        toggleConnection();
}

void MainWindow::trayQuitTriggered()
{
    qDebug() << "Quit Tray Pressed";
    // Only a Connected link delays the quit; statusHandler exits once the Disconnected status
    // arrives.
    if (connectionStatus != Connected) {
        QCoreApplication::quit();
        return;
    }
    quitAfterDisconnect = true;
    Travine::OpenConnectConnection::instance()->disconnect();
}

void MainWindow::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A double-click brings the window back to the front.
    if (reason == QSystemTrayIcon::DoubleClick) {
        show();
        raise();
        activateWindow();
    }
}
