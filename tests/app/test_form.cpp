/*
 * Checks the generated Ui::MainWindow form on a bare QMainWindow, with no application logic
 * attached. The tests cover its stacks and page order, the class, parent, geometry and text of its
 * widgets, chosen look properties, its frame layouts and the server tree. They also cover which
 * overlapping widget takes clicks, masked fields, pictures and fonts from the resource system, the
 * spinner animation and the tab order. init builds a fresh window and form for every test function
 * and data row, and cleanup destroys both, so page switches and typed text never carry over.
 * initTestCase registers the resources once, before any picture is looked up.
 */
#include "ui_mainwindow.h"

#include "resources/resources.h"

#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QMovie>
#include <QRawFont>
#include <QtTest>

#include <memory>

// The generated form on a plain QMainWindow: pages, widgets, looks, pictures, fonts, tab order.
class TestForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndInitialPages();
    void pageOrder_data();
    void pageOrder();
    void widgets_data();
    void widgets();
    void looks_data();
    void looks();
    void frameLayouts_data();
    void frameLayouts();
    void serverTree();
    void stackingOfOverlappingWidgets();
    void maskedFields_data();
    void maskedFields();
    void fieldsThatTakeNoInput();
    void formPictures_data();
    void formPictures();
    void resourcePictures_data();
    void resourcePictures();
    void spinnerAnimates();
    void fonts_data();
    void fonts();
    void tabOrder();

private:
    // Searches the whole window tree by objectName. It returns null when the name is absent or the
    // widget is of another type, so callers verify the pointer before using it.
    template <typename T = QWidget> T *widget(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    // Owns every widget the form creates.
    std::unique_ptr<QMainWindow> window;
    // Holds only pointers into window's widgets.
    std::unique_ptr<Ui::MainWindow> ui;
};

void TestForm::initTestCase()
{
    // Registers the embedded resources once, before any ":/" path is loaded by the picture,
    // spinner and font tests.
    Travine::initResources();
}

void TestForm::init()
{
    window = std::make_unique<QMainWindow>();
    ui = std::make_unique<Ui::MainWindow>();
    // setupUi creates every widget as a child of window and selects the initial pages, so each
    // test starts from the form's defaults.
    ui->setupUi(window.get());
}

void TestForm::cleanup()
{
    // ui is reset first, so its pointers never outlive the widgets they point to.
    ui.reset();
    window.reset();
}

void TestForm::windowAndInitialPages()
{
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("TravineVPN"));
    QCOMPARE(window->size(), QSize(850, 634));
    QCOMPARE(window->font().pointSize(), 8);
    QCOMPARE(window->styleSheet(), QStringLiteral("background-color:#E9E9E9;"));
    QCOMPARE(window->centralWidget(), ui->centralwidget);
    QCOMPARE(window->statusBar(), ui->statusbar);
    // The central widget has no layout, so the two stacks sit at the fixed geometries checked in
    // widgets().
    QVERIFY(!ui->centralwidget->layout());

    // These are the start pages: page_9 is index 3 of the left stack, page_4 is index 0 of the
    // home stack and page_3 is index 1 of the right stack.
    QCOMPARE(ui->stackedWidget->currentWidget()->objectName(), QStringLiteral("page_9"));
    QCOMPARE(ui->homeWindowstackedWidget->currentWidget()->objectName(), QStringLiteral("page_4"));
    QCOMPARE(ui->stackedWidget_2->currentWidget()->objectName(), QStringLiteral("page_3"));
}

void TestForm::pageOrder_data()
{
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");

    // The lists are in index order. Passing the list size in every row also checks that the stack
    // has no extra pages.
    const QStringList left = {"page",
                              "loginPage",
                              "rootPage",
                              "page_9",
                              "signUpPage",
                              "forgetPasswrod",
                              "verificationEmailPage",
                              "successfullPage",
                              "emailResetpage"};
    const QStringList right = {"page_2", "page_3", "page_10"};
    const QStringList home = {"page_4", "page_5"};
    // Rows are named like "stackedWidget 3", so a failure names both the stack and the index.
    const auto add = [](const char *stack, const QStringList &pages) {
        for (int i = 0; i < pages.size(); ++i)
            QTest::addRow("%s %d", stack, i) << stack << pages.size() << i << pages.at(i);
    };
    add("stackedWidget", left);
    add("stackedWidget_2", right);
    add("homeWindowstackedWidget", home);
}

void TestForm::pageOrder()
{
    QFETCH(QString, stack);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, page);

    auto *stacked = widget<QStackedWidget>(stack);
    QVERIFY(stacked);
    QCOMPARE(stacked->count(), count);
    QCOMPARE(stacked->widget(index)->objectName(), page);
    // Selecting the index must show the named page.
    stacked->setCurrentIndex(index);
    QCOMPARE(stacked->currentWidget()->objectName(), page);
}

