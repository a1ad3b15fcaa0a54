#pragma once
// Reaching a window's controls by their object names, and acting on them as
// a user does.
#include <stdexcept>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStringList>
#include <QWidget>

namespace tallygate::test {

// The named child; a missing one fails the test with its name.
template <typename T>
T* Child(const QWidget& window, const char* name) {
    T* child = window.findChild<T*>(name);
    if (!child) throw std::runtime_error(std::string("no control named ") + name);
    return child;
}

// Picks an entry as a click in the list does (currentIndex alone does not
// run the window's handler).
inline void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

inline QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
}

// A secret box as the windows show one: a "*" for every character.
inline bool EchoesStars(const QLineEdit* box) {
    return box->echoMode() == QLineEdit::Password &&
           box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box) == '*';
}

}  // namespace tallygate::test
