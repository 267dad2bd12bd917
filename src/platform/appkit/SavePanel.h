#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qs {

// The save panel: asks where to save a file, window-modal and asynchronous (the caller goes
// on at once; the completion gets the chosen URL, or nothing when the user cancels). The
// process uses one panel, which tests replace with a scripted one. Main thread only.
class SavePanel {
public:
    struct Request {
        FileURL directory;     // where the panel starts
        QString proposedName;  // the name it proposes
        QString message;       // the line above the file browser
    };
    using Completion = std::function<void(const std::optional<FileURL>& chosen)>;

    virtual ~SavePanel() = default;
    // Shows the panel over the window (application-modal without one).
    virtual void begin(QWidget* window, const Request& request, Completion completion) = 0;

    // The installed panel; the dialog panel when none is.
    static SavePanel& shared();
    // Installs a panel (not owned); null goes back to the dialog panel.
    static void install(SavePanel* panel);
};

// A save panel whose answers a test gives.
class FakeSavePanel : public SavePanel {
public:
    void begin(QWidget* window, const Request& request, Completion completion) override;
    // Answers the oldest open request; false when none is open.
    bool answer(const std::optional<FileURL>& chosen);

    std::vector<Request> requests;

private:
    std::vector<Completion> m_open;
};

} // namespace qs
