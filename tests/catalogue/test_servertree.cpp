/*
 * Drives the real MainWindow against server lists written to the settings store, then reads back
 * tree rows, labels, buttons, message boxes and stored selection values. Each test function stores
 * a list with storeBundle, opens a fresh window, and calls rebuildServerTree or showSelectedServer
 * before inspecting anything. Clicks go through clickRow, which needs showServerPage to have run
 * first so that rows have on-screen rectangles. Lists are built by server and bundle, which give
 * every entry predictable ids, cities and configurations, so expected values can be derived from
 * the same helpers. The tree is compared as text through treeLines, which folds row text, icons
 * and item-widget pictures into one line per row.
 */
#include "app/mainwindow.h"

#include "account/config.h"
#include "catalogue/flagtable.h"
#include "tests/support/testhome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

// The server list of the real main window: the tree built from the stored list, the search,
// the selected-location box with the plan widgets, and clicks on rows.
class TestServerTree : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tree_data();
    void tree();
    void rowLooks();
    void rebuildAfterTheTreeWasClearedElsewhere();
    void search_data();
    void search();
    void clearingTheSearchRestoresAClosedTree();
    void selection_data();
    void selection();
    void planWidgets_data();
    void planWidgets();
    void groupClickOpensAndCloses();
    void lockedServerClickChangesNothingStored();
    void freeServerClickStoresAndHandsOver();

private:
    // Searches the whole window by object name, so it is only usable after openWindow. A missing
    // name calls qFatal, which ends the whole run rather than failing one test function.
    template <typename T = QWidget> T *widget(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QTreeWidget *serverTree() const { return widget<QTreeWidget>("treeWidget"); }
    void openWindow();
    void showServerPage();
    void clickRow(QTreeWidgetItem *row);
    QTreeWidgetItem *row(const QStringList &path) const;
    QStringList treeLines() const;
    QStringList openedTreeLines() const;
    QStringList noticeTexts() const;

    // Made fresh in init for every test function and released after the window in cleanup.
    std::unique_ptr<Travine::Testing::TestHome> home;
    // Set only by openWindow; every helper that calls widget() or serverTree() needs it set.
    std::unique_ptr<MainWindow> window;
};

