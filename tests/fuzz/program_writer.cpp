// The run-time fuzzer's program writer (program_writer.h).
#include "tests/fuzz/program_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The kinds a variable is declared with; a user type's variables are Object
// to the writer (any value may be tried on them).
enum class Kind { Integer, Atom, Sequence, Object };

// A name that the generated program may use at the point being written. Only declare_globals()
// reads the kind; variable() goes by assignable alone, so a written line may well give a sequence
// to an integer variable.
struct Variable {
    std::string name;
    Kind kind;
    bool assignable;  // loop variables are not
};

// The name is the form's letter and the routine's index, such as f0, p1 or t2, so no two routines
// share one. The order of the forms matters: expression() hands pick(3) straight to earlier(),
// which needs 0, 1 and 2 to be the three forms.
struct Routine {
    std::string name;
    enum { Function, Procedure, Type } form;
    int parameters;  // after d; a type has its one parameter only
};

// Indexed by Kind, so both must keep the same order. routine() also casts pick(4) to a Kind, which
// ties it to four kinds.
constexpr const char* KindWord[] = {"integer", "atom", "sequence", "object"};

// The bytes, taken one choice at a time.
class Choices {
public:
    // The bytes are not copied, so data must stay valid for as long as the Writer holding this
    // object. With size 0 the pointer is not read.
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // 0..n-1; 0 once the bytes are used up.
    int pick(int n) { return at_ < size_ ? data_[at_++] % n : 0; }
    // True for the highest remainder only: chance(6) holds for byte 11, as 11 % 6 = 5, and fails
    // for byte 12. Once the bytes are used up pick() gives 0, which is never in - 1 here, so
    // optional parts are then left out.
    bool chance(int in) { return pick(in) == in - 1 && in > 1; }
    bool spent() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    // Each pick uses one byte, so entries past the 256th of a table would be out of reach. The
    // count given to pick() must not be 0, since the byte is divided by it.
    std::size_t at_ = 0;
};

// Entry 0 is also the filler: once the bytes are used up, literal() takes its case 0 and then this
// entry, so the expressions still to be written become 0. Besides small values the list holds 2^30
// - 1, 2^30, -2^30, -2^31 and 2^32 - 1.
constexpr const char* IntegerLiterals[] = {"0",          "1",           "2",          "3",
                                           "-1",         "7",           "10",         "255",
                                           "1073741823", "-1073741824", "1073741824", "#3FFFFFFF",
                                           "'A'",        "-2147483648", "4294967295", "1e9"};
// One entry, 1/0.0001, is a division and goes in without parentheses, so an operator written
// before it can take the 1 as its own operand.
constexpr const char* AtomLiterals[] = {"1.5",  "-0.5",      "0.1",     "1e308", "-1e308", "3.25",
                                        "1e-9", "1/0.0001", "-0.0", "2.5e10"};
constexpr const char* StringLiterals[] = {"\"\"", "\"abc\"", "\"Hello, world!\\n\"", "\"%d %s\"",
                                          "\"\\t\\\"\\\\\"", "\"%5.2f|%x|%o\""};
constexpr const char* Formats[] = {"\"%d\\n\"", "\"%s|\"", "\"%5.2f %e\"", "\"%x %o %g\"", "\"[%-4d]\"",
                                   "\"%%\"", "\"%s %d %s\"", "\"%08.3f\""};
constexpr const char* BinaryOperators[] = {"+", "-", "*", "/", "=", "!=", "<", ">", "<=", ">=", "and", "or", "xor", "&"};
constexpr const char* OneArgument[] = {"length", "floor", "sqrt", "not_bits", "sin", "cos", "log", "arctan", "rand",
                                       "integer", "atom", "sequence", "object"};
constexpr const char* TwoArguments[] = {"append", "prepend", "find",     "match",   "compare", "equal",
                                        "remainder", "power", "and_bits", "or_bits", "xor_bits", "repeat"};
constexpr const char* OpAssignments[] = {"+=", "-=", "*=", "/=", "&="};
constexpr const char* OpenModes[] = {"\"r\"", "\"w\"", "\"a\"", "\"rb\"", "\"wb\"", "\"ab\"", "\"u\"", "\"ub\""};
constexpr const char* FileNames[] = {"a.txt", "b.txt", "missing.txt", "", "sub/c.txt"};

class Writer {
public:
    Writer(const std::uint8_t* data, std::size_t size, const std::string& scratch)
        : in_(data, size), scratch_(scratch) {}

