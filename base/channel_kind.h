// The three kinds of channels and the configuration section that lists each. Plain values,
// usable from any thread.
#pragma once

namespace velkaro {

enum class ChannelKind { Asynchronous, AsynchronousLoaded, Synchronous };

inline constexpr ChannelKind kChannelKinds[] = {ChannelKind::Asynchronous, ChannelKind::AsynchronousLoaded,
                                                ChannelKind::Synchronous};

// The configuration section of a kind: "Asynchronous", "AsynchronousLoaded", "Synchronous".
constexpr const char* SectionName(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Asynchronous:
      return "Asynchronous";
    case ChannelKind::AsynchronousLoaded:
      return "AsynchronousLoaded";
    case ChannelKind::Synchronous:
      return "Synchronous";
  }
  return "";
}

}  // namespace velkaro
