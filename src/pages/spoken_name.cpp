// Spoken names: the accessible name and a hidden buddy label.
#include "pages/spoken_name.h"

#include <QLabel>
#include <QWidget>

namespace zbrv {
namespace {

// The object name of the hidden labels, so that they are told from the shown ones.
constexpr const char* kSpokenLabel = "spokenLabel";

}  // namespace

QString SpokenText(const QString& caption) {
    QString text = caption;
    // "&&" is a shown "&"; a single one marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

QString SpokenName(std::initializer_list<QString> parts) {
    QString name;
    for (const QString& part : parts) {
        const QString text = SpokenText(part);
        if (text.isEmpty()) continue;
        if (!name.isEmpty()) name += QStringLiteral(", ");
        name += text;
    }
    return name;
}

void SetSpokenName(QWidget* control, const QString& name) {
    if (!control) return;
    if (control->accessibleName() != name) control->setAccessibleName(name);
    QWidget* parent = control->parentWidget();
    if (!parent) return;
    QLabel* spoken = nullptr;
    bool shownBuddy = false;
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() != control) continue;
        if (label->objectName() == QLatin1String(kSpokenLabel))
            spoken = label;
        else
            shownBuddy = true;
    }
    if (name.isEmpty() || shownBuddy) {
        delete spoken;
        return;
    }
    if (!spoken) {
        spoken = new QLabel(parent);
        spoken->setObjectName(QString::fromLatin1(kSpokenLabel));
        spoken->setVisible(false);  // never laid out or painted; it only names the control
        spoken->setBuddy(control);
    }
    // A buddy label would take a single '&' as its mnemonic.
    QString text = name;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (spoken->text() != text) spoken->setText(text);
}

}  // namespace zbrv
