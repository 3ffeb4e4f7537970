#include "services/settings.h"

#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "http/reply.h"
#include "json/decode.h"
#include "json/encode.h"
#include "os/log.h"
#include "services/settings_copies.h"
#include "services/settings_file.h"

namespace zentavo::services {

namespace {

// The stored document: an object, once a byte-order mark is skipped.
// Nothing for any other bytes (which are no readable document).
std::optional<json::Value> storedDocument(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  auto document = json::decode(bytes);
  if (!document || !document->isObject()) return std::nullopt;
  return std::move(*document);
}

// Only white space, or nothing: a file with nothing in it to lose.
bool isBlank(std::string_view bytes) {
  return base::trimSpace(bytes).empty();
}

// The members whose value the page reads as missing when it has another
// type, and then replaces with its defaults at its first save, without
// anything the user did: a document that has one of them is kept before a
// save replaces it. Members the page keeps as they are until the user
// changes them (a theme of 5) are not listed. Null is as good as missing.
struct MemberType {
  std::string_view key;
  bool (json::Value::*is)() const;
};
constexpr MemberType kPageMembers[] = {
    {"cities", &json::Value::isArray},
};

// Whether the page would replace a member of `document` that holds
// something with its defaults.
bool hasUnusableMembers(const json::Value& document) {
  const auto& members = document.asObject();
  for (const MemberType& member : kPageMembers) {
    const auto found = members.find(member.key);
    if (found != members.end() && !found->second.isNull() && !(found->second.*member.is)()) {
      return true;
    }
  }
  return false;
}

// Whether replacing the file could lose something the user wrote: it has
// content and is no document, or a document the page cannot use. A null
// document, which a save of null stores, holds nothing either.
bool needsKeeping(std::string_view bytes) {
  if (isBlank(bytes)) return false;
  if (auto document = storedDocument(bytes)) return hasUnusableMembers(*document);
  auto value = json::decode(bytes);
  return !(value && value->isNull());
}

http::Response jsonError(http::Status status, std::string_view message) {
  // The error form replaces the JSON content type set first.
  http::Response response = http::jsonReply(status, "");
  http::setErrorReply(response, status, message);
  return response;
}

http::Response answerRead(const SettingsStore& store) {
  auto bytes = store.read();
  if (!bytes)
    return jsonError(http::Status::internal_server_error, R"({"error":"cannot read settings"})");
  if (!bytes->has_value()) return http::jsonReply(http::Status::ok, "{}");
  http::Response response = http::jsonReply(http::Status::ok, "");
  response.body.front() = std::move(**bytes);
  return response;
}

http::Response answerSave(SettingsStore& store, const http::Request& request) {
  if (request.bodyError) return jsonError(http::Status::bad_request, R"({"error":"invalid body"})");
  std::string encoded;
  {
    auto document = json::decode(request.body, kSettingsMaxDepth);
    if (!document && json::nestedTooDeeply(document.error())) {
      return jsonError(http::Status::unprocessable_entity,
                       R"({"error":"settings nested too deeply"})");
    }
    if (!document || !(document->isObject() || document->isNull())) {
      return jsonError(http::Status::bad_request, R"({"error":"invalid json"})");
    }
    auto encoding = json::encode(*document, kSettingsEncodingLimit);
    if (!encoding) {
      return jsonError(http::Status::unprocessable_entity, R"({"error":"settings too large"})");
    }
    encoded = std::move(*encoding);
  }
  if (request.overtaken) return http::jsonReply(http::Status::ok, R"({"ok":true,"superseded":true})");
  if (auto saved = store.save(encoded); !saved) {
    if (cannotBeReplaced(saved.error())) {
      return jsonError(http::Status::conflict, R"({"error":"settings file is read-only"})");
    }
    return jsonError(http::Status::internal_server_error, R"({"error":"cannot write settings"})");
  }
  return http::jsonReply(http::Status::ok, R"({"ok":true})");
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path settingsPath) : path_(std::move(settingsPath)) {
  removeTemporaries(path_);
}

base::Result<std::optional<std::string>> SettingsStore::read() const {
  std::shared_lock guard(replacing_);
  return readSettingsFile(path_);
}

base::Status SettingsStore::save(std::string_view encoded) {
  std::lock_guard guard(saving_);
  auto current = read();
  // A file that cannot be read is no read-only one (cannotBeReplaced).
  if (!current) return std::unexpected(base::Error::plain(current.error().message));
  return saveLocked(encoded, *current, true);
}

std::optional<json::Value> SettingsStore::member(std::string_view key) const {
  auto bytes = read();
  if (!bytes || !bytes->has_value()) return std::nullopt;
  auto document = storedDocument(**bytes);
  if (!document) return std::nullopt;
  auto& members = document->asObject();
  const auto found = members.find(key);
  if (found == members.end()) return std::nullopt;
  // Moved, not copied: copying recurses over a value's depth.
  return std::move(found->second);
}

base::Status SettingsStore::setMember(std::string_view key, json::Value value) {
  std::lock_guard guard(saving_);
  auto current = read();
  if (!current) return std::unexpected(current.error());
  json::Value document = json::Value::Object{};
  if (current->has_value() && !isBlank(**current)) {
    auto stored = storedDocument(**current);
    if (!stored) {
      return std::unexpected(base::Error::plain("the settings document is not readable"));
    }
    document = std::move(*stored);
  }
  document.asObject().insert_or_assign(std::string(key), std::move(value));
  auto encoded = json::encode(document, kSettingsEncodingLimit);
  if (!encoded) return std::unexpected(encoded.error());
  // Nothing to keep: the rest of the document stays as it is.
  return saveLocked(*encoded, *current, false);
}

base::Status SettingsStore::saveLocked(std::string_view encoded,
                                       const std::optional<std::string>& current, bool keep) {
  if (keep && current && needsKeeping(*current)) {
    const std::tm now = os::localTime(std::time(nullptr));
    if (auto kept = keepBrokenCopy(path_, *current, now); !kept) return kept;
  }
  // The slow part, writing and flushing, holds off no reader.
  auto pending = PendingSettingsFile::prepare(path_, encoded);
  if (!pending) return std::unexpected(pending.error());
  std::unique_lock guard(replacing_);
  return pending->commit();
}

bool cannotBeReplaced(const base::Error& error) {
  return error.code == std::errc::permission_denied ||
         error.code == std::errc::operation_not_permitted ||
         error.code == std::errc::read_only_file_system;
}

http::Handler settingsHandler(std::shared_ptr<SettingsStore> store) {
  return [store = std::move(store)](const http::Request& request) -> http::Response {
    if (request.methodText == "GET") return answerRead(*store);
    if (request.methodText == "POST") return answerSave(*store, request);
    return http::methodNotAllowed();
  };
}

http::Handler settingsHandler(std::filesystem::path settingsPath) {
  return settingsHandler(std::make_shared<SettingsStore>(std::move(settingsPath)));
}

}  // namespace zentavo::services
