#pragma once

#include "platform/appkit/SheetPresenter.h"

#include <QPointer>

#include <map>

class QDialog;

namespace qs {

// Shows alerts as dialogs opened asynchronously (open(), never a nested event loop):
// window-modal on the frame of the window's tab group, application-modal without a window
// (or while the window is in no frame on screen). The buttons stand in the alert's order from right to left, the
// first one rightmost and default. Escape answers a button titled "Cancel" when there is
// one and does nothing otherwise.
class DialogSheetPresenter : public SheetPresenter {
    Q_OBJECT
public:
    using SheetPresenter::SheetPresenter;
    ~DialogSheetPresenter() override;

    // The dialog showing for the window, if any (for tests and for focus handling).
    QDialog* dialogFor(const Window* window) const;

protected:
    void present(Window* window, const Alert& alert) override;
    void dismiss(const Window* window) override;

private:
    std::map<const Window*, QPointer<QDialog>> m_dialogs;
};

} // namespace qs
