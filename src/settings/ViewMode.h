#pragma once

namespace qs {

// The four file views of a pane, stored as the integers 0 to 3.
enum class ViewMode { icons = 0, list = 1, columns = 2, gallery = 3 };

} // namespace qs
