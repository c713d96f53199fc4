// Group boxes of declared controls.
#include "pages/grouped_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zbrv {

// Each group becomes a box in one grid, placed at its row and column, taking rowSpan rows and a
// single column. With perRow set, the box holds the lead form above a widget of lines; otherwise
// it is one form of its controls.
CGroupedPage::CGroupedPage(const PageDeclaration& declaration, std::span<const ControlGroup> groups, QWidget* parent)
    : CDeclaredPage(declaration, parent) {
    auto* grid = new QGridLayout;
    for (const ControlGroup& group : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title), this);
        if (group.perRow > 0) {
            auto* column = new QVBoxLayout(box);
            auto* lead = new QFormLayout;
            column->addLayout(lead);
            AddBindings(lead, group.lead);
            column->addWidget(MakeLines(group));
        } else {
            AddBindings(new QFormLayout(box), group.controls);
        }
        grid->addWidget(box, group.row, group.column, group.rowSpan, 1, Qt::AlignTop);
    }
    // Below the declaration's own form, above the stretch that keeps the page at the top.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) column->insertLayout(1, grid);
}

QWidget* CGroupedPage::MakeLines(const ControlGroup& group) {
    auto* lines = new QWidget(this);
    auto* grid = new QGridLayout(lines);
    grid->setContentsMargins(0, 0, 0, 0);
    // Headers fill row 0, one per cell, so the lines start at row 1.
    for (size_t i = 0; i < group.headers.size(); ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(group.headers[i]), lines), 0, static_cast<int>(i));
    }
    const size_t perRow = static_cast<size_t>(group.perRow);
    // Lines of perRow controls each; the last may be shorter. With 7 controls and perRow 3, rows
    // 1, 2 and 3 get 3, 3 and 1 controls.
    for (size_t first = 0; first < group.controls.size(); first += perRow) {
        const std::span<const FieldBinding> line =
            group.controls.subspan(first, std::min(perRow, group.controls.size() - first));
        const int row = static_cast<int>(first / perRow) + 1;
        int cell = 0;
        // Reset by every control that is not BCD, so only neighbouring BCD numbers share a cell.
        // Heading, Check, Bcd, Bcd, Bcd fills cells 0, 1 and 2, with cell 2 showing "hh : mm :
        // ss".
        QHBoxLayout* time = nullptr;  // the cell of the BCD run being filled
        // A line is read by its heading; the numbers after a check box by that box too ("Time 1").
        const QWidget* heading = nullptr;
        // Both the heading and the check box label are declared per line, so neither carries over
        // into the next line.
        QString checked;
        for (const FieldBinding& binding : line) {
            // BCD numbers get the last check box label of the line, and every control but a
            // heading gets the line's heading widget.
            QWidget* control = CreateBoundControl(binding, binding.kind == ControlKind::Bcd ? checked : QString(),
                                                  binding.kind == ControlKind::Heading ? nullptr : heading);
            if (binding.kind == ControlKind::Heading) heading = control;
            if (binding.kind == ControlKind::Check) checked = QString::fromUtf8(binding.label);
            if (binding.kind != ControlKind::Bcd) {
                time = nullptr;
                grid->addWidget(control, row, cell++);
                continue;
            }
            if (!time) {
                time = new QHBoxLayout;
                grid->addLayout(time, row, cell++);
            } else {
                time->addWidget(new QLabel(QStringLiteral(":"), lines));
            }
            time->addWidget(control);
        }
    }
    return lines;
}

}  // namespace zbrv
