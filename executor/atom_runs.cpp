// Building atom runs, and the table that finds them (executor/atom_runs.h).
#include "executor/atom_runs.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "executor/executor.h"
#include "executor/il.h"
#include "executor/opcodes.h"
#include "executor/prepared_forms.h"
#include "objects/arithmetic.h"

const void* const* AtomStepLabels = nullptr;
AtomRunSlot* AtomRunSlots = nullptr;
std::size_t AtomRunMask = 0;

namespace {

std::vector<AtomRunSlot> Slots;
std::size_t Used = 0;
std::vector<std::unique_ptr<AtomRun>> Runs;

// The slot of pc, or the empty one where it would go.
AtomRunSlot& slot_of(const ILWord* pc) {
    std::size_t i = atom_run_slot(pc);
    while (AtomRunSlots[i].pc && AtomRunSlots[i].pc != pc) i = (i + 1) & AtomRunMask;
    return AtomRunSlots[i];
}

// Makes room for one more site, keeping the table at most half full.
void reserve_one() {
    if (2 * (Used + 1) <= Slots.size()) return;
    std::vector<AtomRunSlot> old = std::move(Slots);
    Slots.assign(old.empty() ? 64 : 2 * old.size(), AtomRunSlot{nullptr, nullptr, 0, 0});
    AtomRunSlots = Slots.data();
    AtomRunMask = Slots.size() - 1;
    for (const AtomRunSlot& s : old)
        if (s.pc) slot_of(s.pc) = s;
}

// The opcode of the instruction at `at` as compiled, for the forms a run may
// span (the executor writes those over + - * /, the comparisons and a run's
// own first instruction, a routine's preparation those of
// executor/prepared_forms.h) and those whose operands are the opcode's; any
// other form is returned as it is.
ILWord compiled_opcode(const ILWord* at) {
    switch (*at) {
    case RHS_SUBS_READ:
    case RHS_SUBS_NESTED: return RHS_SUBS;
    case PROC_1:
    case PROC_2:
    case PROC_3:
    case PROC_1_SELF:
    case PROC_2_SELF:
    case PROC_3_SELF: return PROC;
    case RETURNF_1:
    case RETURNF_2:
    case RETURNF_3:
    case RETURNF_MOVE: return RETURNF;
    case PLUS_ATOMS:
    case PLUS_ATOMS_C: return PLUS;
    case MINUS_ATOMS:
    case MINUS_ATOMS_C: return MINUS;
    case MULTIPLY_ATOMS:
    case MULTIPLY_ATOMS_C: return MULTIPLY;
    case DIVIDE_ATOMS:
    case DIVIDE_ATOMS_C: return DIVIDE;
#define VORLAN_COMPARISON_FORMS(name) \
    case name##_IF:                   \
    case name##_AND_IF: return name;
        VORLAN_COMPARISON_FORMS(LESS)
        VORLAN_COMPARISON_FORMS(GREATEREQ)
        VORLAN_COMPARISON_FORMS(EQUALS)
        VORLAN_COMPARISON_FORMS(NOTEQ)
        VORLAN_COMPARISON_FORMS(LESSEQ)
        VORLAN_COMPARISON_FORMS(GREATER)
#undef VORLAN_COMPARISON_FORMS
    case ATOM_RUN: return atom_run_original(at);
    default: return prepared_form_opcode(*at);
    }
}

// A site left without a run waits for its next try.
constexpr std::uint32_t FirstWait = 16;
void not_built(AtomRunSlot& slot) {
    constexpr std::uint32_t doublings = 8;
    slot.until_retry = FirstWait << std::min(slot.retries, doublings);
    ++slot.retries;
}

// The wait of a site inside a run, which then starts no run of its own: it
// runs on its own only in the run's fallback, where a run of its own would
// meet the kinds that made the fallback and soon be given up. Back to
// FirstWait when the run is given up.
constexpr std::uint32_t Covered = ~std::uint32_t(0);

// Calls visit(slot) for the slot of each instruction of the run at pc but
// the first, making the slots that are missing as covered ones.
template <typename Visit>
void for_each_covered(const AtomRun& run, const ILWord* pc, Visit visit) {
    for (const ILWord* at = pc + FixedInstructionLength(int(run.original)); at < run.next;
         at += FixedInstructionLength(int(compiled_opcode(at)))) {
        AtomRunSlot* slot = &slot_of(at);
        if (!slot->pc) {
            reserve_one();
            ++Used;
            slot = &slot_of(at);
            *slot = {at, nullptr, Covered, 0};
        }
        visit(*slot);
    }
}

// The opcodes that read every symbol operand but the last and write the last
// (the uses column of the opcode table).
constexpr bool PureOpcodes[MAX_OPCODE + 1] = {
    false,
#define VORLAN_PURE_OPCODE(number, name, layout, result, uses, ...) std::string_view(#uses) == "Pure",
    VORLAN_OPCODE_TABLE(VORLAN_PURE_OPCODE)
#undef VORLAN_PURE_OPCODE
};

// Whether the value symbol w holds before an instruction of the code
// [begin, end) may be read: the code is followed from there, through both
// ways of a conditional jump, until an instruction that names w (which reads
// it unless it is a pure one whose target w alone is) or a return (which ends
// the activation: nothing reads a temporary after it; a RETURNF reads its
// value). An instruction met before needs no second look: what can be reached
// from it is being looked at already. What is not known, or past 256
// instructions, may read w. An instruction that does not name w reads none of
// the routine's temporaries: a call's routine has its own.
struct CodeWalk {
    ILWord w;
    const ILWord *begin, *end;
    std::vector<const ILWord*> seen;

