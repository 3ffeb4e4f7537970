#include "services/settings.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "json/decode.h"
#include "json/encode.h"
#include "http/reply.h"
#include "services/settings_file.h"

namespace zentavo::services {

namespace {

// What every copy of the handler shares. It is owned by the handler copies
// (never a static), so a server thread still answering at process exit
// never meets a destroyed lock.
struct SettingsStore {
  explicit SettingsStore(std::filesystem::path p) : path(std::move(p)) {}
  const std::filesystem::path path;
  // Reads share it; a replacement takes it alone, so replacements never
  // overlap and a read never meets one (on Windows an open reader would
  // also make the replacement fail).
  std::shared_mutex lock;
};

http::Response jsonError(http::Status status, std::string_view message) {
  // The error form replaces the JSON content type set first.
  http::Response response = http::jsonReply(status, "");
  http::setErrorReply(response, status, message);
  return response;
}

http::Response read(SettingsStore& store) {
  base::Result<std::optional<std::string>> bytes;
  {
    std::shared_lock guard(store.lock);
    bytes = readSettingsFile(store.path);
  }
  if (!bytes)
    return jsonError(http::Status::internal_server_error, R"({"error":"cannot read settings"})");
  if (!bytes->has_value()) return http::jsonReply(http::Status::ok, "{}");
  http::Response response = http::jsonReply(http::Status::ok, "");
  response.body.front() = std::move(**bytes);
  return response;
}

http::Response save(SettingsStore& store, const http::Request& request) {
  if (request.bodyError) return jsonError(http::Status::bad_request, R"({"error":"invalid body"})");
  std::string encoded;
  {
    auto document = json::decode(request.body);
    if (!document || !(document->isObject() || document->isNull())) {
      return jsonError(http::Status::bad_request, R"({"error":"invalid json"})");
    }
    auto encoding = json::encode(*document, kSettingsEncodingLimit);
    if (!encoding) {
      return jsonError(http::Status::internal_server_error,
                       R"({"error":"cannot encode settings"})");
    }
    encoded = std::move(*encoding);
  }
  // The slow part, writing and flushing, runs outside the lock: readers
  // wait only for the replacement itself, and concurrent saves flush at the
  // same time (the last one replaced wins, as for any concurrent saves).
  auto pending = PendingSettingsFile::prepare(store.path, encoded);
  if (!pending)
    return jsonError(http::Status::internal_server_error, R"({"error":"cannot write settings"})");
  {
    std::unique_lock guard(store.lock);
    if (!pending->commit()) {
      return jsonError(http::Status::internal_server_error, R"({"error":"cannot write settings"})");
    }
  }
  return http::jsonReply(http::Status::ok, R"({"ok":true})");
}

}  // namespace

http::Handler settingsHandler(std::filesystem::path settingsPath) {
  auto store = std::make_shared<SettingsStore>(std::move(settingsPath));
  return [store](const http::Request& request) -> http::Response {
    if (request.methodText == "GET") return read(*store);
    if (request.methodText == "POST") return save(*store, request);
    return http::methodNotAllowed();
  };
}

}  // namespace zentavo::services
