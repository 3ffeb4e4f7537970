#include "http/connection_table.h"

#include <utility>

namespace zentavo::http {

bool ConnectionTable::admit() { return open_ < cap_ || evictOne(); }

bool ConnectionTable::evictOne() {
  for (const Phase victim : {Phase::waiting, Phase::reading}) {
    for (Id id = entries_.begin(); id != entries_.end(); ++id) {
      if (id->phase != victim) continue;
      enter(id, Phase::closing);
      if (id->interrupt) id->interrupt();
      return true;
    }
  }
  return false;
}

ConnectionTable::Id ConnectionTable::add() {
  ++open_;
  return entries_.emplace(entries_.end());
}

void ConnectionTable::attach(Id id, std::function<void()> interrupt) {
  id->interrupt = std::move(interrupt);
  if (id->phase == Phase::closing) id->interrupt();
}

void ConnectionTable::enter(Id id, Phase phase) {
  if (id->phase == phase || id->phase == Phase::closing) return;
  if (phase == Phase::closing) --open_;
  id->phase = phase;
  // The list stays ordered by the start of the wait or the read.
  if (phase == Phase::waiting || phase == Phase::reading) {
    entries_.splice(entries_.end(), entries_, id);
  }
}

void ConnectionTable::remove(Id id) {
  if (id->phase != Phase::closing) --open_;
  entries_.erase(id);
}

}  // namespace zentavo::http