void TestForm::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // null for widgets placed by a layout
    QTest::addColumn<QString>("textProperty");
    QTest::addColumn<QString>("text");

    const QRect inLayout;
    // Stacks.
    QTest::newRow("stackedWidget") << "stackedWidget"
                                   << "QStackedWidget"
                                   << "centralwidget" << QRect(80, 20, 351, 561) << ""
                                   << "";
    QTest::newRow("stackedWidget_2") << "stackedWidget_2"
                                     << "QStackedWidget"
                                     << "centralwidget" << QRect(460, 30, 366, 551) << ""
                                     << "";
    // Placed inside page at a negative offset, so it reaches 11 pixels left of and 21 pixels above
    // page's origin.
    QTest::newRow("homeWindowstackedWidget") << "homeWindowstackedWidget"
                                             << "QStackedWidget"
                                             << "page" << QRect(-11, -21, 401, 371) << ""
                                             << "";
    // Welcome.
    QTest::newRow("btnHomeLogin") << "btnHomeLogin"
                                  << "QPushButton"
                                  << "page" << QRect(187, 370, 100, 40) << "text"
                                  << "Login";
    QTest::newRow("btnHomeSignUp") << "btnHomeSignUp"
                                   << "QPushButton"
                                   << "page" << QRect(68, 370, 100, 40) << "text"
                                   << "Sign up";
    QTest::newRow("loginLabel_12") << "loginLabel_12"
                                   << "QLabel"
                                   << "page_4" << QRect(10, 260, 351, 35) << "text"
                                   << "Welcome";
    QTest::newRow("lineEdit") << "lineEdit"
                              << "QLineEdit"
                              << "page_4" << QRect(40, 320, 281, 41) << "text"
                              << "     One click away  from safer internet";
    // Login.
    QTest::newRow("btnLogin") << "btnLogin"
                              << "QPushButton"
                              << "loginPage" << QRect(50, 460, 240, 40) << "text"
                              << "Login";
    QTest::newRow("btnforgetPassword") << "btnforgetPassword"
                                       << "QPushButton"
                                       << "loginPage" << QRect(50, 510, 120, 31) << "text"
                                       << "Forget Password";
    // For widgets inside a layout the expected parent is the frame that holds the layout, such as
    // usernameWidget, not the page.
    QTest::newRow("username") << "username"
                              << "QLineEdit"
                              << "usernameWidget" << inLayout << "placeholderText"
                              << "Username/Email";
    QTest::newRow("btnLoginPasswordShowlogo") << "btnLoginPasswordShowlogo"
                                              << "QToolButton"
                                              << "usernameWidget_7" << inLayout << "text"
                                              << "...";
    QTest::newRow("btnLoginLoder") << "btnLoginLoder"
                                   << "QPushButton"
                                   << "loginPage" << QRect(120, 430, 93, 29) << "text"
                                   << "PushButton";
    // Server list.
    QTest::newRow("btnCollapse") << "btnCollapse"
                                 << "QToolButton"
                                 << "rootPage" << QRect(30, 20, 25, 25) << "text"
                                 << "Manue";
    QTest::newRow("label_19") << "label_19"
                              << "QLabel"
                              << "rootPage" << QRect(30, 230, 153, 23) << "text"
                              << "Server List";
    QTest::newRow("treeWidget") << "treeWidget"
                                << "QTreeWidget"
                                << "rootPage" << QRect(10, 280, 301, 231) << ""
                                << "";
    QTest::newRow("editSearch") << "editSearch"
                                << "QLineEdit"
                                << "widget" << QRect(30, 4, 181, 31) << "placeholderText"
                                << "Search server location";
    QTest::newRow("btnConnect_6") << "btnConnect_6"
                                  << "QPushButton"
                                  << "widget" << QRect(380, 10, 51, 47) << "text"
                                  << "";
    QTest::newRow("lblSelectedServerText") << "lblSelectedServerText"
                                           << "QLabel"
                                           << "selectedLocationWidget" << inLayout << "text"
                                           << "United State of America \n California";
    // Account.
    QTest::newRow("btnConnectBack") << "btnConnectBack"
                                    << "QPushButton"
                                    << "page_9" << QRect(20, 20, 60, 30) << "text"
                                    << "Back";
    QTest::newRow("lblTypeOfUser") << "lblTypeOfUser"
                                   << "QLabel"
                                   << "widget_2" << QRect(10, 70, 141, 31) << "text"
                                   << "       Free User";
    QTest::newRow("btnUpgradeNow") << "btnUpgradeNow"
                                   << "QToolButton"
                                   << "widget_2" << QRect(180, 70, 121, 31) << "text"
                                   << "Get Premium";
    QTest::newRow("btnDeleteAccount") << "btnDeleteAccount"
                                      << "QPushButton"
                                      << "page_9" << QRect(10, 430, 161, 21) << "text"
                                      << "Delete Account";
    // Sign-up.
    QTest::newRow("registationConfirmPasswordLineEdit")
        << "registationConfirmPasswordLineEdit"
        << "QLineEdit"
        << "usernameWidget_12" << inLayout << "placeholderText"
        << "Retype-Password";
    QTest::newRow("btnRegistationLoder") << "btnRegistationLoder"
                                         << "QPushButton"
                                         << "signUpPage" << QRect(120, 440, 93, 21) << "text"
                                         << "PushButton";
    QTest::newRow("label_3") << "label_3"
                             << "QLabel"
                             << "signUpPage" << QRect(0, 520, 351, 20) << "text"
                             << "Your privacy matters: We don't track or store your data";
    // Password reset.
    QTest::newRow("loginLabel_5")
        << "loginLabel_5"
        << "QLabel"
        << "forgetPasswrod" << QRect(10, 305, 321, 71) << "text"
        << "Enter your registered email\n address and we'll send you a link to reset  \nyour password";
    QTest::newRow("btnSendEmail") << "btnSendEmail"
                                  << "QPushButton"
                                  << "forgetPasswrod" << QRect(50, 460, 240, 40) << "text"
                                  << "send";
    QTest::newRow("btnBackLogin") << "btnBackLogin"
                                  << "QPushButton"
                                  << "forgetPasswrod" << QRect(80, 510, 151, 30) << "text"
                                  << "back to login";
    // Verification.
    QTest::newRow("emailVerificationCodeLineEdit") << "emailVerificationCodeLineEdit"
                                                   << "QLineEdit"
                                                   << "usernameWidget_5" << inLayout << "placeholderText"
                                                   << " Submit Code";
    QTest::newRow("timeSetLineEdit") << "timeSetLineEdit"
                                     << "QLineEdit"
                                     << "verificationEmailPage" << QRect(8, 460, 331, 23) << "placeholderText"
                                     << "Email resend available in 26 seconds";
    QTest::newRow("loginLabel_8") << "loginLabel_8"
                                  << "QLabel"
                                  << "verificationEmailPage" << QRect(0, 380, 341, 66) << "text"
                                  << "If you haven't received your verification, \n please choose one of the "
                                     "following options. \nBe sure to check your spam folder";
    QTest::newRow("btnChangeEmail") << "btnChangeEmail"
                                    << "QPushButton"
                                    << "verificationEmailPage" << QRect(190, 500, 100, 31) << "text"
                                    << "Change Email";
    // Account created, reset link sent.
    QTest::newRow("loginLabel_9") << "loginLabel_9"
                                  << "QLabel"
                                  << "successfullPage" << QRect(30, 250, 281, 70) << "text"
                                  << "Your Account is \n Successfully Created";
    QTest::newRow("btnSuccessfullyLogin") << "btnSuccessfullyLogin"
                                          << "QPushButton"
                                          << "successfullPage" << QRect(60, 400, 240, 40) << "text"
                                          << "Login";
    QTest::newRow("loginLabel_10") << "loginLabel_10"
                                   << "QLabel"
                                   << "emailResetpage" << QRect(6, 230, 341, 35) << "text"
                                   << "Check Your Inbox";
    QTest::newRow("btnResetOk") << "btnResetOk"
                                << "QPushButton"
                                << "emailResetpage" << QRect(60, 400, 240, 40) << "text"
                                << "OK";
    // Right panel.
    QTest::newRow("label") << "label"
                           << "QLabel"
                           << "page_2" << QRect(50, 119, 251, 271) << "text"
                           << "";
    QTest::newRow("toolButtonUpgrade") << "toolButtonUpgrade"
                                       << "QToolButton"
                                       << "page_3" << QRect(110, 360, 151, 41) << "text"
                                       << "Get Premium";
    QTest::newRow("lbldefultCountry") << "lbldefultCountry"
                                      << "QLabel"
                                      << "widget_3" << QRect(150, 40, 161, 20) << "text"
                                      << "Disconnected";
    QTest::newRow("btnConnect") << "btnConnect"
                                << "QPushButton"
                                << "page_3" << QRect(60, 460, 261, 50) << "text"
                                << "Connect VPN";
    QTest::newRow("label_32") << "label_32"
                              << "QLabel"
                              << "widget_4" << QRect(150, 30, 111, 31) << "text"
                              << "Connected";
    QTest::newRow("lblConnectIP") << "lblConnectIP"
                                  << "QLabel"
                                  << "widget_4" << QRect(0, 80, 321, 20) << "text"
                                  << "TextLabel";
    QTest::newRow("btnDisconnect") << "btnDisconnect"
                                   << "QPushButton"
                                   << "page_10" << QRect(60, 460, 261, 50) << "text"
                                   << "Disconnect VPN";
    QTest::newRow("btnUpgradeNow_2") << "btnUpgradeNow_2"
                                     << "QPushButton"
                                     << "page_10" << QRect(110, 360, 151, 41) << "text"
                                     << "Get Premium";
}

