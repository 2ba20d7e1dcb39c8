// Dynamic-link libraries, C routines and call-backs: the loaded libraries,
// the table of defined C routines, the conversions of values across the C
// boundary and the call-back entry.
#include "runtime/libraries.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "executor/api.h"
#include "objects/allocator.h"
#include "objects/failure.h"
#include "platform/cp866.h"
#include "platform/libraries.h"
#include "runtime/exit.h"
#include "runtime/files.h"
#include "runtime/machine.h"

namespace {

namespace msg {
constexpr MessagePair DllNameNotSequence{"name for open_dll() must be a sequence",
                                         "имя для open_dll() должно быть типа ряд"_cp866};
constexpr MessagePair DllNameTooLong{"name for open_dll() is too long", "имя для open_dll() слишком длинное"_cp866};
constexpr MessagePair VariableNameNotSequence{"variable name must be a sequence",
                                              "имя переменной должно быть типа ряд"_cp866};
constexpr MessagePair VariableNameTooLong{"variable name is too long", "имя переменной слишком длинное"_cp866};
constexpr MessagePair WhereNotAtom{"first argument of define_c_proc/func must be an atom or an empty sequence",
                                   "первый аргумент define_c_proc/func должен быть атомом или пустым рядом"_cp866};
constexpr MessagePair ExpectedPlusAddress{"expected {'+', address} as second argument of define_c_proc/func",
                                          "ожидается {'+', адрес} как второй аргумент define_c_proc/func"_cp866};
constexpr MessagePair BadConvention{"unsupported calling convention - use '+' for CDECL",
                                    "неверное соглашение вызова - используйте '+' для CDECL"_cp866};
constexpr MessagePair RoutineNameNotSequence{"routine name must be a sequence",
                                             "имя подпрограммы должно быть типа ряд"_cp866};
constexpr MessagePair RoutineNameTooLong{"routine name is too long", "имя подпрограммы слишком длинное"_cp866};
constexpr MessagePair TypesNotSequence{"argument size list must be a sequence",
                                       "список величин аргументов должен быть типа ряд"_cp866};
constexpr MessagePair TypeIsSequence{"argument type may not be a sequence", "аргументы типа ряд недопустимы"_cp866};
constexpr MessagePair InvalidArgumentType{"Invalid argument type", "недопустимый тип аргумента"_cp866};
constexpr MessagePair ResultNotAtom{"return type must be an atom", "выдаваемая величина должна быть типа атом"_cp866};
constexpr MessagePair InvalidResultType{"Invalid return type", "недопустимый тип выдаваемой величины"_cp866};
// A pair is reported with a single argument list, so both texts must hold the same conversions in
// the same order; this one takes one int, the number as the program gave it.
constexpr MessagePair BadRoutineNumber{"c_proc/c_func: bad routine number (%d)",
                                       "c_proc/c_func: неверный номер подпрограммы (%d)"_cp866};
constexpr MessagePair ArgumentsNotSequence{"c_proc/c_func: argument list must be a sequence",
                                           "c_proc/c_func: список аргументов должен быть типа ряд"_cp866};
constexpr MessagePair NoValueReturned{"%s does not return a value", "%s does not return a value"};
constexpr MessagePair ValueReturned{"%s returns a value", "%s returns a value"};
constexpr MessagePair WrongArgumentCount{"C routine %s() needs %d argument%s, not %d",
                                         "подпрограмма C %s() требует %d аргумент%s, а не %d"_cp866};
constexpr MessagePair ArgumentNotAtom{"arguments to C routines must be atoms",
                                      "аргументы подпрограмм C должны быть атомами"_cp866};
constexpr MessagePair IntegerForSequence{"passing an integer where a sequence is required",
                                         "здесь подано целое, а требуется ряд"_cp866};
constexpr MessagePair SequenceForAtom{"passing a sequence where an atom is required",
                                      "здесь подан ряд, а требуется атом"_cp866};
constexpr MessagePair AtomForSequence{"passing an atom where a sequence is required",
                                      "здесь подан атом, а требуется ряд"_cp866};
constexpr MessagePair CallBackArgument{"call_back() argument must be routine_id, or {'+', routine_id}",
                                       "аргумент call_back() должен быть routine_id или {'+', routine_id}"_cp866};
constexpr MessagePair CallBackCdecl{"for cdecl, use call_back({'+', routine_id})",
                                    "для cdecl используйте форму call_back({'+', routine_id})"_cp866};
constexpr MessagePair CallBackBadId{"call_back: bad routine id\n",
                                    "функция call_back(): недопустимый номер подпрограммы\n"_cp866};
constexpr MessagePair CallBackProcedure{"call-back routine must be a function or type",
                                        "подпрограмма call-back должна быть функцией или типом"_cp866};
constexpr MessagePair CallBackTooMany{"routine has too many parameters for call-back",
                                      "подпрограмма имеет слишком много аргументов"_cp866};
}  // namespace msg

constexpr const char* DEFINE_C = "define_c_proc/func";
constexpr std::int32_t NAME_LIMIT = 1040;         // names have fewer elements
constexpr std::int32_t SHOWN_NAME_LIMIT = 100;    // longer routine names are shown empty
// Applies only to the plain call_back(id) form; machine_call_back skips this limit for {'+', id}.
constexpr std::int32_t STANDARD_CALL_BACK_PARAMETERS = 9;
constexpr std::size_t SMALL_CALL = 16;            // arguments converted without allocating

// ---- values across the boundary ----------------------------------------------------

object AddressValue(const void* p) { return WholeNumber(std::int64_t(reinterpret_cast<std::intptr_t>(p))); }

// A value above INT64_MAX would turn negative in the signed cast, so it becomes a double, rounded
// to 53 significant bits: 2^64 - 1 gives 18446744073709551616.0. Smaller values stay exact up to
// WholeNumber.
object Unsigned64Value(std::uint64_t u) {
    return u > std::uint64_t(INT64_MAX) ? new_double(double(u)) : WholeNumber(std::int64_t(u));
}

// A type code packs its kind into bits 24..27 and its size in bytes into the low byte: 0x02000004
// has kind 2 and size 4. For the integer codes, kind 1 is signed and kind 2 unsigned.
int Kind(std::int64_t code) { return int(code >> 24) & 0xF; }
int Size(std::int64_t code) { return int(code & 0xFF); }

// A test by range, not by list: a code between the named ones passes too, so ArgumentCType and
// ResultCType must yield something for whatever lies inside. It takes the 64-bit value because
// machine_define_c narrows to 32 bits only afterwards; narrowing first could fold a large number
// onto an accepted code.
bool AcceptedTypeCode(std::int64_t code) {
    return (code >= C_CHAR && code <= C_DOUBLE) || (code >= C_OBJECT_FIRST && code <= C_OBJECT);
}

// How an argument of type code t travels.
CType ArgumentCType(std::int32_t t) {
    // The two floating codes must be picked out first, since the kind and size tests further down
    // yield integer types only.
    if (t == C_DOUBLE) return CType::Double;
    if (t == C_FLOAT) return CType::Float;
    if (t >= C_OBJECT_FIRST) return CType::UInt32;  // the object word itself
    if (Size(t) == 8 && Kind(t) <= 2) return Kind(t) == 1 ? CType::SInt64 : CType::UInt64;
    // The size is not looked at here: one- and two-byte integers travel as 32 bits, and
    // ArgumentValue does not cut the value down to the declared size.
    return Kind(t) == 2 ? CType::UInt32 : CType::SInt32;
}

// How a result of type code r travels; Void for a procedure and for the
// codes whose result counts as 0.
CType ResultCType(std::int32_t r) {
    // Unlike arguments, narrow results keep their exact width, because a C function returning a
    // char or short need not set the higher bits. The result byte 0xFF is -1 as C_CHAR and 255 as
    // C_UCHAR.
    switch (r) {
        case C_DOUBLE: return CType::Double;
        case C_FLOAT: return CType::Float;
        case C_CHAR: return CType::SInt8;
        case C_UCHAR: return CType::UInt8;
        case C_SHORT: return CType::SInt16;
        case C_USHORT: return CType::UInt16;
    }
    if (Size(r) == 4) return Kind(r) == 2 || r >= C_OBJECT_FIRST ? CType::UInt32 : CType::SInt32;
    if (Size(r) == 8 && (Kind(r) == 1 || Kind(r) == 2)) return Kind(r) == 1 ? CType::SInt64 : CType::UInt64;
    // Such a routine still counts as a function, because CalledRoutine goes by the result code and
    // not by this type: c_func accepts it and returns 0.
    return CType::Void;
}

// Needs both the code and the machine type: UInt32 stands for an unsigned number as well as for an
// object word, and only r tells them apart.
object ResultValue(std::int32_t r, CType t, CValue v) {
    switch (t) {
        case CType::Double: return new_double(v.d);
        case CType::Float: return new_double(double(v.f));
        // An object result is taken over as the word it is, with no reference added here, so the C
        // routine must hand over one that the caller can own. Read as a number, the word would
        // lose its meaning.
        case CType::UInt32: return r >= C_OBJECT_FIRST ? object(std::uint32_t(v.u)) : WholeNumber(std::int64_t(v.u));
        case CType::UInt64: return Unsigned64Value(v.u);
        case CType::Void: return 0;
        default: return WholeNumber(v.i);
    }
}

// The argument x for type code t (its reference raised when it passes as an
// object).
CValue ArgumentValue(std::int32_t t, CType how, object x) {
    CValue v{};
    if (t >= C_OBJECT_FIRST) {
        // C_SEQUENCE is the one object code that demands a sequence. Integers are tested first to
        // get their own message; what then fails the second test is an atom that is not an
        // integer.
        if (t == C_SEQUENCE) {
            if (is_integer(x)) ReportFailure(msg::IntegerForSequence);
            if (!is_sequence(x)) ReportFailure(msg::AtomForSequence);
        } else if (t != C_OBJECT && is_sequence(x)) {
            ReportFailure(msg::SequenceForAtom);
        }
        // The C routine receives this reference as its own; nothing on this side drops it after
        // the call.
        add_reference(x);
        v.u = std::uint32_t(x);
        return v;
    }
    if (is_sequence(x)) ReportFailure(msg::ArgumentNotAtom);
    // Serves the two floating cases only. The integer cases convert x itself, through the machine
    // conversions.
    const double number = is_integer(x) ? double(x) : atom_value(x);
    switch (how) {
        case CType::Double: v.d = number; break;
        case CType::Float: v.f = float(number); break;
        case CType::SInt64:
        case CType::UInt64: v.i = get_machine_address("", x); break;
        default: v.i = get_machine_integer("", x); break;  // its low 32 bits
    }
    return v;
}

// ---- the tables ---------------------------------------------------------------

std::vector<void*> LoadedLibraries;

// Reached through ExitHooks. The list may hold nulls, since failed opens are recorded as well;
// clearing it makes a second call harmless and stops old handles from matching. CRoutineTable
// keeps its addresses, so no C routine may be called after this.
void FreeLibraries() {
    for (void* library : LoadedLibraries)
        if (library) CloseLibrary(library);
    LoadedLibraries.clear();
}

// A handle given back by open_dll, or null for any other value.
void* LoadedLibrary(object handle) {
    // The number is only compared with the recorded handles and does not become a pointer by
    // itself. The 0 that open_dll returns for a failed open therefore ends as null, like an
    // invented number.
    const std::int64_t h = get_machine_address(DEFINE_C, handle);
    for (void* library : LoadedLibraries)
        if (library && reinterpret_cast<std::intptr_t>(library) == h) return library;
    return nullptr;
}

// argument_types and signature are filled in step, so index i means the same parameter in both.
// The codes are kept because the machine types lose detail: C_SEQUENCE and C_OBJECT both travel as
// UInt32, yet ArgumentValue checks them differently.
struct CRoutine {
    void* address;
    std::string name;  // in the library, or "machine code routine at %x"
    std::vector<std::int32_t> argument_types;
    std::int32_t result_type;  // 0 for a procedure
    std::unique_ptr<CSignature> signature;