namespace {

// Entries given exactly this ip are the ones the expected lines show with a lock mark; the entry
// whose ip has a leading space is expected without one.
const QString lockIp = QStringLiteral("8.8.8.8");

// One server; ids, cities and configurations are filled in by bundle().
QJsonObject server(const QString &country, const QString &code, const QString &name, const QString &tags = {},
                   const QString &ip = QStringLiteral("10.0.0.1"), int type = 1)
{
    // Tags are space-separated words; any word other than free, fast, gaming or stream is ignored.
    // Each flag is stored as 1 or 0, so "fast stream" sets is_fast_server and is_online_stream and
    // clears the other two.
    const QStringList tagList = tags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QJsonObject{{"countryName", country},
                       {"countryCode", code},
                       {"ipName", name},
                       {"ip", ip},
                       {"type", type},
                       {"is_free", tagList.contains("free") ? 1 : 0},
                       {"is_fast_server", tagList.contains("fast") ? 1 : 0},
                       {"is_gaming", tagList.contains("gaming") ? 1 : 0},
                       {"is_online_stream", tagList.contains("stream") ? 1 : 0}};
}

// The stored form of a list: Qt's indented JSON; ids count from 1 in list order.
QByteArray bundle(const QString &bundleName, const QList<QJsonObject> &servers)
{
    QJsonArray array;
    for (QJsonObject entry : servers) {
        // The id is the array size before the append plus one, so the third entry gets 3. Tests
        // map an id back to its list position as id - 1.
        entry.insert("ip_id", array.size() + 1);
        entry.insert("bundleName", bundleName);
        // This city text is what the selected-location label shows, e.g. Rio 1 under Brazil gives
        // "Brazil\nRio 1 city".
        entry.insert("server_city", entry.value("ipName").toString() + " city");
        // config is the Base64 of the name's UTF-8 bytes; freeServerClickStoresAndHandsOver
        // recomputes it the same way to check the handed-over value.
        entry.insert("config", QString::fromLatin1(entry.value("ipName").toString().toUtf8().toBase64()));
        array.append(entry);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

const QString freeBundle = QStringLiteral("Free Bundle");

// Two stored lists one after the other, as one list.
QByteArray joined(const QByteArray &first, const QByteArray &second)
{
    // Entries are appended as they are, not renumbered, so each part's ids start at 1 and the
    // result holds duplicate ids.
    QJsonArray array = QJsonDocument::fromJson(first).array();
    for (const QJsonValue &entry : QJsonDocument::fromJson(second).array())
        array.append(entry);
    return QJsonDocument(array).toJson();
}

void storeBundle(const QByteArray &stored)
{
    // Uses the same organization and application names as Travine::Config under the IPBundle key,
    // which is the list the tests expect rebuildServerTree and showSelectedServer to use.
    QSettings store(Travine::Config::organizationName, Travine::Config::applicationName);
    store.setValue(QStringLiteral("IPBundle"), stored);
}

QImage scaledPicture(const QString &path, int size)
{
    // Scales with KeepAspectRatio and FastTransformation; a row picture compares equal only if it
    // was scaled the same way to the same size.
    return QPixmap(path).scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation).toImage();
}

// Which picture a row's item widget shows.
QString pictureMark(QWidget *widget)
{
    // Compares the label's pixels against each known picture in turn. A widget that is not a
    // QLabel, or a picture matching none of them, gives "?", which no expected line contains.
    const auto *label = qobject_cast<QLabel *>(widget);
    if (!label)
        return QStringLiteral("?");
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    if (shown == scaledPicture(":/logo/resources/arrow up.png", 10))
        return QStringLiteral("up");
    if (shown == scaledPicture(":/logo/resources/arrow down.png", 10))
        return QStringLiteral("down");
    if (shown == scaledPicture(":/logo/resources/lock_server_icon.png", 15))
        return QStringLiteral("lock");
    return QStringLiteral("?");
}

QVariantMap storedValues(const QString &organization, const QStringList &keys)
{
    QSettings store(organization, Travine::Config::applicationName);
    QVariantMap values;
    for (const QString &key : keys) {
        // Only keys present in the store go into the map, so an absent key and a stored empty
        // value compare differently.
        if (store.contains(key))
            values.insert(key, store.value(key));
    }
    return values;
}

const QStringList selectedKeys{"ipID", "config", "type", "ip", "ipName"};
// Lacks ipName, so connectedStore never reports it even if it is stored.
const QStringList connectedKeys{"ipID", "config", "type", "ip"};

QVariantMap mainStore()
{
    return storedValues(Travine::Config::organizationName, selectedKeys);
}

QVariantMap connectedStore()
{
    // A second store under its own organization name. freeServerClickStoresAndHandsOver expects
    // the clicked entry's values here as well as in the main store.
    return storedValues(QStringLiteral("connectedIPBundil"), connectedKeys);
}

} // namespace

void TestServerTree::init()
{
    // A new TestHome per test function, made before any window opens; writeDeployment is given its
    // path and a local address.
    home = std::make_unique<Travine::Testing::TestHome>();
    Travine::Testing::writeDeployment(home->path(), QStringLiteral("http://127.0.0.1:9"));
}

void TestServerTree::cleanup()
{
    // The window goes first so it is destroyed while the test home still exists.
    window.reset();
    home.reset();
}

void TestServerTree::openWindow()
{
    // The previous window, if any, is destroyed when the pointer is replaced.
    window = std::make_unique<MainWindow>();
}

void TestServerTree::showServerPage()
{
    // Switches the outer stack to index 2 before showing, so the tree is on the visible page when
    // clickRow measures rows.
    widget<QStackedWidget>("stackedWidget")->setCurrentIndex(2);
    // A running expand animation swallows clicks; a person clicks after it ends, the test at once.
    serverTree()->setAnimated(false);
    window->show();
    // Clicks sent before the window is exposed could land nowhere, and rows would have no usable
    // rectangle.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestServerTree::clickRow(QTreeWidgetItem *row)
{
    // A failed QVERIFY here returns only from this helper; the failure is still recorded, but the
    // caller carries on.
    QVERIFY(row);
    // Brings the row into view first, otherwise visualItemRect can be empty for rows below the
    // fold.
    serverTree()->scrollToItem(row);
    const QRect place = serverTree()->visualItemRect(row);
    QVERIFY(!place.isEmpty());
    // Clicks the centre of the row on the viewport, the way a user's click arrives.
    QTest::mouseClick(serverTree()->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
}

// A row by the texts on its way down from the top level.
QTreeWidgetItem *TestServerTree::row(const QStringList &path) const
{
    // At each level the first item whose column-0 text equals the step exactly, case included, is
    // taken. If any step matches nothing the result is nullptr, and an empty path also gives
    // nullptr.
    QTreeWidgetItem *found = nullptr;
    for (const QString &text : path) {
        // found is null only on the first step, so that step reads the top level instead of a
        // parent's children.
        const int count = found ? found->childCount() : serverTree()->topLevelItemCount();
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *candidate = found ? found->child(i) : serverTree()->topLevelItem(i);
            if (candidate->text(0) == text)
                next = candidate;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

// One line per row in tree order, indented by depth: the text, "+flag" on a group row with an
// icon, "-icon" on a server row without one, and the picture of its item widget.
QStringList TestServerTree::treeLines() const
{
    QStringList lines;
    // Held in a std::function so the lambda can call itself on each child, depth first, which
    // yields rows in display order.
    std::function<void(QTreeWidgetItem *, int)> add = [&](QTreeWidgetItem *item, int depth) {
        QString line = QString(2 * depth, QLatin1Char(' ')) + item->text(0);
        const bool hasIcon = !item->icon(0).isNull();
        // The flag mark is only checked on top-level rows and the icon absence only on deeper
        // rows, so a missing icon on a group row leaves its line plain.
        if (depth == 0 && hasIcon)
            line += QStringLiteral(" +flag");
        if (depth > 0 && !hasIcon)
            line += QStringLiteral(" -icon");
        // Rows without an item widget add nothing here, so a server row with no lock prints only
        // its text.
        if (QWidget *shown = serverTree()->itemWidget(item, 0))
            line += QStringLiteral(" <%1>").arg(pictureMark(shown));
        lines.append(line);
        for (int i = 0; i < item->childCount(); ++i)
            add(item->child(i), depth + 1);
    };
    for (int i = 0; i < serverTree()->topLevelItemCount(); ++i)
        add(serverTree()->topLevelItem(i), 0);
    return lines;
}

// The lines once every group is open: lock marks are made as their rows come into view.
QStringList TestServerTree::openedTreeLines() const
{
    // Leaves every group expanded, so tree() checks the closed state before calling this.
    serverTree()->expandAll();
    return treeLines();
}

QStringList TestServerTree::noticeTexts() const
{
    QStringList texts;
    // Finds every message box parented to the window that is still alive, not only those opened
    // since the previous call.
    for (const QMessageBox *box : window->findChildren<QMessageBox *>())
        texts.append(box->text());
    return texts;
}

void TestServerTree::tree_data()
{
    // "unchanged" in typeOfUser is the text tree() writes before rebuilding, so it means the
    // rebuild left the label alone.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("typeOfUser");

    // Sections come first in the order Free, High Speed, Streaming, Gaming, then countries in
    // first-seen order. A server with several tags appears once per section and again under its
    // country.
    QTest::newRow("free account, sections then countries")
        << bundle(freeBundle,
                  {server("Germany", "276", "Berlin 1", "free"),
                   server("France", "250", "Paris 1", "fast stream", lockIp),
                   server("Germany", "276", "Berlin 2", "gaming"), server("Japan", "392", "Tokyo 1")})
        << QStringList{"Free +flag <up>",   "  Berlin 1",           "High Speed +flag <up>",
                       "  Paris 1 <lock>",  "Streaming +flag <up>", "  Paris 1 <lock>",
                       "Gaming +flag <up>", "  Berlin 2",           "Germany +flag <up>",
                       "  Berlin 1",        "  Berlin 2",           "France +flag <up>",
                       "  Paris 1 <lock>",  "Japan +flag <up>",     "  Tokyo 1"}
        << "Free User";
    // Free-tagged entries get no Free section when the bundle name differs from freeBundle, while
    // the fast tag still opens High Speed.
    QTest::newRow("premium account never gets Free")
        << bundle("Premium Yearly", {server("Germany", "276", "Berlin 1", "free fast"),
                                     server("Japan", "392", "Tokyo 1", "free")})
        << QStringList{"High Speed +flag <up>", "  Berlin 1", "Germany +flag <up>", "  Berlin 1",
                       "Japan +flag <up>",      "  Tokyo 1"}
        << "Premium User";
    // The bundle name is compared with its case, so the lower-case name counts as premium and its
    // free tag opens no section.
    QTest::newRow("Free Bundle in other case is premium")
        << bundle("free bundle", {server("Germany", "276", "Berlin 1", "free")})
        << QStringList{"Germany +flag <up>", "  Berlin 1"} << "Premium User";
    QTest::newRow("untagged")
        << bundle(freeBundle, {server("Germany", "276", "Berlin 1"), server("Japan", "392", "Tokyo 1")})
        << QStringList{"Germany +flag <up>", "  Berlin 1", "Japan +flag <up>", "  Tokyo 1"} << "Free User";
    // The Free section still comes before Germany although its only entry is listed second.
    QTest::newRow("section opened by a later entry")
        << bundle(freeBundle,
                  {server("Germany", "276", "Berlin 1"), server("Japan", "392", "Tokyo 1", "free")})
        << QStringList{"Free +flag <up>", "  Tokyo 1",        "Germany +flag <up>",
                       "  Berlin 1",      "Japan +flag <up>", "  Tokyo 1"}
        << "Free User";
    // Type 2 entries get no country group. The first one's tags leave empty High Speed and Gaming
    // headers, while the stream tag of the second opens nothing.
    QTest::newRow("type 2 entries: a header alone or no section")
        << bundle(freeBundle, {server("Sweden", "752", "Stockholm AC", "fast gaming", "10.0.0.2", 2),
                               server("Norway", "578", "Oslo 1"),
                               server("Chile", "152", "Santiago AC", "stream", "10.0.0.3", 2)})
        << QStringList{"High Speed +flag <up>", "Gaming +flag <up>", "Norway +flag <up>", "  Oslo 1"}
        << "Free User";
    // Madrid 3 joins the lower-case group opened by Madrid 2, not the first Spain group.
    QTest::newRow("case variants of one country")
        << bundle(freeBundle, {server("Spain", "724", "Madrid 1"), server("spain", "724", "Madrid 2"),
                               server("Spain", "724", "Madrid 3")})
        << QStringList{"Spain +flag <up>", "  Madrid 1", "spain +flag <up>", "  Madrid 2", "  Madrid 3"}
        << "Free User";
    // Rome 2 lands under the server row named italy, two levels deep, instead of under the Italy
    // group, so the lookup ignores case and also matches server rows.
    QTest::newRow("server named like a country")
        << bundle(freeBundle, {server("Italy", "380", "Rome 1"), server("Norway", "578", "italy"),
                               server("Italy", "380", "Rome 2")})
        << QStringList{"Italy +flag <up>", "  Rome 1", "Norway +flag <up>", "  italy", "    Rome 2"}
        << "Free User";
    // s5 goes under G2's row x, the last row in tree order matching x in any case, not under G1's
    // row X, which was added later. Empty codes give groups without a flag.
    QTest::newRow("last row in tree order, not the last added")
        << bundle(freeBundle, {server("x", "", "s0"), server("G1", "", "x"), server("G2", "", "x"),
                               server("G1", "", "X"), server("x", "", "s5")})
        << QStringList{"x <up>", "  s0", "G1 <up>", "  x", "  X", "G2 <up>", "  x", "    s5"} << "Free User";
    // The United States group, opened by the entry with a numeric countryCode, shows no flag. A
    // boolean is_gaming opens no Gaming section, and the string type and the bare 42 give no row.
    // The entry without a country sits under a top-level row with empty text and no flag, and with
    // no bundleName the label reads Premium User.
    QTest::newRow("missing and wrongly typed fields")
        << QJsonDocument::fromJson(R"([
               {"countryName": "United States", "countryCode": 840, "ipName": "ny-number", "ip": "10.0.0.1",
                "type": 1, "is_gaming": true},
               {"countryName": "United States", "countryCode": "840", "ipName": "ny-text", "ip": " 8.8.8.8",
                "type": 1},
               {"countryName": "Peru", "countryCode": "604", "type": 1},
               {"countryName": "Peru", "countryCode": "604", "type": 1, "ip": "8.8.8.8:443"},
               {"countryName": "Chile", "countryCode": "152", "ipName": "text type", "type": "1"},
               42,
               {"ipName": "no country", "type": 1}])")
               .toJson()
        << QStringList{"United States <up>", "  ny-number", "  ny-text", "Peru +flag <up>", "  ", " <up>",
                       "  no country"}
        << "Premium User";
    // Unreadable, non-array and empty stores all leave no rows and the label untouched.
    QTest::newRow("unreadable") << QByteArray("[{\"ipName\": \"cut off") << QStringList() << "unchanged";
    QTest::newRow("object, not array")
        << QByteArray(R"({"ipName": "x", "type": 1})") << QStringList() << "unchanged";
    QTest::newRow("empty") << bundle(freeBundle, {}) << QStringList() << "unchanged";
}

void TestServerTree::tree()
{
    QFETCH(QByteArray, stored);
    storeBundle(stored);
    openWindow();
    // Set before the rebuild so the typeOfUser column can tell an untouched label apart from a
    // written one.
    widget<QLabel>("lblTypeOfUser")->setText("unchanged");

    window->rebuildServerTree();

    // Checked before openedTreeLines expands everything: the rebuild must leave every row closed.
    for (QTreeWidgetItemIterator it(serverTree()); *it; ++it)
        QVERIFY(!(*it)->isExpanded());
    QTEST(openedTreeLines(), "lines");
    QTEST(widget<QLabel>("lblTypeOfUser")->text(), "typeOfUser");
}

void TestServerTree::rowLooks()
{
    // Bonn L carries the lock ip, and Atlantis is expected to get a group without an icon.
    storeBundle(bundle(freeBundle,
                       {server("Germany", "276", "Berlin 1"), server("Germany", "276", "Bonn L", "", lockIp),
                        server("Atlantis", "999", "Atlantis 1")}));
    openWindow();
    window->rebuildServerTree();

    QCOMPARE(serverTree()->iconSize(), QSize(35, 25));
    QCOMPARE(widget<QLabel>("lblTypeOfUser")->alignment(), Qt::AlignCenter);
    QTreeWidgetItem *germany = row({"Germany"});
    QVERIFY(germany);
    // The group icon must equal the picture flagImagePath gives for the numeric code, rendered at
    // the tree's 35 by 25 icon size.
    QCOMPARE(germany->icon(0).pixmap(35, 25).toImage(),
             QIcon(QPixmap(Travine::flagImagePath(276))).pixmap(35, 25).toImage());
    QVERIFY(row({"Atlantis"})->icon(0).isNull());
    for (QTreeWidgetItem *item : {germany, row({"Germany", "Berlin 1"}), row({"Germany", "Bonn L"})}) {
        QCOMPARE(item->font(0).pixelSize(), 15);
        QCOMPARE(item->textAlignment(0), int(Qt::AlignVCenter));
    }
    const QImage location = scaledPicture(":/logo/resources/location.png", 15);
    QCOMPARE(row({"Germany", "Berlin 1"})->icon(0).pixmap(15, 15).toImage(), location);

    // The arrow label carries the group text as its accessibleName, and the freshly built arrow's
    // style ends with a semicolon.
    const auto *arrow = qobject_cast<QLabel *>(serverTree()->itemWidget(germany, 0));
    QVERIFY(arrow);
    QCOMPARE(arrow->styleSheet(), QStringLiteral("margin-left:200px;"));
    QCOMPARE(arrow->accessibleName(), QStringLiteral("Germany"));
    QCOMPARE(arrow->alignment() & Qt::AlignVertical_Mask, Qt::AlignVCenter);
    QCOMPARE(arrow->pixmap(Qt::ReturnByValue).size(), QSize(10, 10));

    // Server rows without the lock ip get no item widget at all, before or after the group opens.
    QVERIFY(!serverTree()->itemWidget(row({"Germany", "Berlin 1"}), 0));
    // The lock mark comes with the first look at the row.
    QVERIFY(!serverTree()->itemWidget(row({"Germany", "Bonn L"}), 0));
    showServerPage();
    // Opening the group brings Bonn L into view, which is when its lock label is expected to
    // appear.
    clickRow(germany);
    QVERIFY(!serverTree()->itemWidget(row({"Germany", "Berlin 1"}), 0));
    const auto *lock = qobject_cast<QLabel *>(serverTree()->itemWidget(row({"Germany", "Bonn L"}), 0));
    QVERIFY(lock);
    QCOMPARE(lock->styleSheet(), QStringLiteral("margin-left:180px"));
    QCOMPARE(lock->accessibleName(), QStringLiteral("Bonn L"));
    QCOMPARE(lock->pixmap(Qt::ReturnByValue).size(), QSize(15, 15));
    QVERIFY(lock->isVisible());
    // The lock's centre must fall inside the viewport, so the mark sits on the visible row and not
    // at some stale position.
    QVERIFY(serverTree()->viewport()->rect().contains(lock->geometry().center()));
}

void TestServerTree::rebuildAfterTheTreeWasClearedElsewhere()
{
    storeBundle(bundle(freeBundle, {server("Spain", "724", "Madrid 1", "gaming"),
                                    server("spain", "724", "Madrid 2"), server("Spain", "724", "Madrid 3")}));
    openWindow();
    window->rebuildServerTree();
    QCOMPARE(openedTreeLines(), (QStringList{"Gaming +flag <up>", "  Madrid 1", "Spain +flag <up>",
                                             "  Madrid 1", "spain +flag <up>", "  Madrid 2", "  Madrid 3"}));
    // Cleared without forgetting the group names (a login does that): every name is known, so
    // "spain" finds the "Spain" group made just before instead of opening its own.
    serverTree()->clear();
    window->rebuildServerTree();
    QCOMPARE(openedTreeLines(), (QStringList{"Gaming +flag <up>", "  Madrid 1", "Spain +flag <up>",
                                             "  Madrid 1", "  Madrid 2", "  Madrid 3"}));
}

namespace {
QByteArray searchBundle()
{
    // Berlin 1 is free, Vienna 1 is streaming, Paris 1 is streaming, fast and locked, Munich 1 is
    // gaming, and berlin-jp is lower-case under Japan, so one text can match countries, servers or
    // sections.
    return bundle(freeBundle,
                  {server("Germany", "276", "Berlin 1", "free"),
                   server("Austria", "040", "Vienna 1", "stream"),
                   server("France", "250", "Paris 1", "stream fast", lockIp),
                   server("Germany", "276", "Munich 1", "gaming"), server("Japan", "392", "berlin-jp")});
}
} // namespace

void TestServerTree::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // The Free header stays without children, while Germany keeps both of its servers.
    QTest::newRow("country's first letters")
        << "ger" << QStringList{"Free +flag <up>", "Germany +flag <up>", "  Berlin 1", "  Munich 1"};
    // Server names match without case; a match keeps its parent group and drops unmatched siblings
    // such as Munich 1.
    QTest::newRow("server name in other case")
        << "BERLIN" << QStringList{"Free +flag <up>", "  Berlin 1",       "Germany +flag <up>",
                                   "  Berlin 1",      "Japan +flag <up>", "  berlin-jp"};
    QTest::newRow("section title letters")
        << "str"
        << QStringList{"Streaming +flag <up>", "  Vienna 1", "  Paris 1 <lock>", "Austria +flag <up>",
                       "  Vienna 1"};
    // No match leaves an empty tree.
    QTest::newRow("no match") << "zzz" << QStringList();
}

void TestServerTree::search()
{
    QFETCH(QString, text);
    storeBundle(searchBundle());
    openWindow();
    window->rebuildServerTree();
    showServerPage();
    // Read before typing; typing in the search field must not change either label.
    const QString typeOfUser = widget<QLabel>("lblTypeOfUser")->text();
    const QString selected = widget<QLabel>("lblSelectedServerText")->text();

    QTest::keyClicks(widget<QLineEdit>("editSearch"), text);

    QTEST(openedTreeLines(), "lines");
    QCOMPARE(widget<QLabel>("lblTypeOfUser")->text(), typeOfUser);
    QCOMPARE(widget<QLabel>("lblSelectedServerText")->text(), selected);
}

void TestServerTree::clearingTheSearchRestoresAClosedTree()
{
    storeBundle(searchBundle());
    openWindow();
    window->rebuildServerTree();
    const QStringList full = treeLines();
    showServerPage();
    auto *search = widget<QLineEdit>("editSearch");

    // Germany is opened by a click before typing and clicked again after it, and must end open
    // with a down arrow.
    clickRow(row({"Germany"}));
    QVERIFY(row({"Germany"})->isExpanded());
    QTest::keyClicks(search, "ger");
    clickRow(row({"Germany"}));
    QVERIFY(row({"Germany"})->isExpanded());
    QCOMPARE(pictureMark(serverTree()->itemWidget(row({"Germany"}), 0)), QStringLiteral("down"));
    // Select-all then Backspace empties the field in a single edit.
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);

    // With the field empty, the tree returns to the lines captured before any click, and every
    // group is closed again.
    QCOMPARE(treeLines(), full);
    for (QTreeWidgetItemIterator it(serverTree()); *it; ++it)
        QVERIFY(!(*it)->isExpanded());
}

void TestServerTree::selection_data()
{
    QTest::addColumn<int>("serverId");
    QTest::addColumn<int>("chosenId"); // 0: none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("defaultCountry");
    QTest::addColumn<int>("homePage");
    // Chile is locked and Sweden is type 2, so id 0 falls to Brazil, id 3. Only this case sets the
    // default-country label and moves stackedWidget_2 to index 1.
    QTest::newRow("id 0 takes the first unlocked type 1")
        << 0 << 3 << "Brazil\nRio 1 city" << true << "Brazil" << 1;
    // A remembered id shows its entry but leaves the default-country label and the page as they
    // were.
    QTest::newRow("remembered id") << 4 << 4 << "Kenya\nNairobi 1 city" << true << "previous" << 0;
    // Atlantis shows its text, but the flag label gets no picture.
    QTest::newRow("remembered id without flag")
        << 5 << 5 << "Atlantis\nNowhere 1 city" << false << "previous" << 0;
    // Locked, type 2 and unknown ids change no label and store nothing.
    QTest::newRow("locked id") << 1 << 0 << "previous" << false << "previous" << 0;
    QTest::newRow("type 2 id") << 2 << 0 << "previous" << false << "previous" << 0;
    QTest::newRow("unknown id") << 77 << 0 << "previous" << false << "previous" << 0;
}

void TestServerTree::selection()
{
    QFETCH(int, serverId);
    QFETCH(int, chosenId);
    const QList<QJsonObject> servers{server("Chile", "152", "Santiago L", "", lockIp),
                                     server("Sweden", "752", "Stockholm AC", "", "10.0.0.2", 2),
                                     server("Brazil", "076", "Rio 1", "", "10.0.0.3:1194"),
                                     server("Kenya", "404", "Nairobi 1"),
                                     server("Atlantis", "999", "Nowhere 1")};
    storeBundle(bundle(freeBundle, servers));
    openWindow();
    // Known starting values let the rows tell an unchanged label or page apart from a written one.
    widget<QLabel>("lblSelectedServerText")->setText("previous");
    widget<QLabel>("lbldefultCountry")->setText("previous");
    widget<QStackedWidget>("stackedWidget_2")->setCurrentIndex(0);

    window->showSelectedServer(serverId);

    const auto *flag = widget<QLabel>("lblSelectedServerFlag");
    QCOMPARE(flag->minimumSize(), QSize(45, 35));
    QCOMPARE(flag->maximumSize(), QSize(45, 35));
    QCOMPARE(widget<QLabel>("lblSelectedServerLogo")->pixmap(Qt::ReturnByValue).toImage(),
             scaledPicture(":/logo/resources/arrow down.png", 10));
    QTEST(widget<QLabel>("lblSelectedServerText")->text(), "text");
    QTEST(!flag->pixmap(Qt::ReturnByValue).isNull(), "flag");
    QTEST(widget<QLabel>("lbldefultCountry")->text(), "defaultCountry");
    QTEST(widget<QStackedWidget>("stackedWidget_2")->currentIndex(), "homePage");

    QVariantMap expected;
    if (chosenId) {
        // Building the same list again gives the same entries, so index chosenId - 1 is the chosen
        // one. For Brazil the expected ip keeps its port.
        const QJsonObject chosen =
            QJsonDocument::fromJson(bundle(freeBundle, servers)).array().at(chosenId - 1).toObject();
        expected = {{"ipID", chosenId},
                    {"config", chosen["config"].toString()},
                    {"type", 1},
                    {"ip", chosen["ip"].toString()},
                    {"ipName", chosen["ipName"].toString()}};
    }
    const QVariantMap stored = mainStore();
    // Comparing keys first means an empty expectation fails on any stored selection. Values are
    // compared as text so int and string storage both pass.
    QCOMPARE(stored.keys(), expected.keys());
    for (const QString &key : expected.keys())
        QCOMPARE(stored.value(key).toString(), expected.value(key).toString());
}

void TestServerTree::planWidgets_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("serverId");
    QTest::addColumn<bool>("freePlan");
    // Both entries are unlocked type 1 entries, so id 0 chooses the first one listed.
    const QJsonObject open = server("Kenya", "404", "Nairobi 1");
    const QJsonObject other = server("Peru", "604", "Lima 1");
    QTest::newRow("free account") << bundle(freeBundle, {open, other}) << 0 << true;
    QTest::newRow("premium account") << bundle("Premium", {open, other}) << 0 << false;
    // Id 0 chooses Nairobi from the free part, so the plan is free although the last entry is
    // premium.
    QTest::newRow("chosen entry decides")
        << joined(bundle(freeBundle, {open}), bundle("Premium", {other})) << 0 << true;
    // Id 99 matches nothing, and the free last entry makes the plan free.
    QTest::newRow("none chosen: last entry decides")
        << joined(bundle("Premium", {open}), bundle(freeBundle, {other})) << 99 << true;
}

void TestServerTree::planWidgets()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, serverId);
    QFETCH(bool, freePlan);
    storeBundle(stored);
    openWindow();
    auto *upgrade = widget<QAbstractButton>("toolButtonUpgrade");
    auto *upgradeNow = widget<QAbstractButton>("btnUpgradeNow");
    auto *upgradeNow2 = widget<QAbstractButton>("btnUpgradeNow_2");
    // Each button starts with the text previous and the opposite of the expected visibility, so
    // only a real change by showSelectedServer passes.
    for (QAbstractButton *button :
         std::initializer_list<QAbstractButton *>{upgrade, upgradeNow, upgradeNow2}) {
        button->setText("previous");
        button->setVisible(!freePlan);
    }

    window->showSelectedServer(serverId);

    QCOMPARE(upgrade->isHidden(), !freePlan);
    QCOMPARE(upgradeNow2->isHidden(), !freePlan);
    // btnUpgradeNow's text is written for both plans; the other two keep their old text on a
    // premium plan.
    QCOMPARE(upgradeNow->text(), freePlan ? QStringLiteral("Get Premium") : QStringLiteral("Switch Plan"));
    QCOMPARE(upgrade->text(), freePlan ? QStringLiteral("Get Premium") : QStringLiteral("previous"));
    QCOMPARE(upgradeNow2->text(), freePlan ? QStringLiteral("Get Premium") : QStringLiteral("previous"));
}

