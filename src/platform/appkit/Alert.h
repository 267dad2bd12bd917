#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qs {

enum class AlertStyle { warning, informational, critical };

// The optional check box under an alert's text ("Do not ask again" and the like).
struct AlertCheckBox {
    QString title;
    bool checked = false;
};

// An alert, shown as a sheet on a window or on its own. Buttons appear in the order given
// (the first is the default one); with none the alert has a single "OK".
struct Alert {
    AlertStyle style = AlertStyle::warning;
    QString messageText;
    QString informativeText;
    QStringList buttons;
    std::optional<AlertCheckBox> checkBox;
    // A widget shown under the text. The presenter takes it over while the alert shows and
    // deletes it after the completion ran, so the completion reads its values.
    QPointer<QWidget> accessory;
    // The widget that has the keyboard focus when the alert shows (the accessory's text field,
    // say); the default button's when none is given.
    QPointer<QWidget> initialFirstResponder;
    // The button (by index) whose action cannot be taken back, drawn as a warning.
    std::optional<int> destructiveButton;

    QStringList effectiveButtons() const
    {
        return buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    }
};

// The code of the first button; the n-th button (from 0) answers this plus n.
inline constexpr int alertFirstButtonReturn = 1000;

// The code of an alert that nobody answered because its window went away: no button's, so
// every completion that acts on a button takes it as a refusal.
inline constexpr int alertCancelledReturn = 0;

struct AlertResponse {
    int code = alertFirstButtonReturn;
    bool checkBoxChecked = false;

    int buttonIndex() const { return code - alertFirstButtonReturn; }
    bool cancelled() const { return code == alertCancelledReturn; }
};

using AlertCompletion = std::function<void(const AlertResponse&)>;

} // namespace qs
