/*
 * Follows an application from the text of its desktop entry to the command lines that start it.
 * The first cases parse entry text and expand Exec values into argument lists without reading any
 * folder. The fixture cases write entry files into a temporary directory, read them into an index
 * and ask which applications open a MIME type. The watching case goes through DesktopApplications,
 * whose index changes as folders change, so it runs the event loop until the expected names
 * appear.
 */
#include "platform/desktop/DesktopApplications.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/files/InotifyService.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// Builds the entry by hand instead of parsing it, so that Exec values parse() would refuse still
// reach expand(). The icon, name and path set here are what %i, %c and %k turn into in the cases
// below.
DesktopEntry entryWithExec(const QString& exec)
{
    DesktopEntry entry;
    entry.name = QStringLiteral("Viewer");
    entry.icon = QStringLiteral("viewer-icon");
    entry.filePath = QStringLiteral("/apps/viewer.desktop");
    // Two layers of escaping lie on an Exec value, and this removes the outer one, that of the
    // file format. In the file, "say \\"hi\\"" becomes "say \"hi\"" here, and expand() then undoes
    // the quoting and yields say "hi".
    entry.exec = DesktopExec::unescapeString(exec);
    return entry;
}

using Runs = std::vector<std::vector<std::string>>;

TEST(DesktopEntry, ParsesTheEntryGroupWithLocalizedNamesAndRefusesWhatIsNoApplication)
{
    // The action group repeats Name and Exec. A parser that read on past the first group would end
    // up with Other and other.
    const QByteArray text = "# comment\n"
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Viewer\n"
                            "Name[de]=Betrachter\n"
                            "Name[de_AT]=Schauer\n"
                            "Icon=viewer\n"
                            "Exec=viewer --open %F\n"
                            "MimeType=image/png;text/plain;\n"
                            "NoDisplay=false\n"
                            "[Desktop Action New]\n"
                            "Name=Other\n"
                            "Exec=other\n";
    // The text has no Name[de_DE], so the search goes on to de and finds Betrachter. Name[de_AT]
    // matches neither language asked for and must not be taken for sharing the prefix.
    const auto entry = DesktopEntry::parse(text, {QStringLiteral("de_DE"), QStringLiteral("de")});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Betrachter"));
    EXPECT_EQ(DesktopEntry::parse(text)->name, QStringLiteral("Viewer"));
    EXPECT_EQ(entry->icon, QStringLiteral("viewer"));
    EXPECT_EQ(entry->exec, QStringLiteral("viewer --open %F"));
    // The semicolon after text/plain closes the item and does not start an empty third one.
    EXPECT_EQ(entry->mimeTypes, (QStringList {QStringLiteral("image/png"), QStringLiteral("text/plain")}));
    EXPECT_FALSE(entry->noDisplay);

    // A broken Exec, such as an open quote or the unknown code %z, is refused at parsing already,
    // so it cannot surface only when the user starts the program.
    const QByteArray refused[] = {
        "Name=x\n[Desktop Entry]\nType=Application\nExec=x\n",        // a key before any group
        "[Other]\nName=x\n[Desktop Entry]\nType=Application\nExec=x\n", // not the first group
        "[Desktop Entry]\nType=Link\nName=x\nURL=https://x\n",
        "[Desktop Entry]\nType=Application\nExec=x\n",                 // no name
        "[Desktop Entry]\nType=Application\nName=x\n",                 // no Exec
        "[Desktop Entry]\nType=Application\nName=x\nExec=x \"unterminated\n",
        "[Desktop Entry]\nType=Application\nName=x\nExec=x %z\n",
        "[Desktop Entry\nType=Application\nName=x\nExec=x\n",
        "",
    };
    for (const QByteArray& bad : refused)
        EXPECT_FALSE(DesktopEntry::parse(bad)) << bad.toStdString();

    // An entry with Hidden=true parses although it lacks Type, Name and Exec. It has to survive
    // parsing to cancel an entry of the same id in a later folder.
    const auto hidden = DesktopEntry::parse("[Desktop Entry]\nHidden=true\n");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->hidden);
}

