/*
 * Declares the main window that carries the account pages, the server tree, the tray icon and the
 * connection controls. Alongside the shared Config instance, it keeps the account's UserProfile
 * and its own record of the server in use: id, config, type and address. It also keeps two flags
 * named for what follows a disconnect. The server tree is filled in stages: groups and their row
 * widgets are collected in the pending lists and inserted together. Connection status reaches
 * statusHandler through a queued connection.
 */
#pragma once

#include "account/serviceapi.h"
#include "catalogue/cataloguepictures.h"
#include "catalogue/storedserverlist.h"
#include "catalogue/treerowindex.h"
#include "common/status.h"

#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QString>
#include <QSystemTrayIcon>
#include <QVector>

// Forward declarations keep these widget headers out of every file that includes this one.
class QAbstractButton;
class QAction;
class QLineEdit;
class QMovie;
class QNetworkAccessManager;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

namespace Travine {
// Only a pointer is held, so the full type is needed only where it is used.
class UserProfile;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Loads the stored config during construction and, with auto-login on, restores the remembered
    // login before returning.
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Both notices are non-blocking and delete themselves. A success notice has no buttons and
    // lasts 1.5 s, and an error notice has OK and lasts 5.5 s.
    void showSuccessToast(const QString &text);
    void showErrorToast(const QString &text);

    // Local offset from UTC as "+hh:mm" or "-hh:mm".
    static QString utcOffsetText();

    // Server list (mainwindow_catalogue.cpp).
    void rebuildServerTree();
    void showSelectedServer(const int &serverId);

    // Connection controller (mainwindow_connection.cpp).
    void saveConnectedServer();
    void loadConnectedServer();
    void toggleConnection();
    void switchServer();
    void refreshIpDetails();

private slots:
    void backBtton_clicked();
    void btnforgetPassword_clicked();
    void btnBackLogin_clicked();
    void btnregitstation_clicked();
    void btnEmailVerification_clicked();
    void btnSendEmail_clicked();
    void btnLogin_clicked();
    void on_btnCollapse_clicked();
    void on_btnConnectBack_clicked();
    void btnLogout_clicked();
    void btnConnect_clicked();
    void btnSubmitEmailVerificationCode_clicked();
    void expandItem(QModelIndex index);
    void on_lineEdit_textChanged(QString text);
    void update_ui();
    void on_btnResendCode_clicked();
    void on_btnDisconnect_clicked();
    void on_btnLoginPasswordShowlogo_clicked();
    void on_btnSignUpPassshow_clicked();
    void on_btnSignUpConfirmPassShow_clicked();
    void btnUpgradeNow_clicked();
    void loadTray();
    void on_btnPrivacyPolicy_clicked();
    void on_btnDeleteAccount_clicked();
    void on_btnCopy_clicked();
    void on_btnUpgradeNow_2_clicked();

private:
    // Shell (mainwindow.cpp).
    void togglePasswordVisibility(QLineEdit *field, QToolButton *button);

    // Service API frame and account flows (mainwindow_account.cpp).
    void startBusy(QPushButton *loader, QAbstractButton *action);
    void stopBusy(QPushButton *loader, QAbstractButton *action);
    Travine::ServiceAnswer serviceRequest(const QString &path, const QUrlQuery *form);
    void showRefusal(const Travine::ServiceAnswer &answer);
    void handleLoginSuccess(const QByteArray &body, const QString &username, const QString &password);
    void restoreRememberedLogin();

    // Server list (mainwindow_catalogue.cpp).
    void addServerToGroup(const QString &groupName, const QString &ipName, const int &iconCode,
                          const bool &locked);
    void addServerRow(QTreeWidgetItem *group, const QString &ipName, bool locked);
    bool hasTaggedMatch(const QString &tagKey, const QString &text);
    void addTagSection(const QString &title, const QString &tagKey, int iconCode, const QString &text);
    void addFreeSection(const QString &text);
    void addHighSpeedSection(const QString &text);
    void addStreamingSection(const QString &text);
    void addGamingSection(const QString &text);
    void showListedServer(int serverId);
    void setRowWidget(QTreeWidgetItem *row, QWidget *widget);
    void showLockMarks(QTreeWidgetItem *group);
    void showLockMark(QTreeWidgetItem *row);
    void insertPendingRows();
    void watchServerTree();

    // Connection controller and tray (mainwindow_connection.cpp, mainwindow_tray.cpp).
    void statusHandler(Status status);
    void trayConnectTriggered();
    void trayQuitTriggered();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);

    // Created in the constructor and deleted in the destructor.
    Ui::MainWindow *ui;
    QNetworkAccessManager *networkManager = nullptr;
    // Taken from the current deployment at construction and not read again.
    QString apiBaseUrl;
    // Created in the constructor and deleted in the destructor.
    Travine::UserProfile *profile = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    QAction *trayConnectAction = nullptr;
    int connectionStatus = 0;
    // These fields are kept apart from the profile's selected-server members.
    int connectedIpId = 0;
    QString connectedConfig;
    int connectedType = 0;
    QString connectedIp;
    bool reconnectAfterDisconnect = false;
    bool quitAfterDisconnect = false;
    // Created in the constructor from a resource GIF and deleted in the destructor.
    QMovie *spinner = nullptr;
    // Cleared at the end of construction.
    QMap<QString, bool> knownGroups;
    // Server list: the stored list, read at the start of each operation; the tree's rows
    // by text ignoring case; the list's pictures, each loaded once.
    Travine::StoredServerList servers;
    Travine::TreeRowIndex serverRows;
    Travine::CataloguePictures cataloguePictures;
    // Groups made while the tree is filled wait outside it, with their arrows, and go in
    // together: a shown tree re-places all row widgets on every insertion.
    QList<QTreeWidgetItem *> pendingGroups;
    // Each pending row is paired with the widget it receives once the pending groups have been
    // inserted.
    QVector<QPair<QTreeWidgetItem *, QWidget *>> pendingRowWidgets;
};
