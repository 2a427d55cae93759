// The "Info" window: program title, version line, a picture and the disclaimer.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "tarvik_version.h"

namespace tarvik {

inline constexpr const char* kVersionLine = "Version " TARVIK_VERSION "    (4 March, 2017)";
inline constexpr const char* kAuthorCredit = "by the TARVIK-2 ground station team";

// A small fixed window of its own (it may outlive the main window), shown
// without blocking; it deletes itself when the user closes it.
class AboutBox : public QWidget {
    Q_OBJECT
  public:
    AboutBox();

    // The picture: the satellite over a slice of the earth, drawn in code.
    static QPixmap picture();

  protected:
    // Esc closes it, as it would a dialog.
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows the box centred on the screen; `open` tracks the box on screen, so a
// second "Info" brings that one forward instead of opening another.
void showAboutBox(QPointer<AboutBox>& open);

}  // namespace tarvik