    bool may_be_read(const ILWord* at);
};

bool CodeWalk::may_be_read(const ILWord* at) {
    for (;;) {
        if (at < begin || at >= end || seen.size() == 256) return true;
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) return false;
        seen.push_back(at);
        const ILWord op = compiled_opcode(at);
        if (op < 1 || op > MAX_OPCODE) return true;
        if (op == RETURNP || op == RETURNT) return false;
        if (op == RETURNF) return at[2] == w;
        const OperandLayout& layout = OpcodeLayouts[std::size_t(op)];
        Instruction in{0, op, &layout, 0};
        if (layout.form == LayoutForm::Counted) in.trailing = CountedSymbols(std::int32_t(at[1]));
        else if (layout.form == LayoutForm::Proc) in.trailing = routine_record(at[1])->call_words - 2;
        else if (layout.form != LayoutForm::Fixed) return true;
        const std::int32_t length = in.length();
        for (std::int32_t k = 1; k < length; ++k)
            if (in.kind(k) == 'S' && at[k] == w) {
                if (!PureOpcodes[std::size_t(op)]) return true;
                for (std::int32_t j = 1; j < length - 1; ++j)
                    if (at[j] == w) return true;
                return false;
            }
        if (op == ENDWHILE || op == ELSE || op == EXIT) {
            at = jump_target(at[1]);
            continue;
        }
        for (std::int32_t k = 1; k < length; ++k)
            if (in.kind(k) == 'J' && may_be_read(jump_target(at[k]))) return true;
        at += length;
    }
}

// The step of a binary opcode a run takes, or -1.
int binary_step(ILWord op) {
    switch (op) {
    case PLUS: return STEP_ADD;
    case MINUS: return STEP_SUB;
    case MULTIPLY: return STEP_MUL;
    case DIVIDE: return STEP_DIV;
    case LESS: return STEP_LESS;
    case GREATEREQ: return STEP_GREATEREQ;
    case EQUALS: return STEP_EQUALS;
    case NOTEQ: return STEP_NOTEQ;
    case LESSEQ: return STEP_LESSEQ;
    case GREATER: return STEP_GREATER;
    default: return -1;
    }
}

bool is_comparison(int step) { return step >= STEP_LESS && step <= STEP_GREATER; }

// What a run knows of a symbol's value: double (an AtomBlock one by one),
// a comparison's 0 or 1, or another integer.
enum class Kind : std::uint8_t { Double, Truth, Integer };

// The symbolic execution of a run being built. Values are numbered as they
// appear, inputs and step results alike; each symbol the run reads or writes,
// by value-word address, names the value it holds now.
class Builder {
public:
    static constexpr int None = -1;

    explicit Builder(AtomRun& run) : run_(run) {}

    // The value of operand word w, made an input when the run has not seen
    // it; None when it cannot be one (a sequence, no value, or no room). A
    // literal's value never changes: it is put in its register once, with
    // no load and no guard.
    int read(ILWord w) {
        if (const Known* k = find(w)) return k->value;
        const object v = value_of(w);
        const bool atom = is_atom_block(v);
        if ((!atom && !is_integer(v)) || known_.size() == ATOM_RUN_TARGETS || inputs_ == ATOM_RUN_INPUTS)
            return None;
        const SymbolRecord* s = symbol_of(w);
        const bool literal = s->mode == MODE_CONSTANT && s->token == 0;
        ++inputs_;
        values_.push_back({true, atom, literal, w, STEP_END, 0, 0});
        known_.push_back({w, int(values_.size() - 1), Kind::Integer, false});
        return known_.back().value;
    }
    bool knows(ILWord w) const { return find(w) != nullptr; }

