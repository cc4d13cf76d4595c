// The main window as built: first pages, navigation buttons, password eyes, copying the user name.
#include "app/mainwindow.h"

#include "account/config.h"
#include "tests/support/testhome.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using Travine::Testing::TestHome;

namespace {

// Returns a null image unless the icon has exactly one available size, so an icon set with several
// sizes fails the comparison. Converting to ARGB32 matches the format that scaledResource
// produces, so the images are compared pixel by pixel.
QImage iconImage(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.size() != 1)
        return QImage();
    return icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Builds the expected icon by fitting the resource inside box, keeping its aspect ratio and
// scaling smoothly.
QImage scaledResource(const QString &path, const QSize &box)
{
    return QPixmap(path)
        .scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each test gets a fresh home, a local listening server as the service address, and a MainWindow
// built by buildWindow.
class MainWindowShellTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartShowsWelcomeWithoutRequest();
    void navigation_data();
    void navigation();
    void showHidePassword_data();
    void showHidePassword();
    void copyPutsUserNameOnClipboard();

private:
    void buildWindow();
    // Looks a widget up by object name. A missing name aborts the whole run through qFatal, not
    // just the current test.
    template <typename T> T *widget(const QString &name) const
    {
        auto *found = window->findChild<T *>(name);
        if (!found)
            qFatal("no widget %s", qPrintable(name));
        return found;
    }
    // Left and right page stacks; the navigation checks compare their current indexes.
    QStackedWidget *left() const { return widget<QStackedWidget>(QStringLiteral("stackedWidget")); }
    QStackedWidget *right() const { return widget<QStackedWidget>(QStringLiteral("stackedWidget_2")); }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<QTcpServer> service;
    std::unique_ptr<MainWindow> window;
};

void MainWindowShellTest::init()
{
    home = std::make_unique<TestHome>();
    // A listening service address: any request the window makes arrives here.
    service = std::make_unique<QTcpServer>();
    QVERIFY(service->listen(QHostAddress::LocalHost));
    // The deployment points at the listening server's port, so any request the window makes shows
    // up as a connection.
    Travine::Testing::writeDeployment(
        home->path(),
        QStringLiteral("http://127.0.0.1:%1/travinevpn_api/public/app-api-v1").arg(service->serverPort()));
}

void MainWindowShellTest::cleanup()
{
    // The window goes first, so it is gone before its service address and home are removed.
    window.reset();
    service.reset();
    home.reset();
}

void MainWindowShellTest::buildWindow()
{
    window = std::make_unique<MainWindow>();
    window->show();
    // Waits until the window is exposed, so clicks and visibility checks act on a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void MainWindowShellTest::firstStartShowsWelcomeWithoutRequest()
{
    // The spy is made before the window is built, so connections made during construction are also
    // counted.
    QSignalSpy requests(service.get(), &QTcpServer::newConnection);
    buildWindow();

    QCOMPARE(left()->currentWidget()->objectName(), QStringLiteral("page"));
    QCOMPARE(right()->currentWidget()->objectName(), QStringLiteral("page_2"));
    QCOMPARE(widget<QStackedWidget>(QStringLiteral("homeWindowstackedWidget"))->currentIndex(), 0);
    for (const char *loader : {"btnLoginLoder", "btnRegistationLoder", "btnResetPasswordLoader",
                               "btnEmailVerificationLoader", "btnMenuLoader"})
        QVERIFY2(widget<QPushButton>(QLatin1String(loader))->isHidden(), loader);
    QVERIFY(widget<QTreeWidget>(QStringLiteral("treeWidget"))->isHeaderHidden());
    QCOMPARE(widget<QTreeWidget>(QStringLiteral("treeWidget"))->selectionMode(),
             QAbstractItemView::NoSelection);

    // Lets pending events run before the counts are checked. Both the spy and the
    // pending-connection queue must then show nothing.
    QCoreApplication::processEvents();
    QCOMPARE(requests.count(), 0);
    QVERIFY(!service->hasPendingConnections());
}

void MainWindowShellTest::navigation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<int>("expectedLeft");
    QTest::addColumn<int>("expectedRight"); // -1: right page unchanged

    QTest::newRow("btnBackLogin, logged out") << "btnBackLogin" << false << 1 << 0;
    // With a remembered login, the same button leads to page 2 instead of page 1.
    QTest::newRow("btnBackLogin, remembered login") << "btnBackLogin" << true << 2 << 0;
    QTest::newRow("btnSuccessfullyLogin, logged out") << "btnSuccessfullyLogin" << false << 1 << 0;
    QTest::newRow("btnResetOk, remembered login") << "btnResetOk" << true << 2 << 0;
    QTest::newRow("btnHomeLogin, logged out") << "btnHomeLogin" << false << 1 << 0;
    QTest::newRow("btnHomeLogin, remembered login") << "btnHomeLogin" << true << 2 << 0;
    QTest::newRow("btnback") << "btnback" << false << 1 << -1;
    QTest::newRow("btnforgetPassword") << "btnforgetPassword" << false << 5 << -1;
    QTest::newRow("btncreateAccount") << "btncreateAccount" << false << 4 << -1;
    QTest::newRow("btnHomeSignUp") << "btnHomeSignUp" << false << 4 << -1;
    QTest::newRow("btnChangeEmail") << "btnChangeEmail" << false << 4 << -1;
    QTest::newRow("btnCollapse") << "btnCollapse" << false << 3 << -1;
    QTest::newRow("btnConnectBack") << "btnConnectBack" << false << 2 << -1;
}

void MainWindowShellTest::navigation()
{
    QFETCH(QString, button);
    QFETCH(bool, autoLogin);
    QFETCH(int, expectedLeft);
    QFETCH(int, expectedRight);

    buildWindow();
    // The flag is read from the store when the button is pressed, not when the window was built.
    QSettings(Travine::Config::organizationName, Travine::Config::applicationName)
        .setValue(QStringLiteral("AutoLogin"), autoLogin);

    // Climbs from the button to the direct child of the left stack, the page that holds it, and
    // shows that page so the button is visible and clickable.
    auto *target = widget<QAbstractButton>(button);
    QWidget *page = target;
    while (page->parentWidget() && page->parentWidget() != left())
        page = page->parentWidget();
    left()->setCurrentWidget(page);
    // Starting the right stack at 2 separates the "unchanged" rows from the rows that reset it to
    // 0.
    right()->setCurrentIndex(2);
    QVERIFY(target->isVisible());

    QTest::mouseClick(target, Qt::LeftButton);

    QCOMPARE(left()->currentIndex(), expectedLeft);
    // For -1 rows the right stack must still be at the 2 set above.
    QCOMPARE(right()->currentIndex(), expectedRight < 0 ? 2 : expectedRight);
}

void MainWindowShellTest::showHidePassword_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("login") << "password"
                           << "btnLoginPasswordShowlogo" << 1;
    QTest::newRow("sign-up") << "registitionPasswordLineEdit"
                             << "btnSignUpPassshow" << 4;
    QTest::newRow("sign-up confirmation") << "registationConfirmPasswordLineEdit"
                                          << "btnSignUpConfirmPassShow" << 4;
}

