// The rest of an include statement, read byte by byte from the line: the
// file name, quoted or not, and an optional namespace after "as" / "как".

#include <string>

#include "compiler/scanner.h"
#include "frontend/compile_errors.h"
#include "frontend/messages.h"
#include "frontend/source_files.h"
#include "frontend/symbol_table.h"
#include "platform/cp866.h"

namespace {

constexpr int kEndOfFileByte = 26;
constexpr int kCyrillicA = cp866::from_unicode(U'а');
constexpr int kCyrillicKa = cp866::from_unicode(U'к');

bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// The file name of an include statement, quoted or not.
std::string ReadIncludeFileName() {
    std::string name;
    int c = TakeNonBlank();
    if (c == '"') {
        while ((c = TakeChar()) != '"') {
            if (c == '\n' || c == '\r' || c == kEndOfFileByte) ReportCompileError(MsgNoClosingQuoteOnName);
            if (c == '\\') c = DecodeEscape(TakeChar());
            name.push_back(char(c));
        }
    } else {
        for (; !IsBlank(c) && c != '\n' && c != '\r' && c != kEndOfFileByte; c = TakeChar()) name.push_back(char(c));
        --ScanPos;
    }
    if (name.empty()) ReportCompileError(MsgFileNameMissing);
    return name;
}

// After "as" or "как": the namespace name, declared as a namespace.
int ReadNamespace() {
    int c = TakeNonBlank();
    if (ByteClassTable[c] != CC_LETTER) ReportCompileError(MsgNamespaceMissing);
    Token found = LookupName(TakeNameBytes(c), -1);
    if (found.kind != TK_VARIABLE && found.kind != TK_FUNC_NAME && found.kind != TK_TYPE_NAME &&
        found.kind != TK_PROC_NAME)
        ReportCompileError(MsgNewNamespaceExpected);
    return DeclareNamespace(found.symbol);
}

}  // namespace

void ParseIncludeStatement() {
    IncludeName = ReadIncludeFileName();
    PendingNamespace = 0;
    // "as" followed by a blank or tab, or "как", introduces a namespace.
    int c = TakeNonBlank();
    if (c == 'a' || c == kCyrillicKa) {
        int second = TakeChar();
        if (second != 's' && second != kCyrillicA) ReportCompileError(MsgBadIncludeAs);
        int third = TakeChar();
        if (!IsBlank(third) && third != kCyrillicKa) ReportCompileError(MsgBadIncludeAs);
        PendingNamespace = ReadNamespace();
    } else {
        --ScanPos;
    }
    PendingInclude = true;
}
