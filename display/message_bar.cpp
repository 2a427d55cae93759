/*
 * Builds a hidden amber bar holding a wrapping label and a Dismiss button. addProblem appends each
 * new text as its own line and shows the bar; dismiss empties the list and the label and hides the
 * bar again. The label always holds the list joined by newlines, so text() reads back what was
 * added since the last dismissal.
 */
#include "message_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "window_layout.h"

namespace tarvik {
namespace {
// A pale amber that reads as a warning in a light and a dark scheme alike.
const QColor kBarColour(255, 236, 179);
}  // namespace

MessageBar::MessageBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("messageBar"));
    setAccessibleName(QStringLiteral("Problems found at start"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("messageBarText"));
    label_->setWordWrap(true);
    // Plain text, so a problem that contains markup characters is shown exactly as it was passed
    // in.
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dismissButton_ = new QPushButton(QStringLiteral("Dismiss"), this);
    dismissButton_->setObjectName(QStringLiteral("messageBarDismiss"));
    dismissButton_->setToolTip(QStringLiteral("Hides these problems"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->addWidget(label_, 1);
    row->addWidget(dismissButton_, 0, Qt::AlignTop);
    setBackground(this, kBarColour);
    setBackground(label_, kBarColour);
    connect(dismissButton_, &QPushButton::clicked, this, &MessageBar::dismiss);
    hide();
}

void MessageBar::addProblem(const QString& text) {
    // Empty texts and texts already listed are dropped, so the same problem reported twice shows
    // once.
    if (text.isEmpty() || problems_.contains(text)) return;
    problems_ << text;
    label_->setText(problems_.join(QLatin1Char('\n')));
    show();
}

void MessageBar::dismiss() {
    problems_.clear();
    label_->clear();
    hide();
}

QString MessageBar::text() const { return label_->text(); }

}  // namespace tarvik