void MainWindowShellTest::showHidePassword()
{
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(int, page);

    buildWindow();
    left()->setCurrentIndex(page);
    auto *edit = widget<QLineEdit>(field);
    auto *eye = widget<QToolButton>(button);
    QTest::keyClicks(edit, QStringLiteral("s3cret"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Recorded so the check at the end proves the toggles leave the icon size alone.
    const QSize iconSize = eye->iconSize();

    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit->displayText(), QStringLiteral("s3cret"));
    // The shown state's expected icon is view.png fitted into 15x15. The hidden state's expected
    // icon is hide.png fitted into the button's own size.
    const QImage view = scaledResource(QStringLiteral(":/logo/resources/view.png"), QSize(15, 15));
    QVERIFY(!view.isNull());
    QCOMPARE(iconImage(eye->icon()), view);

    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Password echo mode masks displayText, while text at the end must still hold what was typed.
    QVERIFY(edit->displayText() != QStringLiteral("s3cret"));
    const QImage hide = scaledResource(QStringLiteral(":/logo/resources/hide.png"), eye->size());
    QVERIFY(!hide.isNull());
    QVERIFY(hide != view);
    QCOMPARE(iconImage(eye->icon()), hide);

    QCOMPARE(edit->text(), QStringLiteral("s3cret"));
    QCOMPARE(eye->iconSize(), iconSize);
}

void MainWindowShellTest::copyPutsUserNameOnClipboard()
{
    buildWindow();
    left()->setCurrentIndex(3);
    // Starting the clipboard with other text makes the later compare prove that the copy happened.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    const QString userName = widget<QLabel>(QStringLiteral("lblUserName"))->text();
    // On a fresh home the label holds the text "username".
    QCOMPARE(userName, QStringLiteral("username"));

    QTest::mouseClick(widget<QPushButton>(QStringLiteral("btnCopy")), Qt::LeftButton);

    // QTRY retries, in case the clipboard change reaches the application later.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), userName);
    // Exactly one message box must be a child of the window. Its text is read through
    // QTextDocument so any markup is stripped before the compare.
    const QList<QMessageBox *> notices = window->findChildren<QMessageBox *>();
    QCOMPARE(notices.size(), 1);
    QTextDocument shown;
    shown.setHtml(notices.first()->text());
    QCOMPARE(shown.toPlainText().trimmed(), QStringLiteral("Copied"));
    QCOMPARE(notices.first()->windowTitle(), QStringLiteral("Error"));
    QVERIFY(notices.first()->isVisible());
}

QTEST_MAIN(MainWindowShellTest)
#include "test_mainwindow_shell.moc"
