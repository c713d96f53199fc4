// What a screen reader finds of a window: the interactive controls under a widget, read through
// Qt's accessibility interfaces, and the name each one is read by.
#pragma once
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace zbrv::test {

// The roles of controls an operator works with (buttons, boxes, lists, fields, item views).
inline bool IsInteractiveRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::EditableText:
        case QAccessible::Slider:
        case QAccessible::Dial:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
            return true;
        default:
            return false;
    }
}

// The name a screen reader reads for a control: its accessible name, else the text of a label
// that names it. A list box whose name is only its current entry (as Qt gives it on Linux) has
// no name of its own.
inline QString SpokenNameOf(QAccessibleInterface* control) {
    QString name = control->text(QAccessible::Name).trimmed();
    if (control->role() == QAccessible::ComboBox && name == control->text(QAccessible::Value).trimmed()) name.clear();
    if (!name.isEmpty()) return name;
    for (const auto& [label, relation] : control->relations(QAccessible::Label)) {
        if (!label) continue;
        name = label->text(QAccessible::Name).trimmed();
        if (!name.isEmpty()) return name;
    }
    return {};
}

// Where a widget sits: its class and object name, with those of its parents up to `root`.
inline std::string WidgetPath(const QWidget* widget, const QWidget* root) {
    std::string path;
    for (const QWidget* at = widget; at && at != root; at = at->parentWidget()) {
        std::string step = at->metaObject()->className();
        if (!at->objectName().isEmpty()) step += "(" + at->objectName().toStdString() + ")";
        path = path.empty() ? step : step + "/" + path;
    }
    return path;
}

// The widgets under `root` that are on the accessibility bus with `root`'s window: popups are
// windows of their own, and the edit inside a spin box is read as the spin box.
inline std::vector<QWidget*> BusWidgets(QWidget* root) {
    std::vector<QWidget*> widgets;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->window() != root->window()) continue;
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) continue;
        widgets.push_back(widget);
    }
    return widgets;
}

// The interactive controls under `root`, shown or not, that no name reaches, each as its path.
inline std::vector<std::string> NamelessControls(QWidget* root) {
    std::vector<std::string> nameless;
    for (QWidget* widget : BusWidgets(root)) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (!control || !IsInteractiveRole(control->role())) continue;
        if (SpokenNameOf(control).isEmpty()) nameless.push_back(WidgetPath(widget, root));
    }
    return nameless;
}

// The name of one widget as a screen reader reads it.
inline std::string SpokenNameOf(QWidget* widget) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    return control ? SpokenNameOf(control).toStdString() : std::string();
}

// The control a widget of the focus chain belongs to: the edit inside a spin box or a list box
// is that box.
inline QWidget* ControlOf(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))) return parent;
    return widget;
}

// The controls under `root` that Tab reaches, in the order it reaches them (shown ones only).
inline std::vector<QWidget*> TabOrder(QWidget* root) {
    std::vector<QWidget*> order;
    for (QWidget* at = root->nextInFocusChain(); at && at != root; at = at->nextInFocusChain()) {
        if (!root->isAncestorOf(at) || !(at->focusPolicy() & Qt::TabFocus) || at->focusProxy()) continue;
        if (!at->isVisibleTo(root)) continue;
        QWidget* control = ControlOf(at);
        if (order.empty() || order.back() != control) order.push_back(control);
    }
    return order;
}

// The group box a control stands in (the innermost below `root`), or `root`.
inline QWidget* GroupOf(QWidget* control, QWidget* root) {
    for (QWidget* at = control->parentWidget(); at && at != root; at = at->parentWidget())
        if (qobject_cast<QGroupBox*>(at)) return at;
    return root;
}

// Where Tab does not follow the layout of a shown, laid-out `root`: within a group it goes back
// up or, on the same line, back left; and it leaves a group box before all of that box's
// controls were reached. Each fault as "FROM -> TO".
inline std::vector<std::string> TabOrderFaults(QWidget* root) {
    std::vector<std::string> faults;
    const std::vector<QWidget*> order = TabOrder(root);
    std::vector<QWidget*> leftGroups;
    const auto place = [root](QWidget* control) { return QRect(control->mapTo(root, QPoint(0, 0)), control->size()); };
    for (size_t i = 1; i < order.size(); ++i) {
        QWidget* from = order[i - 1];
        QWidget* to = order[i];
        QWidget* group = GroupOf(from, root);
        const std::string step = WidgetPath(from, root) + " -> " + WidgetPath(to, root);
        if (group != GroupOf(to, root)) {
            if (group != root) leftGroups.push_back(group);
            if (std::find(leftGroups.begin(), leftGroups.end(), GroupOf(to, root)) != leftGroups.end())
                faults.push_back("back into a group: " + step);
            continue;
        }
        const QRect a = place(from), b = place(to);
        const bool sameLine = b.top() <= a.bottom() && a.top() <= b.bottom();
        if (b.bottom() < a.top() || (sameLine && b.right() < a.left())) faults.push_back(step);
    }
    return faults;
}

}  // namespace zbrv::test
