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
//   POST not encodable        500 {"error":"cannot encode settings"}
//                                 (its encoding exceeds kSettingsEncodingLimit)
//   POST not written          500 {"error":"cannot write settings"}
//   POST stored               200 {"ok":true}
//   other method              405 {"error":"method not allowed"}
//
// Of the request the handler reads only the method (byte for byte) and the
// body, which the connection loop has read through kSettingsBodyLimit.
//
// A save never leaves the file truncated or mixed: the new document is
// written and flushed to a temporary file beside it, which then replaces it
// in one step (settings_file.h). Within the process a lock, shared by every
// copy of the handler, keeps those replacements apart and keeps reads from
// meeting one; writing and flushing happen outside it. A read-only
// settings.json is refused, never made writable.
#pragma once

#include <cstddef>
#include <filesystem>

#include "http/message.h"

namespace zentavo::services {

// Bytes of a POST body that the endpoint reads; the rest is never read.
inline constexpr std::size_t kSettingsBodyLimit = 65536;

// The most bytes a stored document may take. The layout indents each line by
// its depth, so a body of nested arrays well within kSettingsBodyLimit could
// otherwise become a settings file of hundreds of megabytes; such a POST is
// answered 500 {"error":"cannot encode settings"}. Real settings are a few
// kilobytes, and the largest flat body encodes to well under a megabyte.
inline constexpr std::size_t kSettingsEncodingLimit = std::size_t{8} << 20;

// The handler of /api/settings for the document at `settingsPath`. The
// handler and its copies may run on several threads at once, and may
// outlive every other object of the program.
http::Handler settingsHandler(std::filesystem::path settingsPath);

}  // namespace zentavo::services