    // True when a new step, and a write of symbol w, fit.
    bool room(ILWord w) const {
        return steps() < std::size_t(ATOM_RUN_OPERATIONS) && (find(w) || known_.size() < ATOM_RUN_TARGETS);
    }
    // Target w takes the result of a new step.
    void step(AtomStepOp op, int a, int b, ILWord w) {
        values_.push_back({false, false, false, 0, op, a, b});
        const int v = int(values_.size() - 1);
        write(w, v, kind_of(v));
    }
    // Target w takes value v, written through the store of kind k.
    void write(ILWord w, int v, Kind k) {
        Known* t = find(w);
        if (!t) {
            known_.push_back({w, v, k, true});
            return;
        }
        *t = {w, v, k, true};
    }
    std::size_t steps() const { return values_.size() - std::size_t(inputs_); }
    int value_of_symbol(ILWord w) const { return find(w)->value; }
    // The run ends in a branch on value v.
    void branch_on(int v) { condition_ = v; }

    // What value v is: an input has its kind, a step result is a double but
    // a comparison's 0 or 1.
    Kind kind_of(int v) const {
        const Value& x = values_[std::size_t(v)];
        if (x.input) return x.atom ? Kind::Double : Kind::Integer;
        return is_comparison(x.op) ? Kind::Truth : Kind::Double;
    }

    // Writes the run's code, with a store for each symbol written for which
    // stored(word) holds. Value v is in register v.
    template <typename Stored>
    void finish(Stored stored) {
        AtomStep* code = run_.code;
        double* const r = run_.registers;
        auto emit = [&](AtomStepOp op, int a, int b, int dst, ILWord word) {
            *code++ = {AtomStepLabels[op], &r[a], &r[b], &r[dst], word ? &::value_of(word) : nullptr};
        };
        for (std::size_t v = 0; v < values_.size(); ++v) {
            const Value& x = values_[v];
            if (x.literal) r[v] = as_double(::value_of(x.word));
            else if (x.input) emit(x.atom ? STEP_LOAD_ATOM : STEP_LOAD_INTEGER, 0, 0, int(v), x.word);
        }
        for (std::size_t v = 0; v < values_.size(); ++v)
            if (!values_[v].input) emit(values_[v].op, values_[v].a, values_[v].b, int(v), 0);
        constexpr AtomStepOp stores[] = {STEP_STORE_DOUBLE, STEP_STORE_TRUTH, STEP_STORE_INTEGER};
        for (const Known& k : known_)
            if (k.written && stored(k.word)) emit(stores[int(k.kind)], k.value, 0, 0, k.word);
        emit(STEP_END, 0, 0, condition_ == None ? 0 : condition_, 0);
    }

private:
    struct Known {
        ILWord word;
        int value;
        Kind kind;  // the store of a written symbol
        bool written;
    };
    struct Value {
        bool input, atom;  // an input, and whether an AtomBlock
        bool literal;      // an input that is a literal
        ILWord word;       // an input's operand word
        AtomStepOp op;     // a step's operation and operand values
        int a, b;
    };
    const Known* find(ILWord w) const {
        for (const Known& k : known_)
            if (k.word == w) return &k;
        return nullptr;
    }
    Known* find(ILWord w) { return const_cast<Known*>(std::as_const(*this).find(w)); }

    AtomRun& run_;
    std::vector<Known> known_;
    std::vector<Value> values_;
    int inputs_ = 0;
    int condition_ = None;
};

