/*
 * Renders a vector of IL words as text, one instruction to a line. WalkInstructions splits the
 * code into instructions and hands each to a callback, which writes the opcode's name and then
 * every operand according to its kind letter. Symbol operands are resolved through the global
 * SymbolTable, so the table must still be the one the code was compiled against. One Lister serves
 * one listing, because its text and its numbering of temporaries build up during the walk.
 */
#include "compiler/il_listing.h"

#include <cstdio>
#include <map>

#include "executor/opcodes.h"
#include "frontend/symbol_table.h"
#include "objects/object.h"

namespace {

// Nested sequences are handled by recursion, so {1,{65,66}} comes out as {1,"AB"}.
std::string ValueText(object x) {
    if (is_integer(x)) return std::to_string(x);
    if (is_atom(x)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", atom_value(x));
        return text;
    }
    const SequenceBlock* s = sequence_block(x);
    const object* e = elements(s);
    // An empty sequence starts out as not printable and is shown as {} rather than as an empty
    // pair of quotes. A single element outside 32..126, or a double quote, puts the whole sequence
    // into brace form.
    bool printable = s->length > 0;
    for (int i = 1; i <= s->length; i++)
        printable = printable && is_integer(e[i]) && e[i] >= 32 && e[i] < 127 && e[i] != '"';
    std::string text;
    if (printable) {
        text = "\"";
        for (int i = 1; i <= s->length; i++) text += char(e[i]);
        return text + "\"";
    }
    text = "{";
    for (int i = 1; i <= s->length; i++) text += (i > 1 ? "," : "") + ValueText(e[i]);
    return text + "}";
}

class Lister {
public:
    explicit Lister(const std::vector<std::int32_t>& code) : code_(code) {}

    std::string Run() {
        // The leading word of PROC names the routine; that of a Counted form is n.
        auto lead = [this](const Instruction& in) -> std::int32_t {
            if (std::size_t(in.at) + 1 >= code_.size()) return 0;
            const int word = code_[std::size_t(in.at) + 1];
            if (in.form() == LayoutForm::Counted) return word;
            if (word < 1 || word > SymbolCount()) return 0;
            const SymbolEntry& routine = SymbolTable[word];
            // A routine that is not a procedure has one operand more than its arguments. With two
            // arguments a procedure gives 2 and a function 3.
            return routine.arg_count + (routine.token == TK_PROC_NAME ? 0 : 1);
        };
        WalkInstructions(code_, 1, std::int32_t(code_.size()), lead, [this](const Instruction& in) {
            if (!in.known()) {
                text_ += "?" + std::to_string(in.op) + "\n";
                return;
            }
            text_ += OpcodeNames[in.op];
            for (std::int32_t k = 1; k < in.length(); k++) Operand(std::size_t(in.at + k), in.kind(k));
            text_ += "\n";
        });
        return text_;
    }

private:
    void Operand(std::size_t at, char kind) {
        if (at >= code_.size()) return;
        int word = code_[at];
        text_ += " ";
        if (kind == 'J')
            text_ += "@" + std::to_string(word);
        else if (kind == 'S')
            text_ += SymbolText(word);
        else
            text_ += std::to_string(word);
    }

    std::string SymbolText(int s) {
        // A number outside the table is printed as it stands, so damaged code can still be listed.
        if (s <= 0 || s > SymbolCount()) return std::to_string(s);
        const SymbolEntry& entry = SymbolTable[s];
        if (entry.has_name()) return std::string(entry.name);
        if (entry.mode == MODE_TEMPORARY) {
            // The size is taken before the insertion, so the first temporary gets 1; one already
            // seen keeps its number.
            auto [it, fresh] = temps_.try_emplace(s, int(temps_.size()) + 1);
            return "t" + std::to_string(it->second);
        }
        return ValueText(entry.value);
    }

    const std::vector<std::int32_t>& code_;
    std::map<int, int> temps_;
    std::string text_;
};

}  // namespace

std::string ListCode(const std::vector<std::int32_t>& code) { return Lister(code).Run(); }

std::string ListRoutineIL(int r) { return ListCode(SymbolTable[r].code()); }
