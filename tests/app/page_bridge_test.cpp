#include "app/page_bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zentavo::app {
namespace {

// The host's side as the answers see it: the mini window and the start at
// sign-in, each a flag, and whether reading or changing the latter fails.
struct HostState {
  bool mini = false;
  bool signIn = false;
  bool readFails = false;
  bool changeFails = false;
};

struct FakeHost : HostState {
  std::vector<std::string> calls;

  PageBridgeActions actions() {
    return {
        .miniOn = [this] { return mini; },
        .setMini =
            [this](bool on) {
              calls.push_back(on ? "mini on" : "mini off");
              mini = on;
            },
        .startsAtSignIn = [this]() -> base::Result<bool> {
          if (readFails) return std::unexpected(base::Error::plain("denied"));
          return signIn;
        },
        .setStartAtSignIn = [this](bool on) -> base::Status {
          calls.push_back(on ? "sign-in on" : "sign-in off");
          if (changeFails) return std::unexpected(base::Error::plain("denied"));
          signIn = on;
          return {};
        },
    };
  }
};

TEST(PageBridge, AnswersTheHostsMessagesWithTheStateAfterThem) {
  struct Case {
    const char* message;
    HostState before;
    const char* answer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {R"({"window":"mini"})", {}, R"({"window":"mini","on":false})", {}},
      {R"({"window":"mini"})", {.mini = true}, R"({"window":"mini","on":true})", {}},
      {R"({"window":"mini","on":true})", {}, R"({"window":"mini","on":true})", {"mini on"}},
      {R"({"on":false,"window":"mini"})",
       {.mini = true},
       R"({"window":"mini","on":false})",
       {"mini off"}},
      {R"( { "window" : "mini" , "on" : true } )",
       {},
       R"({"window":"mini","on":true})",
       {"mini on"}},
      {R"({"setting":"startAtSignIn"})",
       {.signIn = true},
       R"({"setting":"startAtSignIn","on":true})",
       {}},
      {R"({"setting":"startAtSignIn","on":true})",
       {},
       R"({"setting":"startAtSignIn","on":true})",
       {"sign-in on"}},
      {R"({"setting":"startAtSignIn","on":false})",
       {.signIn = true},
       R"({"setting":"startAtSignIn","on":false})",
       {"sign-in off"}},
      // Failures keep the state as it stayed, and say so.
      {R"({"setting":"startAtSignIn","on":true})",
       {.changeFails = true},
       R"({"setting":"startAtSignIn","on":false,"error":"cannot change the start at sign-in"})",
       {"sign-in on"}},
      {R"({"setting":"startAtSignIn"})",
       {.readFails = true},
       R"({"setting":"startAtSignIn","on":false,"error":"cannot read the start at sign-in"})",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeHost host;
    static_cast<HostState&>(host) = c.before;
    EXPECT_EQ(answerPageMessage(c.message, host.actions()), std::optional<std::string>(c.answer));
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST(PageBridge, LeavesEveryOtherMessageToTheEchoUntouched) {
  const char* messages[] = {
      "hello from the page",
      "",
      R"("{\"window\":\"mini\"}")",
      R"({"window":"topmost","on":true})",
      R"({"window":"Mini"})",
      R"({"window":"mini","on":"true"})",
      R"({"window":"mini","on":1})",
      R"({"window":"mini","on":null})",
      R"({"window":"mini","size":320})",
      R"({"window":"mini","setting":"startAtSignIn"})",
      R"({"setting":"startAtSignIn","on":true,"path":"/bin/sh"})",
      R"({"setting":"startAtSignOut"})",
      R"({"window":["mini"]})",
      R"({"on":true})",
      R"({"window":"mini"} trailing)",
      R"([{"window":"mini"}])",
      R"({"window":"mini")",
  };
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    FakeHost host;
    EXPECT_EQ(answerPageMessage(message, host.actions()), std::nullopt);
    EXPECT_TRUE(host.calls.empty());
  }
}

}  // namespace
}  // namespace zentavo::app
