// The executor side of the hand-over: literal encodings, the conversion of
// each routine's IL, and `backend`, which starts the run.
#include "executor/handover.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "executor/executor.h"
#include "executor/il.h"
#include "executor/messages.h"
#include "executor/opcodes.h"
#include "executor/services.h"
#include "frontend/language.h"
#include "objects/failure.h"
#include "platform/host.h"

namespace msg = executor_messages;

// ---- literal encodings -----------------------------------------------------

enum : std::uint8_t {
    ENCODED_INT16 = 249,
    ENCODED_INT24 = 250,
    ENCODED_INT32 = 251,
    ENCODED_FLOAT = 252,
    ENCODED_DOUBLE = 253,
    ENCODED_SHORT_SEQUENCE = 254,
    ENCODED_SEQUENCE = 255,
};

static void put_little_endian(LiteralBuffer& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

static std::uint64_t get_little_endian(const std::uint8_t*& cursor, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(*cursor++) << (8 * i);
    return v;
}

void encode_value(object x, LiteralBuffer& out) {
    if (is_atom_block(x)) x = normalize_atom(x);
    if (is_integer(x)) {
        std::int64_t v = x;
        if (v >= -2 && v <= 246) {
            out.push_back(std::uint8_t(v + 2));
        } else if (v >= -32768 && v <= 32767) {
            out.push_back(ENCODED_INT16);
            put_little_endian(out, std::uint64_t(v + 32768), 2);
        } else if (v >= -8388608 && v <= 8388607) {
            out.push_back(ENCODED_INT24);
            put_little_endian(out, std::uint64_t(v + 8388608), 3);
        } else {
            out.push_back(ENCODED_INT32);
            put_little_endian(out, std::uint64_t(v + 2147483648LL), 4);
        }
        return;
    }
    if (is_atom_block(x)) {
        double d = atom_value(x);
        float f = float(d);
        if (double(f) == d) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            out.push_back(ENCODED_FLOAT);
            put_little_endian(out, bits, 4);
        } else {
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            out.push_back(ENCODED_DOUBLE);
            put_little_endian(out, bits, 8);
        }
        return;
    }
    const SequenceBlock* s = sequence_block(x);
    if (s->length <= 255) {
        out.push_back(ENCODED_SHORT_SEQUENCE);
        out.push_back(std::uint8_t(s->length));
    } else {
        out.push_back(ENCODED_SEQUENCE);
        put_little_endian(out, std::uint32_t(s->length), 4);
    }
    const object* e = elements(s);
    for (std::int32_t i = 1; i <= s->length; ++i) encode_value(e[i], out);
}

