/*
 * Checks the rules that decide which files are built into the program, and then the resulting set
 * of files. The first half feeds ignore-list text through parse_ignore_list into an IgnoreStack
 * and asks it about single paths, with no disk access. The second half has a registration function
 * fill an EmbeddedAssets, then compares its paths with a fixed list and its bytes with the fixture
 * folder in the source tree. A reader over the same object shows that reads lend out the
 * registered bytes.
 */
#include "asset_test_embedded.hpp"
#include "engine/asset/embed/ignore_rules.hpp"
#include "engine/asset/embedded_assets.hpp"
#include "engine/asset/sources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace engine::asset;
using namespace engine::asset::embed;

namespace {

// Lists are pushed in the order given, outer folder first, each with the folder its patterns are
// relative to. A fresh stack per call keeps one case from leaking into the next.
bool ignored_by(const std::vector<std::pair<std::string, std::string>>& lists, const std::string& path,
                bool folder = false) {
    IgnoreStack stack;
    for (const auto& [dir, text] : lists) stack.push(dir, parse_ignore_list(text));
    return stack.ignored(path, folder);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // An empty file makes this insertion set the fail bit on s, but str() still gives the empty
    // string wanted here.
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AssetIgnoreRules, FollowTheUsualIgnoreFileSemantics) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> lists;
        const char* path;
        bool folder;
        bool ignored;
    };
    const Case cases[] = {
        // A folder that lives on disk only: everything but the list itself.
        {{{"spritesheets", "*\n!.gitignore\n"}}, "spritesheets/icons.png", false, true},
        {{{"spritesheets", "*\n!.gitignore\n"}}, "spritesheets/.gitignore", false, false},
        {{{"spritesheets", "*\n!.gitignore\n"}}, "spritesheets_other/x.png", false, false},
        // Folder-only patterns.
        {{{"sprites", "interface/\nabilities/\n"}}, "sprites/interface", true, true},
        {{{"sprites", "interface/\nabilities/\n"}}, "sprites/static", true, false},
        {{{"sprites", "interface/\n"}}, "sprites/interface", false, false},  // a file named so stays
        {{{"maps", "png/\nbackups/\nduskmere/\n"}}, "maps/duskmere.ldtk", false, false},
        {{{"maps", "png/\nbackups/\nduskmere/\n"}}, "maps/backups", true, true},
        // Unanchored names match at any depth; anchored ones only below the list's folder.
        {{{"", "*.bak\n"}}, "a/b/c.bak", false, true},
        {{{"", "/top.txt\n"}}, "top.txt", false, true},
        {{{"", "/top.txt\n"}}, "a/top.txt", false, false},
        {{{"", "a/*.txt\n"}}, "a/x.txt", false, true},
        {{{"", "a/*.txt\n"}}, "a/b/x.txt", false, false},
        {{{"", "a/**/x.txt\n"}}, "a/x.txt", false, true},
        {{{"", "a/**/x.txt\n"}}, "a/b/c/x.txt", false, true},
        {{{"", "**/cache\n"}}, "deep/er/cache", true, true},
        {{{"", "docs/**\n"}}, "docs/a/b.md", false, true},
        {{{"", "file?.txt\n"}}, "file1.txt", false, true},
        {{{"", "file?.txt\n"}}, "file10.txt", false, false},
        {{{"", "[ab]*.txt\n"}}, "b1.txt", false, true},
        {{{"", "[!ab]*.txt\n"}}, "b1.txt", false, false},
        // Comments, blank lines, escapes, CRLF and the last match winning.
        {{{"", "# *.txt\n\n"}}, "x.txt", false, false},
        {{{"", "\\#hash.txt\n"}}, "#hash.txt", false, true},
        {{{"", "*.txt\r\n!keep.txt\r\n"}}, "keep.txt", false, false},
        {{{"", "!keep.txt\n*.txt\n"}}, "keep.txt", false, true},
        // A deeper list overrides the one above it.
        {{{"", "*.json\n"}, {"data", "!*.json\n"}}, "data/a.json", false, false},
    };
    for (const auto& c : cases) {
        // The path and the text of the last list identify the failing row, since all rows share
        // this one line.
        EXPECT_EQ(ignored_by(c.lists, c.path, c.folder), c.ignored) << c.path << " with " << c.lists.back().second;
    }
}

TEST(AssetEmbeddedFileSet, HoldsTheFolderMinusItsIgnoreLists) {
    EmbeddedAssets files;
    asset_test::register_fixture_files(files);
    std::vector<std::string> paths;
    for (const auto& e : files.entries()) paths.emplace_back(e.path);
    const std::vector<std::string> expected = {
        "data/.embedignore", "data/a.json",     "data/keep.skip",    "nested/deep/.embedignore",
        "nested/deep/sub/only_here.txt",        "nested/empty.txt",  "readme.txt",
        "sheets/.embedignore",                  "sprites/.embedignore", "sprites/static/chest.txt",
    };
    // Vector equality checks the order too, so entries() has to run in byte order of the paths:
    // '.' sorts before 'a', which puts data/.embedignore ahead of data/a.json. The ignore lists
    // are themselves part of the set.
    EXPECT_EQ(paths, expected);
}

TEST(AssetEmbeddedFileSet, BytesMatchTheFilesAndAreReadInPlace) {
    auto files = std::make_shared<EmbeddedAssets>();
    asset_test::register_fixture_files(*files);
    // The macro is a string literal joined to the next one at compile time, so the comparison is
    // against the files in the source tree.
    const std::filesystem::path root = DUSKMERE_SOURCE_DIR "/tests/asset/fixtures/embed_tree";
    for (const auto& e : files->entries()) {
        std::string disk = read_file(root / std::string(e.path));
        std::string embedded(reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size());
        EXPECT_EQ(embedded, disk) << e.path;
    }
    EmbeddedAssetReader reader(files);
    auto first = reader.read("readme.txt");
    auto second = reader.read("readme.txt");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->is_borrowed());
    EXPECT_EQ(first->data(), second->data());  // the same bytes, not copies
    EXPECT_EQ(first->data(), files->get("readme.txt")->data());
    EXPECT_TRUE(files->get("nested/empty.txt").has_value());
    // An empty file is present with zero bytes, which a caller can tell from a missing one, where
    // get gives no value.
    EXPECT_EQ(files->get("nested/empty.txt")->size(), 0u);
    // Exact match only: no normalisation or case folding at this level.
    EXPECT_FALSE(files->contains("./readme.txt"));
    EXPECT_FALSE(files->contains("README.txt"));
}
