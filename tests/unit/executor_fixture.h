// A small IL assembler for the executor tests: symbol records made by hand,
// code written with symbol numbers and jump positions as the compiler emits
// it, converted by convert_code and run by execute up to CALL_BACK_RETURN.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "executor/executor.h"
#include "executor/opcodes.h"
#include "objects/allocator.h"
#include "objects_ops_support.h"

namespace executor_test {

using objects_ops_test::show;
using objects_ops_test::value;

class Machine {
public:
    Machine() {
        static bool started = (init_allocator(), true);
        (void)started;
        records_ = std::make_unique<SymbolRecord[]>(Capacity + 1);
        routines_ = std::make_unique<RoutineRecord[]>(Capacity);
        Symbols = {0, records_.get(), 0, routines_.get()};
        Settings = RunSettings{};
        RoutineIds = RoutineIdTable{};
        TopLevelRecord = nullptr;
        ExecutorCallStack.allocate(INITIAL_CALL_STACK_WORDS);
        // All code is line 1 of "test.vnw", so a failure report can name its
        // place; the report file is thrown away.
        static char text[] = "";
        static LineRun lines[1] = {{{text, 1, 1, 0}, 1, 1}};
        static const char* const files[] = {nullptr, "test.vnw"};
        Lines = {1, 1, lines};
        Settings.file_count = 1;
        Settings.file_names = files;
        CrashFileName = "/dev/null";
    }

    // A named symbol: a variable (no value yet) unless a value is given.
    int variable(const char* name, int scope = SCOPE_GLOBAL, object v = NO_VALUE) {
        SymbolRecord& r = add(name, MODE_NORMAL, scope);
        r.token = TK_VARIABLE;
        r.value = v;
        return Symbols.count;
    }
    // A literal constant given as text (see objects_ops_support.h).
    int constant(const char* text) {
        SymbolRecord& r = add("<no-name>", MODE_CONSTANT, 0);
        r.value = value(text);
        return Symbols.count;
    }
    int temporary() { return add("<no-name>", MODE_TEMPORARY, 1), Symbols.count; }

    // A routine and its parameters (privates, chained after it). Its slot
    // leads to its record, as the hand-over makes them.
    int routine(const char* name, int token, std::vector<const char*> parameters, std::vector<const char*> privates = {}) {
        SymbolRecord& slot = add(name, MODE_NORMAL, SCOPE_GLOBAL);
        slot.token = token;
        const int r = Symbols.count;
        RoutineRecord& routine = Symbols.routines[Symbols.routine_count++] = RoutineRecord{};
        static_cast<SymbolRecord&>(routine) = slot;
        slot.routine = &routine;
        routine.parameter_count = int(parameters.size());
        SymbolRecord* last = &record(r);
        parameters.insert(parameters.end(), privates.begin(), privates.end());
        for (const char* p : parameters) {
            SymbolRecord* q = &record(variable(p, SCOPE_PRIVATE));
            last->next = q;
            last = q;
        }
        return r;
    }
    // A temporary of routine r.
    int routine_temporary(int r) {
        int t = temporary();
        record(t).next = routine_record(r).temporaries;
        routine_record(r).temporaries = &record(t);
        return t;
    }
    // Gives routine r its code (count word added, converted).
    // Like the hand-over, the code is in place before it is converted, so a
    // routine may call itself.
    void define(int r, std::vector<ILWord> words) {
        routine_record(r).code = assemble(std::move(words), &routine_record(r));
        one_line(routine_record(r));
    }

    // Converts `words` as top-level code, appends CALL_BACK_RETURN and runs it.
    void run(std::vector<ILWord> words) {
        words.push_back(CALL_BACK_RETURN);
        if (!TopLevelRecord) {
            int top = routine("_toplevel_", TK_PROC_NAME, {});
            TopLevelRecord = &routine_record(top);
        }
        TopLevelRecord->code = assemble(std::move(words));
        one_line(*TopLevelRecord);
        build_frames();
        execute(TopLevelRecord->code);
    }

    SymbolRecord& record(int k) { return Symbols.symbol(k); }
    RoutineRecord& routine_record(int k) { return static_cast<RoutineRecord&>(Symbols.symbol(k)); }
    object& at(int k) { return symbol_value(Symbols.symbol(k)); }
    std::string shown(int k) { return show(at(k)); }
    // The code word at IL position `position` of the last code run (1-based).
    ILWord word(int position) const { return code_.back()[std::size_t(position)]; }

    static constexpr int Capacity = 400;

private:
    SymbolRecord& add(const char* name, int mode, int scope) {
        SymbolRecord& r = Symbols.records[++Symbols.count];
        r = SymbolRecord{};
        r.name = name;
        r.mode = std::uint8_t(mode);
        r.scope = std::uint8_t(scope);
        r.file_number = 1;
        return r;
    }
    ILWord* assemble(std::vector<ILWord> words, RoutineRecord* owner = nullptr) {
        words.insert(words.begin(), ILWord(words.size()));
        code_.push_back(std::move(words));
        if (owner) owner->code = code_.back().data();
        ExecutingFlag = false;  // code is converted before the program runs
        convert_code(code_.back().data());
        return code_.back().data() + 1;
    }
    // Code of routine or top level `r` begins at line 1 and has no other line.
    void one_line(RoutineRecord& r) {
        static const std::int32_t offsets[] = {0, -2};
        r.line_offsets = offsets;
        r.first_line = 1;
    }

    std::unique_ptr<SymbolRecord[]> records_;
    std::unique_ptr<RoutineRecord[]> routines_;
    std::vector<std::vector<ILWord>> code_;
};

// A regular expression matching `text` literally.
inline std::string literally(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// The run ends with exit code 1 and this text on standard error.
#define EXPECT_RUN_FAILS(statement, text) \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(1), ::executor_test::literally(text))

}  // namespace executor_test
