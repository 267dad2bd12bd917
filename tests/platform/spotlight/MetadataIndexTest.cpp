#include "platform/files/TagAttribute.h"
#include "platform/spotlight/MetadataIndex.h"
#include "platform/spotlight/MetadataQuery.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace qs {
namespace {

std::vector<std::string> indexedPaths(MetadataIndex& index, const std::string& folder)
{
    std::vector<std::string> paths;
    const bool answered = index.visit(folder, CancellationToken::none(), [&](const std::string& parent, std::string_view name, FileStatus::Type) {
        paths.push_back(parent + "/" + std::string(name));
        return true;
    });
    EXPECT_TRUE(answered);
    return paths;
}

std::vector<std::string> walkedPaths(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const MetadataResult& result :
        MetadataQuery::run({MetadataPredicate::constant(true), {MetadataScope::inFolder(FileURL::fromPath(folder, true))}, std::nullopt},
            CancellationToken::none()))
        paths.push_back(result.path->path());
    return paths;
}

TEST(MetadataIndex, AnswersInTheWalksOrderAndFollowsChangesWithoutARebuild)
{
    test::TempDir temp;
    temp.write("b/one.txt", "");
    temp.write("a/two.txt", "");
    temp.write("a/deeper/three.txt", "");
    temp.write("Tool.app/Contents/x", "");
    temp.write(".hidden/four.txt", "");
    MetadataIndex index(temp.path());
    EXPECT_FALSE(index.visit(temp.path(), CancellationToken::none(), [](const std::string&, std::string_view, FileStatus::Type) { return true; }));
    index.start();
    index.waitUntilReady();
    EXPECT_EQ(index.entryCount(), 7u);
    EXPECT_EQ(indexedPaths(index, temp.path()), walkedPaths(temp.path()));
    EXPECT_EQ(indexedPaths(index, temp / "a"), (std::vector<std::string> {temp / "a/deeper", temp / "a/two.txt", temp / "a/deeper/three.txt"}));
    EXPECT_FALSE(index.visit(temp / ".hidden", CancellationToken::none(), [](const std::string&, std::string_view, FileStatus::Type) { return true; }));
    EXPECT_FALSE(index.visit("/elsewhere", CancellationToken::none(), [](const std::string&, std::string_view, FileStatus::Type) { return true; }));

    // Made, renamed and deleted entries, a new folder with contents: the next visit sees them.
    temp.write("a/deeper/new.txt", "");
    ASSERT_EQ(std::rename((temp / "b/one.txt").c_str(), (temp / "b/renamed.txt").c_str()), 0);
    ASSERT_EQ(::unlink((temp / "a/two.txt").c_str()), 0);
    temp.write("c/d/e/five.txt", "");
    const std::vector<std::string> after = indexedPaths(index, temp.path());
    EXPECT_EQ(after, walkedPaths(temp.path()));
    EXPECT_NE(std::find(after.begin(), after.end(), temp / "a/deeper/new.txt"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), temp / "b/renamed.txt"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), temp / "c/d/e/five.txt"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), temp / "a/two.txt"), after.end());
    // A folder replaced by a file of the same name.
    temp.write("a/deeper/three.txt", "");
    ASSERT_EQ(std::system(("rm -r '" + temp / "c" + "' && touch '" + temp / "c" + "'").c_str()), 0);
    EXPECT_EQ(indexedPaths(index, temp.path()), walkedPaths(temp.path()));
}

TEST(MetadataIndex, ASearchSpreadOverThreadsKeepsTheWalksOrderAndItsCap)
{
    test::TempDir temp;
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 60; ++file)
            temp.write("f" + std::to_string(folder % 7) + "/g" + std::to_string(folder) + "/item" + std::to_string(file), "");
    MetadataIndex index(temp.path());
    index.start();
    index.waitUntilReady();
    const auto everything = [](const std::string&, std::string_view, FileStatus::Type) { return true; };
    const std::optional<std::vector<MetadataIndex::Match>> all = index.search(temp.path(), CancellationToken::none(), everything, std::nullopt);
    ASSERT_TRUE(all);
    std::vector<std::string> paths;
    for (const MetadataIndex::Match& match : *all)
        paths.push_back(match.path);
    EXPECT_EQ(paths, walkedPaths(temp.path()));
    const std::optional<std::vector<MetadataIndex::Match>> capped = index.search(temp.path(), CancellationToken::none(), everything, 1000);
    ASSERT_EQ(capped->size(), 1000u);
    for (size_t i = 0; i < 1000; ++i)
        EXPECT_EQ(capped->at(i).path, paths[i]);
}

TEST(MetadataIndex, SearchesOfTheHomeFolderSeeNewFilesAndTags)
{
    MetadataIndex& index = MetadataIndex::shared();
    index.start();
    index.waitUntilReady();
    test::TempDir inHome(QDir::homePath().toStdString());
    const std::string report = inHome.write("Quarter/q1 report.txt", "");
    const auto found = [&](const MetadataPredicate& predicate) {
        std::vector<std::string> paths;
        for (const MetadataResult& result : MetadataQuery::run({predicate, {MetadataScope::home()}, std::nullopt}, CancellationToken::none()))
            paths.push_back(result.path->path());
        return paths;
    };
    const MetadataPredicate byName = MetadataPredicate::contains(MetadataAttribute::fsName, QStringLiteral("REPORT"), {true, true, false});
    EXPECT_EQ(found(byName), std::vector<std::string> {report});
    const MetadataPredicate tagged = MetadataPredicate::equals(MetadataAttribute::userTags, QStringLiteral("urgent"), {true, false, false});
    EXPECT_TRUE(found(tagged).empty());
    ASSERT_EQ(TagAttribute::write(report, {QStringLiteral("Urgent")}), 0);
    EXPECT_EQ(found(tagged), std::vector<std::string> {report});
}

} // namespace
} // namespace qs
