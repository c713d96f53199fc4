// Names that screen readers read for controls that have no label of their own beside them:
// one of several controls in a row, a cell of a table, a part of a time.
#pragma once
#include <initializer_list>

#include <QString>

class QWidget;

namespace zbrv {

// Gives `control` its accessible name and a label relation with the same text. Qt reads most
// controls by their accessible name, but on Linux desktops it reads a list box by its current
// entry and leaves the list's name to the label that names it as its buddy; a label kept
// hidden beside the control gives that relation. A control that a shown label already names
// as its buddy keeps that relation. An empty name takes the hidden label away.
void SetSpokenName(QWidget* control, const QString& name);

// A caption as a spoken name: without the mnemonic '&' and the trailing ':'.
QString SpokenText(const QString& caption);

// `parts` joined as one name, ", " between them, empty parts left out.
QString SpokenName(std::initializer_list<QString> parts);

}  // namespace zbrv
