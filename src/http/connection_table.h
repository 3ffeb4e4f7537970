// The server's open connections, for the cap on how many it holds.
//
// A local process can open connections until the host runs out of
// descriptors, and then nothing is served, the window's own page included.
// So the server holds at most a fixed number, and makes room for a new one
// as nginx does for its reusable connections: the connection that has
// waited longest for a request goes first; failing that, the one that has
// been reading a request the longest (on loopback a header comes in one
// piece, so a long read is a slow or hostile client); a connection whose
// request is being answered is never cut. When every connection is being
// answered there is no room, and the newcomer is turned away.
//
// Used on the event loop's thread only, so it takes no lock.
#pragma once

#include <cstddef>
#include <functional>
#include <list>

namespace zentavo::http {

// What a connection is doing, as far as making room is concerned.
enum class Phase {
  waiting,  // for the first byte of a request
  reading,  // a request's header or body
  busy,     // the handler, or writing the reply
  closing,  // told to end, not yet ended
};

class ConnectionTable {
  struct Entry {
    Phase phase = Phase::waiting;
    // Ends the connection's I/O; empty until its loop has started.
    std::function<void()> interrupt;
  };

 public:
  using Id = std::list<Entry>::iterator;

  explicit ConnectionTable(std::size_t cap) : cap_(cap) {}
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Whether one more connection may be added, after telling the one that
  // should make way to end where the cap is reached.
  bool admit();

  // Ends the connection that should make way, if any; false when every
  // connection is busy. For a server short of descriptors.
  bool evictOne();

  // A new connection, waiting for its first request.
  Id add();
  // Once its loop has started; runs `interrupt` at once when the
  // connection was told to end before.
  void attach(Id id, std::function<void()> interrupt);
  void enter(Id id, Phase phase);
  void remove(Id id);

  // Connections not told to end.
  std::size_t open() const { return open_; }

 private:
  // Entries in the order in which they last became waiting or reading.
  std::list<Entry> entries_;
  std::size_t cap_;
  std::size_t open_ = 0;
};

}  // namespace zentavo::http
