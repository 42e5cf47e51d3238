#pragma once
// Custom interfaces across the plug-in boundary. Each interface id has one GObject interface type,
// registered by this library only (plug-ins and hosts both link it: a type registered twice in one
// process fails). An element type implements an interface by naming a getter that returns its C++
// implementation; a host obtains it from an element by id through QueryInterface. The methods are
// plain C++ virtuals with the argument types and HRESULT results the filters define.

#include <glib-object.h>

#include <utility>

#include "Guid.h"
#include "HResult.h"

namespace media {

// Base of every custom interface.
class Interface {
  public:
    virtual ~Interface();
};

// Returns the instance's implementation of one interface; it lives as long as the instance.
using InterfaceGetter = Interface* (*)(GObject* instance);

// The GObject interface type of an interface id (registered on first use).
GType InterfaceType(REFIID iid);

// Called while an element type is registered (G_DEFINE_TYPE_WITH_CODE).
void ImplementInterface(GType instanceType, REFIID iid, InterfaceGetter getter);

// The implementation of `iid` on `object`, or null; E_POINTER for a null out pointer and
// E_NOINTERFACE when the object does not implement it. Holds no reference: see InterfacePtr.
HRESULT QueryInterface(GObject* object, REFIID iid, Interface** out);

// An interface together with a reference on the object that implements it.
template <class I>
class InterfacePtr {
  public:
    InterfacePtr() = default;
    InterfacePtr(GObject* owner, I* p) : owner_(owner ? G_OBJECT(g_object_ref(owner)) : nullptr), p_(p) {}
    InterfacePtr(const InterfacePtr& o) : InterfacePtr(o.owner_, o.p_) {}
    InterfacePtr(InterfacePtr&& o) noexcept
        : owner_(std::exchange(o.owner_, nullptr)), p_(std::exchange(o.p_, nullptr)) {}
    InterfacePtr& operator=(InterfacePtr o) noexcept {
        std::swap(owner_, o.owner_);
        std::swap(p_, o.p_);
        return *this;
    }
    ~InterfacePtr() { reset(); }

    void reset() {
        if (owner_) g_object_unref(owner_);
        owner_ = nullptr;
        p_ = nullptr;
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    GObject* owner_ = nullptr;
    I* p_ = nullptr;
};

// The interface I (with its id I::IID) of `object`, holding a reference on the object.
template <class I>
HRESULT QueryInterface(GObject* object, InterfacePtr<I>* out) {
    if (!out) return E_POINTER;
    *out = InterfacePtr<I>();
    Interface* base = nullptr;
    HRESULT hr = QueryInterface(object, I::IID, &base);
    if (FAILED(hr)) return hr;
    auto* p = dynamic_cast<I*>(base);
    if (!p) return E_NOINTERFACE;
    *out = InterfacePtr<I>(object, p);
    return S_OK;
}

}  // namespace media
