#include "http/guard.h"

#include <string>
#include <string_view>

#include "base/text.h"
#include "http/reply.h"

namespace zentavo::http {
namespace {

bool isOwnAuthority(std::string_view authority, unsigned short port) {
  const std::string suffix = ":" + std::to_string(port);
  if (!authority.ends_with(suffix)) return false;
  const std::string_view host = authority.substr(0, authority.size() - suffix.size());
  return host == "127.0.0.1" || base::equalsIgnoringAsciiCase(host, "localhost");
}

bool isOwnOrigin(std::string_view origin, unsigned short port) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() <= scheme.size() ||
      !base::equalsIgnoringAsciiCase(origin.substr(0, scheme.size()), scheme)) {
    return false;
  }
  return isOwnAuthority(origin.substr(scheme.size()), port);
}

bool isService(const Request& request) { return request.path.starts_with("/api/"); }

// What a browser says of where the request comes from; nothing of a client
// that sends neither header.
bool fromAnotherSite(const Request& request, unsigned short port) {
  if (const auto origin = request.headers.find(Field::origin); origin != request.headers.end()) {
    if (!isOwnOrigin(origin->value(), port)) return true;
  }
  if (const auto site = request.headers.find(fieldname::secFetchSite);
      site != request.headers.end()) {
    const std::string_view value = site->value();
    if (value != "same-origin" && value != "none") return true;
  }
  return false;
}

}  // namespace

std::optional<Response> guardRequest(const Request& request, unsigned short port) {
  const auto hosts = request.headers.equal_range(Field::host);
  const auto hostCount = std::distance(hosts.first, hosts.second);
  if (hostCount > 1) return badRequest();
  if (hostCount == 0) {
    if (request.version >= 11) return badRequest();
  } else if (!isOwnAuthority(hosts.first->value(), port)) {
    return forbidden();
  }

  const bool read = request.method == Verb::get || request.method == Verb::head;
  if (read && !isService(request)) return std::nullopt;
  if (fromAnotherSite(request, port)) return forbidden();
  return std::nullopt;
}

}  // namespace zentavo::http