// Builds the run starting at pc in the code [begin, end); null when fewer
// than two operations fit.
std::unique_ptr<AtomRun> build(ILWord* pc, const ILWord* begin, const ILWord* end) {
    auto run = std::make_unique<AtomRun>();
    Builder b(*run);
    ILWord* at = pc;
    ILWord* next = nullptr;  // set by a branch
    while (at < end && !next) {
        const ILWord op = compiled_opcode(at);  // another form ends the run
        const int length = op <= MAX_OPCODE ? FixedInstructionLength(int(op)) : 0;
        if (length == 0 || at + length > end) break;
        if (const int s = binary_step(op); s >= 0) {
            const int x = b.read(at[1]), y = x == Builder::None ? x : b.read(at[2]);
            if (y == Builder::None || !b.room(at[3])) break;
            if (b.kind_of(x) != Kind::Double && b.kind_of(y) != Kind::Double) break;
            b.step(AtomStepOp(s), x, y, at[3]);
            // A comparison followed by a branch on its target ends the run,
            // which takes the branch (its last word is the jump target).
            ILWord* branch = at + length;
            const ILWord bop = is_comparison(s) && branch < end ? *branch : 0;
            const int branch_length = bop == IF || bop == WHILE || bop == SC1_AND_IF ? FixedInstructionLength(int(bop)) : 0;
            if (branch_length && branch[1] == at[3] && branch + branch_length <= end) {
                b.branch_on(b.value_of_symbol(at[3]));
                next = branch + branch_length;
                run->otherwise = jump_target(branch[branch_length - 1]);
            }
        } else if (op == UMINUS || op == SQRT || op == PLUS1) {
            const ILWord target = at[op == PLUS1 ? 3 : 2];
            const int x = b.read(at[1]);
            if (x == Builder::None || b.kind_of(x) != Kind::Double || !b.room(target)) break;
            b.step(op == UMINUS ? STEP_NEG : op == SQRT ? STEP_SQRT : STEP_ADD1, x, x, target);
        } else if (op == ASSIGN) {
            const int x = b.read(at[1]);
            if (x == Builder::None || !b.room(at[2])) break;
            b.write(at[2], x, b.kind_of(x) == Kind::Double ? Kind::Double : Kind::Integer);
        } else if (op == ATOM_CHECK) {
            if (!b.knows(at[1])) break;
        } else {
            break;
        }
        at += length;
    }
    if (b.steps() < 2) return nullptr;
    run->next = next ? next : at;
    if (!next) run->otherwise = at;
    run->original = *pc;
    // A temporary that is written before it is read on every way out of the
    // run needs no store: nothing would see the value.
    b.finish([&](ILWord w) {
        if (symbol_of(w)->mode != MODE_TEMPORARY) return true;
        CodeWalk walk{w, begin, end, {}};
        return walk.may_be_read(run->next) || walk.may_be_read(run->otherwise);
    });
    return run;
}

}  // namespace

bool start_atom_run(ILWord* pc) {
    AtomRunSlot* slot = AtomRunSlots ? &slot_of(pc) : nullptr;
    if (slot && slot->pc) {
        if (slot->until_retry == Covered || --slot->until_retry != 0) return false;
    } else {
        reserve_one();
        ++Used;
        slot = &slot_of(pc);
        *slot = {pc, nullptr, 0, 0};
    }
    const RoutineRecord* r = routine_containing(pc);
    std::unique_ptr<AtomRun> run = r ? build(pc, r->code, r->code + r->code[-1]) : nullptr;
    slot->run = run.get();
    if (!run) {
        not_built(*slot);
        return false;
    }
    for_each_covered(*run, pc, [](AtomRunSlot& covered) {
        if (!covered.run) covered.until_retry = Covered;
    });
    Runs.push_back(std::move(run));
    return true;
}

bool atom_run_failed(AtomRun& run, const ILWord* pc) {
    // A window of about 256 executions: past it both counts are halved, so
    // that what the run met long ago weighs less than what it meets now. A
    // failed guard costs little beside the instructions it then runs one by
    // one, so a run is given up only when it fails nearly always: mandeltop's
    // runs fail on the first iteration of each point, whose zr and zi are
    // integers, and points outside the set take one to three iterations.
    if (++run.failures + run.executions >= 256) {
        run.failures /= 2;
        run.executions /= 2;
    }
    if (run.failures < 32 || run.failures <= 8 * run.executions) return false;
    AtomRunSlot& slot = slot_of(pc);
    slot.run = nullptr;
    not_built(slot);
    for_each_covered(run, pc, [](AtomRunSlot& covered) {
        if (covered.until_retry == Covered) covered.until_retry = FirstWait;
    });
    // The record goes, so that runs given up and built again do not pile up.
    auto owner = std::find_if(Runs.begin(), Runs.end(), [&](const auto& r) { return r.get() == &run; });
    std::swap(*owner, Runs.back());
    Runs.pop_back();
    return true;
}

AtomRun& find_atom_run_probing(const ILWord* pc) { return *slot_of(pc).run; }

ILWord atom_run_original(const ILWord* pc) { return slot_of(pc).run->original; }

void forget_atom_runs() {
    Slots.clear();
    Slots.shrink_to_fit();
    AtomRunSlots = nullptr;
    AtomRunMask = 0;
    Used = 0;
    Runs.clear();
}