    // A name of 99 bytes is shown whole, one of 100 as "". The pointer belongs to `name` and lasts
    // only while that string is unchanged.
    const char* shown_name() const { return name.size() < std::size_t(SHOWN_NAME_LIMIT) ? name.c_str() : ""; }
};

// The position is the routine number the program holds. Entries are only appended, so a number
// keeps its meaning; removing or reordering entries would redirect existing numbers.
std::vector<CRoutine> CRoutineTable;

// A name argument as bytes: a sequence of fewer than NAME_LIMIT elements.
std::string NameArgument(object name, const MessagePair& not_sequence, const MessagePair& too_long) {
    // The type test must come first, as sequence_block needs a sequence. With the limit of 1040,
    // 1039 elements pass and 1040 fail.
    if (!is_sequence(name)) ReportFailure(not_sequence);
    if (sequence_block(name)->length >= NAME_LIMIT) ReportFailure(too_long);
    return CharacterString(name);
}

// ---- C_PROC and C_FUNC -----------------------------------------------------------

const CRoutine& CalledRoutine(object number, object arguments, bool wants_value) {
    const std::int32_t n = get_machine_integer("c_proc/c_func", number);
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
    // beyond the table.
    if (std::uint32_t(n) >= CRoutineTable.size()) ReportFailure(msg::BadRoutineNumber, int(n));
    if (!is_sequence(arguments)) ReportFailure(msg::ArgumentsNotSequence);
    const CRoutine& routine = CRoutineTable[std::size_t(n)];
    // Whether a routine is a function rests on its result code alone: 0 means c_proc, anything
    // else c_func.
    if (wants_value && routine.result_type == 0) ReportFailure(msg::NoValueReturned, routine.shown_name());
    if (!wants_value && routine.result_type != 0) ReportFailure(msg::ValueReturned, routine.shown_name());
    const std::size_t types = routine.argument_types.size();
    const std::int32_t given = sequence_block(arguments)->length;
    // CallCRoutine indexes the argument sequence by the signature's count, so without this test a
    // short sequence would be read past its end.
    if (std::size_t(given) != types)
        ReportFailure(msg::WrongArgumentCount, routine.shown_name(), int(types), types == 1 ? "" : "s", int(given));
    return routine;
}

object CallCRoutine(object number, object arguments, bool wants_value) {
    const CRoutine& routine = CalledRoutine(number, arguments, wants_value);
    const CSignature& signature = *routine.signature;
    // Equals argument_types.size(), which CalledRoutine has compared with the sequence's length.
    const std::size_t n = signature.argument_count();
    const object* given = elements(sequence_block(arguments));
    CValue small[SMALL_CALL];
    std::vector<CValue> large(n > SMALL_CALL ? n : 0);
    CValue* values = n > SMALL_CALL ? large.data() : small;
    // The test happens before the decrement, so the unsigned index does not wrap inside the body:
    // n = 3 visits 2, 1, 0, and n = 0 visits nothing. Going backwards also means that with several
    // bad arguments the last one is reported. Sequence elements count from 1, hence given[i + 1].
    for (std::size_t i = n; i-- > 0;)  // last to first, as they are pushed
        values[i] = ArgumentValue(routine.argument_types[i], signature.argument(i), given[i + 1]);
    const CValue result = signature.call(routine.address, values);
    return ResultValue(routine.result_type, signature.result(), result);
}

// ---- call-backs ---------------------------------------------------------------------

// One call-back entry point; entries live until the process ends.
struct CallBackEntry {
    // The thread is the one constructing the entry, that is, the one running machine_call_back;
    // RunCallBack compares its caller with it.
    explicit CallBackEntry(RoutineRecord* r) : routine(r), thread(std::this_thread::get_id()) {}
    RoutineCall routine;
    std::thread::id thread;  // the interpreter's
};

// Held by pointer because the entry's address is handed to MakeCallBack: growing the vector moves
// the pointers but leaves the entries where they are.
std::vector<std::unique_ptr<CallBackEntry>> CallBackEntries;

// The call-back entry: the arguments become the routine's and its result
// goes back to the C caller as a machine integer.
std::int64_t RunCallBack(void* data, const std::uint64_t* arguments, int count) {
    auto* entry = static_cast<CallBackEntry*>(data);
    // Nothing runs once the run is ending, nor for a caller on another thread.
    if (RunEnding || std::this_thread::get_id() != entry->thread) return 0;
    // Arguments are read as unsigned 64-bit words. A 64-bit -1 arrives as 2^64 - 1, so the routine
    // sees a double of about 1.8e19 and not -1.
    for (int i = 0; i < count; ++i) entry->routine.set_argument(i, Unsigned64Value(arguments[i]));
    const object result = entry->routine.call();
    // The conversion must precede the release, which may free the result when it is not a plain
    // integer.
    const std::int64_t value = get_machine_address("call-back", result);
    release_object(result);
    return value;
}

}  // namespace

