/*
 * Checks how a file name leads to a Content-Type value: from the built-in rows, after rows are
 * added singly or parsed from mime.types text, and through the free function contentTypeByName.
 * The table tests share no state, since each builds its own ContentTypeTable and compares lookups
 * with a list of cases. What contentTypeByName returns can depend on the machine, so its test
 * keeps to names whose answer must hold everywhere.
 */
#include "files/content_type.h"

#include <gtest/gtest.h>

namespace zentavo::files {
namespace {

TEST(ContentTypeTable, StartsFromTheBuiltInRows) {
  const ContentTypeTable table;
  struct Case {
    std::string_view name;
    // An unknown extension gives nullopt, which the comparison keeps apart from an empty type.
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {"a.avif", "image/avif"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.gif", "image/gif"},
      {"a.htm", "text/html; charset=utf-8"},
      {"index.html", "text/html; charset=utf-8"},
      {"a.jpeg", "image/jpeg"},
      {"a.jpg", "image/jpeg"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"a.json", "application/json"},
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"a.pdf", "application/pdf"},
      {"a.png", "image/png"},
      {"a.svg", "image/svg+xml"},
      {"a.wasm", "application/wasm"},
      {"a.webp", "image/webp"},
      {"a.xml", "text/xml; charset=utf-8"},
      // The extension is the last one, of the last element, any case.
      {"INDEX.HTML", "text/html; charset=utf-8"},
      {"Photo.JpG", "image/jpeg"},
      {"a.tar.png", "image/png"},
      {"dir.png/file", std::nullopt},
      {"README", std::nullopt},
      {"file.", std::nullopt},
      {"a.unknownext", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(table.lookup(c.name), c.type) << c.name;
}

// For scripts, text/plain is turned down but application/javascript is taken: the three .js rows
// leave the built-in type in place, while .mjs changes.
TEST(ContentTypeTable, LetsSystemRowsOverrideButNotPlainTextScripts) {
  ContentTypeTable table;
  table.addSystemRow(".xml", "application/xml");
  table.addSystemRow(".md", "text/markdown");
  // A text type that names its charset keeps it, whereas text/markdown above comes back with utf-8
  // appended.
  table.addSystemRow(".csv", "text/csv; charset=windows-1252");
  // The refusal must hold for an extension in capitals, with a charset parameter, and for a
  // mixed-case type without a space after the semicolon.
  table.addSystemRow(".JS", "text/plain");
  table.addSystemRow(".js", "text/plain; charset=utf-8");
  table.addSystemRow(".js", "Text/Plain;charset=UTF-8");
  table.addSystemRow(".mjs", "application/javascript");
  table.addSystemRow(".Foo", "application/x-foo");
  // These last three rows must leave no entry: nothing after the dot, no leading dot, no type.
  table.addSystemRow(".", "application/x-dot");
  table.addSystemRow("bar", "application/x-bar");
  table.addSystemRow(".empty", "");
  struct Case {
    std::string_view name;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {"a.xml", "application/xml"},
      {"a.md", "text/markdown; charset=utf-8"},
      {"a.csv", "text/csv; charset=windows-1252"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.JS", "text/javascript; charset=utf-8"},
      {"a.mjs", "application/javascript"},
      {"a.Foo", "application/x-foo"},
      {"a.FOO", "application/x-foo"},  // found in lower case
      {"a.", std::nullopt},
      {"a.bar", std::nullopt},
      {"a.empty", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(table.lookup(c.name), c.type) << c.name;
}

TEST(ContentTypeTable, ReadsMimeTypesFiles) {
  ContentTypeTable table;
  // A line holds a type, then its extensions without dots, parted by spaces or tabs. Refusal works
  // per extension: js keeps its built-in type while txt is taken from the same line. The last line
  // has no newline and must still count.
  table.addMimeTypesText(
      "# comment line with text/x-nothing nothing\n"
      "application/x-zen\tzen zentavo\n"
      "\n"
      "text/x-note note # a trailing comment ignored\r\n"
      "text/plain js txt\n"
      "image/x-lonely\n"
      "   application/x-indented   ind   ");
  struct Case {
    std::string_view name;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {"a.zen", "application/x-zen"},
      {"a.zentavo", "application/x-zen"},
      {"a.note", "text/x-note; charset=utf-8"},
      {"a.a", std::nullopt},
      {"a.ignored", std::nullopt},
      {"a.txt", "text/plain; charset=utf-8"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.ind", "application/x-indented"},
      {"a.nothing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(table.lookup(c.name), c.type) << c.name;
}

TEST(ContentTypeByName, KeepsTheTypesThePageNeeds) {
  // Whatever the system's table says, these stay usable by a browser.
  EXPECT_EQ(contentTypeByName("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeByName("app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeByName("main.css"), "text/css; charset=utf-8");
  EXPECT_EQ(contentTypeByName("icon.png"), "image/png");
  EXPECT_EQ(contentTypeByName("no-extension"), std::nullopt);
}

}  // namespace
}  // namespace zentavo::files
