// A declared page whose controls stand in group boxes side by side: forms of labelled
// controls, or rows of several controls (a weekly schedule, names with their letters).
#pragma once
#include <span>

#include "pages/declared_page.h"

namespace zbrv {

struct ControlGroup {
    const char* title;
    std::span<const FieldBinding> controls;
    int row = 0;  // place in the page's grid of groups
    int column = 0;
    // 0: a form, one control per line. n: lines of n controls each (a heading first names the
    // line); a run of BCD numbers shares one cell as "hh : mm : ss".
    int perRow = 0;
    std::span<const char* const> headers = {};  // captions over the cells of the lines
    std::span<const FieldBinding> lead = {};    // a form above the lines (their selector)
    int rowSpan = 1;                            // rows of the page's grid the group takes
};

class CGroupedPage : public CDeclaredPage {
    Q_OBJECT
public:
    // The declaration's own controls stand above the groups.
    CGroupedPage(const PageDeclaration& declaration, std::span<const ControlGroup> groups, QWidget* parent = nullptr);

private:
    QWidget* MakeLines(const ControlGroup& group);
};

}  // namespace zbrv
