/*
 * Keeps the earliest and latest rows in tree order for each case-folded row text, updated as each
 * row is added, so lookups never walk the tree.
 */
#include "catalogue/treerowindex.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace Travine {

namespace {

// Two texts fold alike exactly when QString::compare(a, b, Qt::CaseInsensitive) is 0:
// both fold each code point on its own.
QString foldedText(const QString &text)
{
    return text.toCaseFolded();
}

bool isBefore(const QVector<int> &a, const QVector<int> &b)
{
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

} // namespace

void TreeRowIndex::follow(const QAbstractItemModel *model)
{
    // UniqueConnection stops repeated calls for one model from connecting clear twice.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TreeRowIndex::clear,
            Qt::UniqueConnection);
}

void TreeRowIndex::clear()
{
    positions.clear();
    rowsByFoldedText.clear();
}

void TreeRowIndex::addRow(QTreeWidgetItem *row, QTreeWidgetItem *parent, int position, const QString &text)
{
    // A row's position is its parent's position plus its own index, and a parent never recorded
    // reads as empty, so its child is placed as top level. For example, child 0 of top-level row 2
    // gets {2, 0}, which sorts before {3}.
    TreePosition rowPosition = parent ? positions.value(parent) : TreePosition();
    rowPosition.append(position);

    Matches &matches = rowsByFoldedText[foldedText(text)];
    // A row replaces first only when it is strictly earlier and replaces last only when strictly
    // later, so rows appended in order keep the earliest first and move last forward.
    if (!matches.first || isBefore(rowPosition, positions.value(matches.first)))
        matches.first = row;
    if (!matches.last || isBefore(positions.value(matches.last), rowPosition))
        matches.last = row;
    positions.insert(row, rowPosition);
}

QTreeWidgetItem *TreeRowIndex::firstRow(const QString &text) const
{
    return rowsByFoldedText.value(foldedText(text)).first;
}

QTreeWidgetItem *TreeRowIndex::lastRow(const QString &text) const
{
    return rowsByFoldedText.value(foldedText(text)).last;
}

} // namespace Travine
