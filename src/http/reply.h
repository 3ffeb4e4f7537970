// The reply forms that every handler shares.
//
// - The plain-text error form: the status, "text/plain; charset=utf-8"
//   (replacing any content type set before), X-Content-Type-Options
//   "nosniff", and the message followed by one line feed.
// - The JSON reply conventions of the three services: every reply starts
//   with the JSON content type; a method that the service does not accept
//   is refused with 405 and {"error":"method not allowed"}, with no line
//   feed and no Allow header; success bodies carry no line feed either.
#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace zentavo::http {

inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextContentType = "text/plain; charset=utf-8";
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

// Turns `response` into the plain-text error form, keeping its other headers.
void setErrorReply(Response& response, Status status, std::string_view message);

Response errorReply(Status status, std::string_view message);

// The standard error texts, "400 Bad Request", "404 page not found" and
// the like.
Response badRequest();
Response notFound();
Response forbidden();
Response internalServerError();

// A reply with the JSON content type and `body` exactly.
Response jsonReply(Status status, std::string_view body);

Response methodNotAllowed();

// A redirect's Location: `location` followed by the request's query, if it
// has one, as it was sent.
std::string withQuery(std::string location, const Request& request);

}  // namespace zentavo::http