// ---- machine codes ------------------------------------------------------------------

object machine_open_dll(object name) {
    if (!is_sequence(name)) ReportFailure(msg::DllNameNotSequence);
    if (sequence_block(name)->length > NAME_LIMIT - 1) ReportFailure(msg::DllNameTooLong);
    void* library = OpenLibrary(CharacterString(name).c_str());
    // Recorded even when null; the null then goes back to the program as 0, and the users of the
    // list skip it.
    LoadedLibraries.push_back(library);
    ExitHooks.free_libraries = FreeLibraries;
    return AddressValue(library);
}

object machine_library_variable(object argument) {
    void* library = LoadedLibrary(MachineArgumentPart(56, argument, 2, 1));
    const std::string name =
        NameArgument(MachineArgumentPart(56, argument, 2, 2), msg::VariableNameNotSequence, msg::VariableNameTooLong);
    // The name has been checked by now, so a bad name is an error even with an unknown handle. An
    // unknown handle and a missing symbol both give -1.
    void* address = library ? LibrarySymbol(library, name.c_str()) : nullptr;
    return address ? AddressValue(address) : -1;
}

// The argument has four parts: where, name or address, argument types, result type. The routine is
// built in a local and enters CRoutineTable only after the last check, so a refused definition
// uses up no number.
object machine_define_c(object argument) {
    const object where = MachineArgumentPart(51, argument, 4, 1);
    const object name = MachineArgumentPart(51, argument, 4, 2);
    CRoutine routine{};
    if (is_sequence(where)) {
        if (sequence_block(where)->length != 0) ReportFailure(msg::WhereNotAtom);
        // Machine code: an address, or {'+', address} for the C convention,
        // which this host calls like the standard one.
        object address = name;
        if (is_sequence(name)) {
            const SequenceBlock* s = sequence_block(name);
            if (s->length != 2) ReportFailure(msg::ExpectedPlusAddress);
            if (elements(s)[1] != '+') ReportFailure(msg::BadConvention);
            address = elements(s)[2];
        }
        routine.address = reinterpret_cast<void*>(get_machine_address(DEFINE_C, address));
        // The fixed text is 24 characters and a 64-bit address at most 16 hex digits, so 41 bytes
        // with the terminator are enough.
        char text[64];
        std::snprintf(text, sizeof text, "machine code routine at %llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(routine.address)));
        routine.name = text;
    } else {
        void* library = LoadedLibrary(where);
        routine.name = NameArgument(name, msg::RoutineNameNotSequence, msg::RoutineNameTooLong);
        // A leading '+' marks the C convention, called like the standard one.
        if (!routine.name.empty() && routine.name[0] == '+') routine.name.erase(0, 1);
        routine.address = library ? LibrarySymbol(library, routine.name.c_str()) : nullptr;
        // Returns before the type lists are examined, so for a routine that cannot be found a
        // faulty list goes unreported and the program just gets -1.
        if (!routine.address) return -1;
    }

    const object types = MachineArgumentPart(51, argument, 4, 3);
    if (!is_sequence(types)) ReportFailure(msg::TypesNotSequence);
    std::vector<CType> machine_types;
    const SequenceBlock* list = sequence_block(types);
    for (std::int32_t i = 1; i <= list->length; ++i) {
        const object t = elements(list)[i];
        if (is_sequence(t)) ReportFailure(msg::TypeIsSequence);
        const std::int64_t code = get_machine_address("", t);
        if (!AcceptedTypeCode(code)) ReportFailure(msg::InvalidArgumentType);
        // Both lists grow together, which keeps the codes aligned with the signature's arguments.
        routine.argument_types.push_back(std::int32_t(code));
        machine_types.push_back(ArgumentCType(std::int32_t(code)));
    }

    const object result = MachineArgumentPart(51, argument, 4, 4);
    if (is_sequence(result)) ReportFailure(msg::ResultNotAtom);
    const std::int64_t r = get_machine_address("", result);
    if (r != 0 && !AcceptedTypeCode(r)) ReportFailure(msg::InvalidResultType);
    routine.result_type = std::int32_t(r);

    routine.signature = std::make_unique<CSignature>(machine_types, r ? ResultCType(routine.result_type) : CType::Void);
    // The unique_ptr makes a CRoutine movable but not copyable. The local is spent after this, so
    // the number is taken from the table's size: the first definition gives 0.
    CRoutineTable.push_back(std::move(routine));
    return WholeNumber(std::int64_t(CRoutineTable.size()) - 1);
}

object machine_call_back(object argument) {
    object id = argument;
    bool cdecl = false;
    if (is_sequence(argument)) {
        const SequenceBlock* s = sequence_block(argument);
        if (s->length != 2) ReportFailure(msg::CallBackArgument);
        if (elements(s)[1] != '+') ReportFailure(msg::CallBackCdecl);
        cdecl = true;
        id = elements(s)[2];
    }
    RoutineRecord* r = RoutineIds.routine(MachineInteger(id));
    if (!r) ReportFailure(msg::CallBackBadId);
    // RunCallBack has to give the C caller a value, and a procedure leaves none.
    if (r->token == TK_PROC_NAME) ReportFailure(msg::CallBackProcedure);
    if (!cdecl && r->parameter_count > STANDARD_CALL_BACK_PARAMETERS) ReportFailure(msg::CallBackTooMany);

    // The entry has to exist before MakeCallBack, which receives its address as the data that
    // RunCallBack casts back.
    CallBackEntries.push_back(std::make_unique<CallBackEntry>(r));
    void* entry = MakeCallBack(r->parameter_count, RunCallBack, CallBackEntries.back().get());
    if (!entry) fail_out_of_memory();
    return AddressValue(entry);
}

// ---- the executor's entry points ------------------------------------------------------

void rt_c_proc(object routine, object arguments) { CallCRoutine(routine, arguments, false); }
// The flag is the only difference from rt_c_proc: with true, CalledRoutine refuses a routine
// defined without a result.
object rt_c_func(object routine, object arguments) { return CallCRoutine(routine, arguments, true); }