TEST(DesktopExec, QuotingEscapesAndFieldCodes)
{
    // In expected, each inner list is one start of the program, with the program first. No value
    // means that expand() refuses the command.
    struct Case {
        const char* exec;
        std::vector<std::string> files;
        std::optional<Runs> expected;
    };
    // %f takes one file, so /a and /b give two runs, while %F puts both into one. A command that
    // has no working file code gets the files appended; inside quotes %f is plain text, which is
    // why sh receives both "echo %f" and /a. The codes %d, %D, %n, %N, %v and %m vanish without
    // leaving an empty argument.
    const Case cases[] = {
        {"viewer %F", {"/a b", "/c"}, Runs {{"viewer", "/a b", "/c"}}},
        {"viewer %U", {"/a"}, Runs {{"viewer", "/a"}}},
        {"viewer %f", {"/a", "/b"}, Runs {{"viewer", "/a"}, {"viewer", "/b"}}},
        {"viewer --file=%f", {"/a"}, Runs {{"viewer", "--file=/a"}}},
        {"viewer %f", {}, Runs {{"viewer"}}},
        {"viewer", {"/a", "/b"}, Runs {{"viewer", "/a", "/b"}}},
        {"viewer %i %c %k 100%% %F", {"/a"},
         Runs {{"viewer", "--icon", "viewer-icon", "Viewer", "/apps/viewer.desktop", "100%", "/a"}}},
        {"viewer %d %D %n %N %v %m %F", {"/a"}, Runs {{"viewer", "/a"}}},
        {"\"/opt/my app/viewer\" --title \"say \\\\\"hi\\\\\" \\\\$HOME\" %F", {"/a"},
         Runs {{"/opt/my app/viewer", "--title", "say \"hi\" $HOME", "/a"}}},
        {"sh -c \"echo %f\"", {"/a"}, Runs {{"sh", "-c", "echo %f", "/a"}}},
        {"viewer\\sname %F", {"/a"}, Runs {{"viewer", "name", "/a"}}},
        {"viewer %x", {"/a"}, std::nullopt},
        {"viewer \"open", {"/a"}, std::nullopt},
        {"viewer a\"b\"", {"/a"}, std::nullopt},
        {"   ", {"/a"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExec::expand(entryWithExec(QString::fromUtf8(c.exec)), c.files), c.expected) << c.exec;
}

TEST(DesktopExec, AFileNameFullOfShellSyntaxStaysOneArgument)
{
    // The blank, the quotes and the $( ) would each mean something to a shell or to the Exec
    // quoting rules. The name must come out as one argument, character for character.
    const std::string path = "/tmp/a \"b\" $(touch x).txt";
    const auto runs = DesktopExec::expand(entryWithExec(QStringLiteral("viewer %f")), {path});
    ASSERT_TRUE(runs);
    EXPECT_EQ(*runs, (Runs {{"viewer", path}}));
    // Bytes that are not UTF-8 pass unchanged.
    const std::string raw = std::string("/tmp/caf") + char(0xe9);
    // A lone 0xe9 is not valid UTF-8, so a trip through QString would replace it and the program
    // would be given the name of another file. The prefix --in= has to be joined to the raw bytes.
    EXPECT_EQ(DesktopExec::expand(entryWithExec(QStringLiteral("viewer --in=%f")), {raw}), (Runs {{"viewer", "--in=" + raw}}));
}

// Two applications folders (the user's first) and the user's mimeapps.list.
class DesktopApplicationIndexTest : public ::testing::Test {
protected:
    // Supplies the group header and the type, so keys holds just the remaining lines. Folders
    // missing on the way to the file are created too, which the watching test relies on.
    void entry(const std::string& folder, const std::string& file, const std::string& keys)
    {
        temp.write(folder + "/" + file, "[Desktop Entry]\nType=Application\n" + keys);
    }
    DesktopApplicationIndex::Folders folders() const
    {
        return {{QString::fromStdString(temp / "user"), QString::fromStdString(temp / "system")},
                {QString::fromStdString(temp / "mimeapps.list")}};
    }
    // Sorts before comparing, so it shows the order a user sees and hides the index's own. A check
    // of the index's order has to call applicationsFor() itself.
    QStringList namesFor(const DesktopApplicationIndex& index, const QStringList& types)
    {
        QStringList names;
        for (const DesktopEntry& entry : DesktopApplications::sortedByName(index.applicationsFor(types)))
            names << entry.name;
        return names;
    }
    test::TempDir temp;
};

TEST_F(DesktopApplicationIndexTest, OrderShadowingHiddenEntriesAndAssociations)
{
    // Digits compare by value: App 9 comes before App 10, although the character 1 sorts before 9.
    entry("system", "app10.desktop", "Name=App 10\nExec=app10 %F\nMimeType=text/plain;\n");
    entry("system", "app9.desktop", "Name=App 9\nExec=app9 %F\nMimeType=text/plain;\n");
    // These two names differ in case alone. Both stay in the list, and their order is fixed as
    // Same, then same.
    entry("system", "same-b.desktop", "Name=Same\nExec=first %F\nMimeType=text/plain;\n");
    entry("system", "same-c.desktop", "Name=same\nExec=second %F\nMimeType=text/plain;\n");
    entry("system", "gone.desktop", "Name=Gone\nExec=gone %F\nMimeType=text/plain;\n");
    entry("user", "gone.desktop", "Name=Gone\nHidden=true\n");
    // The next three name text/plain and still must not be offered: one is marked NoDisplay, one
    // has a TryExec program that does not exist, and one has an unclosed quote in Exec.
    entry("system", "quiet.desktop", "Name=Quiet\nExec=quiet %F\nNoDisplay=true\nMimeType=text/plain;\n");
    entry("system", "missing.desktop",
        "Name=Missing\nExec=missing %F\nTryExec=/nonexistent/program\nMimeType=text/plain;\n");
    entry("system", "broken.desktop", "Name=Broken\nExec=broken \"%F\nMimeType=text/plain;\n");
    // The id of an entry in a subfolder joins the path with a dash, here sub-nested.desktop. It
    // names no MIME type, so it is listed solely through the added association below.
    entry("system", "sub/nested.desktop", "Name=Nested\nExec=nested %F\n");
    entry("system", "removed.desktop", "Name=Removed\nExec=removed %F\nMimeType=text/plain;\n");
    entry("user", "app9.desktop", "Name=App 9\nExec=user-app9 %F\nMimeType=text/plain;\n");
    temp.write("mimeapps.list", "[Added Associations]\ntext/plain=sub-nested.desktop;\n"
                                "[Removed Associations]\ntext/plain=removed.desktop;\n");

    const DesktopApplicationIndex index = DesktopApplicationIndex::read(folders(), {});
    EXPECT_EQ(namesFor(index, {QStringLiteral("text/plain")}),
        (QStringList {QStringLiteral("App 9"), QStringLiteral("App 10"), QStringLiteral("Nested"),
            QStringLiteral("Same"), QStringLiteral("same")}));
    // The user's entry shadows the system's of the same id.
    for (const DesktopEntry& found : index.applicationsFor({QStringLiteral("text/plain")}))
        if (found.name == QStringLiteral("App 9")) {
            EXPECT_EQ(found.exec, QStringLiteral("user-app9 %F"));
        }
    EXPECT_TRUE(index.applicationsFor({QStringLiteral("image/png")}).empty());
    // A parent type adds its applications after the type's own.
    entry("system", "images.desktop", "Name=Images\nExec=images %F\nMimeType=image/png;\n");
    // An index shows the folders as they were when it was read, so the new entry needs a second
    // read.
    const DesktopApplicationIndex again = DesktopApplicationIndex::read(folders(), {});
    // The order of the types asked for decides. Images leads because image/png comes first, though
    // by name App 9 would stand before it.
    const auto both = again.applicationsFor({QStringLiteral("image/png"), QStringLiteral("text/plain")});
    ASSERT_FALSE(both.empty());
    EXPECT_EQ(both.front().name, QStringLiteral("Images"));
}

TEST_F(DesktopApplicationIndexTest, AnApplicationsFolderMadeAfterLaunchIsWatchedFromItsFirstAppearance)
{
    // Neither the user's folder nor the one above it exists when the index is first read.
    DesktopApplications applications;
    const QString userFolder = QString::fromStdString(temp / "share/applications");
    applications.useFolders(DesktopApplicationIndex::Folders {{userFolder}, {QString::fromStdString(temp / "mimeapps.list")}});
    // Fetches the index anew on each call, so that a poll can see one read after a change.
    const auto namesNow = [&] { return namesFor(*applications.index(), {QStringLiteral("text/plain")}); };
    bool read = false;
    applications.whenLoaded(&applications, [&] { read = true; });
    // qWaitFor() runs the event loop while it polls, which lets the result of the background read
    // arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }));
    EXPECT_TRUE(namesNow().isEmpty());
    // The watches are added in the background after the first read; what is made before they
    // are in place is the launch's own race, not the one this test is about.
    InotifyService::shared().waitUntilAdded();

    entry("share/applications", "editor.desktop", "Name=Editor\nExec=editor %F\nMimeType=text/plain;\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesNow() == QStringList {QStringLiteral("Editor")}; }));
    // Watched as itself from then on: a second program is seen, and so is the folder made again
    // after it was removed.
    entry("share/applications", "viewer.desktop", "Name=Viewer\nExec=viewer %F\nMimeType=text/plain;\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesNow().size() == 2; }));
    // Takes the watched folder itself away, so its return can be noticed just from the folder
    // above.
    std::filesystem::remove_all(temp / "share/applications");
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesNow().isEmpty(); }));
    entry("share/applications", "viewer.desktop", "Name=Viewer\nExec=viewer %F\nMimeType=text/plain;\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return namesNow() == QStringList {QStringLiteral("Viewer")}; }));
}

TEST_F(DesktopApplicationIndexTest, MimeTypesComeFromTheNameAlone)
{
    // The path does not exist, so no content can be consulted. The second argument tells whether
    // the item is a folder.
    const QStringList types = DesktopApplicationIndex::mimeTypesOf("/nonexistent/notes.txt", false);
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.front(), QStringLiteral("text/plain"));
    EXPECT_EQ(DesktopApplicationIndex::mimeTypesOf("/nonexistent/folder", true), QStringList {QStringLiteral("inode/directory")});
    // HTML counts as a kind of plain text, so the list holds the parent type too and text editors
    // are offered for the page.
    EXPECT_TRUE(DesktopApplicationIndex::mimeTypesOf("/x/page.html", false).contains(QStringLiteral("text/plain")));
}

} // namespace
} // namespace qs
