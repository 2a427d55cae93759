#include "open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tarvik {

InputFormat inputFormatOf(ReaderKind kind, const std::filesystem::path& path) {
    switch (kind) {
        case ReaderKind::Kiss:
            return InputFormat::Kiss;
        case ReaderKind::ServerLog:
            return InputFormat::ServerLog;
        case ReaderKind::Frames:
            return InputFormat::Frames;
        case ReaderKind::Auto:
            break;
    }
    return detectFileFormat(path);
}

QString programTitle() { return QStringLiteral("TARVIK-2 Telemetry Decoder"); }

QString dialogFilter(ReaderKind kind) {
    // Each entry is "caption (pattern)"; the dialog hides the pattern, so the
    // captions read as they always have while the log pattern picks only the
    // server's own logs, named with its station number. "*" stands for "*.*",
    // which on some systems would leave out names without a dot.
    if (kind == ReaderKind::Auto || kind == ReaderKind::Frames) {
        return QStringLiteral(
            "Captures, logs and frame files (*.kss *.log *.txt *.frames) (*.kss *.log *.txt *.frames);;"
            "All Files (*.*) (*)");
    }
    if (kind == ReaderKind::Kiss) {
        return QStringLiteral(
            "Log Files (*.kss) (*.kss);;Text Files (*.txt) (*.txt);;All Files (*.*) (*)");
    }
    return QStringLiteral("Log Files (*.log) (*71523*.log);;All Files (*.*) (*)");
}

namespace {

OpenDialogAnswer askForFiles(QWidget* parent, const QString& title, ReaderKind kind) {
    OpenDialogAnswer answer;
    answer.paths = QFileDialog::getOpenFileNames(parent, title, QString(), dialogFilter(kind),
                                                 nullptr, QFileDialog::HideNameFilterDetails);
    answer.outcome = answer.paths.isEmpty() ? OpenDialogAnswer::Outcome::Cancelled
                                            : OpenDialogAnswer::Outcome::Chosen;
    return answer;
}

}  // namespace

OpenDialogAnswer FileOpenDialog::choose(QWidget* parent, ReaderKind kind) {
    const QString title = kind == ReaderKind::Kiss        ? QStringLiteral("Open KISS File")
                          : kind == ReaderKind::ServerLog ? QStringLiteral("Open Serverlog")
                                                          : QStringLiteral("Open");
    return askForFiles(parent, title, kind);
}

OpenDialogAnswer FileOpenDialog::chooseToAdd(QWidget* parent) {
    return askForFiles(parent, QStringLiteral("Add to archive"), ReaderKind::Auto);
}

}  // namespace tarvik
