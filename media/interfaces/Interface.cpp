/*
 * Ties interface ids to GObject interface types and finds an object's C++ implementation through
 * them. ImplementInterface hands a getter to GObject while an element type is registered,
 * interfaceInit copies it into that type's interface table, and QueryInterface later calls it on
 * the instance. Both sides get the GType from InterfaceType, so one id leads to the same type.
 */
#include "Interface.h"

#include <map>
#include <mutex>
#include <string>

namespace media {

Interface::~Interface() = default;

namespace {

struct InterfaceVTable {
    GTypeInterface parent;
    InterfaceGetter get;
};

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return ToString(a) < ToString(b); }
};

// Built on first use, so the lock is ready even for a call made during static initialisation.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

void interfaceInit(gpointer iface, gpointer data) {
    // The getter travels as interface data; a function pointer is stored in a small heap cell.
    static_cast<InterfaceVTable*>(iface)->get = *static_cast<InterfaceGetter*>(data);
}

}  // namespace

GType InterfaceType(REFIID iid) {
    // Held across both lookup and registration: two threads asking for a new id could otherwise
    // register the same name twice.
    std::lock_guard lock(registryMutex());
    static std::map<GUID, GType, GuidLess> types;
    auto it = types.find(iid);
    if (it != types.end()) return it->second;
    std::string name = "TvsInterface" + ToString(iid);
    // Braces are not allowed in a GType name, so the id's punctuation becomes underscores.
    for (char& c : name)
        if (c == '{' || c == '}' || c == '-') c = '_';
    GTypeInfo info{};
    info.class_size = sizeof(InterfaceVTable);
    GType type = g_type_register_static(G_TYPE_INTERFACE, name.c_str(), &info, GTypeFlags(0));
    types.emplace(iid, type);
    return type;
}

void ImplementInterface(GType instanceType, REFIID iid, InterfaceGetter getter) {
    GInterfaceInfo info{};
    info.interface_init = interfaceInit;
    info.interface_data = new InterfaceGetter(getter);  // lives as long as the type: for the process
    g_type_add_interface_static(instanceType, InterfaceType(iid), &info);
}

HRESULT QueryInterface(GObject* object, REFIID iid, Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return E_POINTER;
    GType type = InterfaceType(iid);
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, type)) return E_NOINTERFACE;
    auto* vt = static_cast<InterfaceVTable*>(g_type_interface_peek(G_OBJECT_GET_CLASS(object), type));
    if (!vt || !vt->get) return E_NOINTERFACE;
    *out = vt->get(object);
    return *out ? S_OK : E_NOINTERFACE;
}

}  // namespace media
