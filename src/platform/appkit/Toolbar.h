#pragma once

#include <QPointer>
#include <QString>
#include <QToolBar>

#include <memory>
#include <vector>

namespace qs {

class Toolbar;

// One item of a toolbar: its identifier, the view that shows it, its label and tool tip, and
// whether it belongs to the navigational area at the leading edge.
struct ToolbarItem {
    QString identifier;
    QWidget* view = nullptr; // owned by the toolbar once inserted
    QString label;
    QString toolTip;
    bool navigational = false;
};

// What a toolbar asks its owner: which items it shows by default, which it may show, and the
// item for an identifier (nothing for one the delegate does not know).
class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate() = default;
    virtual QStringList toolbarDefaultItemIdentifiers(Toolbar& toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(Toolbar& toolbar) = 0;
    virtual std::optional<ToolbarItem> toolbarItemForItemIdentifier(
        Toolbar& toolbar, const QString& identifier, bool willBeInserted) = 0;
};

// A toolbar driven by item identifiers. It asks its delegate for the default items when it
// is first populated and for each item it inserts; the two space identifiers are its own.
// Navigational items always stand at the leading edge, before every other item, in the
// order they were inserted. Items are shown icon-only; the user cannot customise them.
class Toolbar : public QToolBar {
    Q_OBJECT
public:
    static inline const QString flexibleSpaceIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
    static inline const QString spaceIdentifier = QStringLiteral("NSToolbarSpaceItem");
    // The width of a fixed space.
    static constexpr int spaceWidth = 8;

    Toolbar(const QString& identifier, ToolbarDelegate* delegate, QWidget* parent = nullptr);

    QString identifier() const { return objectName(); }
    ToolbarDelegate* delegate() const { return m_delegate; }

    // Inserts the delegate's default items (once; later calls do nothing).
    void populate();
    // Inserts the item for the identifier at the index (clamped; a navigational item into the
    // leading area, any other after it). Identifiers that are not allowed, or for which the
    // delegate has no item, insert nothing; answers whether an item went in.
    bool insertItem(const QString& identifier, int index);
    void removeItem(int index);

    // The identifiers of the items as shown, from the leading edge.
    QStringList itemIdentifiers() const;
    int indexOf(const QString& identifier) const;
    // The item at the index, as it was made.
    const ToolbarItem& item(int index) const { return m_items.at(size_t(index)).item; }
    int count() const { return int(m_items.size()); }

private:
    struct Entry {
        ToolbarItem item;
        QAction* action = nullptr;
    };
    std::optional<ToolbarItem> makeItem(const QString& identifier);
    int navigationalCount() const;

    ToolbarDelegate* m_delegate;
    std::vector<Entry> m_items;
    bool m_populated = false;
};

} // namespace qs
