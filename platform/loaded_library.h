// A shared library loaded while the program runs, its calls found by name:
// for a library only some runs use (a window, the sound card, a rig), which
// linked to the program would be loaded, with all it brings, at every start.
// Loaded once for the process and kept to its end.
#pragma once

#include <optional>
#include <string>

namespace quavel {

class LoadedLibrary {
 public:
  // The library (a file name the loader looks for, e.g. "libfoo.so.1"), or
  // nullopt with `why` saying in one line that it does not load.
  static std::optional<LoadedLibrary> Open(const std::string& name, std::string& why);

  // Sets `call` to the library's `symbol` (nullptr where it lacks it: the
  // first such is kept for Missing()).
  template <class Call>
  void Find(Call& call, const char* symbol) {
    call = reinterpret_cast<Call>(Address(symbol));
  }
  // Why the library cannot serve: the first symbol Find did not find; empty when none.
  std::string Missing() const { return missing_.empty() ? "" : name_ + " lacks " + missing_; }

 private:
  LoadedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void* Address(const char* symbol);

  void* handle_;
  std::string name_, missing_;
};

// A table of a library's calls, loaded once: the calls, or why not.
template <class Calls>
struct LoadedCalls {
  std::optional<Calls> calls;
  std::string why;
  // The calls; nullptr where they did not load, `reason` then saying why.
  const Calls* Get(std::string& reason) const {
    if (!calls) reason = why;
    return calls ? &*calls : nullptr;
  }
};

// Opens the library `name` and fills a table of its calls by
// findAll(library, calls); a library that lacks one serves none.
template <class Calls, class FindAll>
LoadedCalls<Calls> LoadCalls(const std::string& name, FindAll findAll) {
  std::string why;
  std::optional<LoadedLibrary> library = LoadedLibrary::Open(name, why);
  if (!library) return {std::nullopt, why};
  Calls calls{};
  findAll(*library, calls);
  if (std::string missing = library->Missing(); !missing.empty()) return {std::nullopt, missing};
  return {calls, {}};
}

}  // namespace quavel
