/*
 * Reads the run back and builds the whole page in memory before writing, so an unreadable run
 * leaves an earlier report.html untouched.
 */
#include "report/ReportWriter.h"

#include "platform/assets/WholeFileWriter.h"
#include "report/ReportPage.h"
#include "report/RunFolder.h"

#include <filesystem>

namespace sonotouch {

std::string WriteReport(const std::string& dir) {
    const RunFolder run = ReadRunFolder(dir);
    const std::string html = ReportHtml(run);
    const std::string path = (std::filesystem::path(dir) / "report.html").string();
    WriteWholeFile(path, html);
    return path;
}

} // namespace sonotouch
