#include "open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tarvik {

QString programTitle() { return QStringLiteral("TARVIK-2 Telemetry Decoder"); }

QString tooManyFilesText() { return QStringLiteral("Es wurden zu viele Dateien ausgewählt!"); }

QString dialogFilter(ReaderKind kind) {
    // Each entry is "caption (pattern)"; the dialog hides the pattern, so the
    // captions read as they always have while the log pattern picks only the
    // server's own logs, named with its station number. "*" stands for "*.*",
    // which on some systems would leave out names without a dot.
    if (kind == ReaderKind::Kiss) {
        return QStringLiteral(
            "Log Files (*.kss) (*.kss);;Text Files (*.txt) (*.txt);;All Files (*.*) (*)");
    }
    return QStringLiteral("Log Files (*.log) (*71523*.log);;All Files (*.*) (*)");
}

qsizetype selectionTextLength(const QStringList& paths) {
    if (paths.isEmpty()) return 0;
    if (paths.size() == 1) return QDir::toNativeSeparators(paths.front()).size() + 2;
    qsizetype length = QDir::toNativeSeparators(QFileInfo(paths.front()).absolutePath()).size() + 1;
    for (const QString& path : paths) length += QFileInfo(path).fileName().size() + 1;
    return length + 1;
}

OpenDialogAnswer FileOpenDialog::choose(QWidget* parent, ReaderKind kind) {
    const QString title = kind == ReaderKind::Kiss ? QStringLiteral("Open KISS File")
                                                   : QStringLiteral("Open Serverlog");
    OpenDialogAnswer answer;
    answer.paths = QFileDialog::getOpenFileNames(parent, title, QString(), dialogFilter(kind),
                                                 nullptr, QFileDialog::HideNameFilterDetails);
    answer.outcome = answer.paths.isEmpty() ? OpenDialogAnswer::Outcome::Cancelled
                                            : OpenDialogAnswer::Outcome::Chosen;
    return answer;
}

void FileOpenDialog::tellTooManyFiles(QWidget* parent) {
    QMessageBox box(QMessageBox::NoIcon, programTitle(), tooManyFilesText(), QMessageBox::Ok,
                    parent);
    box.exec();
}

}  // namespace tarvik
