/*
 * Turns a symbol name into an icon by trying one source after another until one has a picture. A
 * constant table gives each known name its theme icon names and a stand-by from the widget style;
 * themeIconNames only reads that table, while icon() asks SymbolGlyphs before it. Style icons are
 * kept in a cache inside icon(), which holds for the current application style and is shared by
 * all callers without a lock, so calls belong on the GUI thread.
 */
#include "platform/appkit/Symbols.h"

#include "platform/appkit/SymbolGlyphs.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QStyle>

namespace qs::Symbols {

namespace {

struct Entry {
    // Tried from first to last, so the order is the order of preference.
    QStringList themeNames;
    // Built into every widget style, so some icon exists whatever theme is installed.
    QStyle::StandardPixmap fallback;
};

// Built on first use. Names that SymbolGlyphs also draws, such as "pin", "tag" and "terminal",
// never reach their theme names or stand-by in icon(); their entries matter to themeIconNames
// only. The reverse holds too: "pin.slash" is drawn but has no entry, so themeIconNames gives an
// empty list for it.
const QHash<QString, Entry>& table()
{
    static const QHash<QString, Entry> entries{
        {QStringLiteral("folder"), {{"folder"}, QStyle::SP_DirIcon}},
        {QStringLiteral("doc"), {{"text-x-generic"}, QStyle::SP_FileIcon}},
        {QStringLiteral("doc.on.doc"), {{"edit-copy"}, QStyle::SP_FileIcon}},
        {QStringLiteral("trash"), {{"user-trash"}, QStyle::SP_TrashIcon}},
        {QStringLiteral("sidebar.left"),
         {{"sidebar-show", "view-left-pane"}, QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("square.grid.2x2"),
         {{"view-grid", "view-app-grid"}, QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("list.bullet"), {{"view-list", "view-list-bullet"}, QStyle::SP_FileDialogListView}},
        {QStringLiteral("rectangle.split.3x1"),
         {{"view-file-columns", "view-dual"}, QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("rectangle.grid.1x2"),
         {{"view-paged", "view-continuous"}, QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("chevron.left"), {{"go-previous"}, QStyle::SP_ArrowBack}},
        {QStringLiteral("chevron.right"), {{"go-next"}, QStyle::SP_ArrowForward}},
        {QStringLiteral("magnifyingglass"),
         {{"edit-find", "system-search"}, QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("terminal"), {{"utilities-terminal"}, QStyle::SP_ComputerIcon}},
        {QStringLiteral("tag"), {{"tag", "bookmark-new"}, QStyle::SP_FileLinkIcon}},
        {QStringLiteral("info.circle"), {{"dialog-information"}, QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("arrow.down.circle"), {{"folder-download", "go-down"}, QStyle::SP_ArrowDown}},
        {QStringLiteral("eye"), {{"view-reveal", "view-visible"}, QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("externaldrive"), {{"drive-harddisk"}, QStyle::SP_DriveHDIcon}},
        {QStringLiteral("desktopcomputer"), {{"user-desktop", "computer"}, QStyle::SP_DesktopIcon}},
        {QStringLiteral("clock"), {{"document-open-recent"}, QStyle::SP_BrowserReload}},
        {QStringLiteral("person.2"), {{"system-users"}, QStyle::SP_DirHomeIcon}},
        {QStringLiteral("house"), {{"user-home", "go-home"}, QStyle::SP_DirHomeIcon}},
        {QStringLiteral("icloud"), {{"weather-overcast", "folder-cloud"}, QStyle::SP_DriveNetIcon}},
        {QStringLiteral("network"), {{"network-workgroup"}, QStyle::SP_DriveNetIcon}},
        {QStringLiteral("pin"), {{"view-pin"}, QStyle::SP_DialogApplyButton}},
        {QStringLiteral("pin.fill"), {{"view-pin"}, QStyle::SP_DialogApplyButton}},
        // The sidebar's rows.
        {QStringLiteral("internaldrive"), {{"drive-harddisk-system", "drive-harddisk"}, QStyle::SP_DriveHDIcon}},
        {QStringLiteral("externaldrive.connected.to.line.below"),
         {{"folder-remote", "network-server"}, QStyle::SP_DriveNetIcon}},
        {QStringLiteral("eject.fill"), {{"media-eject"}, QStyle::SP_ArrowUp}},
        {QStringLiteral("menubar.dock.rectangle"), {{"user-desktop"}, QStyle::SP_DesktopIcon}},
        {QStringLiteral("photo.on.rectangle"), {{"folder-pictures", "image-x-generic"}, QStyle::SP_DirIcon}},
        {QStringLiteral("film"), {{"folder-videos", "video-x-generic"}, QStyle::SP_DirIcon}},
        {QStringLiteral("music.note"), {{"folder-music", "audio-x-generic"}, QStyle::SP_DirIcon}},
        {QStringLiteral("app.dashed"), {{"applications-other", "folder"}, QStyle::SP_DirIcon}},
        {QStringLiteral("books.vertical"), {{"folder-documents", "folder"}, QStyle::SP_DirIcon}},
        {QStringLiteral("globe"), {{"folder-publicshare", "applications-internet"}, QStyle::SP_DirIcon}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"),
         {{"folder-development", "text-x-script"}, QStyle::SP_DirIcon}},
        {QStringLiteral("folder.badge.gearshape"), {{"folder-saved-search", "edit-find"}, QStyle::SP_DirIcon}},
        {QStringLiteral("circle.fill"), {{"media-record"}, QStyle::SP_DialogYesButton}},
        {QStringLiteral("hourglass"), {{"content-loading", "process-working", "appointment-soon"}, QStyle::SP_BrowserReload}},
        // The update button's install and failure states, and a filter without a match.
        {QStringLiteral("shippingbox"), {{"package-x-generic", "system-software-install"}, QStyle::SP_DriveCDIcon}},
        {QStringLiteral("exclamationmark.triangle"), {{"dialog-warning"}, QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("line.3.horizontal.decrease"), {{"view-filter", "edit-find"}, QStyle::SP_FileDialogListView}},
        {QStringLiteral("chevron.up"), {{"go-up"}, QStyle::SP_ArrowUp}},
        {QStringLiteral("chevron.down"), {{"go-down"}, QStyle::SP_ArrowDown}},
        // The search suggestions' name and contents rows.
        {QStringLiteral("textformat"), {{"format-text-bold", "insert-text"}, QStyle::SP_FileIcon}},
        {QStringLiteral("doc.text.magnifyingglass"), {{"document-preview", "edit-find"}, QStyle::SP_FileDialogContentsView}},
    };
    return entries;
}

} // namespace

QStringList themeIconNames(const QString& symbol)
{
    // An unknown name yields a default Entry, whose list is empty; nothing is added to the table.
    return table().value(symbol).themeNames;
}

QIcon icon(const QString& symbol)
{
    // Our own drawing first: the toolbar's symbols look alike whatever theme is installed,
    // and forms that no theme names apart (pin and pin.fill) stay apart.
    if (std::optional<QIcon> drawn = SymbolGlyphs::icon(symbol))
        return *drawn;
    // The lookup may fail, and the iterator is compared with the end again below, because an
    // unknown name still has to get an icon.
    const auto it = table().constFind(symbol);
    if (it != table().constEnd()) {
        for (const QString& name : it->themeNames) {
            // Both forms of a name are tried before the next name. "eye" asks for
            // view-reveal-symbolic, view-reveal, view-visible-symbolic and view-visible, so a
            // fitting icon in full colour wins over a symbolic one further down the list.
            for (const QString& candidate : {name + QStringLiteral("-symbolic"), name}) {
                // Asked first because fromTheme gives a null icon for a name the theme lacks, and
                // returning that would end the search too early.
                if (QIcon::hasThemeIcon(candidate))
                    return QIcon::fromTheme(candidate);
            }
        }
    }
    // Reached by names without a table entry and by those whose theme names are all missing.
    // "hourglass" then gets SP_BrowserReload, while an unknown name gets SP_FileIcon.
    const QStyle::StandardPixmap fallback
        = it != table().constEnd() ? it->fallback : QStyle::SP_FileIcon;
    // The style reads its icons from image files at every call, and rows ask for theirs at
    // every paint: each is made once per style.
    static QPointer<QStyle> cachedStyle;
    // Keyed by the standard pixmap and not by the symbol, so "film" and "music.note", which both
    // fall back to SP_DirIcon, share one icon.
    static QHash<int, QIcon> cachedFallbacks;
    QStyle* style = QApplication::style();
    // Icons of a former style must not outlive a change of style. The QPointer turns null when its
    // style is destroyed, so a new style that happens to get the same address is not taken for the
    // old one.
    if (cachedStyle != style) {
        cachedStyle = style;
        cachedFallbacks.clear();
    }
    auto cached = cachedFallbacks.constFind(int(fallback));
    // insert returns the position of the new icon, so a first request and a repeated one both end
    // in the same return.
    if (cached == cachedFallbacks.constEnd())
        cached = cachedFallbacks.insert(int(fallback), style->standardIcon(fallback));
    return *cached;
}

} // namespace qs::Symbols
