// What the exports share: the outcome they report, the rule that names an
// export after its input file, and the write that never leaves a target
// half-written.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringView>
#include <filesystem>
#include <functional>

namespace tarvik {

// The outcome of an export: whether the file was written, and the text for
// the status line in either case.
struct ExportResult {
    bool written = false;
    QString status;
};

// "no input file": the CSV and TLM exports refuse to run before a file was read.
QString noInputFileText();

// Index of the first character of the file name in `path` (after the last
// separator; 0 when there is none).
qsizetype fileNameStart(QStringView path);

// The input path with everything from the first "." of its file name replaced
// by `extension` (".csv", ".tlm"); a name without "." gets the extension
// appended. Dots in folder names never count.
QString exportPathFor(const QString& inputPath, QStringView extension);

// Writes the file at `path` through a temporary file beside it that is renamed
// into place only when everything was written, so an existing file is either
// replaced whole or left as it was. A target that exists and is no regular file
// (a FIFO, a device, /dev/stdout) is written directly instead: replacing it
// would turn it into a plain file. `fill` writes the content and returns an
// empty text, or the reason it could not. Returns the reason of the failure,
// empty on success.
QString saveFileSafely(const QString& path, const std::function<QString(QIODevice&)>& fill);
// The same for a path as the system's bytes, which need not be valid text
// (the command-line tool's outputs).
QString saveFileSafely(const std::filesystem::path& path,
                       const std::function<QString(QIODevice&)>& fill);

// Status texts after writing `path`.
QString writtenText(const QString& path);  // "<path> has been written"
QString exportFailedText(const QString& path,
                         const QString& reason);  // "export failed: <path> (<reason>)"

}  // namespace tarvik
