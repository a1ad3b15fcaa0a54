// Qt's own texts (standard buttons, the file chooser) in the tool's
// language, read off real widgets.
#include <string>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include "WindowHelpers.h"

namespace tallyprobe {
namespace {

struct Texts {
    std::string ok;
    std::string cancel;
    std::string lookIn;
};

// Installs the translations for the locale and reads the texts off a message box and a file
// dialog. It then removes and deletes every translator on the application, so the next locale
// starts with none installed.
Texts QtTextsFor(const QLocale& locale) {
    InstallQtTranslations(locale);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示信息"), QStringLiteral("？"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QFileDialog chooser;
    // Only Qt's own dialog has a lookInLabel; if the label is missing, "(no label)" is returned
    // and fails the comparison.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    const QLabel* lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    Texts texts{box.button(QMessageBox::Ok)->text().toStdString(),
                box.button(QMessageBox::Cancel)->text().toStdString(),
                lookIn ? lookIn->text().toStdString() : std::string("(no label)")};
    // Removing every translator, not just the ones added here, is what lets each case be read in
    // isolation.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    return texts;
}

TEST(QtTranslations, StandardButtonsAndFileChoosersSpeakTheLocaleAndChineseWhenItIsUnset) {
    const struct {
        QLocale locale;
        Texts texts;
    } cases[] = {
        {QLocale::c(), {"确定", "取消", "查找范围："}},
        {QLocale(QLocale::Chinese, QLocale::China), {"确定", "取消", "查找范围："}},
        {QLocale(QLocale::English, QLocale::UnitedStates), {"OK", "Cancel", "Look in:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const Texts texts = QtTextsFor(c.locale);
        EXPECT_EQ(texts.ok, c.texts.ok);
        EXPECT_EQ(texts.cancel, c.texts.cancel);
        EXPECT_EQ(texts.lookIn, c.texts.lookIn);
    }
}

}  // namespace
}  // namespace tallyprobe
