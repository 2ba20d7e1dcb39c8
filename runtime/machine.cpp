// The machine_func / machine_proc dispatcher: the code conversion, the table
// of codes and the small services that belong to no other run-time part.
#include "runtime/machine.h"

#include <cstdlib>
#include <cstring>

#include "executor/executor.h"
#include "executor/handover.h"
#include "objects/failure.h"
#include "objects/random.h"
#include "platform/cp866.h"
#include "platform/host.h"
#include "platform/libraries.h"
#include "runtime/console.h"
#include "runtime/crash_controls.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"
#include "runtime/libraries.h"
#include "runtime/processes.h"

namespace {

namespace msg {
// Each MessagePair holds the same text in English and in Russian. Both texts are filled from the
// one argument list given to ReportFailure, so their placeholders must agree in type and order.
constexpr MessagePair CodeNotSupported{"machine_proc/func(%d,...) not supported",
                                       "данная machine_proc/func(%d,...) не существует"_cp866};
// Reported only for atoms outside the accepted range. A negative integer such as -1 passes the
// type test and ends in CodeNotSupported, which can print the number.
constexpr MessagePair CodeNotSmall{"the first argument of machine_proc/func must be a small positive integer",
                                   "первый аргумент machine_proc/func должен быть малым положительным целым"_cp866};
constexpr MessagePair CodeNotInteger{"the first argument of machine_proc/func must be an integer",
                                     "первый аргумент machine_proc/func должен быть типа целое"_cp866};
constexpr MessagePair NotSupported{"%s is not supported in Vorlan for %s", "%s не работает в Vorlan для %s"_cp866};
constexpr MessagePair AtomExpected{"in machine_func an atom was expected, not a sequence",
                                   "в machine_func() ожидается аргумент типа атом, а не ряд"_cp866};
constexpr MessagePair WrongLength{"sequence has wrong length", "ряд имеет неверную длину"_cp866};
constexpr MessagePair NegativeCount{"%s: the number of bytes must not be negative",
                                    "%s: число байтов не может быть отрицательным"_cp866};
}  // namespace msg

// ---- the small services ---------------------------------------------------------

// Codes whose result is fixed: 0 and 30 give 0, 14 (no mouse events) -1, and
// the accepted codes without effect 1.
template <object V>
object Constant(object) {
    // The value is a template parameter, so each fixed result becomes a plain function whose
    // address fits MachineCode::service. The argument is ignored, whatever its type.
    return V;
}

// A host address as a value: an integer, or an atom above 1073741823.
object AddressValue(const void* p) { return WholeNumber(std::int64_t(reinterpret_cast<std::intptr_t>(p))); }

object AllocateMemory(object size) {  // 16
    // MachineNumber keeps 64 bits, so a request above 2 GB is not cut down to a smaller block.
    const std::int64_t n = MachineNumber(size);
    // A negative size would turn into a huge std::size_t, so it is answered with 0 instead. A
    // failed malloc also gives 0 through AddressValue, so the caller has one value to test for.
    return n < 0 ? 0 : AddressValue(std::malloc(std::size_t(n)));
}

object FreeMemory(object address) {  // 17
    // The address must be one that code 16 returned and that has not been freed since, because
    // both services share the C heap. Address 0 does nothing, as std::free accepts null.
    std::free(reinterpret_cast<void*>(get_machine_address("free", address)));
    return 1;
}

object ActivePage(object page) {  // 31: all 64 bits, so 2^32 is not page 0
    // Page 0 is the only one accepted, and asking for it changes nothing. For any other page
    // rt_not_supported does not return, so the 1 below is reached for page 0 alone.
    if (MachineNumber(page) != 0) rt_not_supported("set_active_page");
    return 1;
}

object SeedRandom(object seed) {  // 35
    // Only the low 32 bits of the seed count: 2^32 + 5 seeds the same as 5.
    set_random_seed(MachineInteger(seed));
    return 1;
}

// Codes 44 and 45: {destination, source or value, byte count}.
template <int Code, void (*Operation)(object, object, object)>
object MemoryService(object argument) {
    // Each call checks that the argument is a sequence of exactly three values before reading its
    // part, so the order in which the compiler evaluates them does not matter. The parts are
    // borrowed from `argument`, and nothing is released here.
    Operation(MachineArgumentPart(Code, argument, 3, 1), MachineArgumentPart(Code, argument, 3, 2),
              MachineArgumentPart(Code, argument, 3, 3));
    return 1;
}

object PlatformNumber(object) { return PlatformSettings.platform_code; }  // 53

// The program's instance handle: the base address at which the executable
// was mapped.
object InstanceHandle(object) {  // 55
    // Dispatch serves only as an address known to lie inside this program's own code, from which
    // ImageBase finds the module. If no base is found, the service gives 0.
    void* base = ImageBase(reinterpret_cast<const void*>(&Dispatch));
    return base ? AddressValue(base) : 0;
}

object Backend(object argument) {  // 65: a running program cannot hand over again
    // While ExecutingFlag is set the request is skipped without a failure. The result is 1 either
    // way, so the caller cannot tell from it whether backend ran.
    if (!ExecutingFlag) backend(argument);
    return 1;
}

// ---- IEEE-754 bytes ------------------------------------------------------------

// The double an atom argument of codes 46 and 48 stands for.
double AtomArgument(object x) {
    // Integers are converted directly and sequences are refused, so atom_value is reached only by
    // a value that is neither.
    if (is_integer(x)) return x;
    if (is_sequence(x)) ReportFailure(msg::AtomExpected);
    return atom_value(x);
}

template <typename Float>
object FloatBytes(object x) {
    // For code 48 this narrows the double to a float, so digits beyond float precision are lost
    // before the bytes are taken.
    const Float value = Float(AtomArgument(x));
    unsigned char bytes[sizeof(Float)];
    // Copying the representation avoids reading a float through a pointer of another type. The
    // bytes come out in the host's memory order: on a little-endian machine 1.0 as a float gives
    // {0, 0, 128, 63}.
    std::memcpy(bytes, &value, sizeof bytes);
    SequenceBlock* s = new_sequence(sizeof bytes);
    // Sequence elements are numbered from 1, hence the shift against the byte array. Every slot of
    // the new sequence is filled before it is returned.
    for (std::size_t i = 0; i < sizeof bytes; ++i) elements(s)[i + 1] = bytes[i];
    return make_sequence(s);
}

template <typename Float>
object BytesFloat(object x) {
    // The length must match exactly, 8 for code 47 and 4 for code 49. The type test comes first
    // because sequence_block may be applied only to a sequence.
    if (!is_sequence(x) || sequence_block(x)->length != std::int32_t(sizeof(Float))) ReportFailure(msg::WrongLength);
    const object* e = elements(sequence_block(x));
    unsigned char bytes[sizeof(Float)];
    // Each element keeps just its low 8 bits, so 256 is stored as 0 and -1 as 255. An element that
    // is itself a sequence fails inside MachineInteger.
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(MachineInteger(e[i + 1]));
    Float value;
    std::memcpy(&value, bytes, sizeof bytes);
    return new_double(double(value));
}

// ---- the code table --------------------------------------------------------------

enum class Use : std::uint8_t {
    Unassigned,    // "machine_proc/func(%d,...) not supported"
    Serve,         // runs `service`
    NotSupported,  // "%s is not supported in Vorlan for %s" with `name`
};

// `use` decides which pointer is valid: Serve rows have a service and no name, NotSupported rows a
// name and no service, and unassigned rows neither. The helpers below keep that pairing, so build
// rows through them.
struct MachineCode {
    Use use;
    bool main_screen;  // shows the main screen first when the tracer's is showing
    const char* name;  // NotSupported: the service's name
    object (*service)(object argument);
};

constexpr bool M = true;  // the column of codes that use the main screen

constexpr MachineCode serve(object (*service)(object), bool main_screen = false) {
    return {Use::Serve, main_screen, nullptr, service};
}
constexpr MachineCode unsupported(const char* name, bool main_screen = false) {
    return {Use::NotSupported, main_screen, name, nullptr};
}
// MachineCodeNumber refuses these rows, so Dispatch never sees their null pointers.
constexpr MachineCode unassigned{Use::Unassigned, false, nullptr, nullptr};

// A service that takes no argument, served as one that ignores it.
template <object (*Service)()>
object Ignoring(object) {
    return Service();
}

// The position in the list is the code; the numbers in the comments are not checked by the
// compiler. Rows must therefore stay in order with none left out. Dropping one would shift all
// later services down and leave a zero-filled last row, which reads as Unassigned, the enumerator
// with value 0.
constexpr MachineCode MachineCodes[MACHINE_CODE_LIMIT + 1] = {
    /*  0 */ serve(Constant<0>),
    /*  1 */ serve(Constant<1>),  // sound
    /*  2 */ unsupported("draw_line()", M),
    /*  3 */ unsupported("palette()"),
    /*  4 */ unsupported("pixel()"),
    /*  5 */ serve(machine_video_mode, M),
    /*  6 */ serve(machine_cursor_shape, M),
    /*  7 */ serve(machine_wrap, M),
    /*  8 */ serve(machine_scroll, M),
    /*  9 */ serve(machine_text_color, M),
    /* 10 */ serve(machine_bk_color, M),
    /* 11 */ unsupported("draw_line()", M),
    /* 12 */ serve(machine_text_rows, M),
    /* 13 */ serve(machine_video_config),
    /* 14 */ serve(Constant<-1>, M),  // mouse event: there are none
    /* 15 */ serve(Constant<1>, M),   // mouse events selection
    /* 16 */ serve(AllocateMemory),
    /* 17 */ serve(FreeMemory),
    /* 18 */ unsupported("ellipse()", M),
    /* 19 */ serve(machine_seek),
    /* 20 */ serve(machine_where),
    /* 21 */ unsupported("get_pixel()"),
    /* 22 */ serve(machine_dir),
    /* 23 */ serve(Ignoring<machine_current_dir>),
    /* 24 */ serve(Constant<1>, M),  // mouse pointer
    /* 25 */ serve(machine_get_position, M),
    /* 26 */ serve(machine_wait_key, M),
    /* 27 */ unsupported("all_palette()"),
    /* 28 */ unsupported("get_display_page()"),
    /* 29 */ unsupported("set_display_page()"),
    /* 30 */ serve(Constant<0>),
    /* 31 */ serve(ActivePage),
    /* 32 */ unsupported("allocate_low()"),
    /* 33 */ unsupported("free_low()"),
    /* 34 */ unsupported("dos_interrupt()", M),
    /* 35 */ serve(SeedRandom),
    /* 36 */ unsupported("use_vesa()"),
    /* 37 */ serve(machine_crash_message),
    /* 38 */ serve(Constant<1>),
    /* 39 */ unassigned,
    /* 40 */ unassigned,
    /* 41 */ unassigned,
    /* 42 */ serve(machine_allow_break),
    /* 43 */ serve(machine_check_break),
    /* 44 */ serve(MemoryService<44, MemCopy>),
    /* 45 */ serve(MemoryService<45, MemSet>),
    /* 46 */ serve(FloatBytes<double>),
    /* 47 */ serve(BytesFloat<double>),
    /* 48 */ serve(FloatBytes<float>),
    /* 49 */ serve(BytesFloat<float>),
    /* 50 */ serve(machine_open_dll),
    /* 51 */ serve(machine_define_c),
    /* 52 */ serve(machine_call_back),
    /* 53 */ serve(PlatformNumber),
    /* 54 */ serve(machine_free_console, M),
    /* 55 */ serve(InstanceHandle),
    /* 56 */ serve(machine_library_variable),
    /* 57 */ serve(machine_crash_file),
    /* 58 */ serve(machine_get_screen_char, M),
    /* 59 */ serve(machine_put_screen_char, M),
    /* 60 */ serve(machine_flush),
    /* 61 */ serve(machine_lock_file),
    /* 62 */ serve(machine_unlock_file),
    /* 63 */ serve(machine_chdir),
    /* 64 */ serve(machine_sleep),
    /* 65 */ serve(Backend),
    /* 66 */ serve(machine_crash_routine),
};

// The code argument as a table index (steps 1 to 3 of the conversion).
int MachineCodeNumber(object code) {
    std::int32_t n;
    if (is_integer(code)) {
        n = code;
    } else if (is_sequence(code)) {
        ReportFailure(msg::CodeNotInteger);
    } else {
        const double d = atom_value(code);
        // The range is tested before truncation, so -0.5 fails here although it would truncate to
        // 0, while 66.9 becomes code 66. The upper bound also keeps the cast to 32 bits defined.
        if (!(d >= 0 && d < double(INTEGER_MAX))) ReportFailure(msg::CodeNotSmall);  // NaN fails too
        n = std::int32_t(d);
    }
    // The two range tests must precede the table lookup, since they keep the index within
    // MachineCodes. An atom of 67.0 passes the test above and is refused here.
    if (n < 0 || n > MACHINE_CODE_LIMIT || MachineCodes[n].use == Use::Unassigned)
        ReportFailure(msg::CodeNotSupported, int(n));
    return n;
}

}  // namespace

