// An open dialog that always chooses the same file, for benchmarks that run
// the window's open command without a user.
#pragma once

#include <QString>
#include <utility>

#include "open_dialog.h"

namespace tarvik::testing {

class FixedOpenDialog : public OpenDialog {
public:
    explicit FixedOpenDialog(QString path) : path_(std::move(path)) {}
    OpenDialogAnswer choose(QWidget*, ReaderKind) override {
        return {OpenDialogAnswer::Outcome::Chosen, {path_}};
    }

private:
    QString path_;
};

}  // namespace tarvik::testing
