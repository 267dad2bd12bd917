/*
 * Checks that a cut list finds exactly the URLs assigned to it, keeps their order, and can share a
 * large list instead of copying it.
 */
#include "commands/CutList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qs {
namespace {

TEST(CutList, AnswersMembershipByTheWholeURLAndKeepsTheOrderItWasGiven)
{
    std::vector<FileURL> cut;
    for (int i = 0; i < 1000; ++i)
        cut.push_back(FileURL::fromPath("/work/item " + std::to_string(i) + ".txt"));
    cut.push_back(FileURL::fromPath(std::string("/work/folder"), true));
    CutList list;
    list = cut;
    EXPECT_EQ(list.urls(), cut);
    EXPECT_EQ(list.size(), 1001u);
    for (const FileURL& url : cut)
        EXPECT_TRUE(list.contains(url)) << url.path();
    EXPECT_FALSE(list.contains(FileURL::fromPath(std::string("/work/item 1000.txt"))));
    // The folder flag is part of a URL's identity: the same path as a file and as a folder are two
    // different entries.
    EXPECT_FALSE(list.contains(FileURL::fromPath(std::string("/work/item 1.txt/"), true)));
    EXPECT_FALSE(list.contains(FileURL::fromPath(std::string("/work/folder"), false)));

    // An assignment replaces the earlier cut and does not add to it.
    list = {FileURL::fromPath(std::string("/other"))};
    EXPECT_FALSE(list.contains(cut.front()));
    EXPECT_TRUE(list.contains(FileURL::fromPath(std::string("/other"))));
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.contains(FileURL::fromPath(std::string("/other"))));
}

TEST(CutList, AnswersForEveryItemOfALargeCutSharedWithTheSelection)
{
    // Large enough that the hashes are taken on several threads.
    auto cut = std::make_shared<std::vector<FileURL>>();
    for (int i = 0; i < 50000; ++i)
        cut->push_back(FileURL::fromPath("/large/item " + std::to_string(i) + ".txt"));
    CutList list;
    list = std::shared_ptr<const std::vector<FileURL>>(cut);
    // The same address shows that the list uses the shared vector itself.
    EXPECT_EQ(&list.urls(), cut.get());
    for (const FileURL& url : *cut)
        ASSERT_TRUE(list.contains(url)) << url.path();
    // Names just past the last index, 49999, look much like the members but must not be found.
    for (int i = 50000; i < 50100; ++i)
        EXPECT_FALSE(list.contains(FileURL::fromPath("/large/item " + std::to_string(i) + ".txt")));
}

} // namespace
} // namespace qs
