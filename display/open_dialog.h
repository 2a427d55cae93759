// The file dialog of the two open commands and its "too many files" message,
// behind an interface so tests can stand in for the user.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tarvik {

enum class ReaderKind { Kiss, ServerLog };

struct OpenDialogAnswer {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    QStringList paths;  // full paths, in the order the dialog gave them
};

class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    virtual OpenDialogAnswer choose(QWidget* parent, ReaderKind kind) = 0;
    virtual void tellTooManyFiles(QWidget* parent) = 0;
};

// Multiple selection with the command's filters, no initial file name.
class FileOpenDialog : public OpenDialog {
public:
    OpenDialogAnswer choose(QWidget* parent, ReaderKind kind) override;
    void tellTooManyFiles(QWidget* parent) override;
};

// The dialog hands back a selection as one text of at most this many characters.
inline constexpr qsizetype kSelectionTextRoom = 2048;

// Characters of that text for `paths`: one file as its full path; several as
// the directory and the bare names; each part ends with a NUL, the whole with
// one more.
qsizetype selectionTextLength(const QStringList& paths);

// The name filters in the form of QFileDialog.
QString dialogFilter(ReaderKind kind);

QString programTitle();
QString tooManyFilesText();

}  // namespace tarvik
