// DLLs through LoadLibraryA, GetProcAddress and FreeLibrary; C calls and
// call-back entry points on the Windows x64 calling convention, through the
// thunk in call_thunk.S and stubs of machine code made here.
#include "platform/libraries.h"

#include <windows.h>

#include <cstring>
#include <memory>

extern "C" void vl_call_win64(void* entry, const std::uint64_t* slots, std::uint64_t count,
                              std::uint64_t result[2]);
extern "C" void vl_call_back_entry();

// ---- shared libraries -------------------------------------------------------

void* OpenLibrary(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// A module's handle is the address it was loaded at.
void* ImageBase(const void* address) {
    HMODULE module = nullptr;
    constexpr DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExA(flags, static_cast<const char*>(address), &module) ? module : nullptr;
}

// ---- calls into C code ------------------------------------------------------

namespace {

// One argument as its 64-bit slot: integers extended by their own sign or
// with zeros, a float in the low half, a double whole.
std::uint64_t Slot(CType t, CValue v) {
    std::uint64_t slot = 0;
    switch (t) {
        case CType::SInt8: return std::uint64_t(std::int64_t(std::int8_t(v.i)));
        case CType::UInt8: return std::uint8_t(v.u);
        case CType::SInt16: return std::uint64_t(std::int64_t(std::int16_t(v.i)));
        case CType::UInt16: return std::uint16_t(v.u);
        case CType::SInt32: return std::uint64_t(std::int64_t(std::int32_t(v.i)));
        case CType::UInt32: return std::uint32_t(v.u);
        case CType::SInt64:
        case CType::UInt64: return v.u;
        case CType::Float: std::memcpy(&slot, &v.f, sizeof v.f); return slot;
        case CType::Double: std::memcpy(&slot, &v.d, sizeof v.d); return slot;
        case CType::Void: break;
    }
    return slot;
}

// The result from RAX (integers, only their own width counts) or XMM0.
CValue Result(CType t, const std::uint64_t r[2]) {
    CValue v{};
    switch (t) {
        case CType::SInt8: v.i = std::int8_t(r[0]); break;
        case CType::UInt8: v.u = std::uint8_t(r[0]); break;
        case CType::SInt16: v.i = std::int16_t(r[0]); break;
        case CType::UInt16: v.u = std::uint16_t(r[0]); break;
        case CType::SInt32: v.i = std::int32_t(r[0]); break;
        case CType::UInt32: v.u = std::uint32_t(r[0]); break;
        case CType::SInt64:
        case CType::UInt64: v.u = r[0]; break;
        case CType::Float: std::memcpy(&v.f, &r[1], sizeof v.f); break;
        case CType::Double: std::memcpy(&v.d, &r[1], sizeof v.d); break;
        case CType::Void: break;
    }
    return v;
}

// Argument counts up to this need no allocation for a call.
constexpr std::size_t SMALL_CALL = 16;
// The register slots the thunk always loads.
constexpr std::size_t REGISTER_SLOTS = 4;

}  // namespace

// The Windows x64 convention needs no prepared interface: the types alone
// say how each slot is filled.
CSignature::CSignature(const std::vector<CType>& arguments, CType result)
    : arguments_(arguments), result_(result), cif_(nullptr) {}

CSignature::~CSignature() = default;

CValue CSignature::call(void* entry, const CValue* values) const {
    const std::size_t n = arguments_.size();
    std::uint64_t small[SMALL_CALL] = {};
    std::vector<std::uint64_t> large(n > SMALL_CALL ? n : 0);
    std::uint64_t* slots = n > SMALL_CALL ? large.data() : small;
    for (std::size_t i = 0; i < n; ++i) slots[i] = Slot(arguments_[i], values[i]);
    std::uint64_t result[2] = {};
    vl_call_win64(entry, slots, n < REGISTER_SLOTS ? REGISTER_SLOTS : n, result);
    return Result(result_, result);
}

// ---- call-backs -------------------------------------------------------------

namespace {

struct CallBackRecord {
    CallBackHandler handler;
    void* data;
    int parameter_count;
};

// A stub: stores RCX, RDX, R8 and R9 in the caller's shadow space, loads its
// record into R10 and jumps to vl_call_back_entry.
constexpr unsigned char StubHead[] = {
    0x48, 0x89, 0x4C, 0x24, 0x08,  // mov [rsp+8], rcx
    0x48, 0x89, 0x54, 0x24, 0x10,  // mov [rsp+16], rdx
    0x4C, 0x89, 0x44, 0x24, 0x18,  // mov [rsp+24], r8
    0x4C, 0x89, 0x4C, 0x24, 0x20,  // mov [rsp+32], r9
    0x49, 0xBA,                    // mov r10, imm64 (the record)
};
constexpr unsigned char StubJump[] = {0x48, 0xB8};  // mov rax, imm64 (the entry)
constexpr unsigned char StubTail[] = {0xFF, 0xE0};  // jmp rax
constexpr std::size_t STUB_BYTES = 48;
constexpr std::size_t STUB_PAGE = 4096;

// Stubs are carved from executable pages that live until the process ends.
unsigned char* NewStub() {
    static unsigned char* page = nullptr;
    static std::size_t used = STUB_PAGE;
    if (used + STUB_BYTES > STUB_PAGE) {
        page = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, STUB_PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
        if (page == nullptr) return nullptr;
        used = 0;
    }
    unsigned char* stub = page + used;
    used += STUB_BYTES;
    return stub;
}

}  // namespace

extern "C" std::int64_t vl_call_back_dispatch(const CallBackRecord* record, const std::uint64_t* arguments) {
    return record->handler(record->data, arguments, record->parameter_count);
}

void* MakeCallBack(int parameter_count, CallBackHandler handler, void* data) {
    unsigned char* stub = NewStub();
    if (stub == nullptr) return nullptr;
    // Records stay valid until the process ends, as the stubs do.
    static std::vector<std::unique_ptr<CallBackRecord>> records;
    records.push_back(std::make_unique<CallBackRecord>(CallBackRecord{handler, data, parameter_count}));
    const void* record = records.back().get();
    const void* entry = reinterpret_cast<const void*>(&vl_call_back_entry);
    unsigned char* p = stub;
    auto put = [&p](const void* bytes, std::size_t n) {
        std::memcpy(p, bytes, n);
        p += n;
    };
    put(StubHead, sizeof StubHead);
    put(&record, sizeof record);
    put(StubJump, sizeof StubJump);
    put(&entry, sizeof entry);
    put(StubTail, sizeof StubTail);
    FlushInstructionCache(GetCurrentProcess(), stub, STUB_BYTES);
    return stub;
}
