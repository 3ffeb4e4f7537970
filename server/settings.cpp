#include "server/settings.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "server/json.h"
#include "server/reply.h"
#include "server/settings_file.h"

namespace zentavo::http {

namespace {

// What every copy of the handler shares. It is owned by the handler copies
// (never a static), so a connection thread still answering at process exit
// never meets a destroyed lock.
struct SettingsStore {
  explicit SettingsStore(std::filesystem::path p) : path(std::move(p)) {}
  const std::filesystem::path path;
  // Reads share it; a replacement takes it alone, so replacements never
  // overlap and a read never meets one (on Windows an open reader would
  // also make the replacement fail).
  std::shared_mutex lock;
};

Response jsonError(Status status, std::string_view message) {
  // The error form replaces the JSON content type set first.
  Response response = jsonReply(status, "");
  setErrorReply(response, status, message);
  return response;
}

Response read(SettingsStore& store) {
  Result<std::optional<std::string>> bytes;
  {
    std::shared_lock guard(store.lock);
    bytes = readSettingsFile(store.path);
  }
  if (!bytes) return jsonError(Status::internal_server_error, R"({"error":"cannot read settings"})");
  if (!bytes->has_value()) return jsonReply(Status::ok, "{}");
  Response response = jsonReply(Status::ok, "");
  response.body.front() = std::move(**bytes);
  return response;
}

Response save(SettingsStore& store, const Request& request) {
  if (request.bodyError) return jsonError(Status::bad_request, R"({"error":"invalid body"})");
  std::string encoded;
  {
    auto document = json::decode(request.body);
    if (!document || !(document->isObject() || document->isNull())) {
      return jsonError(Status::bad_request, R"({"error":"invalid json"})");
    }
    auto encoding = json::encode(*document, kSettingsEncodingLimit);
    if (!encoding) {
      return jsonError(Status::internal_server_error, R"({"error":"cannot encode settings"})");
    }
    encoded = std::move(*encoding);
  }
  // The slow part, writing and flushing, runs outside the lock: readers
  // wait only for the replacement itself, and concurrent saves flush at the
  // same time (the last one replaced wins, as for any concurrent saves).
  auto pending = PendingSettingsFile::prepare(store.path, encoded);
  if (!pending) return jsonError(Status::internal_server_error, R"({"error":"cannot write settings"})");
  {
    std::unique_lock guard(store.lock);
    if (!pending->commit()) {
      return jsonError(Status::internal_server_error, R"({"error":"cannot write settings"})");
    }
  }
  return jsonReply(Status::ok, R"({"ok":true})");
}

}  // namespace

Handler settingsHandler(std::filesystem::path settingsPath) {
  auto store = std::make_shared<SettingsStore>(std::move(settingsPath));
  return [store](const Request& request) -> Response {
    if (request.methodText == "GET") return read(*store);
    if (request.methodText == "POST") return save(*store, request);
    return methodNotAllowed();
  };
}

}  // namespace zentavo::http