object Dispatch(object code, object argument) {
    // The code is validated before anything else, so a bad one fails without touching the screen
    // or the argument.
    const int n = MachineCodeNumber(code);
    const MachineCode& row = MachineCodes[n];
    // This comes before the NotSupported test, so a code such as 2 switches to the main screen
    // even though it then fails.
    if (row.main_screen) ShowMainScreen();
    if (row.use == Use::NotSupported) rt_not_supported(row.name);
    return row.service(argument);
}

void MemCopy(object destination, object source, object count) {
    void* to = reinterpret_cast<void*>(get_machine_address("mem_copy", destination));
    const void* from = reinterpret_cast<const void*>(get_machine_address("mem_copy", source));
    // The count goes through the address conversion to keep all 64 bits, so areas larger than 2 GB
    // can be copied.
    const std::int64_t n = get_machine_address("mem_copy", count);
    if (n < 0) ReportFailure(msg::NegativeCount, "mem_copy");
    // memmove is needed because the areas may overlap, which memcpy does not allow. A count of 0
    // copies nothing.
    std::memmove(to, from, std::size_t(n));
}

void MemSet(object destination, object value, object count) {
    void* to = reinterpret_cast<void*>(get_machine_address("mem_set", destination));
    // The mask brings any integer into 0 to 255: 321 fills with 65, and -1 with 255.
    const int byte = get_machine_integer("mem_set", value) & 0xFF;
    const std::int64_t n = get_machine_address("mem_set", count);
    // Without this test a negative count would become a huge std::size_t and the fill would run
    // far past the area.
    if (n < 0) ReportFailure(msg::NegativeCount, "mem_set");
    std::memset(to, byte, std::size_t(n));
}

// ---- the executor's entry points --------------------------------------------------

object rt_machine_func(object code, object argument) { return Dispatch(code, argument); }
// Dispatch hands over a new reference even when the program wants no result, so it must be
// released here or it would leak.
void rt_machine_proc(object code, object argument) { release_object(Dispatch(code, argument)); }
void rt_mem_copy(object destination, object source, object count) { MemCopy(destination, source, count); }
void rt_mem_set(object destination, object value, object count) { MemSet(destination, value, count); }

// Declared [[noreturn]], which holds because ReportFailure does not come back. Dispatch relies on
// this: it would otherwise go on to call a null service.
void rt_not_supported(const char* what) { ReportFailure(msg::NotSupported, what, PlatformSettings.platform_name); }