void TestForm::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, textProperty);
    QFETCH(QString, text);

    QWidget *w = widget(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    // Compares the direct parent widget only.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // A null rectangle skips the geometry check for widgets placed by a layout.
    if (!geometry.isNull())
        QCOMPARE(w->geometry(), geometry);
    if (!textProperty.isEmpty())
        QCOMPARE(w->property(qPrintable(textProperty)).toString(), text);
}

namespace {

// One aspect of a widget's look as a comparable value.
QVariant lookOf(QWidget *w, const QString &aspect)
{
    // Aspects that are not Qt properties, or that need a cast, are handled here first. alignment
    // may only be asked of a QLabel or a QLineEdit, and iconSize only of a button.
    if (aspect == QLatin1String("pointSize"))
        return w->font().pointSize();
    if (aspect == QLatin1String("weight"))
        return w->font().weight();
    if (aspect == QLatin1String("italic"))
        return w->font().italic();
    if (aspect == QLatin1String("cursor"))
        return int(w->cursor().shape());
    if (aspect == QLatin1String("alignment")) {
        if (auto *label = qobject_cast<QLabel *>(w))
            return int(label->alignment());
        return int(qobject_cast<QLineEdit *>(w)->alignment());
    }
    if (aspect == QLatin1String("iconSize"))
        return qobject_cast<QAbstractButton *>(w)->iconSize();
    // Anything else is read as a Qt property by name, so styleSheet, readOnly, margin, indent and
    // the like need no case of their own.
    return w->property(qPrintable(aspect));
}

} // namespace

