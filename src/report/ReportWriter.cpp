#include "report/ReportWriter.h"

#include "report/ReportPage.h"
#include "report/RunFolder.h"
#include "runtime/output/OutputError.h"
#include "runtime/output/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sonotouch {

std::string WriteReport(const std::string& dir) {
    const RunFolder run = ReadRunFolder(dir);
    const std::string html = ReportHtml(run);
    const std::string path = (std::filesystem::path(dir) / "report.html").string();
    const std::string part = path + ".part";
    try {
        OutputFile out(part);
        out.Write(html);
        out.Close();
    } catch (...) {
        std::remove(part.c_str());
        throw;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(part.c_str());
        throw OutputError(path + ": cannot write: " + std::strerror(error));
    }
    return path;
}

} // namespace sonotouch