    // Meant for one call per Writer, as it appends to out_ and scope_. Globals come first because
    // routines and statements name them. Without bytes there are no options and no routines, and
    // the only statement is gi = 0.
    std::string program() {
        if (in_.chance(6)) out_ += "with profile\n";
        if (in_.chance(8)) out_ += "without type_check\n";
        declare_globals();
        const int routines = in_.pick(5);
        for (int i = 0; i < routines; ++i) routine(i);
        // From here on no routine is being written: statement() then writes no return, and
        // earlier() no longer leaves out the last routine.
        current_ = nullptr;
        const int statements = 1 + in_.pick(12);
        for (int i = 0; i < statements; ++i) statement(0);
        return out_;
    }

private:
    Choices in_;
    // Put between quotes in the generated text as it is, so it must hold no quote or backslash.
    std::string scratch_;
    std::string out_;
    // The variables visible at the point being written, globals first. A routine removes its
    // parameters and locals at its end and a for loop its variable, so the globals always remain.
    // Pointers returned by variable() point in here and last only until the next push.
    std::vector<Variable> scope_;
    std::vector<Routine> routines_;
    const Routine* current_ = nullptr;  // the routine being written
    int loops_ = 0;                     // loops around the statement being written
    // Never set back, so a nested loop cannot reuse the variable of a loop around it.
    int next_loop_ = 0;                 // numbers the loop variables

    void line(int depth, const std::string& text) {
        out_.append(std::size_t(depth) * 4, ' ');
        out_ += text;
        out_ += '\n';
    }

    void declare_globals() {
        const Variable globals[] = {{"gi", Kind::Integer, true},   {"gj", Kind::Integer, true},
                                    {"ga", Kind::Atom, true},      {"gs", Kind::Sequence, true},
                                    {"gt", Kind::Sequence, true},  {"go", Kind::Object, true},
                                    {"gp", Kind::Object, true}};
        for (const Variable& v : globals) {
            line(0, std::string(KindWord[int(v.kind)]) + " " + v.name);
            scope_.push_back(v);
        }
        // The file numbers stay out of scope_, so ordinary assignments cannot overwrite them and
        // expressions do not name them. After the line below that opens both, only the open
        // statement in statement() changes them.
        line(0, "integer fa, fb");
        line(0, "gi = 1 gj = 2 ga = 0.5 gs = {1, 2, 3} gt = \"text\" go = {} gp = 0");
        line(0, "fa = open(\"" + scratch_ + "/a.txt\", \"r\") fb = open(\"" + scratch_ + "/b.txt\", \"w\")");
    }

    // ---- routines

    void routine(int index) {
        Routine r;
        r.form = in_.pick(3) == 2 ? Routine::Type : in_.pick(2) ? Routine::Function : Routine::Procedure;
        r.name = std::string(r.form == Routine::Type ? "t" : r.form == Routine::Function ? "f" : "p") +
                 std::to_string(index);
        r.parameters = r.form == Routine::Type ? 1 : in_.pick(3);
        // Parameters and locals are pushed above this mark, and the resize at the end drops them
        // again.
        const std::size_t outer = scope_.size();
        std::string header = r.form == Routine::Type ? "type " : r.form == Routine::Function ? "function " : "procedure ";
        header += r.name + "(";
        if (r.form == Routine::Type) {
            header += "object x";
            scope_.push_back({"x", Kind::Object, true});
        } else {
            header += "integer d";
            // Not assignable, like a loop variable: a routine that calls itself passes d - 1, and
            // no written assignment may set d to something else in between.
            scope_.push_back({"d", Kind::Integer, false});
            for (int i = 0; i < r.parameters; ++i) {
                const Kind kind = Kind(in_.pick(4));
                const std::string name = "a" + std::to_string(i);
                header += std::string(", ") + KindWord[int(kind)] + " " + name;
                scope_.push_back({name, kind, true});
            }
        }
        line(0, header + ")");
        // Locals, one of them of a user type declared before.
        const int locals = in_.pick(3);
        for (int i = 0; i < locals; ++i) {
            const Kind kind = Kind(in_.pick(4));
            const std::string name = "l" + std::to_string(i);
            // No first value is written, so later lines may read a local that was never assigned.
            line(1, std::string(KindWord[int(kind)]) + " " + name);
            scope_.push_back({name, kind, true});
        }
        if (const Routine* type = earlier(Routine::Type); type && in_.chance(3)) {
            line(1, type->name + " lt");
            scope_.push_back({"lt", Kind::Object, true});
        }
        routines_.push_back(r);
        // Taken after the push, which may move the stored routines. earlier() and depth_for()
        // compare addresses, so this must point to the stored entry and not to the local r.
        current_ = &routines_.back();
        if (r.form != Routine::Type) line(1, "if d <= 0 then " + return_statement() + " end if");
        const int statements = in_.pick(6);
        for (int i = 0; i < statements; ++i) statement(1);
        line(1, return_statement());
        line(0, std::string("end ") + (r.form == Routine::Type ? "type" : r.form == Routine::Function ? "function" : "procedure"));
        scope_.resize(outer);
    }

