/*
 * Loads a library through dlopen and resolves its symbols, turning failures into text.
 */
#include "platform/loaded_library.h"

#include <dlfcn.h>

namespace quavel {

std::optional<LoadedLibrary> LoadedLibrary::Open(const std::string& name, std::string& why) {
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    // dlerror may return null, which std::string cannot take.
    why = "cannot load " + name + (error ? " (" + std::string(error) + ")" : "");
    return std::nullopt;
  }
  return LoadedLibrary(handle, name);
}

void* LoadedLibrary::Address(const char* symbol) {
  void* address = dlsym(handle_, symbol);
  if (address == nullptr && missing_.empty()) missing_ = symbol;
  return address;
}

}  // namespace quavel
