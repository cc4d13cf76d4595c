// The two notice popups: look, modality, buttons and how long each box lives.
#include "app/mainwindow.h"

#include "tests/support/testhome.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>

using Travine::Testing::TestHome;

namespace {

// Expected intervals, in milliseconds, of the single timer each box owns: 1500 for a success
// notice and 5500 for an error notice.
const int successLifetime = 1500;
const int errorLifetime = 5500;

// Qt's default coarse timers may fire up to 5 % early.
qint64 earliestEnd(int lifetime)
{
    // Multiplying before dividing keeps integer precision. For example, 5500 * 95 / 100 = 5225 and
    // 1500 * 95 / 100 = 1425, which are the lowest accepted lifetimes.
    return lifetime * 95 / 100;
}

// Stores the clock's reading when the box is deleted, while scope lives.
void recordEnd(QMessageBox *box, QObject *scope, const QElapsedTimer &clock, qint64 *end)
{
    // The connection is tied to scope, so it is dropped when the test function returns. A box
    // deleted after that writes nothing into end. The lambda holds clock by reference, so clock
    // must outlive scope's connection.
    QObject::connect(box, &QObject::destroyed, scope, [&clock, end] { *end = clock.elapsed(); });
}

// Renders the box's rich text the way the label shows it: entities such as &lt; become characters
// and tags are dropped. Tests can then compare what a user reads.
QString shownText(const QMessageBox *box)
{
    QTextDocument document;
    document.setHtml(box->text());
    return document.toPlainText();
}

} // namespace

class NoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void look_data();
    void look();
    void twoErrorsGiveTwoBoxesEachWithItsOwnLife();
    void successEndsBeforeAnEarlierError();

private:
    // Searches recursively by default, so it finds every message box under the window, including
    // hidden ones that have not yet been deleted.
    QList<QMessageBox *> notices() const { return window->findChildren<QMessageBox *>(); }
    // Returns the first box not listed in before, or null when there is none. It identifies a
    // just-shown box only when exactly one new box appeared since before was taken.
    QMessageBox *newestNotice(const QList<QMessageBox *> &before) const;

    std::unique_ptr<TestHome> home;
    std::unique_ptr<MainWindow> window;
};

void NoticesTest::init()
{
    // Each test function gets a fresh TestHome and window. The deployment is written before
    // MainWindow is constructed.
    home = std::make_unique<TestHome>();
    Travine::Testing::writeDeployment(home->path(), QStringLiteral("https://api.example.test/app-api-v1"));
    window = std::make_unique<MainWindow>();
    window->show();
    // Exposure is awaited so the look checks on visibility and the active modal widget run against
    // a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void NoticesTest::cleanup()
{
    // The window goes first, taking every box still parented to it, and only then the home.
    window.reset();
    home.reset();
}

QMessageBox *NoticesTest::newestNotice(const QList<QMessageBox *> &before) const
{
    for (QMessageBox *box : notices()) {
        if (!before.contains(box))
            return box;
    }
    return nullptr;
}

void NoticesTest::look_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("frameless");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("lifetime");
    // A success box is frameless with no buttons on black. An error box is a framed dialog with
    // one OK button on gray. Each row also gives the expected timer interval.
    QTest::newRow("success") << true << "color: white;background-color:black;"
                             << "Success" << true << 0 << successLifetime;
    QTest::newRow("error") << false << "color: white;background-color:gray;"
                           << "Error" << false << 1 << errorLifetime;
}

