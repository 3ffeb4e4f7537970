#include "http/connection_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentavo::http {
namespace {

// Connections named by letter, each recording in `ended` when it is told
// to end.
struct Connections {
  ConnectionTable table;
  std::vector<ConnectionTable::Id> ids;
  std::string ended;

  explicit Connections(std::size_t cap) : table(cap) {}

  void open(int count) {
    for (int i = 0; i < count; ++i) {
      const char name = static_cast<char>('a' + ids.size());
      ids.push_back(table.add());
      table.attach(ids.back(), [this, name] { ended += name; });
    }
  }
  void enter(char name, Phase phase) { table.enter(ids[static_cast<std::size_t>(name - 'a')], phase); }
};

TEST(ConnectionTable, MakesRoomWithTheConnectionThatWaitedOrReadLongest) {
  using enum Phase;
  struct Step {
    char name;
    Phase phase;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // on four connections, a to d, all waiting at first
    std::string ended;        // who is told to end for a fifth, "" when none
  };
  const Case cases[] = {
      {"all waiting: the first", {}, "a"},
      {"the first busy: the next waiting", {{'a', busy}}, "b"},
      {"waiting again: to the back of the line", {{'a', busy}, {'b', busy}, {'a', waiting}}, "c"},
      {"waiting goes before reading",
       {{'a', reading}, {'b', reading}, {'c', reading}, {'d', busy}, {'d', waiting}}, "d"},
      {"no one waiting: the longest read",
       {{'c', reading}, {'a', reading}, {'b', busy}, {'d', reading}}, "c"},
      {"all busy: no room", {{'a', busy}, {'b', busy}, {'c', busy}, {'d', busy}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connections connections(4);
    connections.open(4);
    for (const Step& step : c.steps) connections.enter(step.name, step.phase);
    EXPECT_EQ(connections.table.admit(), !c.ended.empty());
    EXPECT_EQ(connections.ended, c.ended);
    EXPECT_EQ(connections.table.open(), c.ended.empty() ? 4u : 3u);
  }
}

TEST(ConnectionTable, BelowTheCapNoOneIsTold) {
  Connections connections(4);
  connections.open(3);
  EXPECT_TRUE(connections.table.admit());
  EXPECT_EQ(connections.ended, "");
}

TEST(ConnectionTable, AConnectionToldToEndIsToldOnceAndCountedNoMore) {
  Connections connections(2);
  connections.open(2);
  EXPECT_TRUE(connections.table.admit());
  connections.open(1);
  // "a" has been told; a later phase change no longer brings it back.
  connections.enter('a', Phase::waiting);
  EXPECT_TRUE(connections.table.admit());
  EXPECT_EQ(connections.ended, "ab");
  connections.table.remove(connections.ids[0]);
  connections.table.remove(connections.ids[1]);
  EXPECT_EQ(connections.table.open(), 1u);
}

TEST(ConnectionTable, AConnectionToldBeforeItsLoopStartedEndsAsItStarts) {
  ConnectionTable table(1);
  const ConnectionTable::Id first = table.add();
  EXPECT_TRUE(table.admit());
  bool ended = false;
  table.attach(first, [&] { ended = true; });
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace zentavo::http
