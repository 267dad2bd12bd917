#pragma once

#include <string>
#include <vector>

class QWidget;

namespace qs::test {

// What a window lays out badly of its texts, one line per fault, none when every text shows
// whole: a visible label whose text (each wrapped line of it) runs past its rectangle, a
// button, check box, pop-up or field smaller than its text needs, a control outside the window
// (or outside the scrolled content holding it), and two controls that overlap.
std::vector<std::string> textLayoutFaults(QWidget& window);

} // namespace qs::test
