// The one content-type lookup of the static file handler.
//
// 1. The built-in table, by the name's extension, first as written, then in
//    lower case.
// 2. Completed, at first use, by the system's table: the "Content Type"
//    values under HKEY_CLASSES_ROOT on Windows, /etc/mime.types elsewhere
//    (content_type_win32.cpp, content_type_posix.cpp). A system entry
//    overrides a built-in one, except that "text/plain" for ".js" is
//    ignored: browsers refuse to run modules served that way.
// 3. When the extension is unknown, the caller sniffs the content
//    (sniff.h).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zentavo::files {

// The content type for a file name, or nothing when its extension is not
// in the table. Thread-safe; the table is built once and never destroyed,
// so the server's threads may still use it while the process exits.
std::optional<std::string> contentTypeByName(std::string_view fileName);

// Starts building the table on a thread of its own, so that the first
// request, which would otherwise build it (reading /etc/mime.types or the
// registry takes milliseconds), finds it ready or waits only for the rest.
// Without a thread to spare, the first request builds it. Only the first
// call does anything.
void preloadContentTypes();

// The extension of a file name: from the last "." of its last element on,
// "" when there is none ("a.tar.gz" gives ".gz", ".htaccess" itself).
std::string_view extensionOf(std::string_view fileName);

// An extension table: the built-in rows, and system rows on top. Built
// before the first answer that needs it, so it is made to be built fast:
// each type is kept once (a mime.types text whole, as read) and the rows
// point into it.
class ContentTypeTable {
 public:
  // The built-in rows.
  ContentTypeTable();
  // The rows point into the table's own storage.
  ContentTypeTable(const ContentTypeTable&) = delete;
  ContentTypeTable& operator=(const ContentTypeTable&) = delete;

  // A row from the system's table. `extension` starts with "." and has at
  // least one more character, else the row is ignored. A text type without
  // a charset gets "; charset=utf-8" (the page's files are UTF-8, and the
  // built-in text rows say so too). "text/plain" for ".js", with or without
  // parameters, is ignored.
  void addSystemRow(std::string_view extension, std::string_view contentType);

  // The rows of a mime.types file: "type ext1 ext2 ...", extensions without
  // their dot, "#" starting a comment.
  void addMimeTypesText(std::string text);

  std::optional<std::string> lookup(std::string_view fileName) const;

 private:
  // The type a system row gives, as the table keeps it (see addSystemRow);
  // nothing when it gives none. Points into `type`'s storage, or into a
  // completed copy kept by the table.
  std::optional<std::string_view> systemType(std::string_view type);
  void setSystemRow(std::string_view extension, std::string_view type);
  void set(std::string_view extension, std::string_view contentType);

  // Where the rows' types live: texts read from the system, and types
  // completed with a charset. A deque never moves what it holds.
  std::deque<std::string> kept_;
  std::unordered_map<std::string, std::string_view> exact_;
  std::unordered_map<std::string, std::string_view> lowered_;
};

// Adds the system's rows to `table`; one definition per platform.
void addSystemContentTypes(ContentTypeTable& table);

}  // namespace zentavo::files
