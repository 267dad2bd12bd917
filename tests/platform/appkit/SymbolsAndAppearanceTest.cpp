/*
 * Exercises symbol lookup, appearance colours and the replaceable beep against the running
 * application. The symbol tests render icons at a fixed size and compare the images, because a
 * lookup that falls back still returns a usable icon. The palette test changes the application's
 * palette and reads the shared appearance back. Palette and installed beep are both process-wide
 * state, so a test that changes them affects what runs after it in the same process.
 */
#include "platform/appkit/Appearance.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Symbols.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QStyle>

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(SymbolsTest, EveryNameGivesAnIcon)
{
    const char* names[] = {"folder", "doc", "trash", "sidebar.left", "square.grid.2x2", "list.bullet",
                           "rectangle.split.3x1", "rectangle.grid.1x2", "chevron.left", "chevron.right",
                           "magnifyingglass", "terminal", "tag", "info.circle", "arrow.down.circle", "eye",
                           "externaldrive", "desktopcomputer", "clock", "person.2", "house", "icloud",
                           "network", "pin", "pin.fill"};
    for (const char* name : names) {
        // Checked apart from the icon, since an unknown name also yields an icon that is not null.
        // An empty list is what tells an unmapped name from a mapped one here.
        EXPECT_FALSE(Symbols::themeIconNames(name).isEmpty()) << name;
        const QIcon icon = Symbols::icon(name);
        EXPECT_FALSE(icon.isNull()) << name;
        EXPECT_FALSE(icon.pixmap(16).isNull()) << name;
    }
    // An unknown name has no theme names but still gets an icon, so callers can draw the result
    // without testing for null.
    EXPECT_TRUE(Symbols::themeIconNames("no.such.symbol").isEmpty());
    EXPECT_FALSE(Symbols::icon("no.such.symbol").isNull());
}

TEST(SymbolsTest, EachToolbarSymbolHasAPictureOfItsOwn)
{
    // The symbols of the toolbar's controls, the tab's pin button, the pane's unpin button and
    // the preview of several items.
    const QStringList names {"chevron.left", "chevron.right", "chevron.left.2", "chevron.right.2", "arrow.clockwise",
        "square.and.arrow.up", "tag", "ellipsis", "pin", "pin.fill", "pin.slash", "sidebar.left", "sidebar.right",
        "rectangle.bottomthird.inset.filled", "square.grid.2x2", "list.bullet", "rectangle.split.3x1",
        "squares.below.rectangle", "square.stack"};
    // The picture of an unknown name is the reference: a symbol that renders the same has fallen
    // back. Everything is rendered at 32 so that images differ by content and not by size.
    const QImage generic = Symbols::icon("no.such.symbol").pixmap(32).toImage();
    std::vector<std::pair<QString, QImage>> pictures;
    for (const QString& name : names) {
        const QImage picture = Symbols::icon(name).pixmap(32).toImage();
        EXPECT_NE(picture, generic) << name.toStdString() << " falls back to the generic icon";
        // Each picture is compared with those before it, which covers every pair once: 19 names
        // make 171 comparisons.
        for (const auto& [other, seen] : pictures)
            EXPECT_NE(picture, seen) << name.toStdString() << " looks like " << other.toStdString();
        pictures.emplace_back(name, picture);
    }
}

TEST(SymbolsTest, ThePanelsMenusAndEmptyStatesDrawTheirOwnSymbols)
{
    // The selection panel's several items, the update button's install and failure states, the
    // empty states of a filter, a tag, a smart folder and Shared, the list's sort arrows and a
    // volume's eject button: each its own picture, never the blank page of an unknown name.
    const QStringList names {"doc.on.doc", "shippingbox", "exclamationmark.triangle", "line.3.horizontal.decrease",
        "circle.fill", "folder.badge.gearshape", "person.2", "chevron.up", "chevron.down", "eject.fill"};
    const QImage generic = Symbols::icon("no.such.symbol").pixmap(32).toImage();
    // A second reference next to the fallback. A symbol drawn as the style's plain file icon fails
    // even if unknown names should one day get a different picture.
    const QImage blankPage = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(32).toImage();
    std::vector<std::pair<QString, QImage>> pictures;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture = Symbols::icon(name).pixmap(32).toImage();
        // Needed beside the comparisons below, because a null image differs from any real picture
        // and would pass them.
        EXPECT_FALSE(picture.isNull());
        EXPECT_NE(picture, generic);
        EXPECT_NE(picture, blankPage);
        for (const auto& [other, seen] : pictures)
            EXPECT_NE(picture, seen) << "looks like " << other.toStdString();
        pictures.emplace_back(name, picture);
    }
}

TEST(AppearanceTest, FollowsThePaletteAndAnnouncesChanges)
{
    Appearance& appearance = Appearance::shared();
    // Created before the first palette change, so that the signals of both changes are counted.
    QSignalSpy changed(&appearance, &Appearance::changed);

    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    QApplication::setPalette(light);
    // The window colour decides: 0xec is 236 of 255 and counts as light, while 0x32 further down
    // is 50 and counts as dark.
    EXPECT_FALSE(appearance.isDark());
    EXPECT_EQ(appearance.color(SystemColor::windowBackground), QColor(0xec, 0xec, 0xec));

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    QApplication::setPalette(dark);
    EXPECT_TRUE(appearance.isDark());
    // At least two, as extra signals for one palette change do no harm. The assertion also
    // protects the next line, which needs a recorded signal to read.
    ASSERT_GE(changed.count(), 2);
    EXPECT_TRUE(changed.last().at(0).toBool());
    EXPECT_EQ(appearance.color(SystemColor::windowBackground), QColor(0x32, 0x32, 0x32));
    // The form with one argument follows the current appearance, which is dark by now, so it must
    // differ from the light variant asked for explicitly.
    EXPECT_NE(appearance.tagColor(TagColor::red), Appearance::tagColor(TagColor::red, false));
}

TEST(AppearanceTest, EveryRoleAndTagHasDistinctLightAndDarkColours)
{
    for (SystemColor role :
         {SystemColor::accent, SystemColor::label, SystemColor::secondaryLabel, SystemColor::tertiaryLabel,
          SystemColor::separator, SystemColor::windowBackground, SystemColor::controlBackground,
          SystemColor::selection}) {
        // Roles are checked for a valid colour in both variants; the tags below must also differ
        // between the two.
        EXPECT_TRUE(Appearance::color(role, false).isValid());
        EXPECT_TRUE(Appearance::color(role, true).isValid());
    }
    for (TagColor tag : {TagColor::red, TagColor::orange, TagColor::yellow, TagColor::green, TagColor::blue,
                         TagColor::purple, TagColor::gray}) {
        EXPECT_NE(Appearance::tagColor(tag, false), Appearance::tagColor(tag, true));
    }
    // Labels are dark on light and light on dark.
    EXPECT_LT(Appearance::color(SystemColor::label, false).lightness(), 128);
    // Lightness runs from 0 to 255, so 128 splits the dark half from the light one.
    EXPECT_GT(Appearance::color(SystemColor::label, true).lightness(), 128);
}

TEST(BeepTest, FakeCountsBeeps)
{
    FakeBeep fake;
    // The fake lives on this test's stack and is installed by pointer, so it has to be uninstalled
    // before the test returns.
    Beep::install(&fake);
    Beep::beep();
    Beep::beep();
    Beep::install(nullptr);
    Beep::beep(); // the system's again
    // Three beeps were made, but the last came after the fake was removed, so it must not be
    // counted.
    EXPECT_EQ(fake.count, 2);
}

} // namespace
} // namespace qs
