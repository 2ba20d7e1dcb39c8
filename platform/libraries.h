// Shared libraries and calls across the C boundary: dlopen, dlsym and
// dlclose for the libraries, libffi for calls into C code and for call-back
// entry points that C code can call.
#pragma once

#include <cstdint>
#include <vector>

// ---- shared libraries -------------------------------------------------------

// The library loaded by file name, or null when it cannot be loaded.
void* OpenLibrary(const char* name);
// The address of an exported symbol, or null when it is not found.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);
// The base address at which the executable or library holding `address`
// was mapped, or null when the loader cannot tell.
void* ImageBase(const void* address);

// ---- calls into C code ------------------------------------------------------

// The machine types a C value travels as.
enum class CType : std::uint8_t { Void, SInt8, UInt8, SInt16, UInt16, SInt32, UInt32, SInt64, UInt64, Float, Double };

// One argument or result: the member of its CType.
union CValue {
    std::int64_t i;
    std::uint64_t u;
    float f;
    double d;
};

// A prepared call shape: argument types in order and the result type. Made
// once per C routine; lives for the run.
class CSignature {
public:
    CSignature(const std::vector<CType>& arguments, CType result);
    ~CSignature();
    CSignature(const CSignature&) = delete;
    CSignature& operator=(const CSignature&) = delete;

    std::size_t argument_count() const { return arguments_.size(); }
    CType argument(std::size_t i) const { return arguments_[i]; }
    CType result() const { return result_; }

    // Calls `entry` with `values` (one per argument, each as its CType) and
    // returns the result as its CType (unspecified for Void).
    CValue call(void* entry, const CValue* values) const;

private:
    std::vector<CType> arguments_;
    CType result_;
    void* cif_;  // the prepared libffi call interface
};

// ---- call-backs -------------------------------------------------------------

// Receives the `count` pointer-sized arguments of one call of a call-back
// entry point and gives its pointer-sized result.
using CallBackHandler = std::int64_t (*)(void* data, const std::uint64_t* arguments, int count);

// A C function pointer of `parameter_count` pointer-sized integer parameters
// returning a pointer-sized integer; each call runs handler(data, ...). Lives
// until the process ends; null when no entry point could be made. Parameters
// are read as 64 bits so that addresses arrive whole; a caller passing a
// 32-bit int leaves the upper half to its compiler (zero in practice for the
// register arguments, undefined for those on the stack).
void* MakeCallBack(int parameter_count, CallBackHandler handler, void* data);
