// The trace file "ctrace.out": fixed records of 77 bytes and CR LF (77
// characters of CP866; fewer where a UTF-8 locale's letters take two bytes),
// kept circular. After the newest line comes an end marker, which the next
// line overwrites; after 500 lines writing starts again at the top, so the
// file holds the newest lines, the end marker and then the older lines.

#include <cstdio>
#include <string>

#include "diagnostics/report.h"
#include "diagnostics/tracer.h"
#include "executor/executor.h"
#include "frontend/language.h"
#include "platform/cp866.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "platform/signals.h"

namespace {

constexpr int TEXT_BYTES = 77;
constexpr int RECORD_BYTES = TEXT_BYTES + 2;  // and CR LF
constexpr int LINES_BEFORE_WRAP = 500;
constexpr int END_MARKER_RECORDS = 5;  // empty, the marker, three empty
constexpr MessagePair EndMarker{"=== THE END ===", "===  КОНЕЦ  ==="_cp866};

std::FILE* TraceFile = nullptr;
bool TraceFileOpened = false;  // the open was tried
int RecordCount = 0;           // lines written since the last wrap

// The record holds as many characters of `text` as take at most 77 bytes in
// the file (the host's text), then blanks up to 77 bytes.
void WriteRecord(const char* text) {
    int kept = 0, bytes = 0;
    for (; text[kept]; ++kept) {
        int more = int(host_text_length(text + kept, 1));
        if (bytes + more > TEXT_BYTES) break;
        bytes += more;
    }
    std::fprintf(TraceFile, "%.*s%*s\r\n", kept, text, TEXT_BYTES - bytes, "");
}

}  // namespace

void WriteTraceFileLine(std::int32_t k) {
    if (!TraceFileOpened) {
        TraceFileOpened = true;
        TraceFile = create_unlinked_stream("ctrace.out");
    }
    if (!TraceFile) return;
    // No signal ends the process in the middle of a record.
    HoldImmediateEnd();
    // The 501st line goes to the top: the marker left behind the 500th is
    // overwritten by an empty record and a record of blanks.
    if (RecordCount == LINES_BEFORE_WRAP) {
        WriteRecord("");
        WriteRecord("               ");
        RecordCount = 0;
        std::fseek(TraceFile, 0, SEEK_SET);
    }
    ++RecordCount;
    const LineEntry line = Lines.line(k);
    char text[128];
    std::snprintf(text, sizeof text, "%.20s:%d\t%.80s", TracedFileName(line.file_number).c_str(), int(line.line_number),
                  line_text(line));
    WriteRecord(text);
    WriteRecord("");
    WriteRecord(EndMarker.chosen());
    for (int i = 0; i < 3; ++i) WriteRecord("");
    std::fflush(TraceFile);
    std::fseek(TraceFile, -END_MARKER_RECORDS * RECORD_BYTES, SEEK_CUR);
    ReleaseImmediateEnd();
    LastTraceFileLine = text;
}
