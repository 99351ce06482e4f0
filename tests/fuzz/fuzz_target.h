#pragma once
// One fuzz target: a function over arbitrary bytes that must return normally for every input
// and abort (through broken()) when an invariant of what it reads does not hold.
//
//   FENRO_FUZZ_TARGET(base64) { ... data, size ... return 0; }
//
// Built with -DFENRO_FUZZ=ON (clang), each target file is a libFuzzer program. In every other
// build all targets join one replay program (replay_main.cpp) that runs a target over files,
// which is how ctest replays the checked-in seeds: the targets are compiled and run on every
// build, so they cannot rot.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace fenro::fuzz {

using TargetFn = int (*)(const std::uint8_t*, std::size_t);

// Replay builds: the targets by name (see replay_main.cpp).
bool register_target(const char* name, TargetFn fn);

[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}
inline void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

// Takes typed pieces off the front of the input; past its end it gives zeros and empty texts.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool empty() const noexcept { return bytes_.empty(); }
  std::size_t size() const noexcept { return bytes_.size(); }

  std::uint8_t byte() noexcept {
    if (bytes_.empty()) return 0;
    std::uint8_t b = bytes_[0];
    bytes_ = bytes_.subspan(1);
    return b;
  }
  std::uint32_t u32() noexcept {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return v;
  }
  // A text up to the next NUL byte (consumed) or the end.
  std::string_view text() noexcept {
    std::string_view all = rest();
    std::size_t nul = all.find('\0');
    std::string_view out = all.substr(0, nul);
    bytes_ = bytes_.subspan(nul == std::string_view::npos ? bytes_.size() : nul + 1);
    return out;
  }
  // Everything that is left, consumed.
  std::string_view take_rest() noexcept {
    std::string_view all = rest();
    bytes_ = {};
    return all;
  }
  std::string_view rest() const noexcept {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace fenro::fuzz

#ifdef FENRO_FUZZ_REPLAY
#define FENRO_FUZZ_TARGET(name)                                                                        \
  static int fenro_fuzz_##name(const std::uint8_t* data, std::size_t size);                            \
  [[maybe_unused]] static const bool fenro_fuzz_registered_##name =                                     \
      ::fenro::fuzz::register_target(#name, &fenro_fuzz_##name);                                        \
  static int fenro_fuzz_##name(const std::uint8_t* data, std::size_t size)
#else
#define FENRO_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif
