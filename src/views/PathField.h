#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/foundation/LatestTask.h"
#include "views/PathCompletion.h"
#include "views/PathFieldTexts.h"

#include <QLineEdit>

#include <functional>
#include <optional>

class QCompleter;
class QStringListModel;

namespace qs {

// The field in the bottom bar where a path is typed, with proposals for the path component
// before the caret. Return commits the path, Escape (also while the proposals show) cancels;
// with a proposal highlighted, Return takes it and commits, and Tab takes it and goes on typing.
// Every name commits to its own bytes: the text the field began with and each proposal taken
// lead back to the bytes they stand for, whatever the name's blanks and encoding.
//
// The proposals never wait for the disk: the folder being typed into is read once in the
// background (a newer folder supersedes the read), and each keystroke filters the entries
// already read. Main thread only.
class PathField : public QLineEdit {
    Q_OBJECT
public:
    explicit PathField(QWidget* parent = nullptr);
    ~PathField() override;

    // The text field itself (the field is the widget).
    QLineEdit* field() { return this; }

    // Shows the field with the folder's path, focuses it and selects the whole text.
    void begin(const FileURL& folder);
    // Hides the field and drops what was typed; nothing when it is hidden already.
    void end();
    // Return: the trimmed text names a folder (onCommit), or nothing is left (onCancel).
    void commit();

    // The folder named by a committed text, trimmed of spaces and tabs at both ends; nothing is
    // left of a blank one. A text that is or continues one of the known texts (the text the
    // field began with, a proposal taken) keeps their bytes, and the blanks a known name ends
    // with. A leading tilde is the home folder; a relative text is taken inside `base`.
    static std::optional<FileURL> committedURL(const QString& text, const FileURL& base, const PathFieldTexts& known);
    // A text as typed (not trimmed) made a URL: tilde expanded, relative to `base`; nothing
    // for an empty text.
    static std::optional<FileURL> typedURL(const QString& text, const FileURL& base);
    // The same for a text given as its bytes.
    static std::optional<FileURL> typedBytesURL(const std::string& bytes, const FileURL& base);
    // Whether a text begins with "~name", whose home only the account database knows (which
    // may ask a directory server): such a text is made a URL off the main thread.
    static bool namesAccount(const QString& text);

    std::function<void(const FileURL&)> onCommit;
    std::function<void()> onCancel;

    // The proposals now offered (tests), and whether their list shows.
    QStringList proposals() const;
    bool proposalsShowing() const;
    // Whether a folder is being read for proposals (tests).
    bool isReadingFolder() const { return m_folderRead.isRunning(); }
    // The list of proposals (tests drive its keys).
    QWidget* proposalList() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textWasEdited();
    void showProposals();
    void folderArrived(PathCompletion::FolderEntries folder);
    void acceptProposal(int row);
    // Return, Enter and Tab with a proposal highlighted: takes it (and commits on Return);
    // false when the key is not theirs.
    bool takeHighlightedProposal(int key);
    void hideProposals();
    void cancel();

    QCompleter* m_completer;
    QStringListModel* m_proposalModel;
    // Where the typing began: a text committed unchanged goes there, and relative texts
    // are taken inside it.
    FileURL m_beganAt;
    PathFieldTexts m_knownTexts;
    // The last folder read, the range of the proposals shown and each proposal's bytes.
    std::optional<PathCompletion::FolderEntries> m_folder;
    PathCompletion::Range m_range;
    std::vector<std::string> m_proposalBytes;
    LatestTask m_folderRead;
    LatestTask m_commitRead;
    std::string m_readingFolder;
    bool m_isCompleting = false;
};

} // namespace qs
