#pragma once
// The little of COM the WebView2 shell needs: an owning interface pointer,
// callback objects made from lambdas (the SDK's completion and event
// handlers are one-method interfaces), and strings the callee allocated.
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace lumora::platform::windows {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  // Takes a reference of its own.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }
  // Adopts the reference a creator handed over.
  static ComPtr adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** put() {
    *this = nullptr;
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// One-method callback interface implemented by a std::function. COM
// interfaces have no virtual destructor by design: Release deletes the
// object through its own type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class I, class... A>
class Callback final : public I {
 public:
  Callback(const IID& iid, std::function<HRESULT(A...)> fn) : iid_(iid), fn_(std::move(fn)) {}
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override { return fn_(a...); }

 private:
  ~Callback() = default;
  std::atomic<ULONG> refs_{1};
  const IID& iid_;
  std::function<HRESULT(A...)> fn_;
};
#pragma GCC diagnostic pop

template <class M>
struct CallbackOf;
template <class I, class... A>
struct CallbackOf<HRESULT (I::*)(A...)> {
  using type = Callback<I, A...>;
};

// callback<ICoreWebView2XHandler>(IID_ICoreWebView2XHandler, [](...) { ... })
template <class I, class F>
ComPtr<I> callback(const IID& iid, F&& fn) {
  using C = typename CallbackOf<decltype(&I::Invoke)>::type;
  return ComPtr<I>::adopt(new C(iid, std::forward<F>(fn)));
}

// A string the callee allocated with CoTaskMemAlloc, freed once read.
inline std::wstring take_string(LPWSTR s) {
  std::wstring out = s ? s : L"";
  CoTaskMemFree(s);
  return out;
}

}  // namespace lumora::platform::windows
