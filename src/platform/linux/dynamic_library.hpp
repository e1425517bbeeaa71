// Libraries that only some commands need (libcurl with OpenSSL for the vendor
// service, libcups for printing) are opened when first needed instead of being
// linked. Loading them, and running the initialisers of what they pull in
// (GnuTLS, Kerberos, LDAP, p11-kit, Avahi: forty libraries), is most of a
// process start: the window's first screen and every lumora-invoke would wait
// for libraries that the command at hand may never use.
//
// A source file that uses such a library declares its functions as
// `LazyFunction`s under the library's own names, inside this project's
// namespace, where they hide the library's declarations; its calls stay as
// the library's documentation writes them. Before the first call it binds them
// all (`bind_all`), and when that fails it reports the library as missing
// instead of calling anything.
#pragma once
#include <initializer_list>
#include <string>

#include "support/result.hpp"

namespace lumora::platform {

// A shared library opened for the rest of the process's life.
class DynamicLibrary {
 public:
  // Opens the first of `names` (sonames, looked up as the dynamic linker does)
  // that loads.
  explicit DynamicLibrary(std::initializer_list<const char*> names);
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why it did not load: the dynamic linker's words.
  const std::string& error() const { return error_; }
  // The address of `symbol`; nullptr when absent or not loaded.
  void* find(const char* symbol) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

template <typename Pointer>
class LazyFunction;

template <typename R, typename... Args>
class LazyFunction<R (*)(Args...)> {
 public:
  explicit constexpr LazyFunction(const char* name) : name_(name) {}
  bool bind(const DynamicLibrary& library) {
    function_ = reinterpret_cast<R (*)(Args...)>(library.find(name_));
    return function_ != nullptr;
  }
  const char* name() const { return name_; }
  R operator()(Args... args) const { return function_(args...); }

 private:
  const char* name_;
  R (*function_)(Args...) = nullptr;
};

// Functions with a variable argument list (curl_easy_setopt, printf-like).
template <typename R, typename... Args>
class LazyFunction<R (*)(Args..., ...)> {
 public:
  explicit constexpr LazyFunction(const char* name) : name_(name) {}
  bool bind(const DynamicLibrary& library) {
    function_ = reinterpret_cast<R (*)(Args..., ...)>(library.find(name_));
    return function_ != nullptr;
  }
  const char* name() const { return name_; }
  template <typename... More>
  R operator()(Args... args, More... more) const {
    return function_(args..., more...);
  }

 private:
  const char* name_;
  R (*function_)(Args..., ...) = nullptr;
};

// Binds each function to `library`; the error names the library, or the
// first function it lacks.
template <typename... Functions>
Result<void> bind_all(const DynamicLibrary& library, const char* library_name, Functions&... functions) {
  if (!library.loaded()) return fail(std::string(library_name) + " cannot be loaded: " + library.error());
  std::string missing;
  const auto bind = [&](auto& function) {
    if (!function.bind(library) && missing.empty()) missing = function.name();
  };
  (bind(functions), ...);
  if (!missing.empty()) return fail(std::string(library_name) + " lacks " + missing + ": it is too old or damaged");
  return {};
}

}  // namespace lumora::platform
