#include "http/reply.h"

#include <string>

namespace zentavo::http {

void setErrorReply(Response& response, Status status, std::string_view message) {
  response.status = status;
  response.headers.set(Field::content_type, kTextContentType);
  response.headers.set(fieldname::xContentTypeOptions, "nosniff");
  std::string body(message);
  body += '\n';
  response.body.clear();
  response.body.emplace_back(std::move(body));
}

Response errorReply(Status status, std::string_view message) {
  Response response;
  setErrorReply(response, status, message);
  return response;
}

Response badRequest() { return errorReply(Status::bad_request, "400 Bad Request"); }
Response notFound() { return errorReply(Status::not_found, "404 page not found"); }
Response forbidden() { return errorReply(Status::forbidden, "403 Forbidden"); }
Response internalServerError() {
  return errorReply(Status::internal_server_error, "500 Internal Server Error");
}

Response jsonReply(Status status, std::string_view body) {
  Response response;
  response.status = status;
  response.headers.set(Field::content_type, kJsonContentType);
  response.body.emplace_back(std::string(body));
  return response;
}

Response methodNotAllowed() {
  return jsonReply(Status::method_not_allowed, R"({"error":"method not allowed"})");
}

std::string withQuery(std::string location, const Request& request) {
  if (request.hasQuery()) {
    location += '?';
    location += request.query;
  }
  return location;
}

}  // namespace zentavo::http