object decode_value(const std::uint8_t*& cursor) {
    std::uint8_t b = *cursor++;
    switch (b) {
    case ENCODED_INT16: return object(get_little_endian(cursor, 2)) - 32768;
    case ENCODED_INT24: return object(get_little_endian(cursor, 3)) - 8388608;
    case ENCODED_INT32: return object(std::uint32_t(get_little_endian(cursor, 4)) - 0x80000000u);
    case ENCODED_FLOAT: {
        std::uint32_t bits = std::uint32_t(get_little_endian(cursor, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return new_double(f);
    }
    case ENCODED_DOUBLE: {
        std::uint64_t bits = get_little_endian(cursor, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return new_double(d);
    }
    case ENCODED_SHORT_SEQUENCE:
    case ENCODED_SEQUENCE: {
        std::int32_t n = b == ENCODED_SHORT_SEQUENCE ? *cursor++ : std::int32_t(get_little_endian(cursor, 4));
        SequenceBlock* s = new_sequence(n);
        object* e = elements(s);
        for (std::int32_t i = 1; i <= n; ++i) e[i] = decode_value(cursor);
        return make_sequence(s);
    }
    default: return object(b) - 2;
    }
}

// ---- convert_code ------------------------------------------------------------

[[noreturn]] static void bad_il(std::int32_t i, ILWord word, ILWord len) {
    ReportFailure(msg::BadIlOpcode, int(i), int(word), int(len));
}

// The instruction `distance` words after an op-assignment fetch is the store
// whose first operand the fetch patches at run time.
template <std::size_t N>
static bool store_follows(const ILWord* p, std::int32_t i, std::int32_t distance, const Opcode (&stores)[N]) {
    if (i + distance + 1 > p[0]) return false;
    return std::find(std::begin(stores), std::end(stores), p[i + distance]) != std::end(stores);
}

// Checks of plain-number operands, of the operands read as routines' records
// and of the words that run-time rewrites touch.
static void check_operands(const ILWord* p, std::int32_t i) {
    ILWord op = p[i];
    bool sound = true;
    if (op == STARTLINE) sound = p[i + 1] >= 1 && p[i + 1] <= Lines.count;
    else if (op == RETURNP || op == RETURNF) sound = names_routine(p[i + 1]);
    else if (op == ASSIGN_OP_SUBS || op == PASSIGN_OP_SUBS)
        sound = store_follows(p, i, OP_ASSIGN_SUBS_STORE, OpAssignSubsStores);
    else if (op == ASSIGN_OP_SLICE || op == PASSIGN_OP_SLICE)
        sound = store_follows(p, i, OP_ASSIGN_SLICE_STORE, OpAssignSliceStores);
    else if (op == FOR || op == FOR_I) {
        // FOR rewrites the opcode of the ENDFOR that ends at its exit target.
        const ILWord* exit = reinterpret_cast<const ILWord*>(p[i + 6]);
        sound = exit - p > ENDFOR_WORDS && IsEndFor(exit[-ENDFOR_WORDS]) && names_routine(p[i + 4]);
    }
    if (!sound) bad_il(i, op, p[0]);
}

void convert_code(ILWord* p) {
    const ILWord len = p[0];
    // Operands are checked as well as opcodes: a symbol number outside the
    // table or a jump outside the routine would otherwise become a wild address.
    auto number = [&](std::int32_t i, std::int32_t at) {
        if (at > len) bad_il(i, p[i], len);  // the instruction runs past the end
    };
    auto symbol_number = [&](std::int32_t i, std::int32_t at) {
        number(i, at);
        ILWord k = p[at];
        if (k < 0 || k > Symbols.count) bad_il(i, k, len);
        return k;
    };
    auto symbol = [&](std::int32_t i, std::int32_t at) {
        ILWord k = symbol_number(i, at);
        p[at] = k ? reinterpret_cast<ILWord>(&Symbols.symbol(std::int32_t(k))) : 0;
    };
    // Jump targets are checked against the instruction starts once all are
    // known: a target inside an instruction would run its operands as code.
    std::vector<bool> starts(std::size_t(len) + 1);
    std::vector<std::pair<std::int32_t, std::int32_t>> jumps;  // instruction, target
    auto jump = [&](std::int32_t i, std::int32_t at) {
        number(i, at);
        ILWord j = p[at];
        if (j < 1 || j > len) bad_il(i, j, len);
        jumps.emplace_back(i, std::int32_t(j));
        p[at] = reinterpret_cast<ILWord>(&p[j]);
    };
    // The leading word of PROC names a routine with code, which has one
    // argument per parameter and a result unless it is a procedure; that of
    // a Counted form is n, followed by n + 1 symbols (the elements and the
    // target).
    auto lead = [&](const Instruction& in) -> std::int32_t {
        const std::int32_t i = in.at;
        if (in.form() == LayoutForm::Proc) {
            const ILWord k = symbol_number(i, i + 1);
            const RoutineRecord* r = k ? as_routine(&Symbols.symbol(std::int32_t(k))) : nullptr;
            if (!r || !r->code) bad_il(i, in.op, len);
            return r->parameter_count + (r->token != TK_PROC_NAME);
        }
        number(i, i + 1);
        const ILWord n = p[i + 1];
        if (n < 0 || n >= len) bad_il(i, n, len);
        return std::int32_t(n);
    };
    std::int32_t last = 0;  // where the last instruction starts
    WalkInstructions(p, 1, std::int32_t(len) + 1, lead, [&](const Instruction& in) {
        const std::int32_t i = in.at;
        if (!in.known()) bad_il(i, in.op, len);
        if (in.form() == LayoutForm::Rejected) ReportFailure(msg::UnknownIlOpcode);
        starts[std::size_t(i)] = true;
        for (std::int32_t k = 1; k < in.length(); ++k) {
            if (in.kind(k) == 'S') symbol(i, i + k);
            else if (in.kind(k) == 'J') jump(i, i + k);
            else number(i, i + k);
        }
        check_operands(p, i);
        // STARTLINE runs on the line's run, which holds the line alone when
        // it has options.
        if (in.op == STARTLINE) p[i + 1] = reinterpret_cast<ILWord>(&Lines.run_of(std::int32_t(p[i + 1])));
        last = i;
    });
    for (auto [i, j] : jumps)
        if (!starts[std::size_t(j)]) bad_il(i, j, len);
    // The executor steps from one instruction to the next, or to a jump
    // target, without testing the opcode again, which is sound only because
    // every boundary was checked above and the last instruction never
    // continues past the end.
    static constexpr int enders[] = {RETURNP, RETURNF, RETURNT, BADRETURNF, ENDWHILE, ELSE, EXIT, CALL_BACK_RETURN, ABORT};
    if (!last || std::find(std::begin(enders), std::end(enders), p[last]) == std::end(enders))
        bad_il(last, last ? p[last] : 0, len);
}

// ---- backend -----------------------------------------------------------------

SymbolRecords Symbols;
RoutineRecord* TopLevelRecord = nullptr;
LineTable Lines;
RunSettings Settings;
const char* CrashFileName = "vn.err";
int MessageLanguageIndex = 0;

// Step 3 of the hand-over: links become addresses, routines get converted
// code, normal symbols start without a value and literals and namespaces
// take their values from `encodings`, one each in record order.
static void convert_records(const std::uint8_t* encodings) {
    auto address_of = [](SymbolRecord* number) {
        std::intptr_t k = reinterpret_cast<std::intptr_t>(number);
        return k ? &Symbols.symbol(std::int32_t(k)) : nullptr;
    };
    for (std::int32_t k = 1; k <= Symbols.count; ++k) {
        SymbolRecord& s = Symbols.symbol(k);
        s.next = address_of(s.next);
        if (has_encoded_value(s)) s.value = decode_value(encodings);
        if (s.mode == MODE_NORMAL) s.value = NO_VALUE;
    }
    for (RoutineRecord& r : Symbols.routine_records()) {
        if (r.mode != MODE_NORMAL || !routine_has_code(r)) continue;
        convert_code(r.code);
        ++r.code;  // past the count word
        r.temporaries = address_of(r.temporaries);
        if (std::strcmp(r.name, "_toplevel_") == 0) TopLevelRecord = &r;
    }
}

// The stack limit must leave room for the largest frame. It is measured on
// the frames built from the records, so a short count from the compiler
// cannot let a frame run past the end of the stack.
static std::int32_t largest_frame_size() {
    std::int32_t largest = Settings.max_frame_size < 1 ? 1 : Settings.max_frame_size;
    for (const RoutineRecord& r : Symbols.routine_records())
        if (routine_has_code(r)) largest = std::max(largest, r.frame_size);
    return largest;
}

// The directory part of a file name, up to and including its last separator.
static std::string directory_part(const std::string& name) {
    std::size_t end = name.find_last_of(PlatformSettings.directory_part_ends);
    return end == std::string::npos ? "./" : name.substr(0, end + 1);
}

// Step 5: the run-time state the program starts with.
static void start_run_time() {
    CrashFileName = "vn.err";
    InstallDir = FindInstallDir();
    if (Settings.file_count >= 1) MainFileDir = directory_part(Settings.file_names[1]);
    MessageLanguageIndex = UiLanguage - 1;
    Services.install_interrupt_handlers();
    ExecutorCallStack.allocate(INITIAL_CALL_STACK_WORDS);
}

void backend(object argument) {
    if (!is_sequence(argument) || sequence_block(argument)->length != 4) ReportFailure(msg::BackendArgument);
    const object* blocks = elements(sequence_block(argument));
    auto* symbols = reinterpret_cast<SymbolRecords*>(get_machine_address("backend", blocks[1]));
    auto* lines = reinterpret_cast<LineTable*>(get_machine_address("backend", blocks[2]));
    auto* settings = reinterpret_cast<RunSettings*>(get_machine_address("backend", blocks[3]));
    auto* literals = reinterpret_cast<LiteralBuffer*>(get_machine_address("backend", blocks[4]));
    Symbols = *symbols;
    Lines = *lines;
    Settings = *settings;
    convert_records(literals->data());
    build_frames();
    Settings.max_frame_size = largest_frame_size();
    literals->clear();
    literals->shrink_to_fit();
    if (!TopLevelRecord) ReportFailure(msg::UnknownIlOpcode);  // no top-level code to run
    start_run_time();
    execute(TopLevelRecord->code);
    EndRun(0);
}
