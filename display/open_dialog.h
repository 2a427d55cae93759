// The file dialog of the two open commands, behind an interface so tests can
// stand in for the user.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

#include "input_format.h"

class QWidget;

namespace tarvik {

// Which reader a file goes to; "Auto" is the "Open…" command, which tells
// each file's format by its content.
enum class ReaderKind { Kiss, ServerLog, Frames, Auto };

// The format a file of the selection is read as; "Auto" looks at its content.
InputFormat inputFormatOf(ReaderKind kind, const std::filesystem::path& path);

struct OpenDialogAnswer {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    QStringList paths;  // full paths, in the order the dialog gave them
};

class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    virtual OpenDialogAnswer choose(QWidget* parent, ReaderKind kind) = 0;
    // Files to add to the archive: any format, told by content.
    virtual OpenDialogAnswer chooseToAdd(QWidget* parent) { return choose(parent, ReaderKind::Auto); }
};

// Multiple selection with the command's filters, no initial file name.
class FileOpenDialog : public OpenDialog {
public:
    OpenDialogAnswer choose(QWidget* parent, ReaderKind kind) override;
    OpenDialogAnswer chooseToAdd(QWidget* parent) override;
};

// The name filters in the form of QFileDialog.
QString dialogFilter(ReaderKind kind);

QString programTitle();

}  // namespace tarvik
