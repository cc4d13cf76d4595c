#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

class QAbstractItemModel;
class QTreeWidgetItem;

namespace Travine {

// Finds rows of a growing tree by their text ignoring letter case: the first and the
// last such row in tree order (each row before its children, siblings in order).
// Rows are only ever appended as the last child of a row or of the top level and are
// never moved or removed one by one; the whole tree is cleared at once.
class TreeRowIndex : public QObject
{
    Q_OBJECT
public:
    // Forgets the rows whenever the tree's model is reset (the tree cleared).
    void follow(const QAbstractItemModel *model);
    void clear();
    bool isEmpty() const { return positions.isEmpty(); }

    // Records row, just appended at position under parent (nullptr for the top level).
    void addRow(QTreeWidgetItem *row, QTreeWidgetItem *parent, int position, const QString &text);

    QTreeWidgetItem *firstRow(const QString &text) const;
    QTreeWidgetItem *lastRow(const QString &text) const;

private:
    // Sibling positions from the top level down to the row; comparing two of them
    // lexicographically compares the rows in tree order.
    using TreePosition = QVector<int>;
    struct Matches
    {
        QTreeWidgetItem *first = nullptr;
        QTreeWidgetItem *last = nullptr;
    };

    QHash<const QTreeWidgetItem *, TreePosition> positions;
    QHash<QString, Matches> rowsByFoldedText;
};

} // namespace Travine
