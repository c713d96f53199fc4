// A list row that sorts by the clicked column's text with runs of digits compared as
// numbers (addresses, versions, groups: 127.0.0.10 after 127.0.0.9), and otherwise in the
// order the list was filled, which each row keeps as its fill index.
#pragma once
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

namespace zbrv::app {

// Where a row lies in the list's own order (its place when the list was filled).
inline constexpr int kFillIndexRole = Qt::UserRole + 1;

class SortableItem final : public QTreeWidgetItem {
public:
    SortableItem() = default;
    explicit SortableItem(const QStringList& texts) : QTreeWidgetItem(texts) {}

    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (const int order = CompareNatural(text(column), other.text(column)); order != 0) return order < 0;
        return FillIndex(this) < FillIndex(&other);
    }

    static int FillIndex(const QTreeWidgetItem* item) { return item ? item->data(0, kFillIndexRole).toInt() : -1; }

    // Runs of digits compare by their value, other characters without case.
    static int CompareNatural(const QString& a, const QString& b) {
        qsizetype i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (a[i].isDigit() && b[j].isDigit()) {
                const qsizetype startA = i, startB = j;
                while (i < a.size() && a[i].isDigit()) ++i;
                while (j < b.size() && b[j].isDigit()) ++j;
                QStringView digitsA = QStringView(a).mid(startA, i - startA);
                QStringView digitsB = QStringView(b).mid(startB, j - startB);
                while (digitsA.size() > 1 && digitsA[0] == u'0') digitsA = digitsA.mid(1);
                while (digitsB.size() > 1 && digitsB[0] == u'0') digitsB = digitsB.mid(1);
                if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
                if (const int order = digitsA.compare(digitsB); order != 0) return order;
                continue;
            }
            const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
            if (x != y) return x < y ? -1 : 1;
            ++i;
            ++j;
        }
        const qsizetype restA = a.size() - i, restB = b.size() - j;
        return restA < restB ? -1 : restA > restB ? 1 : 0;
    }
};

// Selects the rows `picked` names, in one step and each run of neighbouring rows as one
// range: row by row, every step has the view update each row after it again, which takes
// seconds at a thousand rows.
template <typename Picked>
void SelectRows(QTreeWidget& list, Picked picked) {
    QItemSelection selection;
    const int count = list.topLevelItemCount();
    for (int row = 0; row < count;) {
        if (!picked(row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < count && picked(row)) ++row;
        selection.select(list.model()->index(first, 0), list.model()->index(row - 1, list.columnCount() - 1));
    }
    if (!selection.isEmpty())
        list.selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Puts the rows in the order the header's indicator shows, or back into their fill order
// when it shows none; the current and the selected rows stay so.
inline void SortRows(QTreeWidget& list) {
    const int section = list.header()->sortIndicatorSection();
    if (section >= 0 && section < list.columnCount()) {
        list.sortItems(section, list.header()->sortIndicatorOrder());
        return;
    }
    const auto byFillIndex = [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return SortableItem::FillIndex(a) < SortableItem::FillIndex(b);
    };
    // A list just filled is in its own order already.
    bool ordered = true;
    for (int row = 1; row < list.topLevelItemCount() && ordered; ++row)
        ordered = !byFillIndex(list.topLevelItem(row), list.topLevelItem(row - 1));
    if (ordered) return;
    QSignalBlocker block(&list);
    QTreeWidgetItem* current = list.currentItem();
    const QList<QTreeWidgetItem*> selectedItems = list.selectedItems();
    const QSet<QTreeWidgetItem*> selected(selectedItems.begin(), selectedItems.end());
    // All rows at once: one by one, every step has the view update each row after it.
    QList<QTreeWidgetItem*> items = list.invisibleRootItem()->takeChildren();
    std::stable_sort(items.begin(), items.end(), byFillIndex);
    list.addTopLevelItems(items);
    if (current) list.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    SelectRows(list, [&](int row) { return selected.contains(items[row]); });
}

// Header clicks sort the list by their column, ascending, then descending; a third click
// gives the list's own order back. A list that is filled again calls SortRows after.
inline void MakeSortable(QTreeWidget& list) {
    QHeaderView* header = list.header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, &list, [&list] { SortRows(list); });
}

}  // namespace zbrv::app
