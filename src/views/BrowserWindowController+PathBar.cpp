// The bottom bar as it stands until the path bar is built: the folder's crumbs, the status
// line and the pane controls.
#include "app/BrowserWindowController.h"
#include "browser/ClickableBarView.h"
#include "views/PathField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qs {

namespace {

// Height of the bottom bar, in points.
constexpr int bottomBarHeight = 28;

} // namespace

QWidget* BrowserWindowController::makePathBar()
{
    auto* bar = new ClickableBarView;
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(bottomBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 0, 10, 0);
    pathBar->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pathBar);
    layout->addWidget(pathField);
    pathField->hide();
    layout->addStretch(1);
    layout->addWidget(statusLabel);
    cancelOperationButton->setText(QStringLiteral("Stop"));
    cancelOperationButton->hide();
    layout->addWidget(cancelOperationButton);
    paneControls->hide();
    layout->addWidget(paneControls);
    return bar;
}

void BrowserWindowController::updatePathBar()
{
    QLayout* crumbs = pathBar->layout();
    while (QLayoutItem* item = crumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const FileURL* folder = location.folderURL();
    if (!folder)
        return;
    std::vector<QString> names;
    for (FileURL step = *folder;; step = step.deletingLastPathComponent()) {
        names.push_back(step.path() == "/" ? QStringLiteral("/") : step.lastPathComponentDisplay());
        if (step.path() == "/")
            break;
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name != names.rbegin())
            crumbs->addWidget(new QLabel(QStringLiteral("›")));
        crumbs->addWidget(new QLabel(*name));
    }
}

} // namespace qs
