#pragma once

#include <QUuid>

#include <utility>

namespace qs {

// One question the pane asks the disk in the background that may go unanswered for long (a
// hung network mount): at most one read of it runs at a time, so repeated events cannot tie
// up the task pool; an ask while one runs is remembered and asked once more when the answer
// comes. Only the answer of the latest read counts.
class DiskCheck {
public:
    // Whether the caller starts a read now, under token(); false while one still runs.
    bool begin()
    {
        if (m_running) {
            m_askedAgain = true;
            return false;
        }
        m_running = true;
        m_askedAgain = false;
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
    bool m_running = false;
    bool m_askedAgain = false;
};

} // namespace qs