void TestServerTree::groupClickOpensAndCloses()
{
    storeBundle(
        bundle(freeBundle, {server("Germany", "276", "Berlin 1"), server("Japan", "392", "Tokyo 1")}));
    openWindow();
    window->rebuildServerTree();
    showServerPage();
    // Taken before any click, to show that group clicks store nothing.
    const QVariantMap storedBefore = mainStore();

    clickRow(row({"Germany"}));
    QVERIFY(row({"Germany"})->isExpanded());
    QCOMPARE(pictureMark(serverTree()->itemWidget(row({"Germany"}), 0)), QStringLiteral("down"));
    // After a click the arrow's style lacks the trailing semicolon that the freshly built arrow
    // has.
    QCOMPARE(serverTree()->itemWidget(row({"Germany"}), 0)->styleSheet(),
             QStringLiteral("margin-left:200px"));
    QVERIFY(!row({"Japan"})->isExpanded());

    clickRow(row({"Germany"}));
    QVERIFY(!row({"Germany"})->isExpanded());
    QCOMPARE(pictureMark(serverTree()->itemWidget(row({"Germany"}), 0)), QStringLiteral("up"));
    QCOMPARE(mainStore(), storedBefore);
    // A group click opens no message box.
    QVERIFY(noticeTexts().isEmpty());
}

