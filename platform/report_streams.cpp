// Report streams on every host: each is written under a temporary name and
// takes its own name only when whole, so that a reader finds the old file
// or the whole new one; the immediate end is held while one is open.
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/signals.h"

namespace {

struct ReportStream {
    std::FILE* stream;
    std::string temporary, name;
};
std::vector<ReportStream> OpenReports;

}  // namespace

std::FILE* create_report_stream(const std::string& name) {
    std::string temporary;
    std::FILE* stream = create_report_temporary(name, temporary);
    if (!stream) return nullptr;
    HoldImmediateEnd();
    OpenReports.push_back({stream, temporary, name});
    return stream;
}

bool close_report_stream(std::FILE* stream) {
    auto report = std::find_if(OpenReports.begin(), OpenReports.end(),
                               [stream](const ReportStream& r) { return r.stream == stream; });
    bool written = std::fclose(stream) == 0;
    if (report == OpenReports.end()) return written;
    written = written && replace_file(report->temporary, report->name);
    if (!written) std::remove(report->temporary.c_str());
    OpenReports.erase(report);
    ReleaseImmediateEnd();
    return written;
}

void close_report_streams() {
    while (!OpenReports.empty()) close_report_stream(OpenReports.back().stream);
}