    std::string return_statement() {
        // Needs current_, which is null at the top level; statement() tests it before coming here.
        if (current_->form == Routine::Procedure) return "return";
        return "return " + expression(1);
    }

    // A routine of `form` declared before the one being written (or any,
    // at the top level), or null.
    const Routine* earlier(int form) {
        // routines_ holds only what is written so far, so calls go backwards: f2 may call f0, but
        // f0 cannot call f2. Leaving out current_ keeps self-calls in call(), where they get d -
        // 1.
        std::vector<const Routine*> found;
        for (const Routine& r : routines_)
            if (r.form == form && &r != current_) found.push_back(&r);
        if (found.empty()) return nullptr;
        return found[std::size_t(in_.pick(int(found.size())))];
    }

    // The routine called: itself (depth d - 1) or an earlier one (a small depth).
    std::string depth_for(const Routine& r) {
        if (&r == current_) return "d - 1";
        return std::to_string(in_.pick(3));
    }

    std::string arguments(const Routine& r) {
        if (r.form == Routine::Type) return expression(2);
        std::string list = depth_for(r);
        for (int i = 0; i < r.parameters; ++i) list += ", " + expression(2);
        return list;
    }

    // A call of a function or procedure: direct or through routine_id.
    std::string call(int form) {
        // An empty result means that no routine was found, and the callers write something else
        // instead. Inside function f1, one choice in three is the self-call f1(d - 1, ...);
        // otherwise an earlier function is called with a depth of 0 to 2, such as f0(2, ...).
        const Routine* r = nullptr;
        if (current_ && current_->form == form && in_.chance(3)) r = current_;
        else r = earlier(form);
        if (!r) return "";
        if (in_.chance(3))
            return std::string(form == Routine::Function ? "call_func" : "call_proc") + "(routine_id(\"" + r->name +
                   "\"), {" + arguments(*r) + "})";
        return r->name + "(" + arguments(*r) + ")";
    }

    // ---- expressions

    const Variable* variable(bool assignable) {
        // Never left empty, because scope_ starts with assignable globals; pick() therefore gets a
        // count above 0. The first entry is gi, which is what used-up bytes select.
        std::vector<const Variable*> found;
        for (const Variable& v : scope_)
            if (!assignable || v.assignable) found.push_back(&v);
        return found[std::size_t(in_.pick(int(found.size())))];
    }

    std::string index(int depth) {
        // Results are only placed between brackets, the one place where $ is written. Nothing
        // keeps them in range: 4 is already past the end of gs, which starts with three elements.
        switch (in_.pick(5)) {
        case 0: return std::to_string(1 + in_.pick(4));
        case 1: return "$";
        case 2: return "length(" + expression(depth + 1) + ")";
        case 3: return "$ - " + std::to_string(in_.pick(3));
        default: return expression(depth + 1);
        }
    }

    std::string literal(int depth) {
        switch (in_.pick(5)) {
        case 0: return IntegerLiterals[in_.pick(std::size(IntegerLiterals))];
        case 1: return AtomLiterals[in_.pick(std::size(AtomLiterals))];
        case 2: return StringLiterals[in_.pick(std::size(StringLiterals))];
        case 3: {
            std::string s = "{";
            // Lists from depth 4 on are empty. Without this, a literal written at the depth limit
            // of expression() could go on nesting.
            const int n = depth > 3 ? 0 : in_.pick(4);
            for (int i = 0; i < n; ++i) s += (i ? ", " : "") + expression(depth + 1);
            return s + "}";
        }
        default: return std::to_string(in_.pick(8));
        }
    }