void TestServerTree::lockedServerClickChangesNothingStored()
{
    storeBundle(bundle(freeBundle, {server("Germany", "276", "Berlin 1"),
                                    server("France", "250", "Paris 1", "fast", lockIp)}));
    openWindow();
    window->rebuildServerTree();
    // Id 0 picks Berlin 1, which gives the selected text checked below.
    window->showSelectedServer(0);
    showServerPage();
    auto *home = widget<QStackedWidget>("stackedWidget_2");
    // Moved to index 2 so that the switch to index 1 after the locked click can be seen.
    home->setCurrentIndex(2);
    const QString selected = widget<QLabel>("lblSelectedServerText")->text();
    QCOMPARE(selected, QStringLiteral("Germany\nBerlin 1 city"));
    const QVariantMap storedBefore = mainStore();
    const QVariantMap connectedBefore = connectedStore();
    const int activeBefore = Travine::Config::instance()->activeServer();

    // The group must be opened first, or Paris 1 has no on-screen rectangle to click.
    clickRow(row({"France"}));
    clickRow(row({"France", "Paris 1"}));

    // Exactly one notice, and it must carry the premium hint.
    QCOMPARE(noticeTexts().size(), 1);
    QVERIFY2(noticeTexts().constFirst().contains("Can't Connect, Try Premium"),
             qPrintable(noticeTexts().constFirst()));
    QCOMPARE(home->currentIndex(), 1);
    QVERIFY(!widget<QPushButton>("btnConnect")->isEnabled());
    QCOMPARE(widget<QLabel>("lblSelectedServerText")->text(), selected);
    QCOMPARE(mainStore(), storedBefore);
    QCOMPARE(connectedStore(), connectedBefore);
    QCOMPARE(Travine::Config::instance()->activeServer(), activeBefore);
    // The first row of that name, in the tag section, trades its lock mark for a closed arrow.
    clickRow(row({"High Speed"}));
    QCOMPARE(treeLines(), (QStringList{"High Speed +flag <down>", "  Paris 1 <up>", "Germany +flag <up>",
                                       "  Berlin 1", "France +flag <down>", "  Paris 1 <lock>"}));
}

