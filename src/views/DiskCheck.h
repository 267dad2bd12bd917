#pragma once

#include "platform/foundation/FileURL.h"

#include <QUuid>

#include <utility>

namespace qs {

// One question the pane asks the disk in the background about a folder, which a hung network
// mount may leave unanswered for long: at most one read about the same folder runs at a time,
// so repeated events cannot tie up the task pool; an ask while it runs is remembered and
// asked once more when the answer comes. An ask about another folder starts at once (the
// older answer no longer counts). Only the answer of the latest read counts.
class DiskCheck {
public:
    // Whether the caller starts a read about the folder now, under token().
    bool begin(const FileURL& folder)
    {
        if (m_running && folder == m_folder) {
            m_askedAgain = true;
            return false;
        }
        m_running = true;
        m_askedAgain = false;
        m_folder = folder;
        m_token = QUuid::createUuid();
        return true;
    }
    const QUuid& token() const { return m_token; }
    // The read with this token answered: whether its answer is the current one.
    bool end(const QUuid& token)
    {
        if (token != m_token)
            return false;
        m_running = false;
        return true;
    }
    // Whether another ask came while the read ran (and forgets it).
    bool takeAskedAgain() { return std::exchange(m_askedAgain, false); }

private:
    QUuid m_token;
    FileURL m_folder;
    bool m_running = false;
    bool m_askedAgain = false;
};

} // namespace qs