    std::string expression(int depth) {
        // Past depth 4, or without bytes, only a name or a literal is written. The arguments of a
        // call start again at depth 2, so nesting through calls is bounded by the bytes, of which
        // each level takes at least one.
        if (depth > 4 || in_.spent()) return in_.pick(2) ? variable(false)->name : literal(depth);
        switch (in_.pick(12)) {
        case 0: return literal(depth);
        case 1:
        case 2: return variable(false)->name;
        // The operands get no parentheses. If the left one is 1 + 2 and * 3 follows, the text is 1
        // + 2 * 3, so the language's precedence decides the grouping and not the order of the
        // choices here.
        case 3: return expression(depth + 1) + " " + BinaryOperators[in_.pick(std::size(BinaryOperators))] + " " +
                       expression(depth + 1);
        // The parentheses keep the minus apart from an operand with a sign of its own: -(-1), not
        // --1.
        case 4: return (in_.pick(2) ? "-(" : "not (") + expression(depth + 1) + ")";
        case 5: {
            const std::string base = variable(false)->name;
            if (in_.pick(2)) return base + "[" + index(depth) + "]";
            return base + "[" + index(depth) + ".." + index(depth) + "]";
        }
        case 6: return std::string(OneArgument[in_.pick(std::size(OneArgument))]) + "(" + expression(depth + 1) + ")";
        case 7: {
            const char* name = TwoArguments[in_.pick(std::size(TwoArguments))];
            // repeat's count stays small: the fuzzer looks for faults, not for memory.
            if (std::string(name) == "repeat") return "repeat(" + expression(depth + 1) + ", " + std::to_string(in_.pick(50)) + ")";
            return std::string(name) + "(" + expression(depth + 1) + ", " + expression(depth + 1) + ")";
        }
        case 8: {
            std::string c = call(Routine::Function);
            if (!c.empty()) return c;
            if (const Routine* type = earlier(Routine::Type)) return type->name + "(" + expression(depth + 1) + ")";
            return "(" + expression(depth + 1) + ")";
        }
        case 9: return "sprintf(" + std::string(Formats[in_.pick(std::size(Formats))]) + ", " + expression(depth + 1) + ")";
        case 10: {
            const Routine* r = earlier(in_.pick(3));
            // Written routines are named by a letter and a number, so the name in the fallback
            // belongs to none of them and asks for the id of an unknown routine.
            return r ? "routine_id(\"" + r->name + "\")" : "routine_id(\"nothing\")";
        }
        default: return "(" + expression(depth + 1) + ")";
        }
    }

    // ---- statements

    std::string file_number() { return in_.pick(2) ? "fa" : "fb"; }

    // Like the two files opened at the start and the crash file, these paths begin with scratch_,
    // which keeps the written opens in that directory.
    std::string file_name() {
        const char* name = FileNames[in_.pick(std::size(FileNames))];
        return "\"" + scratch_ + "/" + name + "\"";
    }

