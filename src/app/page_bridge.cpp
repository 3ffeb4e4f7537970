#include "app/page_bridge.h"

#include <utility>

#include "json/decode.h"
#include "json/value.h"

namespace zentavo::app {
namespace {

// Asked for (no "on"), or set to "on".
struct Request {
  enum class Subject { mini, startAtSignIn } subject;
  std::optional<bool> on;
};

// Exactly one of the two subjects, and at most "on" beside it.
std::optional<Request> readRequest(std::string_view message) {
  const base::Result<json::Value> value = json::decode(message);
  if (!value || !value->isObject()) return std::nullopt;
  const json::Value::Object& members = value->asObject();
  std::optional<Request> request;
  for (const auto& [key, member] : members) {
    if (key == "on") continue;
    if (request || !member.isString()) return std::nullopt;
    if (key == "window" && member.asString() == "mini") {
      request = Request{Request::Subject::mini, std::nullopt};
    } else if (key == "setting" && member.asString() == "startAtSignIn") {
      request = Request{Request::Subject::startAtSignIn, std::nullopt};
    } else {
      return std::nullopt;
    }
  }
  if (!request) return std::nullopt;
  if (const auto on = members.find("on"); on != members.end()) {
    if (!on->second.isBool()) return std::nullopt;
    request->on = on->second.asBool();
  }
  return request;
}

std::string stateAnswer(std::string_view subject, bool on, std::string_view error = {}) {
  std::string answer = "{";
  answer += subject;
  answer += ",\"on\":";
  answer += on ? "true" : "false";
  if (!error.empty()) {
    answer += ",\"error\":\"";
    answer += error;
    answer += '"';
  }
  answer += '}';
  return answer;
}

constexpr std::string_view kMini = R"("window":"mini")";
constexpr std::string_view kStartAtSignIn = R"("setting":"startAtSignIn")";
constexpr std::string_view kCannotRead = "cannot read the start at sign-in";
constexpr std::string_view kCannotChange = "cannot change the start at sign-in";

std::string answerMini(std::optional<bool> on, const PageBridgeActions& actions) {
  if (on) actions.setMini(*on);
  return stateAnswer(kMini, actions.miniOn());
}

std::string answerStartAtSignIn(std::optional<bool> on, const PageBridgeActions& actions) {
  const bool changed = !on || actions.setStartAtSignIn(*on).has_value();
  const base::Result<bool> now = actions.startsAtSignIn();
  if (!now) return stateAnswer(kStartAtSignIn, false, kCannotRead);
  return stateAnswer(kStartAtSignIn, *now, changed ? std::string_view() : kCannotChange);
}

}  // namespace

std::optional<std::string> answerPageMessage(std::string_view message,
                                             const PageBridgeActions& actions) {
  const std::optional<Request> request = readRequest(message);
  if (!request) return std::nullopt;
  return request->subject == Request::Subject::mini ? answerMini(request->on, actions)
                                                    : answerStartAtSignIn(request->on, actions);
}

}  // namespace zentavo::app