void TestForm::looks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("aspect");
    QTest::addColumn<QVariant>("expected");

    // Cursor shapes and alignments are stored as ints so they compare with lookOf's converted
    // value.
    const int hand = Qt::PointingHandCursor;
    const int centred = Qt::AlignCenter;
    // Qt::AlignLeading equals Qt::AlignLeft, so this is AlignLeft | AlignVCenter, which is 0x81.
    const int left = Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter;
    // Rows are named "name aspect", for example "btnLogin cursor", so one widget can have several
    // rows.
    const auto row = [](const char *name, const char *aspect, const QVariant &value) {
        QTest::addRow("%s %s", name, aspect) << name << aspect << value;
    };
    row("stackedWidget", "pointSize", 11);
    row("stackedWidget", "styleSheet",
        "background-color:rgb(255, 255, 255); border:1px solid rgb(255, 255, 255);  border-radius: "
        "10px;\n\n\n");
    row("stackedWidget_2", "styleSheet", "background-color:#E9E9E9;\n\n");
    row("homeWindowstackedWidget", "autoFillBackground", false);
    row("btnHomeLogin", "pointSize", 8);
    row("btnHomeLogin", "weight", QFont::Normal);
    row("btnHomeLogin", "cursor", hand);
    row("loginLabel_12", "pointSize", 12);
    row("loginLabel_12", "weight", QFont::Bold);
    row("loginLabel_12", "italic", false);
    row("loginLabel_12", "alignment", centred);
    row("lineEdit", "readOnly", true);
    row("lineEdit", "alignment", centred);
    row("lineEdit", "styleSheet", "font : 16px;");
    row("username", "pointSize", 7);
    row("username", "weight", QFont::Normal);
    row("username", "styleSheet", "height:40px;border:none;");
    row("usernameWidget", "styleSheet", "background-color:white;border-radius:10px;border:1px solid;");
    row("lblUser", "textFormat", int(Qt::PlainText));
    row("lblUser", "wordWrap", true);
    row("lblUser", "scaledContents", true);
    row("btnLogin", "styleSheet",
        "font : 16px;color: white;border: 1px solid; border-radius:10px; background-color: palette(base);"
        "background-color:rgb(165,5,29);");
    row("btnLogin", "mouseTracking", false);
    row("btnLogin", "cursor", hand);
    row("btnLoginPasswordShowlogo", "styleSheet", "margin:2px;\nborder:none;\nheight:12px;\n\n");
    row("btnLoginPasswordShowlogo", "iconSize", QSize(20, 20));
    row("btnSignUpPassshow", "styleSheet", "margin:2px;\nborder:none;\nheight:12px;\n");
    row("label_11", "pointSize", 10);
    row("label_11", "alignment", left);
    row("label_19", "pointSize", 9);
    row("label_19", "weight", QFont::Bold);
    row("lblSelectedServerLogo_4", "margin", 10);
    row("lblSelectedServerLogo_4", "cursor", hand);
    row("lblSelectedServerFlag", "indent", 6);
    row("lblSelectedServerFlag", "sizeIncrement", QSize(2, 0));
    row("label_12", "weight", QFont::Normal);
    row("btnUpgradeNow", "styleSheet",
        "background-color:#EE3E38;border-radius:8px;color:rgb(255, 255, 255);");
    row("btnUpgradeNow", "pointSize", 10);
    row("btnPrivacyPolicy", "styleSheet",
        "QPushButton{\n\tqproperty-icon: url(:/logo/resources/privecy policy.png);\n\tqproperty-iconSize: "
        "20px 20px;\n\ttext-align:center;\n\tcolor:black;\n\tbackground-color:white;\n\tborder:1px solid "
        "white;\n\tborder-radius:8px;\n\n}");
    row("lblSignupUser", "indent", -1);
    row("lblSignupUser", "scaledContents", false);
    row("lblRresetEmail", "margin", 4);
    row("label_3", "pointSize", 6);
    row("loginLabel_6", "styleSheet", "font : 22px; font-weight: bold;");
    row("loginLabel_7", "styleSheet", "font : 18px; color : Bold;");
    row("loginLabel_8", "weight", QFont::Normal);
    row("loginLabel_8", "styleSheet", "font : 14px; color : Bold;");
    row("timeSetLineEdit", "styleSheet", "display:hide;");
    row("timeSetLineEdit", "alignment", centred);
    row("btnResendCode", "enabled", true);
    row("successfullLogo", "layoutDirection", int(Qt::LeftToRight));
    row("toolButtonUpgrade", "styleSheet",
        " background-color:#EE3E38;border-radius:8px;color:rgb(255, 255, 255);");
    row("toolButtonUpgrade", "mouseTracking", true);
    row("toolButtonUpgrade", "pointSize", 11);
    row("label", "scaledContents", false);
    row("lbldefultip", "styleSheet", "color:rgb(72,72,72);");
    row("lbldefultCountry", "pointSize", 7);
    row("btnConnect_2", "styleSheet", "background-color:#D7EBD9;\nborder-radius: 30px;\n");
    row("label_32", "weight", QFont::Bold);
    row("label_32", "alignment", left);
    row("btnDisconnect", "cursor", hand);
}

