// The settings endpoint, /api/settings: GET answers the stored settings
// document as it is on disk ({} before the first save); POST replaces it
// with the posted object (or null), decoded and re-encoded in the fixed
// layout of json::encode. Other methods are refused with 405.
//
// Replies (error replies in the plain-text form of reply.h):
//   GET  read                 200 the file's bytes, unchanged
//   GET  missing              200 {}                  (no file is created)
//   GET  other failure        500 {"error":"cannot read settings"}
//   POST body not read        400 {"error":"invalid body"}
//   POST not object or null   400 {"error":"invalid json"}
//   POST cannot be stored     422 {"error":"settings nested too deeply"}
//                                 (deeper than kSettingsMaxDepth levels)
//                             422 {"error":"settings too large"}
//                                 (its encoding exceeds kSettingsEncodingLimit)
//   POST file not replaceable 409 {"error":"settings file is read-only"}
//                                 (the file, its folder or its volume refuse
//                                 the replacement, or the copy below)
//   POST overtaken            200 {"ok":true,"superseded":true}
//                                 (a newer save has already been stored; this
//                                 one changes nothing, http::Request::overtaken)
//   POST not written          500 {"error":"cannot write settings"}
//   POST stored               200 {"ok":true}
//   other method              405 {"error":"method not allowed"}
// A 4xx answer to a POST would be the same for the same document and file,
// so the page sends it again only after a change.
//
// Of the request the handler reads the method (byte for byte), the body,
// which the connection loop has read through kSettingsBodyLimit, and
// whether it was overtaken.
//
// Nothing the user saved is lost to a save:
// - A save never leaves the file truncated or mixed: the new document is
//   written and flushed to a temporary file beside it, which then replaces
//   it in one step (settings_file.h).
// - A file that the page cannot use is first kept beside it
//   (settings_copies.h: once for the same bytes, at most ten copies): bytes
//   that are no readable document (not JSON, or not an object; a UTF-8
//   byte-order mark first is allowed, as Notepad writes one), and documents
//   whose members have types the page reads as missing and replaces with its
//   defaults (cities that are no list). Files that hold nothing (white
//   space, or the null that a save of null stores) are not kept. If the copy
//   cannot be made, or the file cannot be read at all, the save is refused
//   and the file stays.
// - Saves are committed one at a time, in the order they reach the store;
//   the route runs them on a thread of their own (http::Work::serial), where
//   a save whose header arrived before that of one already stored is
//   overtaken, so an earlier document never replaces a later one.
// - A store, made once per run, removes every temporary file that saves
//   killed midway left behind (settings_file.h), however young: one copy
//   of the host runs per folder, so none is another save's in progress, and
//   the space they hold is free before the run's first save.
// A read-only settings.json is refused, never made writable.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/message.h"
#include "json/value.h"

namespace zentavo::services {

// Bytes of a POST body that the endpoint reads; the rest is never read.
inline constexpr std::size_t kSettingsBodyLimit = 65536;

// The most bytes a stored document may take. The layout indents each line by
// its depth, so a body of nested arrays well within kSettingsBodyLimit could
// otherwise become a settings file of hundreds of megabytes. A document of
// the body limit nested a few levels deep, as real settings are, grows at
// most about four times when laid out (an array of one-digit numbers), so
// sixteen times the limit refuses only documents nested for no good reason.
inline constexpr std::size_t kSettingsEncodingLimit = 16 * kSettingsBodyLimit;

// The deepest nesting of objects and arrays a stored document may have. The
// page's own documents are five levels deep; the limit leaves room for
// what a newer version may add, and refuses documents nested for no good
// reason by their depth, before their layout is made.
inline constexpr std::size_t kSettingsMaxDepth = 64;

// The settings document on disk, shared by every copy of the handler and by
// the host's own reads and writes of it. Thread-safe; one per process and
// settings file, so that its saves keep their order.
class SettingsStore {
 public:
  // Removes the temporary files of saves killed midway (see above).
  explicit SettingsStore(std::filesystem::path settingsPath);

  // The file's bytes as they are; nothing when it does not exist.
  base::Result<std::optional<std::string>> read() const;

  // Replaces the document with `encoded`, keeping a file the page cannot
  // use first (see above). Fails when the file could not be replaced; it is
  // then unchanged, and cannotBeReplaced() tells whether the file system
  // refused it.
  base::Status save(std::string_view encoded);

  // The member `key` of the stored document; nothing when the file is
  // missing, is no readable document, or lacks the member.
  std::optional<json::Value> member(std::string_view key) const;

  // Sets the member `key` of the stored document, leaving the rest of it
  // as it is (a missing file becomes a document of that one member).
  // Refused when the stored document cannot be read as an object: a file
  // the host cannot read is never replaced by a member of its own.
  base::Status setMember(std::string_view key, json::Value value);

 private:
  // `keep`: whether a file that the page cannot use is kept first.
  base::Status saveLocked(std::string_view encoded, const std::optional<std::string>& current,
                          bool keep);

  const std::filesystem::path path_;
  // Reads share it; a replacement takes it alone, so a read never meets one
  // (on Windows an open reader would also make the replacement fail).
  mutable std::shared_mutex replacing_;
  // Held for the whole of a save, from reading the file it replaces to the
  // replacement, so that saves commit in the order they took it.
  std::mutex saving_;
};

// Whether a failed save was refused by the file system: a read-only file
// (or Windows attribute), folder or volume, or an immutable file; not a
// failure that may clear by itself.
bool cannotBeReplaced(const base::Error& error);

// The handler of /api/settings over `store`. The handler and its copies may
// run on several threads at once, and may outlive every other object of
// the program.
http::Handler settingsHandler(std::shared_ptr<SettingsStore> store);

// The same over a store of its own for the document at `settingsPath`.
http::Handler settingsHandler(std::filesystem::path settingsPath);

}  // namespace zentavo::services