    void statement(int depth) {
        // The depth is both the indentation and the nesting limit. Main statements start at 0 and
        // routine bodies at 1, so the main part can nest one level deeper.
        if (depth > 3 || in_.spent()) {
            assignment(depth);
            return;
        }
        switch (in_.pick(20)) {
        case 0:
        case 1: assignment(depth); break;
        case 2: {
            const Variable* v = variable(true);
            // In the main part outside loops, the bytes 2, 3, 0, 1, 1, 0, 0, 0 give: this case,
            // gs, a constant index, 1 + 1, no second subscript, no slice, an operator assignment,
            // and +=. With no byte left the value is 0, and the line is gs[2] += 0.
            std::string target = v->name + "[" + index(1) + "]";
            if (in_.pick(3) == 0) target += "[" + index(1) + "]";
            else if (in_.pick(2)) target = v->name + "[" + index(1) + ".." + index(1) + "]";
            const char* op = in_.pick(3) ? "=" : OpAssignments[in_.pick(std::size(OpAssignments))];
            line(depth, target + " " + op + " " + expression(1));
            break;
        }
        case 3: line(depth, variable(true)->name + " " + OpAssignments[in_.pick(std::size(OpAssignments))] + " " + expression(1)); break;
        case 4: {
            line(depth, "if " + expression(1) + " then");
            block(depth + 1);
            if (in_.pick(2)) {
                line(depth, "elsif " + expression(1) + " then");
                block(depth + 1);
            }
            if (in_.pick(2)) {
                line(depth, "else");
                block(depth + 1);
            }
            line(depth, "end if");
            break;
        }
        case 5: {
            line(depth, "while " + expression(1) + " do");
            ++loops_;
            block(depth + 1);
            --loops_;
            line(depth, "end while");
            break;
        }
        case 6: {
            const std::string name = "k" + std::to_string(next_loop_++);
            std::string head = "for " + name + " = " + expression(2) + " to " + expression(2);
            if (in_.pick(2)) head += " by " + expression(2);
            line(depth, head + " do");
            // Pushed after the header is written, so the bounds cannot name the loop's own
            // variable. The pop below removes the right entry because inner loops have removed
            // theirs by then.
            scope_.push_back({name, Kind::Atom, false});
            ++loops_;
            block(depth + 1);
            --loops_;
            scope_.pop_back();
            line(depth, "end for");
            break;
        }
        case 7: {
            std::string c = call(Routine::Procedure);
            line(depth, c.empty() ? "? " + expression(1) : c);
            break;
        }
        case 8: {
            static constexpr const char* outputs[] = {"? ", "print(1, ", "puts(1, ", "printf(1, "};
            const int o = in_.pick(4);
            if (o == 0) line(depth, "? " + expression(1));
            else if (o == 3) line(depth, std::string("printf(1, ") + Formats[in_.pick(std::size(Formats))] + ", " + expression(1) + ")");
            else line(depth, std::string(outputs[o]) + expression(1) + ")");
            break;
        }
        case 9: line(depth, file_number() + " = open(" + file_name() + ", " + OpenModes[in_.pick(std::size(OpenModes))] + ")"); break;
        case 10: line(depth, "puts(" + file_number() + ", " + expression(1) + ")"); break;
        case 11: line(depth, variable(true)->name + " = " + (in_.pick(2) ? "gets(" : "getc(") + file_number() + ")"); break;
        case 12: line(depth, "close(" + file_number() + ")"); break;
        case 13: {
            // seek, where, flush, lock, unlock
            const std::string f = file_number();
            static constexpr const char* forms[] = {"machine_func(19, {%, ", "machine_func(20, %", "machine_func(60, %",
                                                    "machine_func(61, {%, 1, {}", "machine_func(62, {%, {}"};
            std::string form = forms[in_.pick(5)];
            // Each form must contain a %, or the replace throws for a position past the end.
            form.replace(form.find('%'), 1, f);
            // The last character tells what is still open. After a space a value and the closing
            // brace follow; after {} only the outer brace, as in machine_func(61, {fa, 1, {}}).
            // The forms that end in the file number need neither.
            if (form.back() == ' ') form += expression(2) + "}";
            else if (form.back() == '}') form += "}";
            line(depth, variable(true)->name + " = " + form + ")");
            break;
        }
        case 14: {
            // The crash controls: a routine, a message, a file name.
            const int which = in_.pick(3);
            if (which == 0) {
                const Routine* r = earlier(Routine::Function);
                // Without an earlier function this choice writes no line at all.
                if (r) line(depth, "machine_proc(66, routine_id(\"" + r->name + "\"))");
            } else if (which == 1) {
                line(depth, "machine_proc(37, " + expression(2) + ")");
            } else {
                line(depth, "machine_proc(57, \"" + scratch_ + "/crash.err\")");
            }
            break;
        }
        case 15:
            if (loops_ > 0) line(depth, "exit");
            else assignment(depth);
            break;
        case 16:
            // A return is written only inside a routine. In the main part one byte in four gives
            // an abort and the others an assignment.
            if (current_) line(depth, return_statement());
            else if (in_.chance(4)) line(depth, "abort(" + expression(2) + ")");
            else assignment(depth);
            break;
        case 17: line(depth, "profile(" + std::to_string(in_.pick(2)) + ")"); break;
        default: assignment(depth); break;
        }
    }

    void assignment(int depth) { line(depth, variable(true)->name + " = " + expression(1)); }

    void block(int depth) {
        const int statements = in_.pick(4);
        for (int i = 0; i < statements; ++i) statement(depth);
        // With the bytes used up the count is 0 and this line makes the block a single gi = 0.
        if (statements == 0) assignment(depth);
    }
};

}  // namespace

std::string WriteProgram(const std::uint8_t* data, std::size_t size, const std::string& scratch) {
    // A new Writer for each call, so no scope, routine or loop number carries over from one
    // program to the next.
    return Writer(data, size, scratch).program();
}
