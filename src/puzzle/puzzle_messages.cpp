/*
 * Provides two shared message sinks, one writing to standard error and one discarding its input.
 */
#include "puzzle/puzzle_messages.h"

#include <cstdio>

namespace kerol {

namespace {

class StandardErrorSink final : public MessageSink {
 public:
  void report(const PuzzleMessage& message) override {
    // A message without text (MSG_READ_FAILED) writes nothing.
    if (!message.text.empty()) std::fwrite(message.text.data(), 1, message.text.size(), stderr);
  }
};

class SilentSink final : public MessageSink {
 public:
  void report(const PuzzleMessage&) override {}
};

}  // namespace

MessageSink& standard_error_sink() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static StandardErrorSink sink;
  return sink;
}

MessageSink& silent_sink() {
  static SilentSink sink;
  return sink;
}

}  // namespace kerol
