// Shared libraries through the dynamic loader, C calls and call-back entry
// points through libffi.
#include "platform/libraries.h"

#include <dlfcn.h>
#include <ffi.h>

#include <memory>


// ---- shared libraries -------------------------------------------------------

void* OpenLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

// A null result is ambiguous in dlsym itself: a symbol whose value really is null looks the same
// as one that was not found.
void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

// The loader counts references, so a library opened twice stays loaded until it has been closed
// twice.
void CloseLibrary(void* library) { dlclose(library); }

void* ImageBase(const void* address) {
    Dl_info info{};
    // dladdr reports failure as 0, the reverse of most loader and system calls.
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// ---- calls into C code ------------------------------------------------------

namespace {

// The descriptors are libffi's own static objects, so the pointers can be shared between
// signatures and are never freed.
ffi_type* FfiType(CType t) {
    switch (t) {
        case CType::Void: return &ffi_type_void;
        case CType::SInt8: return &ffi_type_sint8;
        case CType::UInt8: return &ffi_type_uint8;
        case CType::SInt16: return &ffi_type_sint16;
        case CType::UInt16: return &ffi_type_uint16;
        case CType::SInt32: return &ffi_type_sint32;
        case CType::UInt32: return &ffi_type_uint32;
        case CType::SInt64: return &ffi_type_sint64;
        case CType::UInt64: return &ffi_type_uint64;
        case CType::Float: return &ffi_type_float;
        case CType::Double: return &ffi_type_double;
    }
    return &ffi_type_void;
}

// The storage libffi reads an argument from: exactly its C type.
union ArgumentSlot {
    std::int8_t s8;
    std::uint8_t u8;
    std::int16_t s16;
    std::uint16_t u16;
    std::int32_t s32;
    std::uint32_t u32;
    std::int64_t s64;
    std::uint64_t u64;
    float f;
    double d;
};

// Narrow types keep only the low bits of the value: 300 passed as SInt8 is stored as 44. Signed
// types read v.i and unsigned ones v.u.
void Store(ArgumentSlot& slot, CType t, CValue v) {
    switch (t) {
        case CType::SInt8: slot.s8 = std::int8_t(v.i); break;
        case CType::UInt8: slot.u8 = std::uint8_t(v.u); break;
        case CType::SInt16: slot.s16 = std::int16_t(v.i); break;
        case CType::UInt16: slot.u16 = std::uint16_t(v.u); break;
        case CType::SInt32: slot.s32 = std::int32_t(v.i); break;
        case CType::UInt32: slot.u32 = std::uint32_t(v.u); break;
        case CType::SInt64: slot.s64 = v.i; break;
        case CType::UInt64: slot.u64 = v.u; break;
        case CType::Float: slot.f = v.f; break;
        case CType::Double: slot.d = v.d; break;
        case CType::Void: break;
    }
}

// libffi widens integral results narrower than a register to ffi_arg.
CValue Load(CType t, const ArgumentSlot& r) {
    // The whole widened word is taken first and then cut to the declared type. An SInt8 result of
    // -1 arrives with its upper bits filled, is cut to one byte and sign-extends again into v.i.
    // Float and double results are not widened, so they are read from the slot directly.
    const ffi_arg w = ffi_arg(r.u64);
    CValue v{};
    switch (t) {
        case CType::SInt8: v.i = std::int8_t(w); break;
        case CType::UInt8: v.u = std::uint8_t(w); break;
        case CType::SInt16: v.i = std::int16_t(w); break;
        case CType::UInt16: v.u = std::uint16_t(w); break;
        case CType::SInt32: v.i = std::int32_t(w); break;
        case CType::UInt32: v.u = std::uint32_t(w); break;
        case CType::SInt64: v.i = r.s64; break;
        case CType::UInt64: v.u = r.u64; break;
        case CType::Float: v.f = r.f; break;
        case CType::Double: v.d = r.d; break;
        case CType::Void: break;
    }
    return v;
}

// Argument counts up to this need no allocation for a call.
constexpr std::size_t SMALL_CALL = 16;

}  // namespace

// The prepared cif keeps a pointer into `types`, so the two live together and the vector must not
// change once the cif is prepared.
struct FfiCall {
    ffi_cif cif;
    std::vector<ffi_type*> types;
};

CSignature::CSignature(const std::vector<CType>& arguments, CType result)
    : arguments_(arguments), result_(result) {
    auto* c = new FfiCall;
    // The list is completed before ffi_prep_cif takes its data pointer, because a later push_back
    // could move the storage.
    for (CType t : arguments_) c->types.push_back(FfiType(t));
    // Only a bad type description fails, and every CType is a valid one.
    ffi_prep_cif(&c->cif, FFI_DEFAULT_ABI, unsigned(c->types.size()), FfiType(result_), c->types.data());
    cif_ = c;
}

// The cast back matters: deleting through void* would not run the destructor that frees `types`.
CSignature::~CSignature() { delete static_cast<FfiCall*>(cif_); }

CValue CSignature::call(void* entry, const CValue* values) const {
    const std::size_t n = arguments_.size();
    ArgumentSlot small_slots[SMALL_CALL];
    void* small_pointers[SMALL_CALL];
    // With 16 arguments or fewer both vectors stay empty and the stack arrays serve; 17 arguments
    // switch to the vectors, sized up front so that the slot addresses stay put.
    std::vector<ArgumentSlot> large_slots(n > SMALL_CALL ? n : 0);
    std::vector<void*> large_pointers(large_slots.size());
    ArgumentSlot* slots = n > SMALL_CALL ? large_slots.data() : small_slots;
    void** pointers = n > SMALL_CALL ? large_pointers.data() : small_pointers;
    for (std::size_t i = 0; i < n; ++i) {
        Store(slots[i], arguments_[i], values[i]);
        pointers[i] = &slots[i];
    }
    // The result slot must hold at least a full ffi_arg even for a one-byte result, which the
    // eight-byte union provides.
    ArgumentSlot r{};
    ffi_call(&static_cast<FfiCall*>(cif_)->cif, FFI_FN(entry), &r, pointers);
    return Load(result_, r);
}

// ---- call-backs -------------------------------------------------------------

namespace {

// The closure refers to this object and its cif by address, so it has to stay where it is for as
// long as the entry point can be called.
struct CallBackEntry {
    ffi_cif cif;
    std::vector<ffi_type*> types;
    CallBackHandler handler;
    void* data;
};

// libffi enters here whenever C code calls an entry point; `user` is the CallBackEntry given to
// ffi_prep_closure_loc.
void CallBackTrampoline(ffi_cif* cif, void* result, void** arguments, void* user) {
    auto* entry = static_cast<CallBackEntry*>(user);
    const int n = int(cif->nargs);
    std::uint64_t small[SMALL_CALL];
    std::vector<std::uint64_t> large(std::size_t(n) > SMALL_CALL ? std::size_t(n) : 0);
    std::uint64_t* values = large.empty() ? small : large.data();
    // Each argument was declared as ffi_type_uint64, so each pointer leads to a full 64-bit value.
    for (int i = 0; i < n; ++i) values[i] = *static_cast<const std::uint64_t*>(arguments[i]);
    *static_cast<ffi_sarg*>(result) = ffi_sarg(entry->handler(entry->data, values, n));
}

}  // namespace

void* MakeCallBack(int parameter_count, CallBackHandler handler, void* data) {
    void* code = nullptr;
    // One allocation has two addresses: `closure` is what gets written and freed, `code` is what C
    // code calls.
    auto* closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &code));
    if (!closure) return nullptr;
    // Entry points stay valid until the process ends: the closures are never
    // freed, and their descriptions are kept here.
    static std::vector<std::unique_ptr<CallBackEntry>> entries;
    auto entry = std::make_unique<CallBackEntry>(
        CallBackEntry{{}, std::vector<ffi_type*>(std::size_t(parameter_count), &ffi_type_uint64), handler, data});
    if (ffi_prep_cif(&entry->cif, FFI_DEFAULT_ABI, unsigned(parameter_count), &ffi_type_sint64,
                     entry->types.data()) != FFI_OK ||
        ffi_prep_closure_loc(closure, &entry->cif, CallBackTrampoline, entry.get(), code) != FFI_OK) {
        // Only the closure needs freeing by hand; `entry` is still owned here and goes with the
        // return.
        ffi_closure_free(closure);
        return nullptr;
    }
    // Moving the unique_ptr, and any later growth of the vector, leaves the CallBackEntry itself
    // at the address the closure holds.
    entries.push_back(std::move(entry));
    return code;
}