void TestForm::looks()
{
    QFETCH(QString, name);
    QFETCH(QString, aspect);
    QFETCH(QVariant, expected);

    QWidget *w = widget(name);
    QVERIFY2(w, qPrintable(name));
    QVariant actual = lookOf(w, aspect);
    // For example, textFormat comes back as a Qt::TextFormat variant while the expected value is
    // int Qt::PlainText, so both are compared as int. Expected QSize, bool and string values get
    // no conversion and must match in type exactly.
    if (actual.userType() != expected.userType() && expected.userType() == QMetaType::Int)
        actual = actual.toInt(); // enums come back as their own type
    QCOMPARE(actual, expected);
}

void TestForm::frameLayouts_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("items"); // widget or layout names, "spacer" for a spacer

    QTest::newRow("usernameWidget") << "usernameWidget"
                                    << "usernameLayout" << QStringList{"lblUser", "username"};
    QTest::newRow("usernameWidget_7")
        << "usernameWidget_7"
        << "usernameLayout_7" << QStringList{"lblpassword", "password", "btnLoginPasswordShowlogo"};
    QTest::newRow("usernameWidget_3")
        << "usernameWidget_3"
        << "usernameLayout_3" << QStringList{"lblSignupUser", "registitionEmailLineEdit"};
    QTest::newRow("usernameWidget_11")
        << "usernameWidget_11"
        << "usernameLayout_13"
        << QStringList{"lblSignupPass", "registitionPasswordLineEdit", "btnSignUpPassshow"};
    QTest::newRow("usernameWidget_12")
        << "usernameWidget_12"
        << "usernameLayout_14"
        << QStringList{"lblSignupConfirmPass", "registationConfirmPasswordLineEdit",
                       "btnSignUpConfirmPassShow"};
    QTest::newRow("usernameWidget_4")
        << "usernameWidget_4"
        << "usernameLayout_4" << QStringList{"lblRresetEmail", "lineEditResetPasswordEmail"};
    QTest::newRow("usernameWidget_5")
        << "usernameWidget_5"
        << "usernameLayout_5" << QStringList{"spacer", "emailVerificationCodeLineEdit"};
    // Besides widgets, this frame holds nested layouts, listed by their objectName, and one
    // spacer.
    QTest::newRow("selectedLocationWidget") << "selectedLocationWidget"
                                            << "usernameLayout_8" << QStringList{"lblSelectedServerFlag",
                                                                                 "lblSelectedServerText",
                                                                                 "gridLayout_2",
                                                                                 "verticalLayout_11",
                                                                                 "spacer",
                                                                                 "lblSelectedServerLogo",
                                                                                 "horizontalLayout_6"};
}

