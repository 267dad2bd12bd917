#pragma once

#include <QPointer>
#include <QWidget>

namespace qs {

class Responder;

// The root of a pane's view tree. While the pane is a guest in another pane's window its
// controller is set here, so every view of the guest answers to that controller in the
// responder chain (menus, key equivalents and actions reach the pane holding the focus).
class PaneRootView : public QWidget {
    Q_OBJECT
public:
    explicit PaneRootView(QWidget* parent = nullptr);

    Responder* paneController() const { return m_paneController; }
    void setPaneController(Responder* controller);

private:
    QPointer<Responder> m_paneController;
};

} // namespace qs
