#include "compiler/il_listing.h"

#include <cstdio>
#include <map>

#include "executor/opcodes.h"
#include "frontend/symbol_table.h"
#include "objects/object.h"

namespace {

std::string ValueText(object x) {
    if (is_integer(x)) return std::to_string(x);
    if (is_atom(x)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", atom_value(x));
        return text;
    }
    const SequenceBlock* s = sequence_block(x);
    const object* e = elements(s);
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
        std::size_t pc = 1;
        while (pc < code_.size()) {
            int op = code_[pc++];
            if (op < 1 || op > MAX_OPCODE) {
                text_ += "?" + std::to_string(op) + "\n";
                continue;
            }
            text_ += OpcodeNames[op];
            const OperandLayout& layout = OpcodeLayouts[op];
            for (const char* kind = layout.operands; *kind; kind++) Operand(pc, *kind);
            if (layout.form == LayoutForm::Proc) {
                int r = code_[pc - 1];
                const SymbolEntry& routine = SymbolTable[r];
                int words = routine.arg_count + (routine.token == TK_PROC_NAME ? 0 : 1);
                for (int i = 0; i < words; i++) Operand(pc, 'S');
            } else if (layout.form == LayoutForm::Counted) {
                int n = code_[pc - 1];
                for (int i = 0; i <= n; i++) Operand(pc, 'S');
            }
            text_ += "\n";
        }
        return text_;
    }

private:
    void Operand(std::size_t& pc, char kind) {
        if (pc >= code_.size()) return;
        int word = code_[pc++];
        text_ += " ";
        if (kind == 'J')
            text_ += "@" + std::to_string(word);
        else if (kind == 'S')
            text_ += SymbolText(word);
        else
            text_ += std::to_string(word);
    }

    std::string SymbolText(int s) {
        if (s <= 0 || s > SymbolCount()) return std::to_string(s);
        const SymbolEntry& entry = SymbolTable[s];
        if (entry.has_name()) return entry.name;
        if (entry.mode == MODE_TEMPORARY) {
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

std::string ListRoutineIL(int r) { return ListCode(SymbolTable[r].code); }
