/*
 * Checks how asset paths written as text are normalised, refused, taken apart and resolved against
 * one another, and how text is escaped before it is shown. AssetPath::parse gives either a
 * normalised path or an error text, and resolve keeps a reference found inside one asset within
 * the same root. The tests share no state, and the files they name need not exist, since only the
 * text is examined.
 */
#include "engine/asset/asset_path.hpp"

#include <gtest/gtest.h>

using engine::asset::AssetPath;

TEST(AssetPath, NormalisesSeparatorsDotsAndParentSteps) {
    struct Case {
        const char* input;
        const char* normalised;
    };
    // A parent step cancels the folder before it, so "a/../b.png" becomes "b.png", and backslashes
    // count as separators. Whatever follows '#' is a label, not part of the path, so its slashes
    // stay as they are.
    const Case cases[] = {
        {"splash_logo.png", "splash_logo.png"},
        {"a/../b.png", "b.png"},
        {"./a/./b.png", "a/b.png"},
        {"a//b///c.png", "a/b/c.png"},
        {"a\\b\\c.png", "a/b/c.png"},
        {"maps/../spritesheets/x.png", "spritesheets/x.png"},
        {"folder/", "folder"},
        {"embedded://fonts/a.otf", "embedded://fonts/a.otf"},
        {"file.tm.json#orc", "file.tm.json#orc"},
        {"a/../file.idx#label/with/slashes", "file.idx#label/with/slashes"},
    };
    for (const auto& c : cases) {
        auto path = AssetPath::parse(c.input);
        ASSERT_TRUE(path) << c.input << ": " << path.error();
        EXPECT_EQ(path->to_string(), c.normalised) << c.input;
    }
}

TEST(AssetPath, RefusesPathsThatLeaveTheAssetFolder) {
    struct Case {
        const char* input;
        const char* reason;
    };
    // What counts is the depth along the way: in "a/../../secret.txt" the first ".." returns to
    // the root and the second leaves it. A colon is refused inside a file name too, not only after
    // a drive letter. "a/.." stays inside the folder but leaves no file to load.
    const Case cases[] = {
        {"../secret.txt", "outside the asset folder"},
        {"a/../../secret.txt", "outside the asset folder"},
        {"a/b/../../../secret.txt", "outside the asset folder"},
        {"..", "outside the asset folder"},
        {"/etc/passwd", "absolute paths are not allowed"},
        {"\\\\server\\share\\x", "absolute paths are not allowed"},
        {"C:/Windows/x.png", "drive letters"},
        {"C:\\x.png", "drive letters"},
        {"a/file.png:stream", "drive letters"},
        {"", "empty"},
        {".", "names no file"},
        {"a/..", "names no file"},
        {"file.png#", "label after '#' is empty"},
        {"bad source://x.png", "not a valid source name"},
        {"disk:///etc/passwd", "absolute paths are not allowed"},
    };
    for (const auto& c : cases) {
        auto path = AssetPath::parse(c.input);
        // The streamed text is evaluated only when the check fails, that is, when a path exists to
        // print.
        ASSERT_FALSE(path) << c.input << " was accepted as " << path->to_string();
        EXPECT_NE(path.error().find(c.reason), std::string::npos) << c.input << ": " << path.error();
        EXPECT_NE(path.error().find("Refused asset path"), std::string::npos) << path.error();
    }
    // The explicit length keeps the zero byte and what follows; without it the view would end at
    // "a", which is a valid name.
    auto nul = AssetPath::parse(std::string_view("a\0b.png", 7));
    EXPECT_FALSE(nul);
}

TEST(AssetPath, PartsExtensionsAndParent) {
    auto p = *AssetPath::parse("abilities/bow_actions.ability.json");
    EXPECT_EQ(p.file_name(), "bow_actions.ability.json");
    EXPECT_EQ(p.parent(), "abilities");
    // Longest first, so a loader for the compound "ability.json" can be matched before a general
    // one for "json".
    EXPECT_EQ(p.extensions(), (std::vector<std::string_view>{"ability.json", "json"}));

    auto root_file = *AssetPath::parse("entities.json");
    EXPECT_FALSE(root_file.parent().has_value());
    // The whole name is never its own extension: a loader of "entities.json" files does not
    // match the bare file "entities.json" by extension.
    EXPECT_EQ(root_file.extensions(), (std::vector<std::string_view>{"json"}));
    // The leading dot belongs to the name and starts no extension.
    EXPECT_TRUE(AssetPath::parse(".gitignore")->extensions().empty());
    EXPECT_TRUE(AssetPath::parse("README")->extensions().empty());

    auto labelled = *AssetPath::parse("templates/a.tm.json#orc");
    EXPECT_EQ(labelled.path(), "templates/a.tm.json");
    EXPECT_EQ(labelled.label(), "orc");
    EXPECT_EQ(labelled.without_label().to_string(), "templates/a.tm.json");
}

TEST(AssetPath, ResolvesNeighboursButNotOutsideTheRoot) {
    auto project = *AssetPath::parse("maps/duskmere.ldtk");
    // Resolved from the folder of the file, not from the file itself: "maps" plus ".." is the
    // root.
    EXPECT_EQ(project.resolve("../spritesheets/lands.png")->to_string(), "spritesheets/lands.png");
    EXPECT_EQ(project.resolve("tiles/a.png")->to_string(), "maps/tiles/a.png");
    // Here a leading slash means the asset root, although parse() refuses a path that starts with
    // one.
    EXPECT_EQ(project.resolve("/fonts/a.otf")->to_string(), "fonts/a.otf");
    EXPECT_EQ(AssetPath::parse("top.ldtk")->resolve("x.png")->to_string(), "x.png");
    // The result stays in the source of the file that holds the reference.
    EXPECT_EQ(AssetPath::parse("embedded://maps/m.ldtk")->resolve("../x.png")->to_string(), "embedded://x.png");

    // The project lies one folder deep, so the second ".." leaves the root.
    auto escape = project.resolve("../../outside.png");
    ASSERT_FALSE(escape);
    EXPECT_NE(escape.error().find("outside the asset folder"), std::string::npos) << escape.error();
    // A reference may not name a source of its own, even a valid one.
    EXPECT_FALSE(project.resolve("disk://x.png"));
    EXPECT_FALSE(project.resolve("C:/x.png"));
}

TEST(AssetPath, PrintableTextCannotFakeLogLinesOrDriveTheTerminal) {
    struct Case {
        std::string input;
        const char* shown;
    };
    // Backslashes are doubled so that an escaped newline differs from a backslash and an n that
    // were really in the text. Bytes that form no valid UTF-8 are written one by one in hex: "cut"
    // ends after two bytes of a three-byte character, and both are shown.
    const Case cases[] = {
        {"sprites/ok.png", "sprites/ok.png"},
        {"a\n[ERROR] fake.png", "a\\n[ERROR] fake.png"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"}, // UTF-8 stays readable
        {"csi\xc2\x9b", "csi\\u{009b}"},                          // a C1 control in UTF-8
        {"raw\x9b", "raw\\x9b"},                                   // a lone byte that is no UTF-8
        {"cut\xe2\x9c", "cut\\xe2\\x9c"},
        {"long\xc0\xaf", "long\\xc0\\xaf"}, // overlong '/'
    };
    for (const auto& c : cases) EXPECT_EQ(engine::asset::printable(c.input), c.shown) << c.shown;
}