void TestForm::frameLayouts()
{
    QFETCH(QString, frame);
    QFETCH(QString, layout);
    QFETCH(QStringList, items);

    // The cast gives null when the frame's layout is not a horizontal box, and QVERIFY then fails
    // the row.
    auto *box = qobject_cast<QHBoxLayout *>(widget(frame)->layout());
    QVERIFY(box);
    QCOMPARE(box->objectName(), layout);
    // Every frame uses a 1-pixel margin on each side.
    QCOMPARE(box->contentsMargins(), QMargins(1, 1, 1, 1));
    QStringList actual;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem *item = box->itemAt(i);
        // Each item is recorded as its widget's name, its nested layout's name or "spacer". An
        // item of any other kind adds nothing, so the list comparison would fail.
        if (item->widget())
            actual << item->widget()->objectName();
        else if (item->layout())
            actual << item->layout()->objectName();
        else if (QSpacerItem *spacer = item->spacerItem()) {
            actual << QStringLiteral("spacer");
            // Each spacer must be 40 by 20, expanding horizontally and minimum vertically.
            QCOMPARE(spacer->sizeHint(), QSize(40, 20));
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        }
        // No item has a stretch factor.
        QCOMPARE(box->stretch(i), 0);
    }
    QCOMPARE(actual, items);
}

void TestForm::serverTree()
{
    QTreeWidget *tree = ui->treeWidget;
    QCOMPARE(tree->columnCount(), 1);
    // There is one column, with an empty header text.
    QCOMPARE(tree->headerItem()->text(0), QString());
    QCOMPARE(tree->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(tree->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(tree->layoutDirection(), Qt::LeftToRight);
    QVERIFY(tree->autoFillBackground());
    QCOMPARE(tree->frameShape(), QFrame::StyledPanel);
    QCOMPARE(tree->frameShadow(), QFrame::Sunken);
    QCOMPARE(tree->autoScrollMargin(), 16);
    QVERIFY(!tree->alternatingRowColors());
    QCOMPARE(tree->indentation(), 25);
    QVERIFY(tree->isAnimated());
    QVERIFY(!tree->allColumnsShowFocus());
    QVERIFY(tree->wordWrap());
    // The style sheet holds more rules than these, so it is checked by substring: a 35-pixel item
    // height and an empty image.
    QVERIFY(tree->styleSheet().contains(QLatin1String("QTreeWidget::item{\n\theight:35px;\n}")));
    QVERIFY(tree->styleSheet().contains(QLatin1String("image:\"\";")));
}

void TestForm::stackingOfOverlappingWidgets()
{
    // The window is shown and exposed so that childAt reflects real widget stacking.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The connect and disconnect buttons lie above their plates and take the clicks.
    ui->stackedWidget_2->setCurrentIndex(1);
    // childAt returns the topmost child at the button's centre. A plate widget raised above the
    // button would be returned instead and fail the check.
    QCOMPARE(ui->page_3->childAt(ui->btnConnect->geometry().center()), ui->btnConnect);
    ui->stackedWidget_2->setCurrentIndex(2);
    QCOMPARE(ui->page_10->childAt(ui->btnDisconnect->geometry().center()), ui->btnDisconnect);

    // The hidden search button lies outside its frame.
    QVERIFY(!ui->widget->rect().intersects(ui->btnConnect_6->geometry()));
}

void TestForm::maskedFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("masked");

    QTest::newRow("password") << "password" << true;
    QTest::newRow("registitionPasswordLineEdit") << "registitionPasswordLineEdit" << true;
    QTest::newRow("registationConfirmPasswordLineEdit") << "registationConfirmPasswordLineEdit" << true;
    QTest::newRow("emailVerificationCodeLineEdit") << "emailVerificationCodeLineEdit" << true;
    QTest::newRow("username") << "username" << false;
    QTest::newRow("registitionEmailLineEdit") << "registitionEmailLineEdit" << false;
    QTest::newRow("lineEditResetPasswordEmail") << "lineEditResetPasswordEmail" << false;
}

void TestForm::maskedFields()
{
    QFETCH(QString, name);
    QFETCH(bool, masked);

    auto *edit = widget<QLineEdit>(name);
    QVERIFY(edit);
    QCOMPARE(edit->echoMode() == QLineEdit::Password, masked);
    // keyClicks sends real key events, so the echo mode decides what is displayed while text()
    // keeps the typed characters.
    QTest::keyClicks(edit, QStringLiteral("s3cret"));
    QCOMPARE(edit->text(), QStringLiteral("s3cret"));
    // A masked field displays mask characters, so its display text differs from its text. An
    // unmasked field displays the text itself.
    QCOMPARE(edit->displayText() == edit->text(), !masked);
    // One mask character per typed character, so both are 6 long for "s3cret".
    QCOMPARE(edit->displayText().size(), edit->text().size());
}

void TestForm::fieldsThatTakeNoInput()
{
    QLineEdit *countdown = ui->timeSetLineEdit;
    // A disabled line edit drops key events, so the text stays empty.
    QVERIFY(!countdown->isEnabled());
    QTest::keyClicks(countdown, QStringLiteral("42"));
    QCOMPARE(countdown->text(), QString());

    QLineEdit *slogan = ui->lineEdit;
    // The slogan is read-only, as the looks rows check, so typing leaves its text unchanged.
    QTest::keyClicks(slogan, QStringLiteral("x"));
    QCOMPARE(slogan->text(), QStringLiteral("     One click away  from safer internet"));
}

void TestForm::formPictures_data()
{
    QTest::addColumn<QString>("name");

    // Labels with a picture and buttons with an icon from the form or from their style sheet.
    for (const char *name : {"travineLogo_2",
                             "travineLogo",
                             "travineLogo_4",
                             "travineLogo_5",
                             "travineLogo_6",
                             "successfullLogo",
                             "resetEmailIcon",
                             "label",
                             "label_2",
                             "label_22",
                             "homePageLogo_3",
                             "label_31",
                             "label_13",
                             "lblSelectedServerLogo_4",
                             "btnLoginPasswordShowlogo",
                             "btnSignUpPassshow",
                             "btnSignUpConfirmPassShow",
                             "btnCollapse",
                             "btnConnect",
                             "btnDisconnect",
                             "btnConnectBack",
                             "btnback",
                             "btnBackLogin",
                             "btnCopy",
                             "btnLogout_2",
                             "btnPrivacyPolicy",
                             "btnDeleteAccount",
                             "btnConnect_6"})
        QTest::newRow(name) << name;
}

void TestForm::formPictures()
{
    QFETCH(QString, name);

    QWidget *w = widget(name);
    QVERIFY(w);
    w->ensurePolished(); // applies qproperty-icon from the style sheet
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // A label row passes only if the form gave the label a pixmap.
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull() == false);
    } else {
        auto *button = qobject_cast<QAbstractButton *>(w);
        QVERIFY(button);
        QVERIFY(!button->icon().isNull());
        // A non-null icon alone is not enough: it must also yield a non-null pixmap at the
        // button's own icon size.
        QVERIFY(!button->icon().pixmap(button->iconSize()).isNull());
    }
}

