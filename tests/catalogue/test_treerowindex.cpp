/*
 * Checks TreeRowIndex against a plain depth-first walk of a real QTreeWidget. The random test
 * grows a tree one row at a time and registers each new row with addRow, passing its parent and
 * its position among that parent's children. After every addition it compares firstRow and lastRow
 * for a random text with the first and last case-insensitive match that the walk finds. The other
 * tests pin down one ordering case by hand, check that clear() empties the index, and check that
 * the index empties itself when the tree model it follows is cleared.
 */
#include "catalogue/treerowindex.h"

#include <QRandomGenerator>
#include <QTreeWidget>
#include <QtTest>

using Travine::TreeRowIndex;

// The row index against a plain walk through a real tree widget, on trees grown at random.
class TestTreeRowIndex : public QObject
{
    Q_OBJECT
private slots:
    void matchesAWalkOfTheTree_data();
    void matchesAWalkOfTheTree();
    void childOfAnEarlierRowComesBeforeLaterRows();
    void clearForgetsEverything();
    void clearingTheTreeForgetsItsRows();
};

namespace {

// Appends the row and then its whole subtree, so a parent comes before its children and each
// child's subtree comes before the next sibling; firstRow and lastRow are measured against this
// preorder.
void collect(QTreeWidgetItem *row, QList<QTreeWidgetItem *> &rows)
{
    rows.append(row);
    for (int i = 0; i < row->childCount(); ++i)
        collect(row->child(i), rows);
}

// Joins the preorder of each top-level row in turn; an empty tree gives an empty list.
QList<QTreeWidgetItem *> rowsInTreeOrder(const QTreeWidget &tree)
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        collect(tree.topLevelItem(i), rows);
    return rows;
}

// Reference answer for firstRow: the earliest row in tree order whose column 0 text equals text
// when case is ignored, or null when no row matches.
QTreeWidgetItem *walkFirst(const QTreeWidget &tree, const QString &text)
{
    for (QTreeWidgetItem *row : rowsInTreeOrder(tree)) {
        if (QString::compare(row->text(0), text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return nullptr;
}

// Reference answer for lastRow: each match overwrites the one before, so the final match in tree
// order wins; null when nothing matches.
QTreeWidgetItem *walkLast(const QTreeWidget &tree, const QString &text)
{
    QTreeWidgetItem *last = nullptr;
    for (QTreeWidgetItem *row : rowsInTreeOrder(tree)) {
        if (QString::compare(row->text(0), text, Qt::CaseInsensitive) == 0)
            last = row;
    }
    return last;
}

} // namespace

void TestTreeRowIndex::matchesAWalkOfTheTree_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QStringList>("texts");
    // Several case variants of the same word, so many rows share one case-insensitive key.
    const QStringList latin{"alpha", "Alpha", "ALPHA", "beta", "Beta", "", "gamma"};
    const QStringList special{
        QString::fromUtf8("Straße"),   QString::fromUtf8("STRASSE"), QString::fromUtf8("strasse"),
        QString::fromUtf8("Ωmega"),    QString::fromUtf8("ωMEGA"),   QString::fromUtf8("İstanbul"),
        QString::fromUtf8("istanbul"), QString::fromUtf8("𐐀x"),      QString::fromUtf8("𐐨X")};
    // Six seeds for each text set give twelve rows, and a fixed seed makes QRandomGenerator grow
    // the same tree on every run.
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("latin %1").arg(seed))) << seed << latin;
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("special %1").arg(seed))) << seed << special;
}

