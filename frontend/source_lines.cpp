// The line state: the line buffer with its position and counters, the
// option flags, and the record of every source line read: SourceLineList,
// compressed into runs of consecutive lines, and SourceTextStore, which keeps
// the text of lines read with trace or profiling on.

#include "frontend/source_lines.h"

#include <cstring>

#include "frontend/compile_errors.h"
#include "frontend/source_files.h"
#include "frontend/source_reader.h"

std::string CurrentLineText;
int ScanPos = 1;
int FileLineNo = 0;
int RunningLineNo = 0;
int CurrentFileHandle = -1;
bool PendingInclude = false;
bool WarningsOn = true;
bool TraceOn = false;
bool TypeCheckOn = true;
bool ProfileTimeOn = false;
bool ProfileOn = false;

std::vector<SourceLineEntry> SourceLineList;
TextStore SourceTextStore;

namespace {

// Option bits of a SourceLineRecord.
constexpr int kTraceBit = 1, kProfileTimeBit = 2, kProfileBit = 4;

// The profiler's counter in front of a line kept while profiling.
constexpr char kCounterBytes[4] = {0, 0, 0, 0};

}  // namespace

void ResetLineState() {
    CurrentLineText.clear();
    ScanPos = 1;
    FileLineNo = 0;
    RunningLineNo = 0;
    CloseSourceFile(CurrentFileHandle);
    CurrentFileHandle = -1;
    PendingInclude = false;
    SourceLineList.clear();
    SourceTextStore = TextStore{};
    WarningsOn = true;
    TypeCheckOn = true;
    TraceOn = ProfileTimeOn = ProfileOn = false;
}

void LoadNextLine() {
    ++FileLineNo;
    ++RunningLineNo;
    std::size_t lacking = std::string::npos;
    if (!ReadSourceLine(CurrentFileHandle, CurrentLineText, &lacking))
        CurrentLineText.assign(1, char(26));  // the end-of-file line
    ScanPos = 1;
    if (CurrentLineText.back() != '\n') CurrentLineText.push_back('\n');
    NoteSourceLine();
    if (lacking != std::string::npos) {
        ScanPos = int(lacking) + 2;  // the caret under that character, as after scanning it
        ReportCompileError(MsgNotInCodePage);
    }
}

void NoteSourceLine() {
    int bits = (TraceOn ? kTraceBit : 0) | (ProfileTimeOn ? kProfileTimeBit : 0) | (ProfileOn ? kProfileBit : 0);
    int text = 0;
    if (bits != 0) {
        if (ProfileOn || ProfileTimeOn) {
            std::string counted(kCounterBytes, sizeof kCounterBytes);
            counted += CurrentLineText;
            text = StoreLineText(counted);
        } else {
            text = StoreLineText(CurrentLineText);
        }
    }
    SourceLineRecord record{text, FileLineNo, ActiveFileIndex, bits};
    if (!SourceLineList.empty()) {
        SourceLineEntry& last = SourceLineList.back();
        const SourceLineRecord& r = last.record;
        // A line without text that continues the last record's run in the
        // same file with the same options only lengthens the run.
        if (text == 0 && r.text == 0 && r.file == record.file && r.line + 1 + last.repeat == record.line &&
            r.options == bits) {
            ++last.repeat;
            return;
        }
    }
    SourceLineList.push_back({record, 0});
}

int StoreLineText(std::string_view text) {
    TextStore& store = SourceTextStore;
    const std::size_t length = text.size();
    if (std::size_t(store.next_free) + length >= std::size_t(TextStore::ChunkSize)) {
        // A line longer than a chunk gets a chunk of its own size.
        std::size_t size = length < std::size_t(TextStore::ChunkSize) ? std::size_t(TextStore::ChunkSize) : length;
        store.chunks.push_back(std::make_unique<unsigned char[]>(size));
        store.next_free = 1;
    }
    int position = store.next_free;
    unsigned char* at = store.chunks.back().get() + (position - 1);
    std::memcpy(at, text.data(), length);
    if (length > 0) at[length - 1] = 0;  // the NUL replaces the line's LF
    store.next_free = position + int(length);
    return position + TextStore::ChunkSize * (int(store.chunks.size()) - 1);
}

unsigned char* SourceTextAt(int position) {
    int index = (position - 1) / TextStore::ChunkSize;
    int offset = (position - 1) % TextStore::ChunkSize;
    return SourceTextStore.chunks[index].get() + offset;
}
