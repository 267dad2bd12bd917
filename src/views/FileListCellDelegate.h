#pragma once

#include "model/ThumbnailCache.h"
#include "platform/foundation/FileURL.h"
#include "views/FileListCell.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <optional>

#include <QLineEdit>

namespace qs {

// Draws the list's cells and edits names in place. A name cell shows the item's icon (or its
// thumbnail), its name and a dot in its tag colour; every cell of a cut item is drawn faint.
// Editing is a session: `beginEditing` opens the editor with the base name selected; when the
// editor closes, a changed, non-blank name goes to `onRenameCommit`, and `onRenameEnd` runs
// whatever the outcome (Escape puts the shown name back and commits nothing).
class FileListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Layout of a name cell, in points.
    static constexpr int iconSize = 18;
    static constexpr int iconLeading = 4;
    static constexpr int iconToLabel = 8;
    static constexpr int tagDotSize = 8;
    static constexpr int tagDotTrailing = 8;
    static constexpr int tagDotGap = 8;
    // Metadata cells keep their text this far from the cell's edges.
    static constexpr int metadataLeading = 4;
    static constexpr int metadataTrailing = 8;
    // Every list row is this tall.
    static constexpr int rowHeight = 26;
    // Thumbnails are asked for at this size, whatever the icon is drawn at, so every view
    // shares them.
    static constexpr double thumbnailSize = 64;
    static constexpr int nameFontPoints = 13;
    static constexpr int metadataFontPoints = 12;

    explicit FileListCellDelegate(QObject* parent = nullptr);

    std::function<void(const QString& name)> onRenameCommit;
    std::function<void()> onRenameEnd;

    // The open editor, if any.
    QLineEdit* editor() const { return m_editor; }
    bool isEditing() const { return m_editor != nullptr; }
    // Selects the name without its extension in the open editor.
    void selectBaseName();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The icon shown for the cell: the cached thumbnail when one is wanted and ready (asking
    // for it otherwise, and repainting the view when it arrives), else the file's icon.
    QIcon cellIcon(const QModelIndex& index, const QWidget* view) const;
    // Withdraws the thumbnail waits of rows that are no longer in sight (URLs not in
    // `inSight`), so that a fling over a folder of photos leaves no decodes queued for rows
    // long gone. A row that comes back asks again.
    void withdrawThumbnailsExcept(const std::unordered_set<FileURL>& inSight);
    // Thumbnails the cells wait for (tests).
    std::size_t thumbnailWaitCount() const { return m_thumbnailWaits.size(); }

private:
    // The roles the painter reads beside the text, asked of the model together.
    struct PaintedRoles {
        FileListCell::Kind kind = FileListCell::Kind::metadata;
        double opacity = 1;
        std::optional<QColor> tagColor;
        QString url;
        bool wantsThumbnail = false;
        QString symbol;
    };
    static PaintedRoles paintedRoles(const QModelIndex& index);

    QIcon cellIcon(const PaintedRoles& roles, const QWidget* view) const;
    void paintName(QPainter* painter, const QStyleOptionViewItem& option, const PaintedRoles& roles) const;
    QRect labelRect(const QStyleOptionViewItem& option, bool hasTagDot) const;

    mutable QPointer<QLineEdit> m_editor;
    mutable QString m_originalName;
    mutable std::optional<QString> m_committed;
    // The thumbnail each cell in sight waits for, by file.
    mutable std::unordered_map<FileURL, ThumbnailCache::WaitID> m_thumbnailWaits;
};

} // namespace qs