void TestTreeRowIndex::matchesAWalkOfTheTree()
{
    QFETCH(quint32, seed);
    QFETCH(QStringList, texts);
    QRandomGenerator random(seed);
    QTreeWidget tree;
    TreeRowIndex index;
    QList<QTreeWidgetItem *> rows;

    // 400 additions, checked after each one, so a mismatch shows up at the step that caused it.
    for (int step = 0; step < 400; ++step) {
        const QString text = texts.at(random.bounded(texts.size()));
        // Mostly rows under existing rows of any depth, sometimes new top-level rows.
        QTreeWidgetItem *parent =
            rows.isEmpty() || random.bounded(5) == 0 ? nullptr : rows.at(random.bounded(rows.size()));
        QTreeWidgetItem *row = parent ? new QTreeWidgetItem(parent, QStringList(text))
                                      : new QTreeWidgetItem(&tree, QStringList(text));
        // Constructing the item with a parent or with the tree appends it, so its position is
        // childCount() - 1 or topLevelItemCount() - 1; for example, the third row added under a
        // parent gets 2.
        index.addRow(row, parent, parent ? parent->childCount() - 1 : tree.topLevelItemCount() - 1, text);
        rows.append(row);

        // The probe comes from the same text set, so most lookups hit rows that exist.
        const QString probe = texts.at(random.bounded(texts.size()));
        QCOMPARE(index.firstRow(probe), walkFirst(tree, probe));
        QCOMPARE(index.lastRow(probe), walkLast(tree, probe));
    }
    // After the tree is built, every text in the set is probed once, including any that the random
    // probes missed.
    for (const QString &probe : texts) {
        QCOMPARE(index.firstRow(probe), walkFirst(tree, probe));
        QCOMPARE(index.lastRow(probe), walkLast(tree, probe));
    }
    // A text that no row carries must give null.
    QVERIFY(!index.firstRow(QStringLiteral("absent")));
}

void TestTreeRowIndex::childOfAnEarlierRowComesBeforeLaterRows()
{
    QTreeWidget tree;
    TreeRowIndex index;
    auto add = [&](QTreeWidgetItem *parent, const QString &text) {
        QTreeWidgetItem *row = parent ? new QTreeWidgetItem(parent, QStringList(text))
                                      : new QTreeWidgetItem(&tree, QStringList(text));
        index.addRow(row, parent, parent ? parent->childCount() - 1 : tree.topLevelItemCount() - 1, text);
        return row;
    };
    QTreeWidgetItem *first = add(nullptr, QStringLiteral("G1"));
    add(nullptr, QStringLiteral("G2"));
    QTreeWidgetItem *later = add(tree.topLevelItem(1), QStringLiteral("x"));
    // Added last, but placed before the row under G2.
    QTreeWidgetItem *earlier = add(first, QStringLiteral("X"));
    // Tree order is G1, X, G2, x, so for the key x the first match is X and the last is x, the
    // reverse of the order they were added in.
    QCOMPARE(index.lastRow(QStringLiteral("x")), later);
    QCOMPARE(index.firstRow(QStringLiteral("x")), earlier);
}

void TestTreeRowIndex::clearForgetsEverything()
{
    QTreeWidget tree;
    TreeRowIndex index;
    auto *row = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("a")));
    index.addRow(row, nullptr, 0, QStringLiteral("a"));
    QVERIFY(!index.isEmpty());
    index.clear();
    QVERIFY(index.isEmpty());
    QVERIFY(!index.firstRow(QStringLiteral("a")));
    // Even a case-insensitive match of the cleared row must be gone.
    QVERIFY(!index.lastRow(QStringLiteral("A")));
}

void TestTreeRowIndex::clearingTheTreeForgetsItsRows()
{
    QTreeWidget tree;
    TreeRowIndex index;
    // follow is called twice on the same model, and one tree.clear() must still leave the index
    // empty.
    index.follow(tree.model());
    index.follow(tree.model());
    auto *row = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("a")));
    index.addRow(row, nullptr, 0, QStringLiteral("a"));
    // Only the tree is cleared, not the index, so isEmpty turning true shows that the index reacts
    // to the model it follows.
    tree.clear();
    QVERIFY(index.isEmpty());
    QVERIFY(!index.lastRow(QStringLiteral("a")));
}

QTEST_MAIN(TestTreeRowIndex)
#include "test_treerowindex.moc"