void TestServerTree::freeServerClickStoresAndHandsOver()
{
    storeBundle(bundle(freeBundle, {server("Germany", "276", "Berlin 1"),
                                    server("Japan", "392", "Tokyo 1", "", "10.0.0.9:443")}));
    openWindow();
    window->rebuildServerTree();
    // Id 0 picks Berlin 1 first, so the click on Tokyo 1 has to replace an existing selection.
    window->showSelectedServer(0);
    showServerPage();
    auto *home = widget<QStackedWidget>("stackedWidget_2");
    home->setCurrentIndex(2);

    clickRow(row({"Japan"}));
    clickRow(row({"Japan", "Tokyo 1"}));

    QCOMPARE(home->currentIndex(), 1);
    QCOMPARE(widget<QLabel>("lblSelectedServerText")->text(), QStringLiteral("Japan\nTokyo 1 city"));
    // activeServer follows the clicked entry's id, which is 2 for Tokyo 1.
    QCOMPARE(Travine::Config::instance()->activeServer(), 2);
    // Recomputed the same way bundle() builds config from the name.
    const QString config = QString::fromLatin1(QByteArray("Tokyo 1").toBase64());
    const QVariantMap selected = mainStore();
    QCOMPARE(selected.value("ipID").toInt(), 2);
    QCOMPARE(selected.value("ipName").toString(), QStringLiteral("Tokyo 1"));
    QCOMPARE(selected.value("ip").toString(), QStringLiteral("10.0.0.9:443"));
    // Handed to the connection controller, which keeps its own copy, the ip as listed.
    const QVariantMap connected = connectedStore();
    QCOMPARE(connected.value("ipID").toInt(), 2);
    QCOMPARE(connected.value("config").toString(), config);
    QCOMPARE(connected.value("type").toInt(), 1);
    QCOMPARE(connected.value("ip").toString(), QStringLiteral("10.0.0.9:443"));
    for (const QString &text : noticeTexts())
        QVERIFY2(!text.contains("Try Premium"), qPrintable(text));
    // The clicked server row now carries an up-arrow picture, although Tokyo 1 had no item widget
    // before the click.
    QCOMPARE(pictureMark(serverTree()->itemWidget(row({"Japan", "Tokyo 1"}), 0)), QStringLiteral("up"));
}

// QTEST_MAIN creates the application object and runs each private slot, with init before and
// cleanup after each one.
QTEST_MAIN(TestServerTree)
#include "test_servertree.moc"