void TestForm::resourcePictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("minimumSize");

    const QString logo = QStringLiteral(":/logo/resources/");
    const auto add = [&](const QString &file, QSize minimumSize) {
        // Rows are named after the file.
        QTest::newRow(qPrintable(file)) << logo + file << minimumSize;
    };
    // The sizes are lower bounds, so a larger picture also passes.
    add("TravineVPNlogo.png.png", {231, 131});
    add("travine_vpn_final_logo.png", {251, 271});
    add("redFinalLogo.png", {151, 91});
    add("greenFinalLogo.png", {141, 91});
    add("backround.png", {401, 371});
    add("hide.png", {20, 20});
    add("view.png", {15, 15});
    add("checklist_list_menu_icon.png", {25, 25});
    add("search icon.png", {25, 25});
    add("back.png", {20, 20});
    add("profile icon.png", {31, 31});
    add("copy icon.png", {15, 15});
    add("logout.png", {20, 20});
    add("privecy policy.png", {20, 20});
    add("deleteButton.png", {20, 20});
    add("tick icon.png", {61, 61});
    add("email icon.png", {70, 40});
    add("power button.png", {20, 20});
    add("power button black.png", {20, 20});
    add("user icon.png", {10, 15});
    add("password.png", {10, 15});
    add("email.png", {18, 12});
    // This picture lives under a different prefix, so its row is built by hand.
    QTest::newRow("location icon.png") << QStringLiteral(":/resources/location icon.png") << QSize(21, 21);
}

void TestForm::resourcePictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, minimumSize);

    const QPixmap picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    // On failure the message reports the actual size, for example ":/logo/resources/hide.png is
    // 16x16".
    QVERIFY2(picture.width() >= minimumSize.width() && picture.height() >= minimumSize.height(),
             qPrintable(QStringLiteral("%1 is %2x%3").arg(path).arg(picture.width()).arg(picture.height())));
}

