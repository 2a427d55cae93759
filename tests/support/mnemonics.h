// The Alt-key letters of a dialog or a menu that are given twice: the second
// of them can never be reached by its letter.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace tarvik::testing {

// The letter after the "&" of a text ("&&" is a plain ampersand), or "".
inline QString mnemonicOf(QString text) {
    text.remove(QStringLiteral("&&"));
    const qsizetype amp = text.indexOf(u'&');
    return amp < 0 || amp + 1 >= text.size() ? QString() : text.mid(amp + 1, 1).toLower();
}

inline QStringList repeated(const QStringList& letters) {
    QStringList seen, twice;
    for (const QString& letter : letters) {
        if (letter.isEmpty()) continue;
        if (seen.contains(letter)) twice << letter;
        seen << letter;
    }
    return twice;
}

// The visible labels, buttons and group titles of a dialog.
inline QStringList clashingMnemonics(const QWidget& dialog) {
    QStringList letters;
    for (const QWidget* part : dialog.findChildren<QWidget*>()) {
        if (!part->isVisibleTo(&dialog)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(part)) letters << mnemonicOf(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(part))
            letters << mnemonicOf(button->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(part)) letters << mnemonicOf(group->title());
    }
    return repeated(letters);
}

// The visible items of one menu (or the menu bar's menus).
inline QStringList clashingMnemonics(const QList<QAction*>& actions) {
    QStringList letters;
    for (const QAction* action : actions) {
        if (action->isVisible() && !action->isSeparator()) letters << mnemonicOf(action->text());
    }
    return repeated(letters);
}

}  // namespace tarvik::testing