void NoticesTest::look()
{
    QFETCH(bool, success);
    QFETCH(QString, styleSheet);
    QFETCH(QString, title);
    QFETCH(bool, frameless);
    QFETCH(int, buttons);
    QFETCH(int, lifetime);

    // A service text with markup characters is shown as written.
    const QString text = QStringLiteral("Can't Connect, <b>Try</b> Premium & more");
    if (success)
        window->showSuccessToast(text);
    else
        window->showErrorToast(text);

    // Exactly one box is expected, and it must be the window's direct child, shown, window-modal
    // and the active modal widget.
    QCOMPARE(notices().size(), 1);
    QMessageBox *box = notices().first();
    QCOMPARE(box->parentWidget(), window.get());
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(QApplication::activeModalWidget(), box);
    QCOMPARE(box->styleSheet(), styleSheet);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(bool(box->windowFlags() & Qt::FramelessWindowHint), frameless);
    QCOMPARE(box->windowType(), frameless ? Qt::Window : Qt::Dialog);
    QCOMPARE(box->textFormat(), Qt::RichText);
    // The message is HTML-escaped inside a font wrapper that ends in a space. So <b> becomes
    // &lt;b&gt; and & becomes &amp;, and the markup appears as literal characters instead of bold
    // text.
    QCOMPARE(box->text(),
             QStringLiteral("<font size = 4 color = white >Can't Connect, &lt;b&gt;Try&lt;/b&gt; "
                            "Premium &amp; more</font> "));
    // The wrapper's trailing space survives rendering, hence the original text plus one space.
    QCOMPARE(shownText(box), text + QLatin1Char(' '));
    QCOMPARE(box->buttons().size(), buttons);
    if (buttons)
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);

    // Only direct children are counted, so timers inside the box's own child widgets are not
    // included. The one lifetime timer must already be running when the show call returns.
    const QList<QTimer *> timers = box->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), lifetime);
    QVERIFY(timers.first()->isActive());
}

void NoticesTest::twoErrorsGiveTwoBoxesEachWithItsOwnLife()
{
    QObject scope;
    QElapsedTimer clock;
    clock.start();
    window->showErrorToast(QStringLiteral("first"));
    // With an empty list, any box qualifies because none existed before. The next call excludes
    // first, so it picks the second box.
    QPointer<QMessageBox> first = newestNotice({});
    window->showErrorToast(QStringLiteral("second"));
    QPointer<QMessageBox> second = newestNotice({first.data()});
    // QPointer becomes null when its box is deleted; later checks use this to detect each box's
    // end.
    QVERIFY(first && second);
    qint64 firstEnded = -1;
    qint64 secondEnded = -1;
    recordEnd(first, &scope, clock, &firstEnded);
    recordEnd(second, &scope, clock, &secondEnded);
    QCOMPARE(shownText(first).trimmed(), QStringLiteral("first"));
    QCOMPARE(shownText(second).trimmed(), QStringLiteral("second"));
    QVERIFY(first->isVisible() && second->isVisible());

    // OK only hides the box; its timer still removes it.
    QTest::mouseClick(second->buttons().first(), Qt::LeftButton);
    // The click's effect may need the event loop, so visibility is polled.
    QTRY_VERIFY(!second->isVisible());
    // The pointer is still set, which shows the box was hidden but not deleted.
    QVERIFY(second);

    // Polls for up to the error lifetime plus 5000 ms of slack, until both boxes are deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!first && !second, errorLifetime + 5000);
    // Both times are measured from the clock started before the first box was shown. The second
    // box reaching at least 5225 ms shows that clicking OK did not shorten its life.
    QVERIFY2(firstEnded >= earliestEnd(errorLifetime), qPrintable(QString::number(firstEnded)));
    QVERIFY2(secondEnded >= earliestEnd(errorLifetime), qPrintable(QString::number(secondEnded)));
    QVERIFY(notices().isEmpty());
}

void NoticesTest::successEndsBeforeAnEarlierError()
{
    QObject scope;
    QElapsedTimer clock;
    clock.start();
    window->showErrorToast(QStringLiteral("Invalid server"));
    QPointer<QMessageBox> error = newestNotice({});
    // The success box is shown after the error box, yet it must be deleted first (at 1425 ms or
    // later) while the error box stays visible.
    window->showSuccessToast(QStringLiteral("Can't Connect, Try Premium"));
    QPointer<QMessageBox> success = newestNotice({error.data()});
    QVERIFY(error && success);
    qint64 errorEnded = -1;
    qint64 successEnded = -1;
    recordEnd(error, &scope, clock, &errorEnded);
    recordEnd(success, &scope, clock, &successEnded);

    QTRY_VERIFY_WITH_TIMEOUT(!success, successLifetime + 5000);
    QVERIFY2(successEnded >= earliestEnd(successLifetime), qPrintable(QString::number(successEnded)));
    QVERIFY2(error, "the error box went with the success box");
    QVERIFY(error->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(!error, errorLifetime + 5000);
    QVERIFY2(errorEnded >= earliestEnd(errorLifetime), qPrintable(QString::number(errorEnded)));
}

// QTEST_MAIN builds a QApplication, which the widgets need. The moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(NoticesTest)
#include "test_notices.moc"
