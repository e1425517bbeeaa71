#include "platform/linux/dynamic_library.hpp"

#include <dlfcn.h>

namespace lumora::platform {

DynamicLibrary::DynamicLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Never closed: the functions bound to it live as long as the process.
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    const char* why = ::dlerror();
    if (error_.empty()) error_ = why ? why : name;
  }
}

void* DynamicLibrary::find(const char* symbol) const { return handle_ ? ::dlsym(handle_, symbol) : nullptr; }

}  // namespace lumora::platform