void TestForm::spinnerAnimates()
{
    const QString path = QStringLiteral(":/logo/resources/Splash and login/Spinner-1s-50px.gif");

    // One turn per second in frames of 50 x 50, repeated for ever.
    QImageReader reader(path);
    QVERIFY(reader.supportsAnimation());
    QVERIFY(reader.imageCount() > 1);
    int loopMs = 0;
    // Every frame must be 50 by 50. The delays of all frames must add up to exactly 1000 ms, which
    // is one turn.
    for (int frame = 0; frame < reader.imageCount(); ++frame) {
        QCOMPARE(reader.read().size(), QSize(50, 50));
        loopMs += reader.nextImageDelay();
    }
    QCOMPARE(loopMs, 1000);

    QMovie spinner(path);
    QVERIFY(spinner.isValid());
    QVERIFY(spinner.frameCount() > 1);
    // QMovie reports -1 for an animation that loops forever.
    QCOMPARE(spinner.loopCount(), -1);
    QSignalSpy frames(&spinner, &QMovie::frameChanged);
    spinner.start();
    // Processes events until at least three frame changes arrive, or fails after QTRY_VERIFY's
    // default timeout.
    QTRY_VERIFY(frames.count() >= 3);
    // The last reported frame number above 0 shows that playback moved past the first frame.
    QVERIFY(frames.last().at(0).toInt() > 0);
}

void TestForm::fonts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");

    const QString folder = QStringLiteral(":/fonts/resources/fonts/");
    QTest::newRow("regular") << folder + "Segoe-UI.ttf" << int(QFont::Normal) << false;
    QTest::newRow("bold") << folder + "Segoe-UI-Bold.ttf" << int(QFont::Bold) << false;
    QTest::newRow("bold italic") << folder + "Segoe-UI-Bold-Italic.ttf" << int(QFont::Bold) << true;
    QTest::newRow("italic") << folder + "Segoe-UI-Italic.ttf" << int(QFont::Normal) << true;
}

void TestForm::fonts()
{
    QFETCH(QString, path);
    QFETCH(int, weight);
    QFETCH(bool, italic);

    // addApplicationFont returns -1 when the file cannot be loaded.
    const int id = QFontDatabase::addApplicationFont(path);
    QVERIFY2(id >= 0, qPrintable(path));
    // All four files must report the same single family. Only weight and style tell them apart.
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Open Sans")});

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // QRawFont reads the file's own metadata at pixel size 12, independent of the font database
    // registration above.
    const QRawFont raw(file.readAll(), 12);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), QStringLiteral("Open Sans"));
    QCOMPARE(raw.weight(), weight);
    QCOMPARE(raw.style() == QFont::StyleItalic, italic);
}

void TestForm::tabOrder()
{
    // Only these stops are checked, in this relative order. Other focusable widgets may appear
    // anywhere between them.
    const QStringList expected = {"btnHomeLogin",
                                  "btnConnect_6",
                                  "btnforgetPassword",
                                  "btncreateAccount",
                                  "username",
                                  "btnLogin",
                                  "password",
                                  "btnCollapse",
                                  "treeWidget",
                                  "editSearch",
                                  "btnHomeSignUp",
                                  "btnConnectBack",
                                  "btnUpgradeNow",
                                  "btnCopy",
                                  "btnLogout_2",
                                  "btnPrivacyPolicy",
                                  "registitionEmailLineEdit",
                                  "btnRegitstationSubmit",
                                  "btnback",
                                  "registitionPasswordLineEdit",
                                  "registationConfirmPasswordLineEdit",
                                  "btnSendEmail",
                                  "lineEditResetPasswordEmail",
                                  "emailVerificationCodeLineEdit",
                                  "timeSetLineEdit",
                                  "btnResendCode",
                                  "btnChangeEmail",
                                  "btnSubmitEmailVerificationCode",
                                  "btnSuccessfullyLogin",
                                  "btnResetOk",
                                  "toolButtonUpgrade",
                                  "btnConnect_4",
                                  "btnConnect",
                                  "btnConnect_2",
                                  "btnDisconnect"};

    // Walk the focus chain once around from the first stop, keeping the listed widgets in the order met.
    QWidget *first = widget(expected.first());
    QStringList met;
    QWidget *w = first;
    // The focus chain is circular. The do-while records the first widget before the end condition
    // is tested and stops on returning to it, so the walk covers exactly one lap.
    do {
        // Each name is recorded only the first time it is met, so met cannot hold duplicates.
        if (expected.contains(w->objectName()) && !met.contains(w->objectName()))
            met << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    QCOMPARE(met, expected);
}

// QTEST_MAIN creates a full QApplication, which the widgets, fonts and pictures need.
QTEST_MAIN(TestForm)
#include "test_form.moc"
