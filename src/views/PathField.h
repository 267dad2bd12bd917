#pragma once

#include <QLineEdit>

namespace qs {

// The field in the bottom bar where a path is typed.
class PathField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

} // namespace qs
